// Combining, lerping and mixing with a cube as the receiver. The result is
// always a cube over the intersection of the two domains.
#include <algorithm>

#include "lut/model/LUT3D.h"
#include "lut/model/LUTException.h"

namespace tintwell {

namespace {

// The largest cube any export target needs; a larger receiver keeps its size.
constexpr double kMaximumBlendSize = 64.0;

void checkAmount(double amount) {
    // Written so that NaN is refused as well.
    if (!(amount >= 0.0 && amount <= 1.0)) raise("Invalid Lerp", "Value out of bounds");
}

std::shared_ptr<LUT3D> blendResult(const LUT3D& receiver, const LUT& other) {
    const double own = static_cast<double>(receiver.size());
    const double theirs = static_cast<double>(other.size());
    const auto size = static_cast<size_t>(std::max(own, std::min(std::max(own, theirs), kMaximumBlendSize)));
    const double lower = std::max(receiver.inputLowerBound(), other.inputLowerBound());
    const double upper = std::min(receiver.inputUpperBound(), other.inputUpperBound());
    // Disjoint domains give lower >= upper, which LUTOfSize refuses with
    // "LUTCreationError".
    auto result = LUT3D::LUTOfSize(size, lower, upper);
    result->copyMetaPropertiesFromLUT(receiver);
    return result;
}

// Stores outputFor(x) at every point, x being the input colour the point
// stands for.
template <class OutputFunction>
LUTPtr fillFromInputs(std::shared_ptr<LUT3D> result, OutputFunction outputFor) {
    LUT3D& cube = *result;
    cube.LUTLoopWithBlock([&cube, &outputFor](size_t r, size_t g, size_t b) {
        cube.setColor(outputFor(cube.identityColorAtR(r, g, b)), r, g, b);
    });
    return result;
}

} // namespace

LUTPtr LUT3D::LUTByCombiningWithLUT(const LUT& other) const {
    return fillFromInputs(blendResult(*this, other),
                          [this, &other](const LUTColor& x) { return other.colorAtColor(colorAtColor(x)); });
}

LUTPtr LUT3D::LUTByLerpingToLUT(const LUT& other, double lerpAmount) const {
    checkAmount(lerpAmount);
    return fillFromInputs(blendResult(*this, other), [this, &other, lerpAmount](const LUTColor& x) {
        return colorAtColor(x).lerpTo(other.colorAtColor(x), lerpAmount);
    });
}

LUTPtr LUT3D::LUTByMixingWithLUT(const LUT& other, double mixAmount) const {
    checkAmount(mixAmount);
    return fillFromInputs(blendResult(*this, other), [this, &other, mixAmount](const LUTColor& x) {
        const LUTColor own = colorAtColor(x);
        return own.lerpTo(other.colorAtColor(own), mixAmount);
    });
}

} // namespace tintwell
