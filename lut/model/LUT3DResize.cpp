// Resizing a cube. Every export resamples a cube, so this is the hot path of
// a conversion: the per-axis work (floor, ceiling, fraction) is done once per
// axis index rather than once per point, and the tetrahedral weights are the
// same arithmetic, in the same order, as colorAtInterpolatedR, so the samples
// match the generic resize exactly.
#include <algorithm>
#include <cmath>
#include <vector>

#include "lut/model/LUT3D.h"

namespace tintwell {

namespace {

// Where one result index reads along a source axis.
struct AxisStep {
    size_t lower, upper;
    double fraction;
};

std::vector<AxisStep> resizeSteps(size_t oldSize, size_t newSize) {
    const double top = static_cast<double>(oldSize - 1);
    const double ratio = top / static_cast<double>(newSize - 1);
    std::vector<AxisStep> steps(newSize);
    for (size_t i = 0; i < newSize; ++i) {
        const double position = std::min(static_cast<double>(i) * ratio, top);
        const double floor = std::floor(position);
        steps[i] = {static_cast<size_t>(floor), static_cast<size_t>(std::ceil(position)), position - floor};
    }
    return steps;
}

LUTColor tetrahedral(const LUTLattice& lattice, const AxisStep& red, const AxisStep& green,
                     const AxisStep& blue) {
    return lattice.tetrahedral(red.lower, red.upper, green.lower, green.upper, blue.lower, blue.upper,
                               red.fraction, green.fraction, blue.fraction);
}

} // namespace

LUTPtr LUT3D::LUTByResizingToSize(size_t newSize) const {
    // Copies, refusals and one-point sources take the generic path.
    if (newSize == size() || newSize < 2 || size() < 2) return LUT::LUTByResizingToSize(newSize);

    auto result = LUTOfSize(newSize, inputLowerBound(), inputUpperBound());
    result->copyMetaPropertiesFromLUT(*this);
    const std::vector<AxisStep> steps = resizeSteps(size(), newSize);
    LUTLattice& target = result->lattice_;
    const LUTLattice& source = lattice_;
    result->LUTLoopWithBlock([&](size_t r, size_t g, size_t b) {
        target.setColor(tetrahedral(source, steps[r], steps[g], steps[b]), r, g, b);
    });
    return result;
}

} // namespace tintwell
