// The dots of a lattice scene as one Qt 3D mesh: a box of 24 vertices (four
// per face, each face with its own normal) per dot, coloured per vertex. One
// draw call for all 5,832 boxes keeps orbiting smooth on software OpenGL,
// where thousands of separate entities would not be.
#pragma once

#include <vector>

#include <QVector3D>

#include <Qt3DCore/QEntity>

#include "lut/preview/scene/LUTPreviewScene.h"

namespace Qt3DCore {
class QAttribute;
class QBuffer;
class QGeometry;
} // namespace Qt3DCore

namespace kvn {

class LUTSceneDotMesh : public Qt3DCore::QEntity {
    Q_OBJECT
  public:
    explicit LUTSceneDotMesh(Qt3DCore::QNode* parent = nullptr);

    // New boxes: colours, normals, indices and positions.
    void setDots(const std::vector<tintwell::LUTColorNode>& dots, double side);
    // Moves the boxes already there.
    void setPositions(const std::vector<tintwell::LUTScenePoint>& positions);
    // Draws the boxes nearest to `eye` first, so that boxes hidden behind
    // them fail the depth test before they are shaded, and leaves out faces
    // turned away from it. Re-sorts only once the eye has moved noticeably
    // for its distance to `centre`.
    void orderFrontToBack(const QVector3D& eye, const QVector3D& centre);

  private:
    Qt3DCore::QGeometry* geometry_;
    Qt3DCore::QBuffer* positionBuffer_;
    Qt3DCore::QBuffer* normalBuffer_;
    Qt3DCore::QBuffer* colorBuffer_;
    Qt3DCore::QBuffer* indexBuffer_;
    std::vector<Qt3DCore::QAttribute*> attributes_;
    void writeIndices();

    double halfSide_ = 0.0;
    size_t boxCount_ = 0;
    std::vector<QVector3D> centres_;
    QVector3D eye_;
};

} // namespace kvn
