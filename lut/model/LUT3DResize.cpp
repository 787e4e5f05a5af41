// Resampling a cube. Every export resamples a cube, so this is the hot path
// of a conversion: the per-axis work (floor, ceiling, fraction) is done once
// per axis index rather than once per point, and the tetrahedral weights are
// the same arithmetic, in the same order, as colorAtInterpolatedR, so the
// samples match the generic resize and resample exactly.
#include <algorithm>
#include <cmath>
#include <vector>

#include "lut/model/LUT3D.h"
#include "lut/model/LUTHelpers.h"

namespace tintwell {

// Where one result index reads along a source axis.
struct LUTAxisStep {
    size_t lower, upper;
    double fraction;
};

namespace {

using AxisStep = LUTAxisStep;

// `position(i)` is the fractional source index that result index i reads.
template <class Position> std::vector<AxisStep> axisSteps(size_t newSize, Position position) {
    std::vector<AxisStep> steps(newSize);
    for (size_t i = 0; i < newSize; ++i) {
        const double at = position(i);
        const double floor = std::floor(at);
        steps[i] = {static_cast<size_t>(floor), static_cast<size_t>(std::ceil(at)), at - floor};
    }
    return steps;
}

std::vector<AxisStep> resizeSteps(size_t oldSize, size_t newSize) {
    const double top = static_cast<double>(oldSize - 1);
    const double ratio = top / static_cast<double>(newSize - 1);
    return axisSteps(newSize, [=](size_t i) { return std::min(static_cast<double>(i) * ratio, top); });
}

// The source index of each result node's input (the node's identity value
// over [lower, upper]), clamped into the source domain the way colorAtColor
// clamps it.
std::vector<AxisStep> resampleSteps(const LUT& source, size_t newSize, double lower, double upper) {
    const double top = static_cast<double>(source.size() - 1);
    const double newTop = static_cast<double>(newSize - 1);
    const double from = source.inputLowerBound(), to = source.inputUpperBound();
    return axisSteps(newSize, [&](size_t i) {
        const double input = clampValue(remapValue(double(i), 0.0, newTop, lower, upper), from, to);
        return clampValue(remapValue(input, from, to, 0.0, top), 0.0, top);
    });
}

LUTColor tetrahedral(const LUTLattice& lattice, const AxisStep& red, const AxisStep& green,
                     const AxisStep& blue) {
    return lattice.tetrahedral(red.lower, red.upper, green.lower, green.upper, blue.lower, blue.upper,
                               red.fraction, green.fraction, blue.fraction);
}

} // namespace

std::shared_ptr<LUT3D> LUT3D::filledBySampling(const std::vector<LUTAxisStep>& steps, double lower,
                                               double upper) const {
    auto result = LUTOfSize(steps.size(), lower, upper);
    result->copyMetaPropertiesFromLUT(*this);
    LUTLattice& target = result->lattice_;
    const LUTLattice& source = lattice_;
    result->LUTLoopWithBlock([&](size_t r, size_t g, size_t b) {
        target.setColor(tetrahedral(source, steps[r], steps[g], steps[b]), r, g, b);
    });
    return result;
}

LUTPtr LUT3D::LUTByResizingToSize(size_t newSize) const {
    // Refused before the per-axis steps are allocated: a size field of 1e9
    // would otherwise ask for gigabytes before the lattice refuses it.
    checkLatticeSize(newSize);
    // Resizing the lattice alone would no longer match the shaper's outputs:
    // the whole mapping is sampled instead, even at the same size.
    if (shaper_) return LUT3DByMergingShaper(newSize, inputLowerBound(), inputUpperBound());
    // Copies, refusals and one-point sources take the generic path.
    if (newSize == size() || newSize < 2 || size() < 2) return LUT::LUTByResizingToSize(newSize);
    return filledBySampling(resizeSteps(size(), newSize), inputLowerBound(), inputUpperBound());
}

LUTPtr LUT3D::LUTByResamplingToSize(size_t newSize, double lower, double upper) const {
    checkLatticeSize(newSize);
    const bool sameBounds = lower == inputLowerBound() && upper == inputUpperBound();
    if (shaper_) return resampledShapedCube(newSize, lower, upper);
    if (sameBounds || newSize < 2 || size() < 2) return LUT::LUTByResamplingToSize(newSize, lower, upper);
    checkInputBounds(lower, upper);
    return filledBySampling(resampleSteps(*this, newSize, lower, upper), lower, upper);
}

} // namespace tintwell
