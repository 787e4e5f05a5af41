#include "app/views/LUTSceneDotMesh.h"

#include <algorithm>
#include <array>
#include <cstring>

#include <QByteArray>
#include <QVector3D>
#include <Qt3DCore/QAttribute>
#include <Qt3DCore/QBuffer>
#include <Qt3DCore/QGeometry>
#include <Qt3DRender/QCullFace>
#include <Qt3DRender/QDepthTest>
#include <Qt3DRender/QEffect>
#include <Qt3DRender/QFilterKey>
#include <Qt3DRender/QGeometryRenderer>
#include <Qt3DRender/QGraphicsApiFilter>
#include <Qt3DRender/QMaterial>
#include <Qt3DRender/QRenderPass>
#include <Qt3DRender/QShaderProgram>
#include <Qt3DRender/QTechnique>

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

// Each face has one normal, so lighting it per vertex lights it exactly, and
// the fragments only pass the colour on: with thousands of overlapping boxes
// drawn in software, per-fragment lighting would cost most of every frame.
// The light comes from above and behind the viewer's right shoulder and
// moves with the camera, so the side looked at is always lit.
// One vertex shader for both GLSL versions: only the qualifiers differ.
constexpr const char* kVertexShaderBody = R"(
ATTRIBUTE vec3 vertexPosition;
ATTRIBUTE vec3 vertexNormal;
ATTRIBUTE vec3 vertexColor;
VARYING vec3 shade;
uniform mat4 modelViewProjection;
uniform mat3 modelViewNormal;
void main() {
    vec3 normal = normalize(modelViewNormal * vertexNormal);
    float diffuse = max(dot(normal, normalize(vec3(0.3, 0.5, 1.0))), 0.0);
    shade = vertexColor * (0.45 + 0.55 * diffuse);
    gl_Position = modelViewProjection * vec4(vertexPosition, 1.0);
}
)";
constexpr const char* kVertexHeader150 = "#version 150 core\n#define ATTRIBUTE in\n#define VARYING out\n";
constexpr const char* kVertexHeader110 =
    "#version 110\n#define ATTRIBUTE attribute\n#define VARYING varying\n";
constexpr const char* kFragmentShader150 = R"(#version 150 core
in vec3 shade;
out vec4 fragColor;
void main() { fragColor = vec4(shade, 1.0); }
)";
constexpr const char* kFragmentShader110 = R"(#version 110
varying vec3 shade;
void main() { gl_FragColor = vec4(shade, 1.0); }
)";

Qt3DRender::QTechnique* technique(int major, int minor, Qt3DRender::QGraphicsApiFilter::OpenGLProfile profile,
                                  const char* vertexHeader, const char* fragmentShader) {
    auto* technique = new Qt3DRender::QTechnique();
    auto* api = technique->graphicsApiFilter();
    api->setApi(Qt3DRender::QGraphicsApiFilter::OpenGL);
    api->setMajorVersion(major);
    api->setMinorVersion(minor);
    api->setProfile(profile);
    // The default frame graph draws the techniques marked for forward rendering.
    auto* forward = new Qt3DRender::QFilterKey(technique);
    forward->setName("renderingStyle");
    forward->setValue("forward");
    technique->addFilterKey(forward);
    auto* pass = new Qt3DRender::QRenderPass(technique);
    auto* program = new Qt3DRender::QShaderProgram(pass);
    program->setVertexShaderCode(QByteArray(vertexHeader) + kVertexShaderBody);
    program->setFragmentShaderCode(fragmentShader);
    pass->setShaderProgram(program);
    // Closed boxes: their far faces are never seen.
    auto* culling = new Qt3DRender::QCullFace(pass);
    culling->setMode(Qt3DRender::QCullFace::Back);
    pass->addRenderState(culling);
    auto* depth = new Qt3DRender::QDepthTest(pass);
    depth->setDepthFunction(Qt3DRender::QDepthTest::Less);
    pass->addRenderState(depth);
    technique->addRenderPass(pass);
    return technique;
}

