// What the inspector draws, read back from the screen: a graded cube as a
// deformed cloud, the same cube at percentage 0 as the regular grid, and
// three curves with the pointer's cross-hair and read-out. Each picture must
// hold a drawing (neither blank nor one flat colour), and the cloud must
// move between 0 and 1.
#include <gtest/gtest.h>

#include <QCursor>
#include <QLabel>
#include <QSlider>
#include <QTabWidget>
#include <QTemporaryDir>

#include "InspectorTestSupport.h"
#include "app/views/LUT1DGraphView.h"

namespace kvn {
namespace {

using namespace kvn::testing;

class InspectorScreenshot : public ShownInspector {
  protected:
    // Saves the whole window where the build asks for it (the README's picture).
    void saveWindow(const char* name) {
        const QByteArray folder = qgetenv("LUT_INSPECTOR_SCREENSHOT_DIR");
        if (folder.isEmpty()) return;
        QImage saved;
        window.captureScreenshot([&](const QImage& image) { saved = image; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return !saved.isNull(); }, 20000));
        EXPECT_TRUE(saved.save(QString::fromLocal8Bit(folder) + "/" + name));
    }
    void expectDrawing(const QImage& picture, const char* what) {
        ASSERT_FALSE(picture.isNull()) << what << ": nothing was captured";
        const PictureMeasure m = measure(picture);
        EXPECT_GT(m.detailShare, 0.02) << what << " is blank or uniform";
        EXPECT_GT(m.distinctColors, 50u) << what << " has too few colours";
    }
};

TEST_F(InspectorScreenshot, AGradeIsADeformedCloudThatSettlesOnTheGridAtZero) {
    ASSERT_TRUE(openAndWait(window, samplePath()));
    ASSERT_EQ(window.sceneView().scene()->lut()->size(), 18u);
    const QImage graded = settledSceneFrame(window.sceneView());
    expectDrawing(graded, "the graded cloud");
    saveWindow("lut-inspector.png");

    window.percentageSlider().setValue(0);
    const QImage grid = settledSceneFrame(window.sceneView());
    expectDrawing(grid, "the identity grid");
    EXPECT_GT(changedShare(graded, grid), 0.01) << "the cloud looks the same at 0 and at 1";

    // Back at 1 the picture is the graded one again: the difference above is
    // the percentage, not the renderer.
    window.percentageSlider().setValue(window.percentageSlider().maximum());
    EXPECT_LT(changedShare(graded, settledSceneFrame(window.sceneView())), 0.002);
}

TEST_F(InspectorScreenshot, CurvesShowTheCrossHairAndReadOutUnderThePointer) {
    QTemporaryDir folder;
    const std::filesystem::path path = folder.filePath("curves.cube").toStdString();
    writeCube(*threeCurves(17), path);
    ASSERT_TRUE(openAndWait(window, path));
    ASSERT_EQ(window.views().currentIndex(), 1);
    auto& graph = window.graphView();
    // The X server's pointer may rest over the graph: move it off first.
    QCursor::setPos(window.mapToGlobal(QPoint(window.width() - 5, window.height() - 5)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.readOutLabel().text().isEmpty(); }, 5000));
    const QImage plain = graph.grab().toImage();
    expectDrawing(plain, "the curves");

    QTest::mouseMove(&graph, QPoint(graph.width() / 2, graph.height() / 2));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.readOutLabel().text().isEmpty(); }, 5000));
    const QString readOut = window.readOutLabel().text();
    EXPECT_TRUE(readOut.contains(QString::fromUtf8(" \u2023 "))) << readOut.toStdString();
    EXPECT_TRUE(readOut.contains("color:#ff0000")) << "the red channel is not red";
    const QImage pointed = graph.grab().toImage();
    expectDrawing(pointed, "the curves under the pointer");
    EXPECT_GT(changedShare(plain, pointed), 0.002) << "no cross-hair drawn";
    saveWindow("lut-inspector-curves.png");
}

} // namespace
} // namespace kvn
