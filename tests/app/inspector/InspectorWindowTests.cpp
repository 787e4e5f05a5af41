// The inspector window as the user drives it: opening any LUT (argument, drop,
// dialog path), the facts it shows, the slider, reloading a changed file,
// cancelling a long read, and the desktop entry's coverage of the formats.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include <QDropEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QSlider>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QUrl>

#include "InspectorTestSupport.h"
#include "app/views/LUT1DGraphView.h"
#include "lut/formats/LUTFormatter.h"

#include <QWheelEvent>
#include <Qt3DExtras/Qt3DWindow>
#include <Qt3DRender/QCamera>

namespace kvn {
namespace {

using namespace kvn::testing;

// Adds a temporary folder for files the test writes and opens.
class Inspector : public ShownInspector {
  protected:
    void SetUp() override {
        ShownInspector::SetUp();
        // Checked after the base SetUp, which skips on platforms other than xcb.
        ASSERT_TRUE(folder.isValid());
    }
    std::filesystem::path temporaryPath(const char* name) const {
        return folder.filePath(name).toStdString();
    }

    QTemporaryDir folder;
};

TEST_F(Inspector, ACubeOpensOnItsLatticeWithItsFacts) {
    ASSERT_TRUE(openAndWait(window, samplePath()));
    const QString info = window.infoText();
    for (const char* line : {"Title: Warm Film", "Kind: 3D", "Size: 33 × 33 × 33", "Input bounds: 0 to 1",
                             "Source format: Cube LUT", "Output minimum: (", "Output maximum: ("})
        EXPECT_TRUE(info.contains(QString::fromUtf8(line))) << line << " missing from\n"
                                                            << info.toStdString();
    EXPECT_EQ(window.views().currentIndex(), 0);
    ASSERT_TRUE(window.sceneView().scene());
    // The scene is built on an 18-point lattice, not on the file's 33 points.
    EXPECT_EQ(window.sceneView().scene()->lut()->size(), 18u);
    // A first scene opens on the outputs.
    EXPECT_EQ(window.percentageSlider().value(), window.percentageSlider().maximum());
    ASSERT_TRUE(window.graphView().graph());
    // The graph shows the cube's curves at the file's full 33 entries.
    EXPECT_EQ(window.graphView().graph()->lut().size(), 33u) << "the curves of the cube";
}

TEST_F(Inspector, TheSliderMovesTheDotsBetweenInputAndOutput) {
    ASSERT_TRUE(openAndWait(window, samplePath()));
    auto scene = window.sceneView().scene();
    window.percentageSlider().setValue(0);
    EXPECT_EQ(scene->animationPercentage(), 0.0);
    for (const auto& dot : scene->dots()) {
        // At 0 every dot sits on its input colour: x is red and z is blue.
        ASSERT_DOUBLE_EQ(dot.position().x, dot.identityColor().red());
        ASSERT_DOUBLE_EQ(dot.position().z, dot.identityColor().blue());
    }
    window.percentageSlider().setValue(window.percentageSlider().maximum() / 2);
    const auto dot = scene->dots().back();
    // Halfway, y is the mean of input and output green; e.g. 0.5 and 0.7 give 0.6.
    EXPECT_NEAR(dot.position().y, (dot.identityColor().green() + dot.transformedColor().green()) / 2, 1e-6);
}

TEST_F(Inspector, CurvesOpenOnTheGraph) {
    const auto path = temporaryPath("curves.cube");
    // 1024-entry curves make a 1D LUT, so the window opens on the graph tab at index 1.
    writeCube(*threeCurves(1024), path);
    ASSERT_TRUE(openAndWait(window, path));
    EXPECT_TRUE(window.infoText().contains("Kind: 1D")) << window.infoText().toStdString();
    EXPECT_TRUE(window.infoText().contains("Size: 1024 entries"));
    EXPECT_EQ(window.views().currentIndex(), 1);
    ASSERT_TRUE(window.graphView().graph());
    EXPECT_EQ(window.graphView().graph()->lut().size(), 1024u);
}

TEST_F(Inspector, AFailedOpenNamesTheFileAndTheReasonAndKeepsTheLUTShown) {
    ASSERT_TRUE(openAndWait(window, samplePath()));
    const auto missing = temporaryPath("missing.cube");
    const auto notALUT = temporaryPath("notes.cube");
    std::ofstream(notALUT) << "shopping list\n";
    // One path that does not exist and one whose text is not a LUT.
    for (const auto& path : {missing, notALUT}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(openAndWait(window, path));
        EXPECT_FALSE(window.lastFailure().isEmpty());
        // The sample stays shown with its 33 points after the failed open.
        EXPECT_EQ(window.lut()->size(), 33u);
        QMessageBox* alert = nullptr;
        // The alert appears after the open has failed, so the test waits for it.
        ASSERT_TRUE(QTest::qWaitFor([&] { return (alert = window.findChild<QMessageBox*>()) != nullptr; }));
        EXPECT_TRUE(alert->text().contains(QString::fromStdString(path.string())));
        EXPECT_EQ(alert->informativeText(), window.lastFailure());
        alert->close();
        // Closes the alert and gives the event loop a moment before the next path's open.
        QTest::qWait(20);
    }
    EXPECT_TRUE(openAndWait(window, samplePath())) << "a later open works again";
}

TEST_F(Inspector, ADroppedFileOpens) {
    const auto path = temporaryPath("dropped.cube");
    writeCube(*threeCurves(64), path);
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(path.string()))});
    QSignalSpy shown(&window, &InspectorWindow::lutShown);
    const QPoint inside(window.width() / 2, window.height() / 2);
    QDragEnterEvent enter(inside, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &enter);
    // The window must accept the drag's entry for a real drop to reach it.
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(inside, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &drop);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shown.isEmpty(); }, 20000));
    // The dropped file becomes the opened path.
    EXPECT_EQ(window.openedPath(), path);
}

