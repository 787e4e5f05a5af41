/*
 * Shows a LUTPreviewScene in a Qt 3D window embedded as a child widget. Scenes are built one at a
 * time on a private one-thread pool, where buildSceneForLUT updates the last scene built, and
 * reach showScene on the main thread through a queued call. showScene rebuilds the outline, axes
 * and dot mesh and re-aims the camera only when the scene object changed. The animation percentage
 * is atomic so the build thread can read it. Wheel events on the 3D window are caught by an event
 * filter and turned into zoom steps.
 */
#include "app/views/LUTPreviewSceneView.h"

#include <algorithm>
#include <cmath>

#include <QColor>
#include <QQuaternion>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <Qt3DCore/QEntity>
#include <Qt3DCore/QTransform>
#include <Qt3DExtras/QConeMesh>
#include <Qt3DExtras/QCylinderMesh>
#include <Qt3DExtras/QForwardRenderer>
#include <Qt3DExtras/QOrbitCameraController>
#include <Qt3DExtras/QPhongAlphaMaterial>
#include <Qt3DExtras/Qt3DWindow>
#include <Qt3DRender/QCamera>
#include <Qt3DRender/QDirectionalLight>
#include <Qt3DRender/QRenderCapture>

#include "app/views/LUTSceneDotMesh.h"
#include "lut/model/LUTException.h"

