// How long the preview takes to show a new LUT: the 512 x 512 picture goes
// from Qt's image type to the library's, through a 33-point cube, and back.
// A re-render should take well under one 60 Hz frame (16.7 ms).
#include <benchmark/benchmark.h>

#include <cmath>

#include <QImage>

#include "app/LUTPreviewRendering.h"
#include "lut/model/LUT3D.h"
#include "lut/preview/LUTImageProcessing.h"

namespace {

QImage testPicture() {
    QImage picture(512, 512, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb(x / 2, y / 2, (x + y) / 4));
    return picture;
}

// A warm, contrasty look: every sample moves, so nothing takes a shortcut.
tintwell::LUTPtr warmCube() {
    auto cube = tintwell::LUT3D::LUTOfSize(33, 0.0, 1.0);
    cube->LUTLoopWithBlock([&](size_t r, size_t g, size_t b) {
        const tintwell::LUTColor in = cube->identityColorAtR(r, g, b);
        const auto curve = [](double v) { return v * v * (3.0 - 2.0 * v); };
        cube->setColor({curve(in.red()) * 1.05, curve(in.green()), curve(in.blue()) * 0.9}, r, g, b);
    });
    return cube;
}

void BM_PreviewRerender(benchmark::State& state) {
    const QImage picture = testPicture();
    const tintwell::LUTPtr cube = warmCube();
    for (auto _ : state)
        benchmark::DoNotOptimize(kvn::renderPictureThroughLUT(cube, picture, false));
    state.SetItemsProcessed(state.iterations() * picture.width() * picture.height());
}
BENCHMARK(BM_PreviewRerender)->Unit(benchmark::kMillisecond)->UseRealTime();

// The lookup alone, without the conversions between image types.
void BM_PreviewLookupOnly(benchmark::State& state) {
    const auto image = kvn::lutImageFromQImage(testPicture());
    const tintwell::LUTPtr cube = warmCube();
    for (auto _ : state)
        benchmark::DoNotOptimize(tintwell::processNSImage(cube, image, false, 0));
}
BENCHMARK(BM_PreviewLookupOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same lookup on one thread: the whole cost of a render when the other
// cores are busy.
void BM_PreviewLookupOneThread(benchmark::State& state) {
    const auto image = kvn::lutImageFromQImage(testPicture());
    const tintwell::LUTPtr cube = warmCube();
    for (auto _ : state)
        benchmark::DoNotOptimize(tintwell::processNSImage(cube, image, false, 1));
}
BENCHMARK(BM_PreviewLookupOneThread)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
