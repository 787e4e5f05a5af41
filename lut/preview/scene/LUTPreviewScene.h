// The lattice scene as plain data, free of any 3D toolkit: one small box per
// lattice point, coloured with the point's input colour and placed between
// its input and its output colour by the animation percentage, a wireframe of
// the input cube and three coloured axes. Scene coordinates are LUT values
// (x red, y green, z blue). A view turns this description into its own scene
// graph; everything that decides what is shown lives here, so it is tested
// without a display.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include "lut/model/LUT3D.h"

namespace tintwell {

struct LUTScenePoint {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

// An axis-angle rotation; an angle of 0 leaves the node as it is.
struct LUTSceneRotation {
    LUTScenePoint axis{0.0, 1.0, 0.0};
    float angle = 0.0f;
};

// One cylinder or cone. Both stand along their own y axis, centred on their
// position, before the rotation is applied. A cylinder has one radius; a cone
// narrows from `radius` at its top to `bottomRadius`.
struct LUTSceneShape {
    enum class Kind { cylinder, cone };
    Kind kind = Kind::cylinder;
    double radius = 0.0;
    double bottomRadius = 0.0;
    double height = 0.0;
    LUTColor color;
    LUTScenePoint position;
    LUTSceneRotation rotation;
};

// Shapes drawn together at one opacity.
struct LUTSceneGroup {
    std::vector<LUTSceneShape> shapes;
    double opacity = 1.0;
};

// One lattice point.
class LUTColorNode {
  public:
    LUTColorNode() = default;
    // Raises "Invalid Lerp" for a percentage outside [0, 1].
    LUTColorNode(const LUTColor& identityColor, const LUTColor& transformedColor,
                 const LUTColor& diffuseColor, double animationPercentage, size_t r, size_t g, size_t b);

    const LUTColor& identityColor() const { return identityColor_; }
    const LUTColor& transformedColor() const { return transformedColor_; }
    void setTransformedColor(const LUTColor& color) { transformedColor_ = color; }
    // The box's colour: the input colour mapped from the lattice's input
    // domain onto [0, 1].
    const LUTColor& diffuseColor() const { return diffuseColor_; }
    double animationPercentage() const { return animationPercentage_; }
    // Stores the percentage and moves the node. Raises "Invalid Lerp" with
    // "Value out of bounds" outside [0, 1], leaving the node as it was.
    void setAnimationPercentage(double percentage);
    // Recomputes the position from the colours and the percentage.
    void updatePosition();
    const LUTScenePoint& position() const { return position_; }
    size_t r() const { return r_; }
    size_t g() const { return g_; }
    size_t b() const { return b_; }

  private:
    LUTColor identityColor_;
    LUTColor transformedColor_;
    LUTColor diffuseColor_;
    double animationPercentage_ = 0.0;
    LUTScenePoint position_;
    size_t r_ = 0, g_ = 0, b_ = 0;
};

class LUTPreviewScene;
using LUTPreviewScenePtr = std::shared_ptr<LUTPreviewScene>;

// The scene and its builders. A scene may be updated in place for a changed
// LUT on a worker thread while a view reads it on another: every access goes
// through the scene's lock, and readers get copies.
class LUTPreviewScene : public std::enable_shared_from_this<LUTPreviewScene> {
  public:
    // More points per axis would not tell more and would slow every view.
    static constexpr size_t kMaximumLatticeSize = 18;
    // Box half-side as a fraction of the extent.
    static constexpr double kDotSizeFactor = 0.013;
    // The largest change of either output extreme for which a new LUT of the
    // same size still moves the existing dots instead of building anew.
    static constexpr double kReuseTolerance = 1.0;

    // The lattice a LUT is shown as: at most kMaximumLatticeSize points per
    // axis; curves are expanded into a cube.
    static std::shared_ptr<LUT3D> latticeForLUT(const LUT& lut);
    static LUTPreviewScenePtr sceneForLUT(const LUT& lut);
    // Twelve black cylinders along the edges of the cube [lo, hi]^3.
    static LUTSceneGroup cubeOutlineWithInputLowerBound(double inputLowerBound, double inputUpperBound,
                                                        double radius);
    // Red, green and blue cylinders with arrowheads along x, y and z.
    static LUTSceneGroup axesWithOrigin(const LUTScenePoint& origin, double length, double radius);

    // This scene with its dots moved to the new LUT's outputs when the lattice
    // has the same size and both output extremes moved by at most
    // kReuseTolerance; otherwise a new scene for `lut`.
    LUTPreviewScenePtr sceneWithUpdatedLUT(const LUT& lut);

    // Passes the percentage to every dot. Raises "Invalid Lerp" outside
    // [0, 1], leaving every dot as it was.
    void setAnimationPercentage(double percentage);
    double animationPercentage() const;

    std::vector<LUTColorNode> dots() const;
    std::vector<LUTScenePoint> dotPositions() const;
    LUTSceneGroup cubeOutline() const;
    LUTSceneGroup axes() const;
    std::shared_ptr<const LUT3D> lut() const;
    // Side length of every box.
    double dotSide() const;
    double extent() const;

  private:
    static std::vector<LUTColorNode> dotsForLattice(const LUT3D& lattice, double percentage);
    static LUTPreviewScenePtr sceneForLattice(std::shared_ptr<LUT3D> lattice);
    bool canShowInPlace(const LUT3D& lattice) const;

    mutable std::mutex mutex_;
    std::vector<LUTColorNode> dots_;
    LUTSceneGroup cubeOutline_;
    LUTSceneGroup axes_;
    double animationPercentage_ = 0.0;
    std::shared_ptr<const LUT3D> lut_;
    double dotSide_ = 0.0;
    double extent_ = 0.0;
};

} // namespace tintwell
