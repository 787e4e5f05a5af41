/*
 * Behaviour shared by every LUT kind: bound checks, conversion between lattice indices and input
 * values, clamped lookup through the kind's colorAtInterpolatedR, and copying of the descriptive
 * fields.
 */
#include "lut/model/LUT.h"

#include "lut/model/LUTException.h"
#include "lut/model/LUTHelpers.h"

namespace tintwell {

void LUT::checkInputBounds(double inputLowerBound, double inputUpperBound) {
    if (inputLowerBound >= inputUpperBound) raise("LUTCreationError", "Input Lower Bound >= Input Upper Bound");
}

LUT::LUT(size_t size, double inputLowerBound, double inputUpperBound) {
    checkInputBounds(inputLowerBound, inputUpperBound);
    size_ = size;
    inputLowerBound_ = inputLowerBound;
    inputUpperBound_ = inputUpperBound;
}

// Maps lattice indices to input values. With size 33 and bounds [0, 1], index 16 gives 0.5.
LUTColor LUT::identityColorAtR(double r, double g, double b) const {
    // size - 1 in unsigned arithmetic, as the lattice addressing does: a LUT
    // of size 1 divides 0 by 0 and so stores 0.0.
    const double top = static_cast<double>(size_ - 1);
    return {remapValue(r, 0.0, top, inputLowerBound_, inputUpperBound_),
            remapValue(g, 0.0, top, inputLowerBound_, inputUpperBound_),
            remapValue(b, 0.0, top, inputLowerBound_, inputUpperBound_)};
}

// Converts a colour to lattice positions. The unchecked remap is used, so a colour outside the
// domain is not refused; LUT1D extrapolation uses such positions.
LUTColor LUT::indexForColor(const LUTColor& color) const {
    const double top = static_cast<double>(size_ - 1);
    return {remapValueUnchecked(color.red(), inputLowerBound_, inputUpperBound_, 0.0, top),
            remapValueUnchecked(color.green(), inputLowerBound_, inputUpperBound_, 0.0, top),
            remapValueUnchecked(color.blue(), inputLowerBound_, inputUpperBound_, 0.0, top)};
}

LUTColor LUT::colorAtColor(const LUTColor& color) const {
    // Clamping first keeps remapValue within its input range, and the second clamp holds the index
    // inside [0, size - 1]. With bounds [0, 1] and size 17, an input of 1.2 becomes 1.0 and then
    // index 16.
    const LUTColor clamped = color.clampedWithLowerBound(inputLowerBound_, inputUpperBound_);
    const double top = static_cast<double>(size_ - 1);
    auto index = [&](double value) {
        return clampValue(remapValue(value, inputLowerBound_, inputUpperBound_, 0.0, top), 0.0, top);
    };
    return colorAtInterpolatedR(index(clamped.red()), index(clamped.green()), index(clamped.blue()));
}

// Size, bounds and samples stay as they are.
void LUT::copyMetaPropertiesFromLUT(const LUT& other) {
    title_ = other.title_;
    descriptionText_ = other.descriptionText_;
    metadata_ = other.metadata_;
    userInfo_ = other.userInfo_;
    passthroughFileOptions_ = other.passthroughFileOptions_;
}

// Builds a blank LUT through LUTOfSameKind and copies the meta fields into it. LUT1D overrides
// this to copy its curves too.
LUTPtr LUT::copy() const {
    LUTPtr result = LUTOfSameKind(size_, inputLowerBound_, inputUpperBound_);
    result->copyMetaPropertiesFromLUT(*this);
    return result;
}

} // namespace tintwell
