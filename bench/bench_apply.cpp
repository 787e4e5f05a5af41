// Throughput of applying a 33-point cube to a 3840 x 2160 RGBA float image:
// render path 0 on one and on all cores, next to OpenColorIO's CPU processor.
// Also writes the same picture (raw planes, a float TIFF, a zip EXR) and cube for
// the FFmpeg and whole-command sides of bench_apply.sh:
//   bench_apply --write-inputs FOLDER
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>

#include <benchmark/benchmark.h>
#include <tbb/global_control.h>

#include "lut/model/LUT3D.h"
#include "lut/model/LUT3DLookup.h"
#include "lut/preview/LUTBitmapData.h"
#include "lut/preview/LUTImageProcessing.h"

#ifdef TINTWELL_HAVE_OPENCOLORIO
#include <OpenColorIO/OpenColorIO.h>
#endif

namespace {

using namespace tintwell;

constexpr size_t kWidth = 3840, kHeight = 2160, kCubeSize = 33;

LUTColor curved(double r, double g, double b) {
    return {0.1 + 0.8 * r * r * (0.5 + 0.5 * g), std::sqrt(g) * 0.7 + 0.2 * b, 0.3 * r + 0.6 * b * b + 0.05};
}

const std::shared_ptr<LUT3D>& benchCube() {
    static const auto cube = [] {
        auto lut = LUT3D::LUTOfSize(kCubeSize, 0, 1);
        LUT3D& target = *lut;
        lut->LUTLoopWithBlock([&](size_t r, size_t g, size_t b) {
            const LUTColor x = target.identityColorAtR(r, g, b);
            target.setColor(curved(x.red(), x.green(), x.blue()), r, g, b);
        });
        return lut;
    }();
    return cube;
}

// A gradient with noise: every lattice cell and every tetrahedron is visited.
const LUTImagePtr& benchImage() {
    static const LUTImagePtr image = [] {
        auto made = LUTImage::imageWithSize(kWidth, kHeight, LUTImage::kBitsFloat, 4);
        std::mt19937 random(1);
        std::uniform_real_distribution<float> noise(-0.1f, 0.1f);
        for (size_t y = 0; y < kHeight; ++y)
            for (size_t x = 0; x < kWidth; ++x) {
                float* p = made->pixelAt(x, y);
                p[0] = std::clamp(float(x) / kWidth + noise(random), 0.0f, 1.0f);
                p[1] = std::clamp(float(y) / kHeight + noise(random), 0.0f, 1.0f);
                p[2] = std::clamp(0.5f + noise(random) * 5, 0.0f, 1.0f);
                p[3] = 1.0f;
            }
        return made;
    }();
    return image;
}

void countPixels(benchmark::State& state) {
    state.counters["Mpx/s"] = benchmark::Counter(double(kWidth * kHeight) * double(state.iterations()) / 1e6,
                                                 benchmark::Counter::kIsRate);
}

// Times applyToPicture(pixels) on a fresh copy of the RGBA picture each
// iteration; the copying is not timed.
template <class Apply> void timeInPlace(benchmark::State& state, const Apply& applyToPicture) {
    std::vector<float> pixels(benchImage()->pixels(), benchImage()->pixels() + kWidth * kHeight * 4);
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(pixels.data(), benchImage()->pixels(), pixels.size() * sizeof(float));
        state.ResumeTiming();
        applyToPicture(pixels.data());
        benchmark::DoNotOptimize(pixels.data());
    }
    countPixels(state);
}

// One row after another, as a picture is processed in place.
template <class ApplyRow> void eachRow(float* pixels, const ApplyRow& applyRow) {
    for (size_t y = 0; y < kHeight; ++y)
        applyRow(pixels + y * kWidth * 4);
}

// Whole render path 0: filter set-up, render into a new image.
void BM_Path0(benchmark::State& state) {
    const auto interpolation = LUTInterpolation(state.range(0));
    tbb::global_control threads(tbb::global_control::max_allowed_parallelism, size_t(state.range(1)));
    const LUTPtr lut = benchCube();
    for (auto _ : state) {
        auto output = processNSImage(lut, benchImage(), true, LUTImageRenderPathCoreImage, interpolation);
        benchmark::DoNotOptimize(output->pixels());
    }
    countPixels(state);
}
BENCHMARK(BM_Path0)
    ->ArgNames({"tetrahedral", "threads"})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Args({0, 2})
    ->Args({1, 2})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The cube kernel alone, in place on one thread, as OpenColorIO is measured.
