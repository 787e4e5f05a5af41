// The lattice scene shown with Qt 3D: the dots of a LUTPreviewScene as one
// mesh of coloured boxes, the outline and axes as translucent cylinders and
// cones, a camera the user orbits (right drag), moves (left drag) and zooms
// (wheel). Scenes are built on the view's own serial queue, one at a time,
// and handed to the view on the main thread.
#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include <QThreadPool>
#include <QWidget>

#include "lut/preview/scene/LUTPreviewScene.h"

namespace Qt3DCore {
class QEntity;
}
namespace Qt3DExtras {
class Qt3DWindow;
}
namespace Qt3DRender {
class QRenderCapture;
class QRenderCaptureReply;
} // namespace Qt3DRender

namespace kvn {

class LUTSceneDotMesh;

class LUTPreviewSceneView : public QWidget {
    Q_OBJECT
  public:
    // A scene ready to show and the percentage to show it at.
    struct BuiltScene {
        tintwell::LUTPreviewScenePtr scene;
        double animationPercentage = 1.0;
    };

    explicit LUTPreviewSceneView(QWidget* parent = nullptr);
    ~LUTPreviewSceneView() override;

    // Builds the LUT's scene on the serial queue (moving the dots of the
    // scene built last when the lattice allows it) and shows it.
    void setSceneWithLUT(tintwell::LUTPtr lut);
    // Runs a job on the serial queue, after every build asked for before.
    void runOnSerialQueue(std::function<void()> job);
    // Serial queue only: the scene for `lut`, updated from the last one built
    // when possible. A first scene opens at the output positions; an updated
    // one keeps the view's percentage.
    BuiltScene buildSceneForLUT(const tintwell::LUT& lut);
    // Main thread: shows a scene built by buildSceneForLUT.
    void showScene(const BuiltScene& built);

    // The camera back where a new scene starts, and the dots at their outputs.
    void resetCamera();
    // Raises "Invalid Lerp" outside [0, 1].
    void setAnimationPercentage(double percentage);
    double animationPercentage() const { return animationPercentage_.load(); }
    tintwell::LUTPreviewScenePtr scene() const { return shown_; }

    // The next frame Qt 3D renders, as an image; the reply is the caller's to
    // delete.
    Qt3DRender::QRenderCaptureReply* requestFrame();
    Qt3DExtras::Qt3DWindow* window3D() const { return window_; }
    Qt3DCore::QEntity* rootEntity() const { return root_; }
    // Moves the camera around the scene's centre, as a right drag does.
    void orbit(float degreesAcross, float degreesUp);
    // Moves the camera towards the scene's centre (factor below 1) or away.
    void zoom(float factor);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  signals:
    // A scene was handed to the view (a new one or the shown one updated).
    void sceneShown();

  private:
    void buildFixedEntities();
    void rebuildShapes(const tintwell::LUTPreviewScene& scene);
    void placeCamera(const tintwell::LUTPreviewScene& scene);

    QThreadPool serialQueue_;
    // Serial queue only: the scene the next update starts from.
    tintwell::LUTPreviewScenePtr lastBuilt_;
    tintwell::LUTPreviewScenePtr shown_;
    std::atomic<double> animationPercentage_{1.0};

    Qt3DExtras::Qt3DWindow* window_ = nullptr;
    Qt3DCore::QEntity* root_ = nullptr;
    Qt3DCore::QEntity* shapes_ = nullptr;
    LUTSceneDotMesh* dots_ = nullptr;
    Qt3DRender::QRenderCapture* capture_ = nullptr;
};

} // namespace kvn
