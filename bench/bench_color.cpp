// Colour science on a 65-point cube (274,625 points) through the parallel
// point loop, with OpenColorIO's CPU processor doing the same built-in
// transform on the same points in one run as the yardstick:
//   - re-encoding from LogC (EI 800) to S-Log3;
//   - converting between gamuts: ACES AP1 (D60) to Rec. 709 (D65), Bradford,
//     against "UTILITY - ACES-AP1_to_LINEAR-REC709_BFD";
//   - the whole technical LUT, Alexa Wide Gamut / LogC to S-Gamut3 / S-Log3
//     (decode, Bradford to the ACES white and back cancels out, so: decode,
//     gamut matrix, encode), against "ARRI_ALEXA-LOGC-EI800-AWG_to_ACES2065-1"
//     followed by the inverse of "SONY_SLOG3-SGAMUT3_to_ACES2065-1", in one
//     pass as `tintwell make` builds it and in three steps.
// Run: build/bench/bench_color --benchmark_min_time=1
// OpenColorIO is measured with its default optimisation (which approximates
// log, exp and pow and may bake separable curves into tables) and lossless.
#include <chrono>
#include <cmath>
#include <ctime>
#include <vector>

#include <benchmark/benchmark.h>
#include <tbb/global_control.h>

#include "lut/color/LUTColorSpace.h"
#include "lut/model/LUT3D.h"

#ifdef TINTWELL_HAVE_OPENCOLORIO
#include <OpenColorIO/OpenColorIO.h>
namespace OCIO = OCIO_NAMESPACE;
#endif

using namespace tintwell;

namespace {

using TF = LUTColorTransferFunction;
using Space = LUTColorSpace;
using White = LUTColorSpaceWhitePoint;

constexpr size_t kSize = 65;
constexpr size_t kPoints = kSize * kSize * kSize;

const std::shared_ptr<LUT3D>& identity65() {
    static const auto cube = LUT3D::LUTIdentityOfSize(kSize, 0.0, 1.0);
    return cube;
}

const TF& logC() {
    static const TF curve = TF::alexaLogCV3TransferFunctionWithEI(800);
    return curve;
}
const TF& sLog3() {
    static const TF curve = TF::sLog3TransferFunction();
    return curve;
}
const TF& linear() {
    static const TF curve = TF::linearTransferFunction();
    return curve;
}
const Space& ap1() {
    static const Space space = Space::LUTColorSpaceWithDefaultWhitePoint(
        White::d60WhitePoint(), 0.713, 0.293, 0.165, 0.830, 0.128, 0.044, "ACES AP1");
    return space;
}

size_t threadsOf(const benchmark::State& state) {
    return static_cast<size_t>(state.range(0));
}

LUTPtr reencode() {
    return TF::transformedLUTFromLUT(*identity65(), logC(), sLog3());
}

LUTPtr convertGamut() {
    return Space::convertLUT3D(*identity65(), ap1(), White::d60WhitePoint(), Space::rec709ColorSpace(),
                               White::d65WhitePoint(), true);
}

// As `tintwell make` builds it: the three steps in one pass.
LUTPtr technicalLUT() {
    const auto awg = Space::alexaWideGamutColorSpace(), sGamut3 = Space::sGamutColorSpace();
    return Space::convertLUT3D(*identity65(), awg, *awg.defaultWhitePoint(), logC(), sGamut3,
                               *sGamut3.defaultWhitePoint(), sLog3(), false);
}

// The same three steps one after the other, each a cube of its own.
LUTPtr technicalLUTInSteps() {
    const LUTPtr lin = TF::transformedLUTFromLUT(*identity65(), logC(), linear());
    const auto awg = Space::alexaWideGamutColorSpace(), sGamut3 = Space::sGamutColorSpace();
    const auto converted = Space::convertLUT3D(static_cast<const LUT3D&>(*lin), awg, *awg.defaultWhitePoint(),
                                               sGamut3, *sGamut3.defaultWhitePoint(), false);
    return TF::transformedLUTFromLUT(*converted, linear(), sLog3());
}

} // namespace