TEST_F(Inspector, AFileChangedOnDiskIsShownAgain) {
    const auto path = temporaryPath("live.cube");
    const auto before = tintwell::LUT3D::LUTIdentityOfSize(9, 0.0, 1.0);
    writeCube(*before, path);
    ASSERT_TRUE(openAndWait(window, path));
    const auto scene = window.sceneView().scene();

    // The same size with outputs moved a little: the dots of the shown scene
    // move to the new outputs.
    const auto after = before->LUTByMultiplyingByColor({0.8, 0.9, 1.0});
    QSignalSpy shown(&window, &InspectorWindow::lutShown);
    writeCube(*after, path);
    // Nothing is called here: the reload comes from the window noticing the write.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shown.isEmpty(); }, 20000)) << "no reload after the change";
    EXPECT_TRUE(window.lut()->equalsLUT(*after));
    // With the size unchanged, the same scene object is kept and its dots move.
    EXPECT_EQ(window.sceneView().scene(), scene);
    const auto top = window.sceneView().scene()->dots().back();
    // The last dot's red output is 0.8, the scaled 1.0 of the identity.
    EXPECT_NEAR(top.transformedColor().red(), 0.8, 1e-6);

    // Saved again (by replacing the file): still followed.
    shown.clear();
    // Writing the file again must still be noticed after the earlier reload.
    writeCube(*before, path);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shown.isEmpty(); }, 20000)) << "the replaced file was lost";
    EXPECT_TRUE(window.lut()->equalsLUT(*before));
}

TEST_F(Inspector, CancellingAReadKeepsTheLUTShown) {
    ASSERT_TRUE(openAndWait(window, samplePath()));
    const auto big = temporaryPath("big.cube");
    // A 65-point cube is large enough for the read to still be running when it is cancelled.
    writeCube(*tintwell::LUT3D::LUTIdentityOfSize(65, 0.0, 1.0), big);
    QSignalSpy cancelled(&window, &InspectorWindow::jobCancelled);
    QSignalSpy shown(&window, &InspectorWindow::lutShown);
    window.openFile(big);
    EXPECT_TRUE(window.isBusy());
    window.cancelJob();
    // The window stops being busy as soon as cancelJob returns, before the cancelled signal
    // arrives.
    EXPECT_FALSE(window.isBusy());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !cancelled.isEmpty(); }, 20000));
    // An extra 100 ms catches a late lutShown from the cancelled read.
    QTest::qWait(100);
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_EQ(window.lut()->size(), 33u);
    EXPECT_EQ(window.openedPath(), samplePath());
}

