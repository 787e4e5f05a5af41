#include "python/module/ArrayEvaluation.h"

#include <optional>
#include <type_traits>
#include <vector>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "lut/model/LUT3DLookup.h"
#include "lut/preview/LUTCubeFilter.h"

namespace tintwell::python {

namespace {

// Big enough that scheduling costs nothing next to the lookups.
constexpr size_t kPixelsPerTask = 4096;

// The largest cube whose single-precision tables are made for a float32
// array: 65 points (Resolve's finest) take about 12 MB of them.
constexpr size_t kSinglePrecisionMaximumSize = 65;

LUT3DInterpolation cubeInterpolation(Interpolation interpolation) {
    return interpolation == Interpolation::Trilinear ? LUT3DInterpolation::Trilinear
                                                     : LUT3DInterpolation::Tetrahedral;
}

LUTInterpolation kernelInterpolation(Interpolation interpolation) {
    return interpolation == Interpolation::Trilinear ? LUTInterpolation::Trilinear
                                                     : LUTInterpolation::Tetrahedral;
}

// Curves (and any other kind) one colour at a time.
template <class Sample>
void evaluateEach(const LUT& lut, const Sample* in, Sample* out, size_t count, size_t channels) {
    for (size_t i = 0; i < count; ++i) {
        const Sample* source = in + i * channels;
        Sample* target = out + i * channels;
        const LUTColor color = lut.colorAtColor(LUTColor(source[0], source[1], source[2]));
        target[0] = static_cast<Sample>(color.red());
        target[1] = static_cast<Sample>(color.green());
        target[2] = static_cast<Sample>(color.blue());
        if (channels == 4) target[3] = source[3];
    }
}

// RGB pixels go through the RGBA kernel in a scratch row.
void applyKernel(const LUTCubeKernel& kernel, const float* in, float* out, size_t count, size_t channels) {
    if (channels == 4) return kernel.apply(in, out, count);
    std::vector<float> rgba(count * 4);
    for (size_t i = 0; i < count; ++i)
        for (size_t c = 0; c < 3; ++c)
            rgba[i * 4 + c] = in[i * 3 + c];
    kernel.apply(rgba.data(), count);
    for (size_t i = 0; i < count; ++i)
        for (size_t c = 0; c < 3; ++c)
            out[i * 3 + c] = rgba[i * 4 + c];
}

// A float32 array large enough to repay making the tables (at least one
// pixel per lattice point) goes through the cube filter's single-precision
// kernel on the cube's own lattice. Shaped cubes, float64 arrays and small
// arrays take the exact double-precision lookup.
template <class Sample> bool takesSinglePrecision(const LUT3D& cube, size_t count) {
    return std::is_same_v<Sample, float> && !cube.hasShaper() && cube.size() >= 2 &&
           cube.size() <= kSinglePrecisionMaximumSize && count >= cube.latticeArray().pointCount();
}

} // namespace

template <class Sample>
void evaluatePixels(const LUT& lut, Interpolation interpolation, const Sample* in, Sample* out, size_t count,
                    size_t channels) {
    const auto* cube = dynamic_cast<const LUT3D*>(&lut);
    std::optional<LUTCubeKernel> kernel;
    std::optional<LUT3DLookup> lookup;
    if (cube && takesSinglePrecision<Sample>(*cube, count))
        kernel.emplace(LUTCubeKernel::latticeKernel(*cube, kernelInterpolation(interpolation)));
    else if (cube)
        lookup.emplace(*cube, cubeInterpolation(interpolation), count);
    tbb::parallel_for(tbb::blocked_range<size_t>(0, count, kPixelsPerTask),
                      [&](const tbb::blocked_range<size_t>& pixels) {
                          const size_t offset = pixels.begin() * channels;
                          const Sample* source = in + offset;
                          Sample* target = out + offset;
                          if constexpr (std::is_same_v<Sample, float>) {
                              if (kernel)
                                  return applyKernel(*kernel, source, target, pixels.size(), channels);
                          }
                          if (lookup) return lookup->apply(source, target, pixels.size(), channels);
                          evaluateEach(lut, source, target, pixels.size(), channels);
                      });
}

template void evaluatePixels<float>(const LUT&, Interpolation, const float*, float*, size_t, size_t);
template void evaluatePixels<double>(const LUT&, Interpolation, const double*, double*, size_t, size_t);

} // namespace tintwell::python
