#include "app/views/LUTSceneDotMesh.h"

#include <array>
#include <cstring>

#include <QByteArray>
#include <QVector3D>
#include <Qt3DCore/QAttribute>
#include <Qt3DCore/QBuffer>
#include <Qt3DCore/QGeometry>
#include <Qt3DExtras/QPerVertexColorMaterial>
#include <Qt3DRender/QGeometryRenderer>

namespace kvn {

namespace {

constexpr size_t kVerticesPerBox = 24;
constexpr size_t kIndicesPerBox = 36;

struct Face {
    QVector3D normal, u, v;
};

// The six faces of a unit box, each with two axes spanning it, ordered so
// that u x v points along the normal (counter-clockwise seen from outside).
constexpr std::array<std::array<float, 9>, 6> kFaces{{
    {1, 0, 0, 0, 1, 0, 0, 0, 1},
    {-1, 0, 0, 0, 0, 1, 0, 1, 0},
    {0, 1, 0, 0, 0, 1, 1, 0, 0},
    {0, -1, 0, 1, 0, 0, 0, 0, 1},
    {0, 0, 1, 1, 0, 0, 0, 1, 0},
    {0, 0, -1, 0, 1, 0, 1, 0, 0},
}};

Face face(size_t index) {
    const auto& f = kFaces[index];
    return {{f[0], f[1], f[2]}, {f[3], f[4], f[5]}, {f[6], f[7], f[8]}};
}

// Corner offsets of one box of half-side 1, four per face.
std::array<QVector3D, kVerticesPerBox> unitCorners() {
    std::array<QVector3D, kVerticesPerBox> corners;
    const float signs[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (size_t f = 0; f < 6; ++f)
        for (size_t c = 0; c < 4; ++c) {
            const Face side = face(f);
            corners[f * 4 + c] = side.normal + side.u * signs[c][0] + side.v * signs[c][1];
        }
    return corners;
}

template <class T> QByteArray bytesOf(const std::vector<T>& values) {
    return QByteArray(reinterpret_cast<const char*>(values.data()), qsizetype(values.size() * sizeof(T)));
}

Qt3DCore::QAttribute* vec3Attribute(Qt3DCore::QBuffer* buffer, const QString& name, Qt3DCore::QNode* parent) {
    auto* attribute = new Qt3DCore::QAttribute(parent);
    attribute->setName(name);
    attribute->setAttributeType(Qt3DCore::QAttribute::VertexAttribute);
    attribute->setVertexBaseType(Qt3DCore::QAttribute::Float);
    attribute->setVertexSize(3);
    attribute->setByteStride(3 * sizeof(float));
    attribute->setBuffer(buffer);
    return attribute;
}

} // namespace

LUTSceneDotMesh::LUTSceneDotMesh(Qt3DCore::QNode* parent)
    : Qt3DCore::QEntity(parent), geometry_(new Qt3DCore::QGeometry(this)),
      positionBuffer_(new Qt3DCore::QBuffer(geometry_)), normalBuffer_(new Qt3DCore::QBuffer(geometry_)),
      colorBuffer_(new Qt3DCore::QBuffer(geometry_)), indexBuffer_(new Qt3DCore::QBuffer(geometry_)) {
    attributes_ = {
        vec3Attribute(positionBuffer_, Qt3DCore::QAttribute::defaultPositionAttributeName(), geometry_),
        vec3Attribute(normalBuffer_, Qt3DCore::QAttribute::defaultNormalAttributeName(), geometry_),
        vec3Attribute(colorBuffer_, Qt3DCore::QAttribute::defaultColorAttributeName(), geometry_)};
    auto* indices = new Qt3DCore::QAttribute(geometry_);
    indices->setAttributeType(Qt3DCore::QAttribute::IndexAttribute);
    indices->setVertexBaseType(Qt3DCore::QAttribute::UnsignedInt);
    indices->setBuffer(indexBuffer_);
    attributes_.push_back(indices);
    for (auto* attribute : attributes_)
        geometry_->addAttribute(attribute);

    auto* renderer = new Qt3DRender::QGeometryRenderer(this);
    renderer->setGeometry(geometry_);
    renderer->setPrimitiveType(Qt3DRender::QGeometryRenderer::Triangles);
    addComponent(renderer);
    addComponent(new Qt3DExtras::QPerVertexColorMaterial(this));
}

void LUTSceneDotMesh::setDots(const std::vector<tintwell::LUTColorNode>& dots, double side) {
    halfSide_ = side * 0.5;
    boxCount_ = dots.size();
    const size_t vertexCount = boxCount_ * kVerticesPerBox;
    std::vector<float> normals, colors;
    std::vector<uint32_t> indices;
    normals.reserve(vertexCount * 3);
    colors.reserve(vertexCount * 3);
    indices.reserve(boxCount_ * kIndicesPerBox);
    for (size_t box = 0; box < boxCount_; ++box) {
        const auto& color = dots[box].diffuseColor();
        for (size_t f = 0; f < 6; ++f) {
            const QVector3D normal = face(f).normal;
            for (size_t c = 0; c < 4; ++c) {
                normals.insert(normals.end(), {normal.x(), normal.y(), normal.z()});
                colors.insert(colors.end(), {float(color.red()), float(color.green()), float(color.blue())});
            }
            const auto first = uint32_t(box * kVerticesPerBox + f * 4);
            indices.insert(indices.end(), {first, first + 1, first + 2, first, first + 2, first + 3});
        }
    }
    normalBuffer_->setData(bytesOf(normals));
    colorBuffer_->setData(bytesOf(colors));
    indexBuffer_->setData(bytesOf(indices));
    for (size_t a = 0; a < 3; ++a)
        attributes_[a]->setCount(uint(vertexCount));
    attributes_[3]->setCount(uint(indices.size()));
    std::vector<tintwell::LUTScenePoint> positions;
    positions.reserve(dots.size());
    for (const auto& dot : dots)
        positions.push_back(dot.position());
    setPositions(positions);
}

void LUTSceneDotMesh::setPositions(const std::vector<tintwell::LUTScenePoint>& positions) {
    static const auto corners = unitCorners();
    std::vector<float> vertices;
    vertices.reserve(positions.size() * kVerticesPerBox * 3);
    const auto half = float(halfSide_);
    for (const auto& p : positions) {
        const QVector3D centre(float(p.x), float(p.y), float(p.z));
        for (const QVector3D& corner : corners) {
            const QVector3D vertex = centre + corner * half;
            vertices.insert(vertices.end(), {vertex.x(), vertex.y(), vertex.z()});
        }
    }
    positionBuffer_->setData(bytesOf(vertices));
}

} // namespace kvn
