/*
 * Exercises LUTPreviewView, a split view that shows the original picture on one side of a movable
 * border and the LUT-processed picture on the other. The fixture shows an 800x400 view. Its
 * helpers send raw mouse moves and poll until no render is pending. The tests cover border and
 * caption geometry, mask changes from the mouse, which changes start a render, and how a stale
 * render result is handled. A custom renderer blocks one request to force results to arrive out of
 * order. The last test covers the conversions between QImage and the float image used for
 * rendering.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>

#include "app/LUTPreviewRendering.h"
#include "app/shell/LUTPreviewView.h"
#include "lut/model/LUT3D.h"

using kvn::LUTPreviewView;
using tintwell::LUTPtr;

namespace {

QImage gradientPicture() {
    // Red is x*4 and green is y*5, with blue fixed at 128. So pixel (10,20) has red 40, which the
    // conversion test checks as 40/255.
    QImage picture(64, 48, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb(x * 4, y * 5, 128));
    return picture;
}

// Every output channel is 1 minus the input: unmistakable on screen.
LUTPtr invertingCube() {
    // A size-2 cube has only corner indices 0 and 1. Mapping index 0 to 1.0 and index 1 to 0.0
    // gives 1 minus the input on every channel between them.
    auto cube = tintwell::LUT3D::LUTOfSize(2, 0.0, 1.0);
    cube->LUTLoopWithBlock([&](size_t r, size_t g, size_t b) {
        cube->setColor({1.0 - double(r), 1.0 - double(g), 1.0 - double(b)}, r, g, b);
    });
    return cube;
}

// A picture whose one pixel tells which LUT made it.
QImage pictureMarkedBy(const LUTPtr& lut) {
    QImage marked(1, 1, QImage::Format_RGB32);
    // Red carries the LUT's size, so the identities of size 3 and 5 below give red 3 or 5; a null
    // LUT gives 0.
    marked.fill(qRgb(static_cast<int>(lut ? lut->size() : 0), 0, 0));
    return marked;
}

class PreviewView : public ::testing::Test {
  protected:
    void SetUp() override {
        view.resize(800, 400);
        view.show();
        // The tests wait for exposure so that geometry and mouse positions match the real 800x400
        // size.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    }
    // The move event is built by hand so each call can choose which buttons count as held. It
    // always moves along y = 200.
    void dragTo(int x, Qt::MouseButtons held = Qt::LeftButton) {
        QMouseEvent move(QEvent::MouseMove, QPointF(x, 200), view.mapToGlobal(QPointF(x, 200)), Qt::NoButton,
                         held, Qt::NoModifier);
        QApplication::sendEvent(&view, &move);
    }
    void waitForRender() {
        // Polls for up to 5 seconds until the view reports no render in flight.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !view.isRenderPending(); }, 5000));
    }

    LUTPreviewView view;
};

TEST_F(PreviewView, SplitAndCaptionsFollowTheMask) {
    EXPECT_FLOAT_EQ(view.maskAmount(), 0.5f);
    // The default mask of 0.5 times the 800-point width puts the one-point border at x = 400. The
    // 100x20 captions then start at y = 400 - 10 - 20 = 370.
    EXPECT_EQ(view.borderRect(), QRect(400, 0, 1, 400));
    // 10 points above the bottom edge, 5 either side of the line.
    EXPECT_EQ(view.normalCaptionRect(), QRect(295, 370, 100, 20));
    EXPECT_EQ(view.lutCaptionRect(), QRect(405, 370, 100, 20));
}

TEST_F(PreviewView, ClicksAndDragsMoveTheSplitWithinTheView) {
    QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(0, 200));
    EXPECT_FLOAT_EQ(view.maskAmount(), 0.0f) << "only the LUT side shows";
    const struct {
        int x;
        float mask;
    } drags[] = {{200, 0.25f}, {1200, 1.0f}, {-50, 0.0f}, {600, 0.75f}};
    for (const auto& d : drags) {
        dragTo(d.x);
        EXPECT_FLOAT_EQ(view.maskAmount(), d.mask) << d.x;
    }
    EXPECT_EQ(view.borderRect().x(), 600);
    QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(600, 200));
    dragTo(100, Qt::NoButton);
    EXPECT_FLOAT_EQ(view.maskAmount(), 0.75f) << "moving without the button held changes nothing";

    // setMaskAmount clamps to the same 0..1 range as the mouse does.
    view.setMaskAmount(7.0f);
    EXPECT_FLOAT_EQ(view.maskAmount(), 1.0f);
    view.setMaskAmount(-1.0f);
    EXPECT_FLOAT_EQ(view.maskAmount(), 0.0f);
}

TEST_F(PreviewView, RendersTheLUTSideAndADragRendersNothing) {
    view.setPreviewImage(gradientPicture());
    view.setLut(invertingCube());
    waitForRender();
    const QImage shown = view.lutPreviewImageAtCurrentTime();
    ASSERT_EQ(shown.size(), QSize(64, 48));
    const QRgb in = gradientPicture().pixel(10, 20);
    const QRgb out = shown.pixel(10, 20);
    // The inverting cube should give 255 minus each input channel, within 1 for rounding.
    EXPECT_NEAR(qRed(out), 255 - qRed(in), 1);
    EXPECT_NEAR(qGreen(out), 255 - qGreen(in), 1);
    EXPECT_NEAR(qBlue(out), 255 - qBlue(in), 1);
    EXPECT_EQ(view.previewImageAtCurrentTime(), gradientPicture());

    // Moving the split only reveals more of the pictures already rendered, so the render count
    // must not change.
    const int renders = view.rendersStarted();
    QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(100, 100));
    dragTo(600);
    EXPECT_FLOAT_EQ(view.maskAmount(), 0.75f);
    EXPECT_EQ(view.rendersStarted(), renders);
}

TEST_F(PreviewView, WithoutALUTBothSidesShowThePicture) {
    // With no LUT, the processed side must equal the original picture.
    view.setLut(nullptr);
    view.setPreviewImage(gradientPicture());
    waitForRender();
    EXPECT_EQ(view.lutPreviewImageAtCurrentTime(), gradientPicture());
}

TEST_F(PreviewView, OnlyChangesThatMatterRender) {
    view.setLut(invertingCube());
    // A LUT with no picture yet starts no render.
    EXPECT_EQ(view.rendersStarted(), 0) << "no picture yet";
    view.setPreviewImage(gradientPicture());
    waitForRender();
    const int renders = view.rendersStarted();
    // A null picture and a colour-space toggle start nothing and keep the last render. Switching
    // the flag back also starts nothing while the picture is null.
    view.setPreviewImage(QImage());
    view.setUseImageEmbeddedColorspace(false);
    EXPECT_EQ(view.rendersStarted(), renders);
    EXPECT_FALSE(view.lutPreviewImageAtCurrentTime().isNull()) << "the last render stays on screen";
    view.setUseImageEmbeddedColorspace(true);
    EXPECT_EQ(view.rendersStarted(), renders) << "a null picture has nothing to render";
}

// The first LUT's render is held back until the second one's has been shown;
// when it finally completes it must not replace the newer picture.
TEST_F(PreviewView, TheNewestRequestWinsOverALateOlderRender) {
    // Sizes 3 and 5 let pictureMarkedBy tell the two results apart by their red value.
    const LUTPtr older = tintwell::LUT3D::LUTIdentityOfSize(3, 0.0, 1.0);
    const LUTPtr newer = tintwell::LUT3D::LUTIdentityOfSize(5, 0.0, 1.0);
    auto release = std::make_shared<QSemaphore>();
    auto olderDone = std::make_shared<QSemaphore>();
    // For the older LUT, the renderer blocks until the test releases it, then signals that it
    // finished. The newer LUT renders at once.
    view.setRenderer([=](const LUTPtr& lut, const QImage&, bool) {
        if (lut == older) {
            release->acquire();
            olderDone->release();
        }
        return pictureMarkedBy(lut);
    });
    view.setPreviewImage(gradientPicture());
    view.setLut(older);
    // The spy is created after the older request, so it counts only signals from then on. A final
    // count of 1 shows the late older result emitted nothing.
    QSignalSpy rendered(&view, &LUTPreviewView::previewRendered);
    view.setLut(newer);
    ASSERT_TRUE(rendered.wait(5000));
    EXPECT_EQ(qRed(view.lutPreviewImageAtCurrentTime().pixel(0, 0)), 5);

    // This unblocks the older render only after the newer picture is on screen.
    release->release();
    ASSERT_TRUE(olderDone->tryAcquire(1, 5000));
    // Let the late result reach the UI thread and be judged there.
    QTest::qWait(100);
    EXPECT_EQ(qRed(view.lutPreviewImageAtCurrentTime().pixel(0, 0)), 5);
    EXPECT_FALSE(view.isRenderPending());
    EXPECT_EQ(rendered.count(), 1);
}

TEST(PreviewRendering, ConvertsBothWaysWithoutLoss) {
    const QImage picture = gradientPicture();
    const auto floats = kvn::lutImageFromQImage(picture);
    ASSERT_TRUE(floats);
    EXPECT_EQ(floats->width(), 64u);
    // Each byte becomes byte / 255, so a red of 40 becomes 40/255.
    EXPECT_FLOAT_EQ(floats->pixelAt(10, 20)[0], 40.0f / 255.0f);
    EXPECT_EQ(kvn::qImageFromLUTImage(*floats).convertToFormat(QImage::Format_RGB32), picture);
    // A null QImage converts to nothing, and rendering a null picture gives a null QImage.
    EXPECT_FALSE(kvn::lutImageFromQImage(QImage()));
    EXPECT_TRUE(kvn::renderPictureThroughLUT(invertingCube(), QImage(), false).isNull());
}

} // namespace