namespace kvn {

namespace {

using tintwell::LUTSceneGroup;
using tintwell::LUTSceneShape;

// Converts the shape's rotation angle from radians to the degrees QQuaternion::fromAxisAndAngle
// takes; e.g. π/2 becomes 90.
constexpr float kDegreesPerRadian = float(180.0 / M_PI);
const QColor kBackground(236, 236, 236);

QVector3D vectorOf(const tintwell::LUTScenePoint& p) {
    return {float(p.x), float(p.y), float(p.z)};
}

QColor qColorOf(const tintwell::LUTColor& c) {
    return QColor::fromRgbF(float(c.red()), float(c.green()), float(c.blue()));
}

// One entity per shape, a cylinder or else a cone, with its mesh, transform and material as
// QObject children, so deleting the entity frees them.
Qt3DCore::QEntity* shapeEntity(const LUTSceneShape& shape, double opacity, Qt3DCore::QEntity* parent) {
    auto* entity = new Qt3DCore::QEntity(parent);
    if (shape.kind == LUTSceneShape::Kind::cylinder) {
        auto* mesh = new Qt3DExtras::QCylinderMesh(entity);
        mesh->setRadius(float(shape.radius));
        mesh->setLength(float(shape.height));
        mesh->setSlices(12);
        entity->addComponent(mesh);
    } else {
        auto* mesh = new Qt3DExtras::QConeMesh(entity);
        mesh->setTopRadius(float(shape.radius));
        mesh->setBottomRadius(float(shape.bottomRadius));
        mesh->setLength(float(shape.height));
        mesh->setSlices(16);
        entity->addComponent(mesh);
    }
    auto* transform = new Qt3DCore::QTransform(entity);
    transform->setTranslation(vectorOf(shape.position));
    // A zero angle leaves the rotation at identity.
    if (shape.rotation.angle != 0.0f)
        transform->setRotation(QQuaternion::fromAxisAndAngle(vectorOf(shape.rotation.axis),
                                                             shape.rotation.angle * kDegreesPerRadian));
    entity->addComponent(transform);
    auto* material = new Qt3DExtras::QPhongAlphaMaterial(entity);
    material->setDiffuse(qColorOf(shape.color));
    material->setAmbient(qColorOf(shape.color).darker(150));
    // The group's opacity becomes the material's alpha, which is what lets the outline and axes be
    // translucent.
    material->setAlpha(float(opacity));
    entity->addComponent(material);
    return entity;
}

void addGroup(const LUTSceneGroup& group, Qt3DCore::QEntity* parent) {
    for (const auto& shape : group.shapes)
        shapeEntity(shape, group.opacity, parent);
}

} // namespace

LUTPreviewSceneView::LUTPreviewSceneView(QWidget* parent) : QWidget(parent) {
    // One build at a time, in the order asked for.
    serialQueue_.setMaxThreadCount(1);
    serialQueue_.setObjectName("LUTPreviewScene Serial Dispatch");
    // Qt 3D's RHI renderer (the default of Qt 6.4) reads frames back upside
    // down; the OpenGL renderer draws the same scene and reads it back as
    // shown. Chosen before the first 3D window exists, unless the user chose.
    if (!qEnvironmentVariableIsSet("QT3D_RENDERER")) qputenv("QT3D_RENDERER", "opengl");
    window_ = new Qt3DExtras::Qt3DWindow();
    window_->defaultFrameGraph()->setClearColor(kBackground);
    // A capture node above the renderer lets tests, benchmarks and
    // screenshots read back what was drawn.
    capture_ = new Qt3DRender::QRenderCapture();
    // The capture node becomes the parent of the current frame graph root and then the active root
    // itself, so it wraps the whole default renderer.
    window_->activeFrameGraph()->setParent(capture_);
    window_->setActiveFrameGraph(capture_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Filtering the 3D window's own events is what lets wheel events be turned into zoom here.
    window_->installEventFilter(this);
    // The container, not the QWindow, takes part in the layout and takes keyboard focus.
    QWidget* container = QWidget::createWindowContainer(window_, this);
    container->setMinimumSize(200, 200);
    container->setFocusPolicy(Qt::StrongFocus);
    layout->addWidget(container);
    buildFixedEntities();
}

LUTPreviewSceneView::~LUTPreviewSceneView() {
    // A build still running hands its scene to this view; let it finish
    // first. Its queued hand-off is dropped with the view.
    serialQueue_.waitForDone();
}

void LUTPreviewSceneView::buildFixedEntities() {
    root_ = new Qt3DCore::QEntity();
    auto* camera = window_->camera();
    camera->lens()->setPerspectiveProjection(40.0f, 1.0f, 0.01f, 1000.0f);
    auto* controller = new Qt3DExtras::QOrbitCameraController(root_);
    controller->setCamera(camera);
    controller->setLinearSpeed(5.0f);
    controller->setLookSpeed(180.0f);
    // A light that travels with the camera, so the side the user looks at is lit.
    auto* light = new Qt3DRender::QDirectionalLight(camera);
    light->setWorldDirection(QVector3D(-0.3f, -0.5f, -1.0f));
    light->setIntensity(0.9f);
    camera->addComponent(light);
    dots_ = new LUTSceneDotMesh(root_);
    // Any camera move or change of target asks the dot mesh to re-sort; the mesh decides whether
    // the move is large enough.
    auto reorder = [this] {
        dots_->orderFrontToBack(window_->camera()->position(), window_->camera()->viewCenter());
    };
    connect(camera, &Qt3DRender::QCamera::positionChanged, this, reorder);
    connect(camera, &Qt3DRender::QCamera::viewCenterChanged, this, reorder);
    // Shapes sit under their own entity so rebuildShapes can drop them with one delete, leaving
    // the controller and the dots alone.
    shapes_ = new Qt3DCore::QEntity(root_);
    window_->setRootEntity(root_);
}

void LUTPreviewSceneView::runOnSerialQueue(std::function<void()> job) {
    serialQueue_.start(std::move(job));
}

LUTPreviewSceneView::BuiltScene LUTPreviewSceneView::buildSceneForLUT(const tintwell::LUT& lut) {
    // With no earlier scene there is nothing to move from, so the first one opens at the outputs
    // (percentage 1). Later builds update the last scene and keep the view's current percentage,
    // which is read atomically because this runs on the serial queue.
    if (!lastBuilt_) {
        lastBuilt_ = tintwell::LUTPreviewScene::sceneForLUT(lut);
        return {lastBuilt_, 1.0};
    }
    lastBuilt_ = lastBuilt_->sceneWithUpdatedLUT(lut);
    return {lastBuilt_, animationPercentage()};
}

void LUTPreviewSceneView::setSceneWithLUT(tintwell::LUTPtr lut) {
    // The LUT pointer moves into the job, so the build keeps the LUT alive until it finishes.
    runOnSerialQueue([this, lut = std::move(lut)] {
        const BuiltScene built = buildSceneForLUT(*lut);
        QMetaObject::invokeMethod(
            this, [this, built] { showScene(built); }, Qt::QueuedConnection);
    });
}

void LUTPreviewSceneView::showScene(const BuiltScene& built) {
    // A build that returned the scene already shown only sets the percentage below; a different
    // object first rebuilds the shapes and re-aims the camera.
    const bool isNew = built.scene != shown_;
    shown_ = built.scene;
    if (isNew) {
        rebuildShapes(*shown_);
        placeCamera(*shown_);
    }
    setAnimationPercentage(built.animationPercentage);
    emit sceneShown();
}

void LUTPreviewSceneView::rebuildShapes(const tintwell::LUTPreviewScene& scene) {
    // The dot mesh is refilled in place, not replaced like the shapes.
    delete shapes_;
    shapes_ = new Qt3DCore::QEntity(root_);
    addGroup(scene.cubeOutline(), shapes_);
    addGroup(scene.axes(), shapes_);
    dots_->setDots(scene.dots(), scene.dotSide());
}

void LUTPreviewSceneView::placeCamera(const tintwell::LUTPreviewScene& scene) {
    // Aim at the middle of whatever framed the scene: the outputs when they
    // spread wider than the inputs, else the input cube.
    const auto lattice = scene.lut();
    const double minimum = lattice->minimumOutputValue(), maximum = lattice->maximumOutputValue();
    const double lower = lattice->inputLowerBound(), upper = lattice->inputUpperBound();
    // E.g. inputs spanning [0, 1] and outputs [-0.1, 1.3]: 1.4 > 1, so the camera aims at 0.6 on
    // all three axes.
    const bool outputsWider = maximum - minimum > upper - lower;
    const auto middle = float(outputsWider ? (minimum + maximum) * 0.5 : (lower + upper) * 0.5);
    const auto extent = float(scene.extent());
    auto* camera = window_->camera();
    camera->setUpVector(QVector3D(0, 1, 0));
    camera->setViewCenter(QVector3D(middle, middle, middle));
    // Every new scene is viewed from the same direction, (1.5, 1, 2.2) times the scene's extent
    // away from the centre.
    camera->setPosition(camera->viewCenter() + QVector3D(1.5f, 1.0f, 2.2f) * extent);
}

void LUTPreviewSceneView::resetCamera() {
    if (!shown_) return;
    placeCamera(*shown_);
    setAnimationPercentage(1.0);
}

void LUTPreviewSceneView::setAnimationPercentage(double percentage) {
    // The negated test also rejects NaN, which a plain out-of-range test would let through.
    if (!(percentage >= 0.0 && percentage <= 1.0)) tintwell::raise("Invalid Lerp", "Value out of bounds");
    if (shown_) {
        shown_->setAnimationPercentage(percentage);
        dots_->setPositions(shown_->dotPositions());
    }
    // Stored even with no scene shown, so the next build starts from this value.
    animationPercentage_.store(percentage);
}

void LUTPreviewSceneView::orbit(float degreesAcross, float degreesUp) {
    auto* camera = window_->camera();
    // Pans about the world's up axis, then tilts; both turn around the view centre and keep it
    // fixed.
    camera->panAboutViewCenter(degreesAcross, QVector3D(0, 1, 0));
    camera->tiltAboutViewCenter(degreesUp);
}

void LUTPreviewSceneView::zoom(float factor) {
    auto* camera = window_->camera();
    const QVector3D offset = camera->position() - camera->viewCenter();
    // Never through the centre, never out of sight.
    const float distance = std::clamp(offset.length() * factor, 0.05f,
                                      100.0f * std::max(1.0f, shown_ ? float(shown_->extent()) : 1.0f));
    // E.g. distance 2 with factor 0.9 becomes 1.8; the direction from the centre is kept.
    camera->setPosition(camera->viewCenter() + offset.normalized() * distance);
}

bool LUTPreviewSceneView::eventFilter(QObject* watched, QEvent* event) {
    // The wheel zooms by a steady ratio per notch, however fast frames come.
    if (watched == window_ && event->type() == QEvent::Wheel) {
        const auto* wheel = static_cast<QWheelEvent*>(event);
        constexpr float kRatioPerNotch = 0.9f;
        // One notch reports 120 in angleDelta, so a notch with a positive delta scales the
        // distance by 0.9 and a double notch by 0.81. The event is consumed here and not passed on
        // to the window.
        zoom(std::pow(kRatioPerNotch, float(wheel->angleDelta().y()) / 120.0f));
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

Qt3DRender::QRenderCaptureReply* LUTPreviewSceneView::requestFrame() {
    return capture_->requestCapture();
}

} // namespace kvn
