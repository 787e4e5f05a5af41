// How quickly the inspector's lattice scene appears and how smoothly it
// orbits: an 18-point lattice (5,832 boxes) from a 33-point grade, built on
// the view's serial queue and drawn by Qt 3D. Run under Xvfb with Mesa's
// software OpenGL to measure the slowest machine the inspector meets:
//
//   xvfb-run -a env QT_QPA_PLATFORM=xcb LIBGL_ALWAYS_SOFTWARE=1 build/app/bench_lattice_scene
//
// Time to first frame: from handing the LUT to the view until the first
// frame showing its scene has been drawn and read back. The first scene of a
// window also pays for starting the renderer (shaders, buffers); a second,
// different scene in the same window shows the cost of a scene alone.
// Frame rate: frames drawn per second while the camera turns 2 degrees every
// frame, as a steady drag does.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>

#include <sys/resource.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <Qt3DCore/QEntity>
#include <Qt3DExtras/Qt3DWindow>
#include <Qt3DLogic/QFrameAction>
#include <Qt3DRender/QRenderCapture>

#include "app/views/LUTPreviewSceneView.h"
#include "lut/model/LUT3D.h"

namespace {

constexpr int kOrbitSeconds = 5;

// A contrasty, warm grade: every point moves.
tintwell::LUTPtr gradedCube(size_t size, double warmth) {
    auto cube = tintwell::LUT3D::LUTOfSize(size, 0.0, 1.0);
    cube->LUTLoopWithBlock([&](size_t r, size_t g, size_t b) {
        const tintwell::LUTColor in = cube->identityColorAtR(r, g, b);
        const auto curve = [](double v) { return v * v * (3.0 - 2.0 * v); };
        cube->setColor({curve(in.red()) * warmth, curve(in.green()), curve(in.blue()) / warmth}, r, g, b);
    });
    return cube;
}

// Milliseconds from handing over the LUT until its first frame is read back.
double millisecondsToFirstFrame(kvn::LUTPreviewSceneView& view, const tintwell::LUTPtr& lut) {
    QElapsedTimer clock;
    QSignalSpy shown(&view, &kvn::LUTPreviewSceneView::sceneShown);
    clock.start();
    view.setSceneWithLUT(lut);
    if (!shown.wait(30000)) return NAN;
    auto* reply = view.requestFrame();
    QSignalSpy drawn(reply, &Qt3DRender::QRenderCaptureReply::completed);
    if (!drawn.wait(30000)) return NAN;
    const double elapsed = double(clock.nsecsElapsed()) / 1e6;
    delete reply;
    return elapsed;
}

struct OrbitFigures {
    double framesPerSecond = 0;
    // Processor time of all threads per frame: what a frame costs whatever
    // else the machine runs.
    double cpuMillisecondsPerFrame = 0;
};

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

OrbitFigures orbitFigures(kvn::LUTPreviewSceneView& view) {
    auto* frameAction = new Qt3DLogic::QFrameAction(view.rootEntity());
    view.rootEntity()->addComponent(frameAction);
    long count = 0;
    QObject::connect(frameAction, &Qt3DLogic::QFrameAction::triggered, &view, [&](float) {
        ++count;
        view.orbit(2.0f, 0.0f);
    });
    // Let the renderer settle before counting.
    QTest::qWait(500);
    const long before = count;
    const double cpuBefore = cpuSeconds();
    QElapsedTimer clock;
    clock.start();
    QTest::qWait(kOrbitSeconds * 1000);
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    const double frames = double(count - before);
    return {frames / seconds, frames > 0 ? (cpuSeconds() - cpuBefore) * 1000.0 / frames : NAN};
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    kvn::LUTPreviewSceneView view;
    // The second and third arguments: the view's size.
    view.resize(argc > 3 ? std::stoi(argv[2]) : 1024, argc > 3 ? std::stoi(argv[3]) : 768);
    view.show();
    if (!QTest::qWaitForWindowExposed(&view)) {
        std::fprintf(stderr, "the window was not shown\n");
        return 1;
    }
    // A smaller cube (the first argument) shows what the size of the lattice costs.
    const size_t size = argc > 1 ? std::stoul(argv[1]) : 33;
    const double cold = millisecondsToFirstFrame(view, gradedCube(size, 1.08));
    // Outputs far from the first: a new scene, not the first one's dots moved.
    const double warm =
        millisecondsToFirstFrame(view, gradedCube(size, 1.08)->LUTByMultiplyingByColor({3, 3, 3}));
    const OrbitFigures orbit = orbitFigures(view);
    const auto dots = view.scene() ? view.scene()->dots().size() : 0;
    std::printf("lattice scene of %zu dots (%zu-point lattice from a %zu-point cube), %dx%d view\n", dots,
                view.scene() ? view.scene()->lut()->size() : 0, size, view.width(), view.height());
    std::printf("time to first frame, first scene of the window: %8.1f ms (goal < 300)\n", cold);
    std::printf("time to first frame, a new scene:               %8.1f ms (goal < 300)\n", warm);
    std::printf("frame rate while orbiting for %d s:              %8.1f fps (goal >= 30)\n", kOrbitSeconds,
                orbit.framesPerSecond);
    std::printf("processor time per frame while orbiting:        %8.1f ms (all threads)\n",
                orbit.cpuMillisecondsPerFrame);
    return (cold < 300 && warm < 300 && orbit.framesPerSecond >= 30) ? 0 : 2;
}
