// The lattice scene model: where every dot sits, what colour it has, and the
// outline and axes around the cloud.
#include "lut/preview/scene/LUTPreviewScene.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "lut/model/LUTException.h"
#include "lut/model/LUTKinds.h"

namespace tintwell {

namespace {

// The rotations are stored the way a single-precision scene graph holds them.
constexpr float kQuarterTurn = static_cast<float>(std::numbers::pi / 2.0);
constexpr float kHalfTurn = static_cast<float>(std::numbers::pi);

// NaN is refused too: it would put the dot nowhere.
void checkPercentage(double percentage) {
    // Written as a negated range test so that NaN fails too.
    if (!(percentage >= 0.0 && percentage <= 1.0)) raise("Invalid Lerp", "Value out of bounds");
}

// Red maps to x, green to y and blue to z.
LUTScenePoint pointFromColor(const LUTColor& color) {
    return {color.red(), color.green(), color.blue()};
}

LUTSceneShape cylinder(double radius, double height, const LUTColor& color, const LUTScenePoint& position,
                       const LUTSceneRotation& rotation) {
    return {LUTSceneShape::Kind::cylinder, radius, radius, height, color, position, rotation};
}

// A bottom radius of 0 makes the cone end in a point at its bottom, with its wide end on top.
LUTSceneShape cone(double topRadius, double height, const LUTColor& color, const LUTScenePoint& position,
                   const LUTSceneRotation& rotation) {
    return {LUTSceneShape::Kind::cone, topRadius, 0.0, height, color, position, rotation};
}

} // namespace

// --- LUTColorNode ------------------------------------------------------------

LUTColorNode::LUTColorNode(const LUTColor& identityColor, const LUTColor& transformedColor,
                           const LUTColor& diffuseColor, double animationPercentage, size_t r, size_t g,
                           size_t b)
    : identityColor_(identityColor), transformedColor_(transformedColor), diffuseColor_(diffuseColor), r_(r),
      g_(g), b_(b) {
    // Goes through the setter, so an out-of-range percentage raises here and the position is
    // computed once from the start.
    setAnimationPercentage(animationPercentage);
}

void LUTColorNode::setAnimationPercentage(double percentage) {
    // The check comes before the store, so a failed call leaves both the percentage and the
    // position untouched.
    checkPercentage(percentage);
    animationPercentage_ = percentage;
    updatePosition();
}

void LUTColorNode::updatePosition() {
    // A percentage of 0 places the dot at its input colour and 1 at its output; 0.5 places it
    // halfway between them.
    position_ = pointFromColor(identityColor_.lerpTo(transformedColor_, animationPercentage_));
}

// --- building ----------------------------------------------------------------

std::shared_ptr<LUT3D> LUTPreviewScene::latticeForLUT(const LUT& lut) {
    // A 33-point cube becomes an 18-point lattice, while smaller LUTs keep their size.
    const size_t size = std::min(lut.size(), kMaximumLatticeSize);
    return std::dynamic_pointer_cast<LUT3D>(LUTAsLUT3D(lut, size));
}

std::vector<LUTColorNode> LUTPreviewScene::dotsForLattice(const LUT3D& lattice, double percentage) {
    const size_t size = lattice.size();
    const double lower = lattice.inputLowerBound();
    const double upper = lattice.inputUpperBound();
    // Slots are default-built first and then overwritten through the flat index (r * size + g) *
    // size + b. For size 18, point (1, 2, 3) lands in slot (18 + 2) * 18 + 3 = 363.
    std::vector<LUTColorNode> dots(size * size * size);
    // Each point writes only its own slot, so the parallel loop needs no lock
    // and the order of the dots does not depend on the threads.
    lattice.LUTLoopWithBlock([&](size_t r, size_t g, size_t b) {
        const LUTColor identity = lattice.identityColorAtR(r, g, b);
        // A point with no output colour falls back to a default LUTColor.
        const LUTColor transformed = lattice.colorAtR(r, g, b).value_or(LUTColor());
        const LUTColor diffuse = identity.remappedFromInputLow(lower, upper, 0.0, 1.0, false);
        dots[(r * size + g) * size + b] = LUTColorNode(identity, transformed, diffuse, percentage, r, g, b);
    });
    return dots;
}

LUTPreviewScenePtr LUTPreviewScene::sceneForLUT(const LUT& lut) {
    return sceneForLattice(latticeForLUT(lut));
}

LUTPreviewScenePtr LUTPreviewScene::sceneForLattice(std::shared_ptr<LUT3D> lattice) {
    const double outputRange = lattice->maximumOutputValue() - lattice->minimumOutputValue();
    const double inputRange = lattice->inputUpperBound() - lattice->inputLowerBound();
    // A LUT that spreads its outputs wider than its inputs is framed by its
    // outputs and opens showing them; any other opens on the regular grid.
    const bool outputsWider = outputRange > inputRange;
    // The extent is never below 1. For example, inputs 0 to 1 with outputs -0.5 to 1.5 give an
    // output range of 2, so the scene uses extent 2, percentage 1, a half-side of 0.026 and a box
    // side of 0.052.
    const double extent = std::max(outputsWider ? outputRange : inputRange, 1.0);
    const double percentage = outputsWider ? 1.0 : 0.0;
    const double dotSize = extent * kDotSizeFactor;

    auto scene = std::make_shared<LUTPreviewScene>();
    scene->dots_ = dotsForLattice(*lattice, percentage);
    scene->animationPercentage_ = percentage;
    scene->dotSide_ = 2.0 * dotSize;
    scene->extent_ = extent;
    scene->cubeOutline_ =
        cubeOutlineWithInputLowerBound(lattice->inputLowerBound(), lattice->inputUpperBound(), dotSize * 0.5);
    scene->cubeOutline_.opacity = 0.3;
    // The axes start at the world origin, not at the domain's lower corner, and reach 1.2 times
    // the extent.
    scene->axes_ = axesWithOrigin({0.0, 0.0, 0.0}, extent * 1.2, dotSize * 0.5);
    scene->axes_.opacity = 0.5;
    // The lattice is moved in last because the lines above still read it.
    scene->lut_ = std::move(lattice);
    return scene;
}

LUTSceneGroup LUTPreviewScene::cubeOutlineWithInputLowerBound(double lo, double hi, double radius) {
    // Each edge spans the whole domain and is centred at the domain's midpoint along its own axis.
    // The four edges per axis take the four lo/hi combinations of the other two coordinates.
    const double m = lo + (hi - lo) * 0.5;
    const double edgeRadius = radius * 0.5;
    const double length = hi - lo;
    const LUTColor black;
    // Shapes stand along y, so edges along x are turned a quarter turn about z and edges along z a
    // quarter turn about x.
    const LUTSceneRotation alongX{{0, 0, 1}, kQuarterTurn};
    const LUTSceneRotation alongY{};
    const LUTSceneRotation alongZ{{1, 0, 0}, kQuarterTurn};
    LUTSceneGroup outline;
    auto edge = [&](const LUTScenePoint& position, const LUTSceneRotation& rotation) {
        outline.shapes.push_back(cylinder(edgeRadius, length, black, position, rotation));
    };
    for (const LUTScenePoint& p : {LUTScenePoint{m, lo, lo}, {m, hi, lo}, {m, lo, hi}, {m, hi, hi}})
        edge(p, alongX);
    for (const LUTScenePoint& p : {LUTScenePoint{lo, m, lo}, {hi, m, lo}, {lo, m, hi}, {hi, m, hi}})
        edge(p, alongY);
    for (const LUTScenePoint& p : {LUTScenePoint{lo, lo, m}, {hi, lo, m}, {lo, hi, m}, {hi, hi, m}})
        edge(p, alongZ);
    return outline;
}

LUTSceneGroup LUTPreviewScene::axesWithOrigin(const LUTScenePoint& o, double length, double radius) {
    const double coneHeight = radius * 4.0;
    const double h = coneHeight * 0.5;
    const double middle = length * 0.5;
    // The cylinder, centred at `middle`, spans 0 to `length`, and the cone, centred at length + h,
    // spans length to length + coneHeight. This puts the arrowhead's base right at the shaft's
    // end.
    const double tip = length + h;
    const LUTColor red = LUTColor::redColor(), green = LUTColor::greenColor(), blue = LUTColor::blueColor();
    LUTSceneGroup axes;
    // A cone's wide end is its top, so each cone is turned to point away from
    // the origin.
    axes.shapes = {
        cylinder(radius, length, red, {o.x + middle, o.y, o.z}, {{0, 0, 1}, kQuarterTurn}),
        cone(coneHeight, coneHeight, red, {o.x + tip, o.y, o.z}, {{0, 0, 1}, kQuarterTurn}),
        cylinder(radius, length, green, {o.x, o.y + middle, o.z}, {{0, 1, 0}, kQuarterTurn}),
        cone(coneHeight, coneHeight, green, {o.x, o.y + tip, o.z}, {{1, 0, 0}, kHalfTurn}),
        cylinder(radius, length, blue, {o.x, o.y, o.z + middle}, {{1, 0, 0}, kQuarterTurn}),
        cone(coneHeight, coneHeight, blue, {o.x, o.y, o.z + tip}, {{1, 0, 0}, -kQuarterTurn}),
    };
    return axes;
}

// --- updating ----------------------------------------------------------------

bool LUTPreviewScene::canShowInPlace(const LUT3D& lattice) const {
    // Callers hold the scene's lock. With a kReuseTolerance of 1, an old maximum of 1.0 and a new
    // one of 1.8 still reuse the dots, while 2.2 rebuilds the scene.
    const auto& old = *lut_;
    return lattice.size() == old.size() &&
           std::abs(lattice.maximumOutputValue() - old.maximumOutputValue()) <= kReuseTolerance &&
           std::abs(lattice.minimumOutputValue() - old.minimumOutputValue()) <= kReuseTolerance;
}

LUTPreviewScenePtr LUTPreviewScene::sceneWithUpdatedLUT(const LUT& lut) {
    // The lattice is built before locking, so readers aren't blocked during the conversion. The
    // lock is released before a rebuild, because the new scene doesn't touch this one.
    auto lattice = latticeForLUT(lut);
    std::unique_lock lock(mutex_);
    if (!canShowInPlace(*lattice)) {
        lock.unlock();
        return sceneForLattice(std::move(lattice));
    }
    // On the in-place path the percentage, extent, box size, outline and axes all stay as they
    // were; only the dots' targets move.
    for (auto& dot : dots_) {
        dot.setTransformedColor(lattice->colorAtR(dot.r(), dot.g(), dot.b()).value_or(LUTColor()));
        dot.updatePosition();
    }
    lut_ = std::move(lattice);
    // This needs the scene to be owned by a shared_ptr, which sceneForLattice provides through
    // make_shared.
    return shared_from_this();
}

void LUTPreviewScene::setAnimationPercentage(double percentage) {
    // The check runs before any dot changes, so a refused percentage leaves every dot as it was.
    checkPercentage(percentage);
    std::lock_guard lock(mutex_);
    animationPercentage_ = percentage;
    for (auto& dot : dots_)
        dot.setAnimationPercentage(percentage);
}

// --- reading -----------------------------------------------------------------

double LUTPreviewScene::animationPercentage() const {
    std::lock_guard lock(mutex_);
    return animationPercentage_;
}

std::vector<LUTColorNode> LUTPreviewScene::dots() const {
    std::lock_guard lock(mutex_);
    // Readers get a copy taken under the lock, so a later in-place update can't change what they
    // hold.
    return dots_;
}

std::vector<LUTScenePoint> LUTPreviewScene::dotPositions() const {
    std::lock_guard lock(mutex_);
    std::vector<LUTScenePoint> positions;
    positions.reserve(dots_.size());
    for (const auto& dot : dots_)
        positions.push_back(dot.position());
    return positions;
}

LUTSceneGroup LUTPreviewScene::cubeOutline() const {
    std::lock_guard lock(mutex_);
    return cubeOutline_;
}

LUTSceneGroup LUTPreviewScene::axes() const {
    std::lock_guard lock(mutex_);
    return axes_;
}

std::shared_ptr<const LUT3D> LUTPreviewScene::lut() const {
    std::lock_guard lock(mutex_);
    return lut_;
}

double LUTPreviewScene::dotSide() const {
    std::lock_guard lock(mutex_);
    return dotSide_;
}

double LUTPreviewScene::extent() const {
    std::lock_guard lock(mutex_);
    return extent_;
}

} // namespace tintwell
