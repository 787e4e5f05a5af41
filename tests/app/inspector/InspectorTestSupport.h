// Files, waits and picture measures shared by the inspector's tests.
#pragma once

#include <cmath>
#include <filesystem>
#include <set>

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <Qt3DRender/QRenderCapture>

#include "app/inspector/InspectorWindow.h"
#include "lut/model/LUT1D.h"
#include "lut/model/LUT3D.h"

namespace kvn::testing {

inline std::filesystem::path samplePath() {
    return std::filesystem::path(TINTWELL_SOURCE_DIR) / "resources/samples/warm-film.cube";
}

// An inspector window shown on screen. Qt 3D needs OpenGL, which the
// offscreen platform does not offer: elsewhere the test is skipped.
class ShownInspector : public ::testing::Test {
  protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs the xcb platform with OpenGL";
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    InspectorWindow window;
};

// Writes the LUT as a Cube file.
inline void writeCube(const tintwell::LUT& lut, const std::filesystem::path& path) {
    ASSERT_TRUE(lut.writeToURL(path, true, "cube", std::nullopt, true)) << path;
}

// Three clearly different curves.
inline std::shared_ptr<tintwell::LUT1D> threeCurves(size_t size) {
    tintwell::LUT1D::Curve red(size), green(size), blue(size);
    for (size_t i = 0; i < size; ++i) {
        const double x = double(i) / double(size - 1);
        red[i] = std::pow(x, 2.2);
        green[i] = x;
        blue[i] = std::sqrt(x) * 0.8 + 0.1;
    }
    return tintwell::LUT1D::LUT1DWithRedCurve(red, green, blue, 0.0, 1.0);
}

// Opens the file and waits until the window shows it.
inline ::testing::AssertionResult openAndWait(InspectorWindow& window, const std::filesystem::path& path) {
    QSignalSpy shown(&window, &InspectorWindow::lutShown);
    QSignalSpy failed(&window, &InspectorWindow::openFailed);
    window.openFile(path);
    if (!QTest::qWaitFor([&] { return !shown.isEmpty() || !failed.isEmpty(); }, 20000))
        return ::testing::AssertionFailure() << "nothing shown for " << path;
    if (!failed.isEmpty())
        return ::testing::AssertionFailure() << "failed: " << window.lastFailure().toStdString();
    return ::testing::AssertionSuccess();
}

// The next frame the scene view draws.
inline QImage sceneFrame(LUTPreviewSceneView& view) {
    QImage frame;
    auto* reply = view.requestFrame();
    QSignalSpy completed(reply, &Qt3DRender::QRenderCaptureReply::completed);
    if (completed.wait(20000)) frame = reply->image();
    delete reply;
    return frame;
}

// The share of pixels that differ from the most common colour, and the
// number of distinct colours: a blank or uniform picture scores near zero on
// both.
struct PictureMeasure {
    double detailShare = 0;
    size_t distinctColors = 0;
};

inline PictureMeasure measure(const QImage& picture) {
    std::map<QRgb, size_t> counts;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            ++counts[picture.pixel(x, y) & 0xffffff];
    size_t most = 0;
    for (const auto& [color, count] : counts)
        most = std::max(most, count);
    const double total = double(picture.width()) * picture.height();
    return {total > 0 ? 1.0 - double(most) / total : 0.0, counts.size()};
}

// The share of pixels that differ by more than a rounding step.
inline double changedShare(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return 1.0;
    size_t changed = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            if (std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
                    std::abs(qBlue(p) - qBlue(q)) >
                6)
                ++changed;
        }
    return double(changed) / (double(a.width()) * a.height());
}

// A frame once the view has settled: scenes are built off the main thread
// and handed over later, and the renderer uploads new geometry a frame or
// two after that, so a single capture can still show the previous picture or
// an empty one. Captures until two frames in a row agree and hold a drawing,
// or the time runs out (then the last frame, for the caller's checks to
// judge).
inline QImage settledSceneFrame(LUTPreviewSceneView& view) {
    QImage previous = sceneFrame(view);
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 20000) {
        QImage current = sceneFrame(view);
        const bool drawn = !current.isNull() && measure(current).detailShare > 0;
        if (drawn && changedShare(previous, current) == 0.0) return current;
        previous = std::move(current);
    }
    return previous;
}

} // namespace kvn::testing
