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
    const size_t r0 = red.lower, r1 = red.upper, g0 = green.lower, g1 = green.upper, b0 = blue.lower,
                 b1 = blue.upper;
    const double x = red.fraction, y = green.fraction, z = blue.fraction;
    auto corner = [&lattice](size_t ri, size_t gi, size_t bi) { return lattice.pointer(ri, gi, bi); };
    const double* c000 = corner(r0, g0, b0);
    const double* c111 = corner(r1, g1, b1);
    const double *ca, *cb;
    double w0, wa, wb, w3;
    if (x > y) {
        if (y > z) {
            ca = corner(r1, g0, b0), cb = corner(r1, g1, b0);
            w0 = 1 - x, wa = x - y, wb = y - z, w3 = z;
        } else if (x > z) {
            ca = corner(r1, g0, b0), cb = corner(r1, g0, b1);
            w0 = 1 - x, wa = x - z, wb = z - y, w3 = y;
        } else {
            ca = corner(r0, g0, b1), cb = corner(r1, g0, b1);
            w0 = 1 - z, wa = z - x, wb = x - y, w3 = y;
        }
    } else if (z > y) {
        ca = corner(r0, g0, b1), cb = corner(r0, g1, b1);
        w0 = 1 - z, wa = z - y, wb = y - x, w3 = x;
    } else if (z > x) {
        ca = corner(r0, g1, b0), cb = corner(r0, g1, b1);
        w0 = 1 - y, wa = y - z, wb = z - x, w3 = x;
    } else {
        ca = corner(r0, g1, b0), cb = corner(r1, g1, b0);
        w0 = 1 - y, wa = y - x, wb = x - z, w3 = z;
    }
    auto channel = [&](int c) {
        // Unset points read as 0.0, as in colorAtInterpolatedR.
        auto value = [c](const double* p) { return std::isnan(p[c]) ? 0.0 : p[c]; };
        double sum = w0 * value(c000);
        sum += wa * value(ca);
        sum += wb * value(cb);
        sum += w3 * value(c111);
        return sum;
    };
    return {channel(0), channel(1), channel(2)};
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
