// Operations that exist only for cubes: splitting a cube into its tone curves
// and its colour shift, collapsing it to grey, colour matrices, the red/blue
// read order and the false-colour exposure guide.
#include <algorithm>

#include "lut/model/LUT1D.h"
#include "lut/model/LUT3D.h"
#include "lut/model/LUTException.h"

namespace tintwell {

namespace {

using CubePtr = std::shared_ptr<LUT3D>;

// A blank cube of the receiver's size and bounds carrying its meta fields.
CubePtr blankLike(const LUT3D& source) {
    auto result = LUT3D::LUTOfSize(source.size(), source.inputLowerBound(), source.inputUpperBound());
    result->copyMetaPropertiesFromLUT(source);
    return result;
}

// Every point of the result is f(the receiver's point there). A change of
// the outputs alone keeps the receiver's shaper: it works on the inputs.
template <class ColorFunction> CubePtr mapped(const LUT3D& source, ColorFunction function) {
    const CubePtr lattice = source.hasShaper() ? source.LUT3DWithoutShaper() : nullptr;
    const LUT3D& points = lattice ? *lattice : source;
    CubePtr result = blankLike(points);
    LUT3D& target = *result;
    result->LUTLoopWithBlock([&](size_t r, size_t g, size_t b) {
        target.setColor(function(points.colorAtR(r, g, b).value_or(LUTColor())), r, g, b);
    });
    return lattice ? LUT3D::LUT3DWithShaper(source.shaper(), *result) : result;
}

// Brings a combined cube back to the receiver's size and meta fields.
CubePtr conformedTo(const LUT3D& receiver, const LUTPtr& combined) {
    LUTPtr result = combined;
    result->copyMetaPropertiesFromLUT(receiver);
    if (result->size() != receiver.size()) result = result->LUTByResizingToSize(receiver.size());
    return std::dynamic_pointer_cast<LUT3D>(result);
}

} // namespace

// --- tone curves ------------------------------------------------------------------

LUT1DPtr LUT3D::LUT1D() const {
    if (hasShaper()) return LUT3DByMergingShaper()->LUT1D();
    auto curves = tintwell::LUT1D::LUTOfSize(size(), inputLowerBound(), inputUpperBound());
    curves->copyMetaPropertiesFromLUT(*this);
    tintwell::LUT1D& target = *curves;
    curves->LUTLoopWithBlock(
        [&](size_t i, size_t, size_t) { target.setColor(colorAtR(i, i, i).value_or(LUTColor()), i, i, i); });
    return curves;
}

CubePtr LUT3D::LUT3DByExtractingContrastOnly() const {
    return LUT1D()->LUT3DOfSize(size());
}

bool LUT3D::is1DLUT() const {
    if (hasShaper()) return LUT3DByMergingShaper()->is1DLUT();
    if (size() < 2) return true;
    const size_t n = std::min<size_t>(size(), 17);
    // The curves are read from the full-size diagonal, then both sides are
    // compared on the same n-point lattice.
    const LUTPtr resized = LUTByResizingToSize(n);
    return resized->equalsLUT(*LUT1D()->LUT3DOfSize(n));
}

// --- colour shift -------------------------------------------------------------------

namespace {

// The inverse of the cube's tone curves, worked out on 2048 entries; nothing
// when the grey axis is not reversible under `strictness`.
LUT1DPtr inverseToneCurves(const LUT1D& curves, int strictness) {
    if (!curves.isReversibleWithStrictnessType(strictness)) return nullptr;
    const LUTPtr detailed = curves.LUTByResizingToSize(LUT1D::kReversalSize);
    return static_cast<const LUT1D&>(*detailed).LUT1DByReversingWithStrictnessType(strictness, true);
}

} // namespace

CubePtr LUT3D::LUT3DByExtractingColorShiftWithReverseStrictnessType(int strictness) const {
    if (hasShaper())
        return LUT3DByMergingShaper()->LUT3DByExtractingColorShiftWithReverseStrictnessType(strictness);
    const LUT1DPtr inverse = inverseToneCurves(*LUT1D(), strictness);
    if (!inverse) return nullptr;
    return conformedTo(*this, LUTByCombiningWithLUT(*inverse));
}

CubePtr LUT3D::LUT3DByExtractingColorShiftContrastReferredWithReverseStrictnessType(int strictness) const {
    if (hasShaper())
        return LUT3DByMergingShaper()->LUT3DByExtractingColorShiftContrastReferredWithReverseStrictnessType(
            strictness);
    const LUT1DPtr inverse = inverseToneCurves(*LUT1D(), strictness);
    if (!inverse) return nullptr;
    return conformedTo(*this, inverse->LUTByCombiningWithLUT(*this));
}

CubePtr LUT3D::LUT3DBySwizzling1DChannelsWithMethod(int method, int strictness) const {
    // An unknown method is a caller error even when the cube would not
    // qualify anyway.
    if (!tintwell::LUT1D::isValidSwizzleMethod(method))
        raisef("InvalidSwizzleMethod", "Unknown 1D swizzle method %d", method);
    if (hasShaper()) return LUT3DByMergingShaper()->LUT3DBySwizzling1DChannelsWithMethod(method, strictness);
    const LUT1DPtr curves = LUT1D();
    if (!curves->isReversibleWithStrictnessType(strictness)) return nullptr;
    const CubePtr shift = LUT3DByExtractingColorShiftWithReverseStrictnessType(strictness);
    if (!shift) return nullptr;
    const LUTPtr result = shift->LUTByCombiningWithLUT(*curves->LUT1DBySwizzling1DChannelsWithMethod(method));
    return conformedTo(*this, result);
}

// --- mono ------------------------------------------------------------------------------

namespace {

enum MonoMethod { MonoAveraged = 0, MonoRec709 = 1, MonoCopyRed = 2, MonoCopyGreen = 3, MonoCopyBlue = 4 };

LUTColor monoColor(int method, const LUTColor& c) {
    switch (method) {
    case MonoAveraged:
        return LUTColor::colorWithValue(((c.red() + c.green()) + c.blue()) / 3.0);
    case MonoRec709:
        return c.colorByChangingSaturation(0.0, 0.2126, 0.7152, 0.0722);
    case MonoCopyRed:
        return LUTColor::colorWithValue(c.red());
    case MonoCopyGreen:
        return LUTColor::colorWithValue(c.green());
    default:
        return LUTColor::colorWithValue(c.blue());
    }
}

} // namespace

OrderedDictionary LUT3D::LUTMonoConversionMethods() {
    OrderedDictionary methods = OrderedDictionary::object();
    methods["Averaged RGB"] = int(MonoAveraged);
    methods["Rec. 709 Weighted RGB"] = int(MonoRec709);
    methods["Copy Red Channel"] = int(MonoCopyRed);
    methods["Copy Green Channel"] = int(MonoCopyGreen);
    methods["Copy Blue Channel"] = int(MonoCopyBlue);
    return methods;
}

CubePtr LUT3D::LUT3DByConvertingToMonoWithConversionMethod(int method) const {
    if (method < MonoAveraged || method > MonoCopyBlue)
        raisef("InvalidMonoConversionMethod", "Unknown mono conversion method %d", method);
    return mapped(*this, [method](const LUTColor& c) { return monoColor(method, c); });
}

// --- matrix and read order ------------------------------------------------------------

CubePtr LUT3D::LUT3DByApplyingColorMatrixColumnMajorM00(double m00, double m01, double m02, double m10,
                                                        double m11, double m12, double m20, double m21,
                                                        double m22) const {
    return mapped(*this, [=](const LUTColor& c) {
        return c.colorByApplyingColorMatrixColumnMajorM00(m00, m01, m02, m10, m11, m12, m20, m21, m22);
    });
}

CubePtr LUT3D::LUT3DBySwappingReadOrder() const {
    // Swapping inputs would need the shaper's curves swapped as well.
    if (hasShaper()) return LUT3DByMergingShaper()->LUT3DBySwappingReadOrder();
    CubePtr result = blankLike(*this);
    LUT3D& target = *result;
    result->LUTLoopWithBlock([&](size_t r, size_t g, size_t b) {
        target.setColor(colorAtR(b, g, r).value_or(LUTColor()), r, g, b);
    });
    return result;
}

// --- false colour -------------------------------------------------------------------------

namespace {

LUTColor falseColorForLuminance(double luminance) {
    if (luminance <= 0.025) return LUTColor::purpleColor();
    if (luminance <= 0.04) return LUTColor::blueColor();
    if (luminance >= 0.38 && luminance <= 0.42) return LUTColor::greenColor();
    // The guide's own pink, bluer than LUTColor::pinkColor().
    if (luminance >= 0.52 && luminance <= 0.56) return LUTColor(1.0, 0.753, 0.796);
    if (luminance >= 0.97 && luminance <= 0.99) return LUTColor::yellowColor();
    if (luminance > 0.99 && luminance <= 1.0) return LUTColor::redColor();
    return LUTColor::colorWithValue(luminance);
}

} // namespace

CubePtr LUT3D::LUT3DFromFalseColorWithSize(size_t size) {
    CubePtr result = LUTOfSize(size, 0.0, 1.0);
    LUT3D& target = *result;
    result->LUTLoopWithBlock([&](size_t r, size_t g, size_t b) {
        target.setColor(falseColorForLuminance(target.identityColorAtR(r, g, b).luminanceRec709()), r, g, b);
    });
    return result;
}

CubePtr LUT3D::LUT3DByApplyingFalseColor() const {
    return std::dynamic_pointer_cast<LUT3D>(LUTByCombiningWithLUT(*LUT3DFromFalseColorWithSize(size())));
}

} // namespace tintwell