// Every extension a registered reader takes is offered to the desktop: by a
// glob of the inspector's own MIME types, or a type the desktop already has
// for it (".xml", ".txt", the TIFF images).
TEST(InspectorDesktopEntry, OffersTheInspectorForEveryRegisteredExtension) {
    const std::filesystem::path desktop = std::filesystem::path(TINTWELL_SOURCE_DIR) / "app/desktop";
    auto contents = [](const std::filesystem::path& path) {
        std::stringstream text;
        text << std::ifstream(path).rdbuf();
        return text.str();
    };
    const std::string entry = contents(desktop / "co.zarkmoor.lut-inspector.desktop");
    const std::string types = contents(desktop / "co.zarkmoor.lut-inspector-formats.xml");
    std::smatch found;
    // Captures the rest of the MimeType= line, up to the newline.
    ASSERT_TRUE(std::regex_search(entry, found, std::regex("MimeType=([^\n]*)")));
    const std::string offered = found[1];
    const std::map<std::string, std::string> systemTypes = {
        {"xml", "application/xml"}, {"txt", "text/plain"}, {"tiff", "image/tiff"}, {"tif", "image/tiff"}};
    for (const auto& extension : tintwell::LUTFormatter::allFormattersFileExtensions()) {
        SCOPED_TRACE(extension);
        std::string type;
        // The lookahead keeps the match inside a single mime-type block, so a glob from a later
        // block is never credited to an earlier type.
        const std::regex defined(
            "<mime-type type=\"([^\"]+)\">(?:(?!</mime-type>)[\\s\\S])*<glob pattern=\"\\*\\." + extension +
            "\"/>");
        // ".cc" is C++ source to every desktop: CDL corrections are claimed
        // by their root element instead.
        const std::regex byRootElement(
            "<mime-type type=\"([^\"]+)\">(?:(?!</mime-type>)[\\s\\S])*<root-XML [^>]*"
            "localName=\"ColorCorrection\"");
        // Types are tried in order: the inspector's own glob, then a type the desktop already has,
        // then the CDL root element for "cc".
        if (std::regex_search(types, found, defined))
            type = found[1];
        else if (systemTypes.count(extension))
            type = systemTypes.at(extension);
        else if (extension == "cc" && std::regex_search(types, found, byRootElement))
            type = found[1];
        ASSERT_FALSE(type.empty()) << "no MIME type for ." << extension;
        // The trailing ";" stops a type from matching only the start of a longer type in the list.
        EXPECT_NE(offered.find(type + ";"), std::string::npos) << type << " not offered";
    }
}

} // namespace
} // namespace kvn

namespace kvn {
namespace {

using namespace kvn::testing;

// A scene view shown on its own at 600 by 500 pixels, without the inspector window.
class SceneCamera : public ::testing::Test {
  protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs the xcb platform with OpenGL";
        view.resize(600, 500);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        QSignalSpy shown(&view, &LUTPreviewSceneView::sceneShown);
        view.setSceneWithLUT(tintwell::LUT3D::LUTIdentityOfSize(9, 0.0, 1.0));
        // Waits for the 9-point scene, then draws one frame so the camera starts from its settled
        // position.
        ASSERT_TRUE(shown.wait(20000));
        sceneFrame(view);
    }
    Qt3DRender::QCamera& camera() { return *view.window3D()->camera(); }
    float distance() { return (camera().position() - camera().viewCenter()).length(); }
    // Events go to the 3D window, whose input aspect drives the camera.
    void send(QEvent&& event) { QCoreApplication::sendEvent(view.window3D(), &event); }
    // Lets Qt 3D's input aspect see the events: it reads them once a frame.
    void drawFrames() {
        for (int frame = 0; frame < 3; ++frame)
            sceneFrame(view);
    }

    LUTPreviewSceneView view;
};

TEST_F(SceneCamera, TheWheelZoomsAndADragOrbitsAndResetBringsTheFirstViewBack) {
    const QVector3D start = camera().position();
    const float startDistance = distance();
    const QPointF middle(300, 250);
    for (int step = 0; step < 5; ++step)
        send(QWheelEvent(middle, middle, QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                         Qt::NoScrollPhase, false));
    drawFrames();
    // The camera must end up at least 1% closer to its centre.
    EXPECT_LT(distance(), startDistance * 0.99f) << "the wheel does not zoom in";

    const QVector3D zoomed = camera().position();
    // A right-button drag in ten 12-pixel steps, 120 pixels to the right in all, drawing a frame
    // after each step.
    send(QMouseEvent(QEvent::MouseButtonPress, middle, middle, Qt::RightButton, Qt::RightButton,
                     Qt::NoModifier));
    drawFrames();
    for (int step = 1; step <= 10; ++step) {
        const QPointF to = middle + QPointF(12.0 * step, 0);
        send(QMouseEvent(QEvent::MouseMove, to, to, Qt::NoButton, Qt::RightButton, Qt::NoModifier));
        sceneFrame(view);
    }
    send(QMouseEvent(QEvent::MouseButtonRelease, middle, middle, Qt::RightButton, Qt::NoButton,
                     Qt::NoModifier));
    drawFrames();
    // The camera must end up more than 0.05 units away from where the zoom left it.
    EXPECT_GT((camera().position() - zoomed).length(), 0.05f) << "the drag does not move the camera";
    EXPECT_NEAR((camera().position() - camera().viewCenter()).length(), distance(), 1e-3f);

    view.resetCamera();
    EXPECT_LT((camera().position() - start).length(), 1e-4f);
    // Resetting brings back the first position and the full percentage, 1.0.
    EXPECT_EQ(view.animationPercentage(), 1.0);
}

} // namespace
} // namespace kvn
