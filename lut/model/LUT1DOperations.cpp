// The curve-specific operations of LUT1D: combining and blending, collapsing
// the channels, reversibility, inversion and expansion into a cube.
#include <algorithm>
#include <cmath>

#include "lut/model/LUT1D.h"
#include "lut/model/LUT3D.h"
#include "lut/model/LUTException.h"
#include "lut/model/LUTHelpers.h"

namespace tintwell {

namespace {

// Curves combined with curves keep up to 16-bit detail; anything combined
// with a cube becomes a cube no larger than the largest export target.
constexpr size_t kMaximumCombinedCurveSize = 65536;
constexpr size_t kMaximumCombinedCubeSize = 64;

void checkAmount(double amount) {
    // Written so that NaN is refused as well.
    if (!(amount >= 0.0 && amount <= 1.0)) raise("Invalid Lerp", "Value out of bounds");
}

// Fills `result` through its own loop with f(input colour of the sample).
template <class ColorFunction> LUTPtr filled(LUTPtr result, ColorFunction function) {
    // When the result is a LUT3D its loop is parallel, so `function` runs on several threads at
    // once; each point is written exactly once, and the callers' lambdas only call const methods
    // of the source LUTs.
    LUT& target = *result;
    target.LUTLoopWithBlock([&target, &function](size_t r, size_t g, size_t b) {
        // Inputs come from the result's own identity at each point, so sample positions follow the
        // result's size and domain, not those of the sources.
        target.setColor(function(target.identityColorAtR(r, g, b)), r, g, b);
    });
    return result;
}

} // namespace

// --- combining and blending -----------------------------------------------------

LUTPtr LUT1D::blankResultForLUT(const LUT& other) const {
    // Two curves give a curve over the union of both domains at the larger size, capped at 65536;
    // a curve with any other kind of LUT gives a cube over the intersection, capped at 64 per
    // axis. Example: curves of 1024 and 4096 give a 4096-entry curve; a 1024-entry curve with a
    // 33-point cube gives a 33-point cube.
    const size_t largest = std::max(size(), other.size());
    LUTPtr result;
    if (dynamic_cast<const LUT1D*>(&other)) {
        result = LUTOfSize(std::min(largest, kMaximumCombinedCurveSize),
                           std::min(inputLowerBound(), other.inputLowerBound()),
                           std::max(inputUpperBound(), other.inputUpperBound()));
    } else {
        // Disjoint domains give lower >= upper, which LUTOfSize refuses.
        result = LUT3D::LUTOfSize(std::min(largest, kMaximumCombinedCubeSize),
                                  std::max(inputLowerBound(), other.inputLowerBound()),
                                  std::min(inputUpperBound(), other.inputUpperBound()));
    }
    // Meta fields always come from the receiver, never from `other`.
    result->copyMetaPropertiesFromLUT(*this);
    return result;
}

LUTPtr LUT1D::LUTByCombiningWithLUT(const LUT& other) const {
    LUTPtr result = blankResultForLUT(other);
    // The receiver is first resized to the result's size; the composition reads `first` and feeds
    // its output to `other`.
    const LUTPtr first = LUTByResizingToSize(result->size());
    return filled(result, [&](const LUTColor& x) { return other.colorAtColor(first->colorAtColor(x)); });
}

LUTPtr LUT1D::LUTByLerpingToLUT(const LUT& other, double lerpAmount) const {
    // Both LUTs are read at the same input and their outputs blended: an amount of 0 gives the
    // receiver's output, 1 gives the output of `other`.
    checkAmount(lerpAmount);
    return filled(blankResultForLUT(other), [&](const LUTColor& x) {
        return colorAtColor(x).lerpTo(other.colorAtColor(x), lerpAmount);
    });
}

// Unlike lerping, `other` is read at the receiver's output, so the blend runs from the receiver
// alone at 0 to the receiver followed by `other` at 1.
LUTPtr LUT1D::LUTByMixingWithLUT(const LUT& other, double mixAmount) const {
    checkAmount(mixAmount);
    return filled(blankResultForLUT(other), [&](const LUTColor& x) {
        const LUTColor own = colorAtColor(x);
        return own.lerpTo(other.colorAtColor(own), mixAmount);
    });
}

// --- collapsing channels ----------------------------------------------------------

namespace {

// Number 2 is not used: isValidSwizzleMethod refuses it, and swizzledValue would otherwise send it
// to its default blue branch.
enum SwizzleMethod { Averaged = 0, Rec709 = 1, CopyRed = 3, CopyGreen = 4, CopyBlue = 5 };

double swizzledValue(int method, const LUTColor& c) {
    switch (method) {
    // Example: (0.3, 0.6, 0.9) averages to 0.6 and weighs under Rec709 to 0.06378 + 0.42912 +
    // 0.06498 = 0.55788.
    case Averaged:
        return ((c.red() + c.green()) + c.blue()) / 3.0;
    case Rec709:
        return (c.red() * 0.2126 + c.green() * 0.7152) + c.blue() * 0.0722;
    case CopyRed:
        return c.red();
    case CopyGreen:
        return c.green();
    default:
        return c.blue();
    }
}

} // namespace

// Each name maps to a number that LUT1DBySwizzling1DChannelsWithMethod accepts.
OrderedDictionary LUT1D::LUT1DSwizzleChannelsMethods() {
    OrderedDictionary methods = OrderedDictionary::object();
    methods["Averaged RGB"] = int(Averaged);
    methods["Rec. 709 Weighted RGB"] = int(Rec709);
    methods["Copy Red Channel"] = int(CopyRed);
    methods["Copy Green Channel"] = int(CopyGreen);
    methods["Copy Blue Channel"] = int(CopyBlue);
    return methods;
}

bool LUT1D::isValidSwizzleMethod(int method) {
    return method == Averaged || method == Rec709 || method == CopyRed || method == CopyGreen ||
           method == CopyBlue;
}

LUT1DPtr LUT1D::LUT1DBySwizzling1DChannelsWithMethod(int method) const {
    if (!isValidSwizzleMethod(method)) raisef("InvalidSwizzleMethod", "Unknown 1D swizzle method %d", method);
    // The method is checked before the result is allocated; the result keeps the receiver's size
    // and domain.
    auto result = LUTOfSize(size(), inputLowerBound(), inputUpperBound());
    result->copyMetaPropertiesFromLUT(*this);
    LUT1D& target = *result;
    // Only the first index is used as the entry number; each entry's three channels collapse to
    // one value, made a colour with colorWithValue and written at (i, i, i).
    LUTLoopWithBlock([&](size_t i, size_t, size_t) {
        const LUTColor source(valueAtR(i), valueAtG(i), valueAtB(i));
        target.setColor(LUTColor::colorWithValue(swizzledValue(method, source)), i, i, i);
    });
    return result;
}

// --- reversibility ------------------------------------------------------------------

bool LUT1D::isReversibleWithStrictnessType(int strictness) const {
    // Force accepts any curve. Otherwise every channel must not fall, and Strict also refuses
    // equal neighbours; any strictness other than Strict refuses only falls. Example: [0, 0.5,
    // 0.5, 1] passes AllowEqual but not Strict.
    if (strictness == LUT1DReverseStrictnessForce) return true;
    for (const Curve* curve : {&redCurve_, &greenCurve_, &blueCurve_}) {
        for (size_t i = 1; i < curve->size(); ++i) {
            const double previous = (*curve)[i - 1], entry = (*curve)[i];
            if (entry < previous) return false;
            if (entry == previous && strictness == LUT1DReverseStrictnessStrict) return false;
        }
    }
    return true;
}

int LUT1D::reversibility() const {
    // Answers the strongest level that holds, trying Strict first; Force is the fallback because
    // it always holds.
    if (isReversibleWithStrictnessType(LUT1DReverseStrictnessStrict)) return LUT1DReverseStrictnessStrict;
    if (isReversibleWithStrictnessType(LUT1DReverseStrictnessAllowEqual))
        return LUT1DReverseStrictnessAllowEqual;
    return LUT1DReverseStrictnessForce;
}

LUT1DPtr LUT1D::LUT1DByMakingReversibleWithReversibility(int reversibility) const {
    // Force, or a receiver already strictly rising, needs no change and gets a plain copy.
    if (reversibility == LUT1DReverseStrictnessForce || this->reversibility() == LUT1DReverseStrictnessStrict)
        return std::static_pointer_cast<LUT1D>(copy());
    // Each entry is judged against the entry already made before it, so a
    // dip is carried forward until the curve climbs past it again.
    auto reversible = [reversibility](Curve curve) {
        // Example with Strict: [0, 0.5, 0.3, 0.4, 0.6] becomes [0, 0.5, 0.500001, 0.500002, 0.6];
        // with AllowEqual it becomes [0, 0.5, 0.5, 0.5, 0.6]. Any other strictness value leaves
        // the curve unchanged.
        for (size_t i = 1; i < curve.size(); ++i) {
            const double previous = curve[i - 1];
            if (reversibility == LUT1DReverseStrictnessStrict && !(previous < curve[i]))
                curve[i] = previous + 0.000001;
            else if (reversibility == LUT1DReverseStrictnessAllowEqual && !(previous <= curve[i]))
                curve[i] = previous;
        }
        return curve;
    };
    const auto curves = rgbCurveArray();
    auto result = LUT1DWithRedCurve(reversible(curves[0]), reversible(curves[1]), reversible(curves[2]),
                                    inputLowerBound(), inputUpperBound());
    result->copyMetaPropertiesFromLUT(*this);
    return result;
}

// --- inversion ------------------------------------------------------------------------

LUT1D::Curve LUT1D::reversedCurve(const Curve& curve, const LUT1D& working, double outLow, double outHigh) {
    // Entry i answers the input that produced output y, with y spread evenly over [outLow,
    // outHigh] across the n entries; outputs at or below the curve's minimum map to the lower
    // bound and those at or above its maximum to the upper bound.
    const size_t n = curve.size();
    const double top = static_cast<double>(n - 1);
    const double lower = working.inputLowerBound(), upper = working.inputUpperBound();
    const auto [lowest, highest] = std::minmax_element(curve.begin(), curve.end());
    Curve inverse(n);
    // Both the targets and a reversible curve rise, so the search position
    // only moves forward: one pass over the curve.
    size_t k = 1;
    for (size_t i = 0; i < n; ++i) {
        const double y = remapValue(static_cast<double>(i), 0.0, top, outLow, outHigh);
        if (*lowest >= y) {
            inverse[i] = lower;
        } else if (y >= *highest) {
            inverse[i] = upper;
        } else {
            // Example: n = 3 over [0, 1], curve [0, 0.25, 1], outputs [0, 1]: entry 1 has y = 0.5,
            // the search stops at k = 2, t = (0.5 - 0.25) / 0.75 = 1/3, and the inverse is 0.5 +
            // 0.5/3, about 0.667. A flat step makes t 0/0, which becomes 0.
            while (k < n - 1 && !(curve[k] > y))
                ++k;
            const double x0 = remapValue(static_cast<double>(k - 1), 0.0, top, lower, upper);
            const double x1 = remapValue(static_cast<double>(k), 0.0, top, lower, upper);
            const double t = (y - curve[k - 1]) / (curve[k] - curve[k - 1]);
            // Resampling can leave rounding-sized dips in a rising curve; keep
            // the fraction a valid lerp amount regardless.
            inverse[i] = lerpValue(x0, x1, std::isnan(t) ? 0.0 : clampValue(t, 0.0, 1.0));
        }
    }
    return inverse;
}

LUT1DPtr LUT1D::LUT1DByReversingWithStrictnessType(int strictness, bool autoAdjustInputBounds) const {
    // The test runs on the receiver before any resize; Force always passes and is then flattened
    // below so that no entry falls.
    if (!isReversibleWithStrictnessType(strictness)) return nullptr;
    // Short curves are resampled up to kReversalSize entries so the inverse has enough points; the
    // answer is resized back to the receiver's size at the end.
    LUTPtr working = size() < kReversalSize ? LUTByResizingToSize(kReversalSize) : copy();
    if (strictness == LUT1DReverseStrictnessForce)
        working = static_cast<const LUT1D&>(*working).LUT1DByMakingReversibleWithReversibility(
            LUT1DReverseStrictnessAllowEqual);
    const auto& curves = static_cast<const LUT1D&>(*working);

    // The inverse's domain is the receiver's output range, read from the receiver, not from
    // `working`.
    const double outLow = minimumOutputValue(), outHigh = maximumOutputValue();
    // A constant LUT has no inverse: its output range is a single value.
    if (outLow >= outHigh) raise("LUTCreationError", "Input Lower Bound >= Input Upper Bound");
    const auto rgb = curves.rgbCurveArray();
    LUTPtr inverse = LUT1DWithRedCurve(reversedCurve(rgb[0], curves, outLow, outHigh),
                                       reversedCurve(rgb[1], curves, outLow, outHigh),
                                       reversedCurve(rgb[2], curves, outLow, outHigh), outLow, outHigh);
    inverse->copyMetaPropertiesFromLUT(*this);

    // When asked, the inverse's domain is widened to also cover the receiver's input domain.
    if (autoAdjustInputBounds &&
        (inverse->inputLowerBound() > inputLowerBound() || inputUpperBound() > inverse->inputUpperBound()))
        inverse =
            inverse->LUTByChangingInputLowerBound(std::min(inputLowerBound(), inverse->inputLowerBound()),
                                                  std::max(inputUpperBound(), inverse->inputUpperBound()));
    if (inverse->size() != size()) inverse = inverse->LUTByResizingToSize(size());
    return std::static_pointer_cast<LUT1D>(inverse);
}

// --- expansion --------------------------------------------------------------------------

std::shared_ptr<LUT3D> LUT1D::LUT3DOfSize(size_t size) const {
    auto cube = LUT3D::LUTOfSize(size, inputLowerBound(), inputUpperBound());
    // The curves are resized to the cube's size so that cube index r, g or b addresses the resized
    // curves at the same index; a point with no colour takes a default-constructed LUTColor.
    const LUTPtr curves = LUTByResizingToSize(size);
    cube->copyMetaPropertiesFromLUT(*this);
    LUT3D& target = *cube;
    const LUT& source = *curves;
    cube->LUTLoopWithBlock([&](size_t r, size_t g, size_t b) {
        target.setColor(source.colorAtR(r, g, b).value_or(LUTColor()), r, g, b);
    });
    return cube;
}

} // namespace tintwell