void BM_CubeKernel(benchmark::State& state) {
    const auto interpolation = LUTInterpolation(state.range(0));
    const LUTCubeKernel kernel(kCubeSize, *bitmapDataWithType(*benchCube(), LUTDataTypeFloat32RGBA),
                               interpolation);
    timeInPlace(state,
                [&](float* pixels) { eachRow(pixels, [&](float* row) { kernel.apply(row, kWidth); }); });
}
BENCHMARK(BM_CubeKernel)
    ->ArgNames({"tetrahedral"})
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The exact double-precision lookup behind the Python module's LUT(array),
// in place on one thread, for comparison with the cube kernel above.
void BM_LatticeLookup(benchmark::State& state) {
    const auto interpolation =
        state.range(0) ? LUT3DInterpolation::Tetrahedral : LUT3DInterpolation::Trilinear;
    const LUT3DLookup lookup(*benchCube(), interpolation, kWidth * kHeight);
    timeInPlace(state, [&](float* pixels) {
        eachRow(pixels, [&](float* row) { lookup.apply(row, row, kWidth, 4); });
    });
}
BENCHMARK(BM_LatticeLookup)
    ->ArgNames({"tetrahedral"})
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

#ifdef TINTWELL_HAVE_OPENCOLORIO
namespace OCIO = OCIO_NAMESPACE;

void BM_OpenColorIO(benchmark::State& state) {
    auto transform = OCIO::Lut3DTransform::Create(kCubeSize);
    transform->setInterpolation(state.range(0) ? OCIO::INTERP_TETRAHEDRAL : OCIO::INTERP_LINEAR);
    for (size_t b = 0; b < kCubeSize; ++b)
        for (size_t g = 0; g < kCubeSize; ++g)
            for (size_t r = 0; r < kCubeSize; ++r) {
                const LUTColor c = *benchCube()->colorAtR(r, g, b);
                transform->setValue(r, g, b, float(c.red()), float(c.green()), float(c.blue()));
            }
    auto cpu = OCIO::Config::CreateRaw()->getProcessor(transform)->getDefaultCPUProcessor();
    timeInPlace(state, [&](float* pixels) {
        OCIO::PackedImageDesc desc(pixels, long(kWidth), long(kHeight), 4);
        cpu->apply(desc);
    });
}
BENCHMARK(BM_OpenColorIO)
    ->ArgNames({"tetrahedral"})
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
#endif

// Planar files for FFmpeg: gbrpf32le and gbrp16le (plane order G, B, R),
// and the cube as a .cube file.
void writeInputs(const std::string& folder) {
    const LUTImage& image = *benchImage();
    std::ofstream f32(folder + "/input.gbrpf32le", std::ios::binary),
        u16(folder + "/input.gbrp16le", std::ios::binary);
    for (int channel : {1, 2, 0})
        for (size_t i = 0; i < kWidth * kHeight; ++i) {
            const float value = image.pixels()[i * 4 + channel];
            const auto code = static_cast<uint16_t>(std::lround(value * 65535.0f));
            f32.write(reinterpret_cast<const char*>(&value), sizeof value);
            u16.write(reinterpret_cast<const char*>(&code), sizeof code);
        }
    std::FILE* cube = std::fopen((folder + "/lut.cube").c_str(), "w");
    std::fprintf(cube, "LUT_3D_SIZE %zu\n", kCubeSize);
    for (size_t b = 0; b < kCubeSize; ++b)
        for (size_t g = 0; g < kCubeSize; ++g)
            for (size_t r = 0; r < kCubeSize; ++r) {
                const LUTColor c = *benchCube()->colorAtR(r, g, b);
                std::fprintf(cube, "%.9f %.9f %.9f\n", c.red(), c.green(), c.blue());
            }
    std::fclose(cube);
    // The same picture as an uncompressed RGB float TIFF, for timing whole
    // commands (reading and writing included).
    auto rgb = image.copy();
    rgb->setChannels(3);
    LUTImageWriteOptions uncompressed;
    uncompressed.compression = "none";
    rgb->writeToFile(folder + "/input.tif", uncompressed);
    // And as a zip-compressed float EXR, where the codec's time dominates.
    LUTImageWriteOptions zip;
    zip.compression = "zip";
    rgb->writeToFile(folder + "/input.exr", zip);
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--write-inputs") {
        writeInputs(argv[2]);
        return 0;
    }
    // Build the picture and the cube before any timing starts.
    benchImage();
    benchCube();
    // One render up front: the first large allocation of a process pays for
    // compacting memory into huge pages, which is not the filter's cost.
    processNSImage(benchCube(), benchImage(), true, LUTImageRenderPathCoreImage);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
