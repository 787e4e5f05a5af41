// Derived operations written once on the LUT base: per-sample
// transformations, strength, resizing and change of input domain. They rely
// only on what every kind implements, so cubes and curves share them; each
// fills its result through the kind's own loop (parallel for a cube).
#include <algorithm>

#include "lut/model/LUT.h"
#include "lut/model/LUT3D.h"
#include "lut/model/LUTException.h"

namespace tintwell {

namespace {

// A blank LUT of the source's kind with the source's meta properties.
LUTPtr blankResultLike(const LUT& source, size_t size, double lower, double upper) {
    LUTPtr result = source.LUTOfSameKind(size, lower, upper);
    result->copyMetaPropertiesFromLUT(source);
    return result;
}

// Fills `target` through its loop with value(r, g, b) at every sample.
template <class SampleFunction> LUTPtr fillThroughLoop(LUTPtr target, SampleFunction value) {
    LUT& lut = *target;
    lut.LUTLoopWithBlock(
        [&lut, &value](size_t r, size_t g, size_t b) { lut.setColor(value(r, g, b), r, g, b); });
    return target;
}

// The per-sample pattern: same kind, size and bounds as the source, each
// sample replaced by transform(sample, r, g, b). A sample that was never set
// reads as black, as interpolation treats it.
template <class ColorFunction> LUTPtr mapSamples(const LUT& source, ColorFunction transform) {
    LUTPtr result =
        blankResultLike(source, source.size(), source.inputLowerBound(), source.inputUpperBound());
    return fillThroughLoop(std::move(result), [&source, &transform](size_t r, size_t g, size_t b) {
        return transform(source.colorAtR(r, g, b).value_or(LUTColor()), r, g, b);
    });
}

// Adapts a colour-only function to the pattern's (colour, r, g, b) shape.
// A change of the outputs alone keeps a cube's shaper, which works on the
// inputs.
template <class ColorFunction> LUTPtr mapColors(const LUT& source, ColorFunction transform) {
    if (const auto* cube = dynamic_cast<const LUT3D*>(&source); cube && cube->hasShaper()) {
        const LUTPtr lattice = mapColors(*cube->LUT3DWithoutShaper(), transform);
        return LUT3D::LUT3DWithShaper(cube->shaper(), static_cast<const LUT3D&>(*lattice));
    }
    return mapSamples(
        source, [&transform](const LUTColor& color, size_t, size_t, size_t) { return transform(color); });
}

} // namespace

LUTPtr LUT::LUTByClampingLowerBound(double lower, double upper) const {
    return mapColors(*this, [=](const LUTColor& c) { return c.clampedWithLowerBound(lower, upper); });
}

LUTPtr LUT::LUTByClampingLowerBoundOnly(double lower) const {
    return mapColors(*this, [=](const LUTColor& c) { return c.clampedWithLowerBoundOnly(lower); });
}

LUTPtr LUT::LUTByClampingUpperBoundOnly(double upper) const {
    return mapColors(*this, [=](const LUTColor& c) { return c.clampedWithUpperBoundOnly(upper); });
}

LUTPtr LUT::LUTByOffsettingWithColor(const LUTColor& offset) const {
    return mapColors(*this, [=](const LUTColor& c) { return c.colorByAddingColor(offset); });
}

LUTPtr LUT::LUTByMultiplyingByColor(const LUTColor& factor) const {
    return mapColors(*this, [=](const LUTColor& c) { return c.colorByMultiplyingColor(factor); });
}

LUTPtr LUT::LUTByRemappingValuesWithInputLow(double inputLow, double inputHigh, double outputLow,
                                             double outputHigh, bool bounded) const {
    return mapColors(*this, [=](const LUTColor& c) {
        return c.remappedFromInputLow(inputLow, inputHigh, outputLow, outputHigh, bounded);
    });
}

LUTPtr LUT::LUTByRemappingFromInputLowColor(const LUTColor& inputLow, const LUTColor& inputHigh,
                                            const LUTColor& outputLow, const LUTColor& outputHigh,
                                            bool bounded) const {
    return mapColors(*this, [=](const LUTColor& c) {
        return c.colorByRemappingFromInputLowColor(inputLow, inputHigh, outputLow, outputHigh, bounded);
    });
}

LUTPtr LUT::LUTByInvertingColor() const {
    return mapColors(*this,
                     [](const LUTColor& c) { return c.colorByInvertingColorWithMinimumValue(0.0, 1.0); });
}

LUTPtr LUT::LUTByChangingStrength(double strength) const {
    // Written so that NaN is refused as well.
    if (!(strength <= 1.0))
        raisef("ChangeStrengthError", "You can't set the strength of the LUT past 1.0 (%f)", strength);
    if (strength < 0.0) raise("Invalid Lerp", "Value out of bounds");
    if (strength == 1.0) return copy();
    // The identity is the shaped mapping's, not the lattice's.
    if (hasShaper()) return LUTByMergingShaper()->LUTByChangingStrength(strength);
    return mapSamples(*this, [this, strength](const LUTColor& c, size_t r, size_t g, size_t b) {
        return identityColorAtR(r, g, b).lerpTo(c, strength);
    });
}

LUTPtr LUT::LUTByResizingToSize(size_t newSize) const {
    if (newSize == size()) return copy();
    // The step between source positions divides by newSize - 1.
    if (newSize < 2)
        raisef("LUTResizeError", "Cannot resize a LUT to %llu points: at least 2 are needed",
               static_cast<unsigned long long>(newSize));
    if (size() == 0) raise("LUTResizeError", "Cannot resize a LUT without samples");

    LUTPtr result = blankResultLike(*this, newSize, inputLowerBound(), inputUpperBound());
    const double top = static_cast<double>(size() - 1);
    const double ratio = top / static_cast<double>(newSize - 1);
    // The minimum keeps the last position from overshooting by rounding, so
    // the first and last samples of each axis come out exactly.
    auto position = [top, ratio](size_t index) { return std::min(static_cast<double>(index) * ratio, top); };
    return fillThroughLoop(std::move(result), [this, &position](size_t r, size_t g, size_t b) {
        return colorAtInterpolatedR(position(r), position(g), position(b));
    });
}

LUTPtr LUT::LUTByChangingInputLowerBound(double lower, double upper) const {
    return LUTByResamplingToSize(size(), lower, upper);
}

LUTPtr LUT::LUTByResamplingToSize(size_t newSize, double lower, double upper) const {
    if (lower == inputLowerBound() && upper == inputUpperBound()) return LUTByResizingToSize(newSize);
    if (newSize != size() && newSize < 2)
        raisef("LUTResizeError", "Cannot resize a LUT to %llu points: at least 2 are needed",
               static_cast<unsigned long long>(newSize));
    LUTPtr result = blankResultLike(*this, newSize, lower, upper);
    const LUT& target = *result;
    return fillThroughLoop(std::move(result), [this, &target](size_t r, size_t g, size_t b) {
        return colorAtColor(target.identityColorAtR(r, g, b));
    });
}

// Every kind provides its own two-LUT operations; reaching these means a kind
// forgot to, which must not pass silently as "no LUT".
LUTPtr LUT::LUTByCombiningWithLUT(const LUT&) const {
    raisef("NotImplemented", "LUTByCombiningWithLUT is not available for %s", archiveKind().c_str());
}

LUTPtr LUT::LUTByLerpingToLUT(const LUT&, double) const {
    raisef("NotImplemented", "LUTByLerpingToLUT is not available for %s", archiveKind().c_str());
}

LUTPtr LUT::LUTByMixingWithLUT(const LUT&, double) const {
    raisef("NotImplemented", "LUTByMixingWithLUT is not available for %s", archiveKind().c_str());
}

} // namespace tintwell
