// Resizing, combining and the extremes of cubes, with OpenColorIO's CPU
// processor applying the same cube tetrahedrally as a yardstick.
// Run: build/bench/bench_transforms
#include <chrono>
#include <cmath>
#include <vector>

#include <benchmark/benchmark.h>
#include <tbb/global_control.h>

#include "lut/model/LUT3D.h"

#ifdef TINTWELL_HAVE_OPENCOLORIO
#include <OpenColorIO/OpenColorIO.h>
namespace OCIO = OCIO_NAMESPACE;
#endif

using namespace tintwell;

namespace {

// A smooth grade with cross-channel terms; the figures do not depend on the
// values, but an identity would flatter nothing either way.
LUTColor graded(const LUTColor& c) {
    return {0.9 * c.red() * c.red() + 0.1 * c.blue(), std::sqrt(c.green()) * 0.95 + 0.02 * c.red(),
            0.05 + 0.85 * c.blue() * (0.5 + 0.5 * c.green())};
}

std::shared_ptr<LUT3D> gradedCube(size_t size) {
    auto cube = LUT3D::LUTOfSize(size, 0.0, 1.0);
    LUT3D& target = *cube;
    cube->LUTLoopWithBlock([&target](size_t r, size_t g, size_t b) {
        target.setColor(graded(target.identityColorAtR(r, g, b)), r, g, b);
    });
    return cube;
}

const std::shared_ptr<LUT3D>& cube65() {
    static const auto cube = gradedCube(65);
    return cube;
}

size_t threadsOf(const benchmark::State& state) {
    return static_cast<size_t>(state.range(0));
}

} // namespace

static void Resize65To64(benchmark::State& state) {
    tbb::global_control threads(tbb::global_control::max_allowed_parallelism, threadsOf(state));
    for (auto _ : state)
        benchmark::DoNotOptimize(cube65()->LUTByResizingToSize(64));
    state.SetItemsProcessed(state.iterations() * 64 * 64 * 64);
}
BENCHMARK(Resize65To64)->Arg(1)->Arg(2)->ArgName("threads")->Unit(benchmark::kMillisecond)->UseRealTime();

static void Resize65To17(benchmark::State& state) {
    tbb::global_control threads(tbb::global_control::max_allowed_parallelism, threadsOf(state));
    for (auto _ : state)
        benchmark::DoNotOptimize(cube65()->LUTByResizingToSize(17));
    state.SetItemsProcessed(state.iterations() * 17 * 17 * 17);
}
BENCHMARK(Resize65To17)->Arg(1)->Arg(2)->ArgName("threads")->Unit(benchmark::kMicrosecond)->UseRealTime();

static void Combine33With33(benchmark::State& state) {
    tbb::global_control threads(tbb::global_control::max_allowed_parallelism, threadsOf(state));
    const auto first = gradedCube(33);
    const auto second = LUT3D::LUTIdentityOfSize(33, 0.0, 1.0)->LUTByInvertingColor();
    for (auto _ : state)
        benchmark::DoNotOptimize(first->LUTByCombiningWithLUT(*second));
    state.SetItemsProcessed(state.iterations() * 33 * 33 * 33);
}
BENCHMARK(Combine33With33)->Arg(1)->Arg(2)->ArgName("threads")->Unit(benchmark::kMillisecond)->UseRealTime();

static void Extremes65(benchmark::State& state) {
    tbb::global_control threads(tbb::global_control::max_allowed_parallelism, threadsOf(state));
    for (auto _ : state) {
        benchmark::DoNotOptimize(cube65()->maximumOutputColor());
        benchmark::DoNotOptimize(cube65()->minimumOutputColor());
    }
    state.SetItemsProcessed(state.iterations() * 2 * 65 * 65 * 65);
}
BENCHMARK(Extremes65)->Arg(1)->Arg(2)->ArgName("threads")->Unit(benchmark::kMillisecond)->UseRealTime();

#ifdef TINTWELL_HAVE_OPENCOLORIO

namespace {

// OpenColorIO's CPU processor for the same 65-point cube, tetrahedral, in float.
OCIO::ConstCPUProcessorRcPtr openColorIOProcessor() {
    const auto& cube = *cube65();
    auto transform = OCIO::Lut3DTransform::Create(65);
    transform->setInterpolation(OCIO::INTERP_TETRAHEDRAL);
    for (unsigned long r = 0; r < 65; ++r)
        for (unsigned long g = 0; g < 65; ++g)
            for (unsigned long b = 0; b < 65; ++b) {
                const LUTColor c = *cube.colorAtR(r, g, b);
                transform->setValue(r, g, b, static_cast<float>(c.red()), static_cast<float>(c.green()),
                                    static_cast<float>(c.blue()));
            }
    const auto processor = OCIO::Config::CreateRaw()->getProcessor(transform);
    return processor->getOptimizedCPUProcessor(OCIO::BIT_DEPTH_F32, OCIO::BIT_DEPTH_F32,
                                               OCIO::OPTIMIZATION_DEFAULT);
}

// The 262,144 input colours a resize to 64 points samples.
std::vector<float> lattice64Inputs() {
    std::vector<float> pixels;
    pixels.reserve(64 * 64 * 64 * 3);
    for (size_t b = 0; b < 64; ++b)
        for (size_t g = 0; g < 64; ++g)
            for (size_t r = 0; r < 64; ++r)
                for (size_t value : {r, g, b})
                    pixels.push_back(static_cast<float>(value / 63.0));
    return pixels;
}

// CPU time of the calling thread. The machine is shared, so wall time mostly
// measures the other tenants; with parallelism limited to one thread, all of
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

} // namespace

static void OpenColorIOApply65On262144Points(benchmark::State& state) {
    const auto processor = openColorIOProcessor();
    const std::vector<float> inputs = lattice64Inputs();
    std::vector<float> pixels;
    for (auto _ : state) {
        state.PauseTiming();
        pixels = inputs;
        state.ResumeTiming();
        OCIO::PackedImageDesc image(pixels.data(), 64 * 64 * 64, 1, 3);
        processor->apply(image);
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetItemsProcessed(state.iterations() * 64 * 64 * 64);
}
BENCHMARK(OpenColorIOApply65On262144Points)->Unit(benchmark::kMillisecond)->UseRealTime();

// Our resize of the 65-point cube to 64 points against OpenColorIO applying
// the same cube at the same 262,144 positions, both on one thread and
// interleaved per iteration so that load from elsewhere hits both alike.
// "ratio" is our CPU time over OpenColorIO's: below 1 means our
// double-precision resize is the faster.
static void ResizeVersusOpenColorIO(benchmark::State& state) {
    const auto processor = openColorIOProcessor();
    const std::vector<float> inputs = lattice64Inputs();
    std::vector<float> pixels;
    double ours = 0.0, theirs = 0.0;
    tbb::global_control oneThread(tbb::global_control::max_allowed_parallelism, 1);
    for (auto _ : state) {
        ours += millisecondsOf([] { benchmark::DoNotOptimize(cube65()->LUTByResizingToSize(64)); });
        pixels = inputs;
        theirs += millisecondsOf([&] {
            OCIO::PackedImageDesc image(pixels.data(), 64 * 64 * 64, 1, 3);
            processor->apply(image);
        });
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["ours_cpu_ms"] = ours / n;
    state.counters["ocio_cpu_ms"] = theirs / n;
    state.counters["ratio"] = ours / theirs;
}
BENCHMARK(ResizeVersusOpenColorIO)->Unit(benchmark::kMillisecond)->UseRealTime();

#endif
