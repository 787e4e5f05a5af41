#include "python/module/ArrayEvaluation.h"

#include <cmath>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "lut/model/LUT1D.h"
#include "lut/model/LUT3D.h"
#include "lut/model/LUTHelpers.h"

namespace tintwell::python {

namespace {

// Big enough that scheduling costs nothing next to the lookups.
constexpr size_t kPixelsPerTask = 4096;

// One axis of a trilinear lookup: the two lattice indices around the input
// and the fraction between them.
struct AxisPosition {
    size_t low, high;
    double fraction;
};

AxisPosition axisPosition(double index, size_t top) {
    const auto low = static_cast<size_t>(std::floor(index));
    const size_t high = low < top ? low + 1 : top;
    return {low, high, index - static_cast<double>(low)};
}

// The lattice index of one channel, as LUT::colorAtColor computes it: over
// the lattice's own domain, which for a cube with a 1D shaper is the range of
// the shaper's outputs.
double latticeIndex(const LUT3D& cube, double value) {
    const double top = static_cast<double>(cube.size() - 1);
    const double lower = cube.latticeInputLowerBound(), upper = cube.latticeInputUpperBound();
    const double clamped = clampValue(LUTColor::finiteOrZero(value), lower, upper);
    return clampValue(remapValue(clamped, lower, upper, 0.0, top), 0.0, top);
}

LUTColor trilinearColor(const LUT3D& cube, double r, double g, double b) {
    // The shaper comes first, as in LUT3D::colorAtColor.
    if (cube.hasShaper()) {
        const LUTColor shaped = cube.shaper()->colorAtColor(LUTColor(r, g, b));
        r = shaped.red(), g = shaped.green(), b = shaped.blue();
    }
    const size_t top = cube.size() - 1;
    const AxisPosition x = axisPosition(latticeIndex(cube, r), top);
    const AxisPosition y = axisPosition(latticeIndex(cube, g), top);
    const AxisPosition z = axisPosition(latticeIndex(cube, b), top);
    const LUTLattice& lattice = cube.latticeArray();
    double result[3];
    for (int c = 0; c < 3; ++c) {
        // Unset points read as 0, as in the tetrahedral lookup.
        auto at = [&](size_t ri, size_t gi, size_t bi) {
            const double value = lattice.pointer(ri, gi, bi)[c];
            return std::isnan(value) ? 0.0 : value;
        };
        auto alongRed = [&](size_t gi, size_t bi) {
            return at(x.low, gi, bi) + x.fraction * (at(x.high, gi, bi) - at(x.low, gi, bi));
        };
        auto alongGreen = [&](size_t bi) {
            const double low = alongRed(y.low, bi);
            return low + y.fraction * (alongRed(y.high, bi) - low);
        };
        const double low = alongGreen(z.low);
        result[c] = low + z.fraction * (alongGreen(z.high) - low);
    }
    return {result[0], result[1], result[2]};
}

} // namespace

template <class Sample>
void evaluatePixels(const LUT& lut, Interpolation interpolation, const Sample* in, Sample* out, size_t count,
                    size_t channels) {
    const auto* cube = dynamic_cast<const LUT3D*>(&lut);
    const bool trilinear = cube && interpolation == Interpolation::Trilinear && lut.size() > 1;
    auto evaluate = [&](const Sample* pixel) {
        if (trilinear) return trilinearColor(*cube, pixel[0], pixel[1], pixel[2]);
        return lut.colorAtColor(LUTColor(pixel[0], pixel[1], pixel[2]));
    };
    tbb::parallel_for(tbb::blocked_range<size_t>(0, count, kPixelsPerTask),
                      [&](const tbb::blocked_range<size_t>& pixels) {
                          for (size_t i = pixels.begin(); i < pixels.end(); ++i) {
                              const Sample* source = in + i * channels;
                              Sample* target = out + i * channels;
                              const LUTColor color = evaluate(source);
                              target[0] = static_cast<Sample>(color.red());
                              target[1] = static_cast<Sample>(color.green());
                              target[2] = static_cast<Sample>(color.blue());
                              if (channels == 4) target[3] = source[3];
                          }
                      });
}

template void evaluatePixels<float>(const LUT&, Interpolation, const float*, float*, size_t, size_t);
template void evaluatePixels<double>(const LUT&, Interpolation, const double*, double*, size_t, size_t);

} // namespace tintwell::python
