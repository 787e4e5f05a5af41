// The identity 64-point cube through the parallel loop, and tetrahedral
// lookups. Run: build/bench/bench_lattice
#include <random>

#include <benchmark/benchmark.h>
#include <tbb/global_control.h>

#include "lut/model/LUT3D.h"

using namespace tintwell;

// TBB is capped at state.range(0) threads, 1 or 2, for the whole function, since the
// global_control lives until it returns. Each round builds 64^3 = 262,144 lattice points.
static void IdentityCube64(benchmark::State& state) {
    tbb::global_control threads(tbb::global_control::max_allowed_parallelism, static_cast<size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(LUT3D::LUTIdentityOfSize(64, 0, 1));
    state.SetItemsProcessed(state.iterations() * 64 * 64 * 64);
}
// Wall time is used because CPU time of the main thread alone would miss work done on a second
// thread.
BENCHMARK(IdentityCube64)->Arg(1)->Arg(2)->ArgName("threads")->Unit(benchmark::kMillisecond)->UseRealTime();

static void TetrahedralLookups(benchmark::State& state) {
    const auto cube = LUT3D::LUTIdentityOfSize(33, 0, 1);
    // A fixed seed gives the same 4,096 positions every run; values in [0, 32) stay below the last
    // index of a 33-point cube.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> unit(0.0, 32.0);
    std::vector<double> positions(3 * 4096);
    for (auto& p : positions) p = unit(random);
    const size_t lookups = 1000000;
    for (auto _ : state) {
        double sum = 0;
        for (size_t i = 0; i < lookups; ++i) {
            // i & 4095 cycles through the 4,096 triples, which works because 4,096 is a power of
            // two.
            const double* p = &positions[3 * (i & 4095)];
            sum += cube->colorAtInterpolatedR(p[0], p[1], p[2]).red();
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * lookups);
}
BENCHMARK(TetrahedralLookups)->Unit(benchmark::kMillisecond);