Qt3DRender::QMaterial* dotMaterial(Qt3DCore::QNode* parent) {
    auto* material = new Qt3DRender::QMaterial(parent);
    auto* effect = new Qt3DRender::QEffect(material);
    effect->addTechnique(
        technique(3, 2, Qt3DRender::QGraphicsApiFilter::CoreProfile, kVertexHeader150, kFragmentShader150));
    effect->addTechnique(
        technique(2, 0, Qt3DRender::QGraphicsApiFilter::NoProfile, kVertexHeader110, kFragmentShader110));
    material->setEffect(effect);
    return material;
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
    addComponent(dotMaterial(this));
}

void LUTSceneDotMesh::setDots(const std::vector<tintwell::LUTColorNode>& dots, double side) {
    halfSide_ = side * 0.5;
    boxCount_ = dots.size();
    const size_t vertexCount = boxCount_ * kVerticesPerBox;
    std::vector<float> normals, colors;
    normals.reserve(vertexCount * 3);
    colors.reserve(vertexCount * 3);
    for (size_t box = 0; box < boxCount_; ++box) {
        const auto& color = dots[box].diffuseColor();
        for (size_t f = 0; f < 6; ++f) {
            const QVector3D normal = face(f).normal;
            for (size_t c = 0; c < 4; ++c) {
                normals.insert(normals.end(), {normal.x(), normal.y(), normal.z()});
                colors.insert(colors.end(), {float(color.red()), float(color.green()), float(color.blue())});
            }
        }
    }
    normalBuffer_->setData(bytesOf(normals));
    colorBuffer_->setData(bytesOf(colors));
    for (size_t a = 0; a < 3; ++a)
        attributes_[a]->setCount(uint(vertexCount));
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
    centres_.clear();
    for (const auto& p : positions)
        centres_.emplace_back(float(p.x), float(p.y), float(p.z));
    writeIndices();
}

void LUTSceneDotMesh::orderFrontToBack(const QVector3D& eye, const QVector3D& centre) {
    // Re-sorted once the eye has moved by a fifth of its distance to the
    // centre (an orbit of about 12 degrees): the order and the faces turned
    // towards the eye barely change before that.
    constexpr float kResortShare = 0.2f;
    if ((eye - eye_).length() < kResortShare * (eye - centre).length()) return;
    eye_ = eye;
    writeIndices();
}

void LUTSceneDotMesh::writeIndices() {
    std::vector<uint32_t> order(centres_.size());
    for (size_t box = 0; box < order.size(); ++box)
        order[box] = uint32_t(box);
    std::vector<float> distances(centres_.size());
    for (size_t box = 0; box < centres_.size(); ++box)
        distances[box] = (centres_[box] - eye_).lengthSquared();
    std::sort(order.begin(), order.end(),
              [&](uint32_t a, uint32_t b) { return distances[a] < distances[b]; });
    // Only the faces turned towards the eye, with a margin for the turns
    // until the next sort; the renderer culls the few that turn away.
    constexpr float kFacingMargin = -0.35f;
    std::vector<uint32_t> indices;
    indices.reserve(order.size() * kIndicesPerBox);
    for (const uint32_t box : order) {
        const QVector3D towardsEye = (eye_ - centres_[box]).normalized();
        for (uint32_t f = 0; f < 6; ++f) {
            if (QVector3D::dotProduct(face(f).normal, towardsEye) < kFacingMargin) continue;
            const uint32_t first = box * uint32_t(kVerticesPerBox) + f * 4;
            indices.insert(indices.end(), {first, first + 1, first + 2, first, first + 2, first + 3});
        }
    }
    indexBuffer_->setData(bytesOf(indices));
    attributes_[3]->setCount(uint(indices.size()));
}

} // namespace kvn
