// Opening the large LUT files bench/bench_cube_read.sh makes (a 65-point
// Cube, a 16-bit Lustre 3DL, and one large file of each format OpenColorIO
// also reads, named by TINTWELL_BENCH_<FORMAT>): our readers against
// OpenColorIO's (file transform plus CPU processor), and writing the Cube
// LUT back as "Resolve".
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

// Uses the TINTWELL_BENCH_CUBE environment variable when it is set, else "bench-65.cube" in the
// working directory.
std::filesystem::path benchCube() {
    const char* path = std::getenv("TINTWELL_BENCH_CUBE");
    return path ? path : "bench-65.cube";
}

std::filesystem::path bench3DL() {
    const char* path = std::getenv("TINTWELL_BENCH_3DL");
    return path ? path : "bench-65.3dl";
}

// A set variable wins even when it is empty; the empty path then fails to read and the benchmark
// reports an error.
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

std::filesystem::path benchCLF() {
    return benchFile("TINTWELL_BENCH_CLF", "bench-65.clf");
}

std::filesystem::path benchCSP() {
    return benchFile("TINTWELL_BENCH_CSP", "bench-65.csp");
}

std::filesystem::path benchHoudini() {
    return benchFile("TINTWELL_BENCH_HOUDINI", "bench-65-houdini.lut");
}

std::filesystem::path benchTruelight() {
    return benchFile("TINTWELL_BENCH_TRUELIGHT", "bench-65.cub");
}

std::filesystem::path benchLook() {
    return benchFile("TINTWELL_BENCH_LOOK", "bench-65.look");
}

// Each round reads and parses the whole file through LUT::LUTFromURL. The LUT is destroyed at the
// end of the round, inside the timed region. A null result marks the run failed instead of timing
// reads that failed, and DoNotOptimize keeps the read from being discarded.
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
// kMillisecond only sets the unit the results are shown in; it does not change how many rounds
// run.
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

void BM_ReadCLFTintwell(benchmark::State& state) {
    readWithTintwell(state, benchCLF());
}
BENCHMARK(BM_ReadCLFTintwell)->Unit(benchmark::kMillisecond);

void BM_ReadCSPTintwell(benchmark::State& state) {
    readWithTintwell(state, benchCSP());
}
BENCHMARK(BM_ReadCSPTintwell)->Unit(benchmark::kMillisecond);

void BM_ReadHoudiniTintwell(benchmark::State& state) {
    readWithTintwell(state, benchHoudini());
}
BENCHMARK(BM_ReadHoudiniTintwell)->Unit(benchmark::kMillisecond);

void BM_ReadTruelightTintwell(benchmark::State& state) {
    readWithTintwell(state, benchTruelight());
}
BENCHMARK(BM_ReadTruelightTintwell)->Unit(benchmark::kMillisecond);

void BM_ReadLookTintwell(benchmark::State& state) {
    readWithTintwell(state, benchLook());
}
BENCHMARK(BM_ReadLookTintwell)->Unit(benchmark::kMillisecond);

#ifdef TINTWELL_HAVE_OPENCOLORIO
// Unlike readWithTintwell, a round here ends with a built CPU processor, so processor construction
// is timed along with the parse.
void readWithOpenColorIO(benchmark::State& state, const std::filesystem::path& path) {
    for (auto _ : state) {
        // A fresh config and cleared file caches: every round reads and
        // parses the file and builds the processor again.
        OCIO::ClearAllCaches();
        auto config = OCIO::Config::CreateRaw();
        auto transform = OCIO::FileTransform::Create();
        transform->setSrc(path.c_str());
        // Tetrahedral interpolation is set so the processor is built for the same lookup the
        // tetrahedral benchmarks use.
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

void BM_ReadCLFOpenColorIO(benchmark::State& state) {
    readWithOpenColorIO(state, benchCLF());
}
BENCHMARK(BM_ReadCLFOpenColorIO)->Unit(benchmark::kMillisecond);

void BM_ReadCSPOpenColorIO(benchmark::State& state) {
    readWithOpenColorIO(state, benchCSP());
}
BENCHMARK(BM_ReadCSPOpenColorIO)->Unit(benchmark::kMillisecond);

void BM_ReadHoudiniOpenColorIO(benchmark::State& state) {
    readWithOpenColorIO(state, benchHoudini());
}
BENCHMARK(BM_ReadHoudiniOpenColorIO)->Unit(benchmark::kMillisecond);

void BM_ReadTruelightOpenColorIO(benchmark::State& state) {
    readWithOpenColorIO(state, benchTruelight());
}
BENCHMARK(BM_ReadTruelightOpenColorIO)->Unit(benchmark::kMillisecond);

void BM_ReadLookOpenColorIO(benchmark::State& state) {
    readWithOpenColorIO(state, benchLook());
}
BENCHMARK(BM_ReadLookOpenColorIO)->Unit(benchmark::kMillisecond);
#endif

void BM_WriteCubeResolve(benchmark::State& state) {
    // The file is read once, outside the timed loop, so only the serialisation is measured.
    const tintwell::LUTPtr lut = tintwell::LUT::LUTFromURL(benchCube());
    if (!lut) return state.SkipWithError("the bench file did not read");
    // The formatter and its default options are fetched once; each round times dataFromLUT alone
    // plus freeing the bytes it returns.
    const auto& cube = tintwell::LUTFormatterCube::shared();
    const auto options = cube.defaultOptions();
    for (auto _ : state) {
        tintwell::Bytes bytes = cube.dataFromLUT(*lut, options);
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_WriteCubeResolve)->Unit(benchmark::kMillisecond);

} // namespace
