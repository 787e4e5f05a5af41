// Opening a large Cube file, a large 3DL file (Lustre, 16-bit), a 65-point
// Imageworks 3D LUT, a 65536-entry Imageworks 1D LUT and a 65-point Iridas
// look: our readers against OpenColorIO's (file transform plus CPU
// processor), and writing the Cube LUT back as "Resolve". The files come
// from bench/bench_cube_read.sh through TINTWELL_BENCH_CUBE,
// TINTWELL_BENCH_3DL, TINTWELL_BENCH_SPI3D, TINTWELL_BENCH_SPI1D and
// TINTWELL_BENCH_LOOK.
#include <cstdlib>
#include <filesystem>

#include <benchmark/benchmark.h>

#include "lut/formats/formatters/LUTFormatterCube.h"
#include "lut/model/LUT.h"

#ifdef TINTWELL_HAVE_OPENCOLORIO
#include <OpenColorIO/OpenColorIO.h>
namespace OCIO = OCIO_NAMESPACE;
#endif

namespace {

std::filesystem::path benchCube() {
    const char* path = std::getenv("TINTWELL_BENCH_CUBE");
    return path ? path : "bench-65.cube";
}

std::filesystem::path bench3DL() {
    const char* path = std::getenv("TINTWELL_BENCH_3DL");
    return path ? path : "bench-65.3dl";
}

std::filesystem::path benchFile(const char* variable, const char* fallback) {
    const char* path = std::getenv(variable);
    return path ? path : fallback;
}

std::filesystem::path benchSpi3D() {
    return benchFile("TINTWELL_BENCH_SPI3D", "bench-65.spi3d");
}

std::filesystem::path benchSpi1D() {
    return benchFile("TINTWELL_BENCH_SPI1D", "bench-65536.spi1d");
}

std::filesystem::path benchLook() {
    return benchFile("TINTWELL_BENCH_LOOK", "bench-65.look");
}

void readWithTintwell(benchmark::State& state, const std::filesystem::path& path) {
    for (auto _ : state) {
        tintwell::LUTPtr lut = tintwell::LUT::LUTFromURL(path);
        if (!lut) state.SkipWithError("the bench file did not read");
        benchmark::DoNotOptimize(lut);
    }
}

void BM_ReadCubeTintwell(benchmark::State& state) {
    readWithTintwell(state, benchCube());
}
BENCHMARK(BM_ReadCubeTintwell)->Unit(benchmark::kMillisecond);

void BM_Read3DLTintwell(benchmark::State& state) {
    readWithTintwell(state, bench3DL());
}
BENCHMARK(BM_Read3DLTintwell)->Unit(benchmark::kMillisecond);

void BM_ReadSpi3DTintwell(benchmark::State& state) {
    readWithTintwell(state, benchSpi3D());
}
BENCHMARK(BM_ReadSpi3DTintwell)->Unit(benchmark::kMillisecond);

void BM_ReadSpi1DTintwell(benchmark::State& state) {
    readWithTintwell(state, benchSpi1D());
}
BENCHMARK(BM_ReadSpi1DTintwell)->Unit(benchmark::kMillisecond);

void BM_ReadLookTintwell(benchmark::State& state) {
    readWithTintwell(state, benchLook());
}
BENCHMARK(BM_ReadLookTintwell)->Unit(benchmark::kMillisecond);

#ifdef TINTWELL_HAVE_OPENCOLORIO
void readWithOpenColorIO(benchmark::State& state, const std::filesystem::path& path) {
    for (auto _ : state) {
        // A fresh config and cleared file caches: every round reads and
        // parses the file and builds the processor again.
        OCIO::ClearAllCaches();
        auto config = OCIO::Config::CreateRaw();
        auto transform = OCIO::FileTransform::Create();
        transform->setSrc(path.c_str());
        transform->setInterpolation(OCIO::INTERP_TETRAHEDRAL);
        auto cpu = config->getProcessor(transform)->getDefaultCPUProcessor();
        benchmark::DoNotOptimize(cpu);
    }
}

void BM_ReadCubeOpenColorIO(benchmark::State& state) {
    readWithOpenColorIO(state, benchCube());
}
BENCHMARK(BM_ReadCubeOpenColorIO)->Unit(benchmark::kMillisecond);

void BM_Read3DLOpenColorIO(benchmark::State& state) {
    readWithOpenColorIO(state, bench3DL());
}
BENCHMARK(BM_Read3DLOpenColorIO)->Unit(benchmark::kMillisecond);

void BM_ReadSpi3DOpenColorIO(benchmark::State& state) {
    readWithOpenColorIO(state, benchSpi3D());
}
BENCHMARK(BM_ReadSpi3DOpenColorIO)->Unit(benchmark::kMillisecond);

void BM_ReadSpi1DOpenColorIO(benchmark::State& state) {
    readWithOpenColorIO(state, benchSpi1D());
}
BENCHMARK(BM_ReadSpi1DOpenColorIO)->Unit(benchmark::kMillisecond);

void BM_ReadLookOpenColorIO(benchmark::State& state) {
    readWithOpenColorIO(state, benchLook());
}
BENCHMARK(BM_ReadLookOpenColorIO)->Unit(benchmark::kMillisecond);
#endif

void BM_WriteCubeResolve(benchmark::State& state) {
    const tintwell::LUTPtr lut = tintwell::LUT::LUTFromURL(benchCube());
    if (!lut) return state.SkipWithError("the bench file did not read");
    const auto& cube = tintwell::LUTFormatterCube::shared();
    const auto options = cube.defaultOptions();
    for (auto _ : state) {
        tintwell::Bytes bytes = cube.dataFromLUT(*lut, options);
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_WriteCubeResolve)->Unit(benchmark::kMillisecond);

} // namespace