static void ReencodeLogCToSLog3(benchmark::State& state) {
    tbb::global_control threads(tbb::global_control::max_allowed_parallelism, threadsOf(state));
    for (auto _ : state)
        benchmark::DoNotOptimize(reencode());
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(ReencodeLogCToSLog3)
    ->Arg(1)
    ->Arg(2)
    ->ArgName("threads")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

static void ConvertAP1ToRec709Bradford(benchmark::State& state) {
    tbb::global_control threads(tbb::global_control::max_allowed_parallelism, threadsOf(state));
    for (auto _ : state)
        benchmark::DoNotOptimize(convertGamut());
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(ConvertAP1ToRec709Bradford)
    ->Arg(1)
    ->Arg(2)
    ->ArgName("threads")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

static void TechnicalAWGLogCToSGamut3SLog3(benchmark::State& state) {
    tbb::global_control threads(tbb::global_control::max_allowed_parallelism, threadsOf(state));
    for (auto _ : state)
        benchmark::DoNotOptimize(technicalLUT());
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(TechnicalAWGLogCToSGamut3SLog3)
    ->Arg(1)
    ->Arg(2)
    ->ArgName("threads")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

#ifdef TINTWELL_HAVE_OPENCOLORIO

namespace {

OCIO::TransformRcPtr builtin(const char* style,
                             OCIO::TransformDirection direction = OCIO::TRANSFORM_DIR_FORWARD) {
    auto transform = OCIO::BuiltinTransform::Create();
    transform->setStyle(style);
    transform->setDirection(direction);
    return transform;
}

OCIO::ConstCPUProcessorRcPtr processorFor(const OCIO::ConstTransformRcPtr& transform, bool lossless) {
    return OCIO::Config::CreateRaw()->getProcessor(transform)->getOptimizedCPUProcessor(
        OCIO::BIT_DEPTH_F32, OCIO::BIT_DEPTH_F32,
        lossless ? OCIO::OPTIMIZATION_LOSSLESS : OCIO::OPTIMIZATION_DEFAULT);
}

OCIO::ConstCPUProcessorRcPtr logProcessor(bool lossless) {
    auto group = OCIO::GroupTransform::Create();
    group->appendTransform(builtin("ARRI_ALEXA-LOGC-EI800-AWG_to_ACES2065-1"));
    group->appendTransform(builtin("SONY_SLOG3-SGAMUT3_to_ACES2065-1", OCIO::TRANSFORM_DIR_INVERSE));
    return processorFor(group, lossless);
}

OCIO::ConstCPUProcessorRcPtr gamutProcessor(bool lossless) {
    return processorFor(builtin("UTILITY - ACES-AP1_to_LINEAR-REC709_BFD"), lossless);
}

// The cube's 274,625 input colours, as the loop visits them.
const std::vector<float>& latticeInputs() {
    static const std::vector<float> pixels = [] {
        std::vector<float> values;
        values.reserve(kPoints * 3);
        for (size_t b = 0; b < kSize; ++b)
            for (size_t g = 0; g < kSize; ++g)
                for (size_t r = 0; r < kSize; ++r)
                    for (size_t v : {r, g, b})
                        values.push_back(static_cast<float>(v / double(kSize - 1)));
        return values;
    }();
    return pixels;
}

void runOCIO(benchmark::State& state, const OCIO::ConstCPUProcessorRcPtr& processor) {
    std::vector<float> pixels;
    for (auto _ : state) {
        state.PauseTiming();
        pixels = latticeInputs();
        state.ResumeTiming();
        OCIO::PackedImageDesc image(pixels.data(), static_cast<long>(kPoints), 1, 3);
        processor->apply(image);
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}

// CPU time of the calling thread: on a shared machine wall time mostly
// measures the other tenants. With parallelism limited to one thread all of
// our work and all of OpenColorIO's run on the calling thread.
double threadMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

template <class Work> double millisecondsOf(Work work) {
    const double start = threadMilliseconds();
    work();
    return threadMilliseconds() - start;
}

// Ours and OpenColorIO's interleaved per iteration on one thread; "ratio" is
// our CPU time over theirs (below 1: ours is faster).
void versus(benchmark::State& state, LUTPtr (*ours)(), const OCIO::ConstCPUProcessorRcPtr& processor) {
    tbb::global_control oneThread(tbb::global_control::max_allowed_parallelism, 1);
    std::vector<float> pixels;
    double mine = 0.0, theirs = 0.0;
    for (auto _ : state) {
        mine += millisecondsOf([&] { benchmark::DoNotOptimize(ours()); });
        pixels = latticeInputs();
        theirs += millisecondsOf([&] {
            OCIO::PackedImageDesc image(pixels.data(), static_cast<long>(kPoints), 1, 3);
            processor->apply(image);
        });
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["ours_cpu_ms"] = mine / n;
    state.counters["ocio_cpu_ms"] = theirs / n;
    state.counters["ratio"] = mine / theirs;
}

} // namespace

static void OpenColorIOLogCToSLog3(benchmark::State& state) {
    runOCIO(state, logProcessor(state.range(0) != 0));
}
BENCHMARK(OpenColorIOLogCToSLog3)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("lossless")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

static void OpenColorIOAP1ToRec709Bradford(benchmark::State& state) {
    runOCIO(state, gamutProcessor(state.range(0) != 0));
}
BENCHMARK(OpenColorIOAP1ToRec709Bradford)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("lossless")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

static void ReencodeVersusOpenColorIO(benchmark::State& state) {
    versus(state, reencode, logProcessor(state.range(0) != 0));
}
BENCHMARK(ReencodeVersusOpenColorIO)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("lossless")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

static void TechnicalVersusOpenColorIO(benchmark::State& state) {
    versus(state, technicalLUT, logProcessor(state.range(0) != 0));
}
BENCHMARK(TechnicalVersusOpenColorIO)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("lossless")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

static void TechnicalInStepsVersusOpenColorIO(benchmark::State& state) {
    versus(state, technicalLUTInSteps, logProcessor(state.range(0) != 0));
}
BENCHMARK(TechnicalInStepsVersusOpenColorIO)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("lossless")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

static void GamutVersusOpenColorIO(benchmark::State& state) {
    versus(state, convertGamut, gamutProcessor(state.range(0) != 0));
}
BENCHMARK(GamutVersusOpenColorIO)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("lossless")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

#endif
