// The lattice scene model: where the dots sit for a percentage, what framing a
// LUT gets, when an update moves the existing dots, and that the outline and
// axes are where a viewer expects them.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <tuple>

#include "lut/model/LUT1D.h"
#include "lut/preview/scene/LUTPreviewScene.h"
#include "tests/model/LUTTestSupport.h"

namespace tintwell {
namespace {

using testing::caughtLUTException;
using testing::cubeFrom;

// Each coordinate is checked on its own against the same tolerance. Passing 0.0 demands exact
// equality, which the refused-percentage test relies on.
void expectPointNear(const LUTScenePoint& actual, const LUTScenePoint& expected, double tolerance = 1e-6) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// Finds a dot by its lattice indices with a linear scan, so the tests never depend on the order of
// the dots. A missing index throws out_of_range, which gtest reports as a failed test.
const LUTColorNode& dotAt(const std::vector<LUTColorNode>& dots, size_t r, size_t g, size_t b) {
    for (const auto& dot : dots)
        if (dot.r() == r && dot.g() == g && dot.b() == b) return dot;
    throw std::out_of_range("no such dot");
}

// Rotates `p` about the unit axis by the angle (Rodrigues' formula).
LUTScenePoint rotated(const LUTScenePoint& p, const LUTSceneRotation& rotation) {
    // The axis must be unit length. With c = cos, s = sin and k the axis, the result is p·c +
    // (k×p)·s + k(k·p)(1−c). For example, a quarter turn about z takes (0,1,0) to (−1,0,0).
    const auto& k = rotation.axis;
    const double c = std::cos(rotation.angle), s = std::sin(rotation.angle);
    const double dot = k.x * p.x + k.y * p.y + k.z * p.z;
    const LUTScenePoint cross{k.y * p.z - k.z * p.y, k.z * p.x - k.x * p.z, k.x * p.y - k.y * p.x};
    return {p.x * c + cross.x * s + k.x * dot * (1 - c), p.y * c + cross.y * s + k.y * dot * (1 - c),
            p.z * c + cross.z * s + k.z * dot * (1 - c)};
}

// The shape's end at local height y (its own axis), in scene coordinates.
LUTScenePoint endOf(const LUTSceneShape& shape, double y) {
    // Callers pass ±height/2, which treats every shape as centred on its position and lying along
    // its own y axis.
    const LUTScenePoint offset = rotated({0.0, y, 0.0}, shape.rotation);
    return {shape.position.x + offset.x, shape.position.y + offset.y, shape.position.z + offset.z};
}

// Snaps each coordinate to a multiple of unit so floating-point noise vanishes before corners are
// compared or stored in a set. With unit 0.5, −0.5 becomes −1 and 1.5 becomes 3.
std::tuple<long, long, long> rounded(const LUTScenePoint& p, double unit) {
    return {std::lround(p.x / unit), std::lround(p.y / unit), std::lround(p.z / unit)};
}

// An identity cube of 33 points is resampled to 18 points per axis, so lattice index i lands at
// i/17 in both position and colour. A new identity scene opens at percentage 0, so each dot sits
// at its input. A unit extent gives a dot side of 0.026 and axes of height 1.2.
TEST(LUTPreviewScene, IdentityCubeSitsOnItsLatticeInsideTheUnitOutline) {
    auto scene = LUTPreviewScene::sceneForLUT(*LUT3D::LUTIdentityOfSize(33, 0.0, 1.0));
    // 33 points per axis are shown as 18.
    ASSERT_EQ(scene->lut()->size(), 18u);
    EXPECT_EQ(scene->animationPercentage(), 0.0);
    EXPECT_NEAR(scene->dotSide(), 0.026, 1e-12);
    const auto dots = scene->dots();
    // The cases are the origin corner, an edge point, a face point and the far corner. For
    // example, (17, 0, 8) sits at (1, 0, 8/17).
    for (auto [r, g, b] : {std::tuple{0, 0, 0}, {17, 0, 8}, {3, 17, 17}, {17, 17, 17}}) {
        const auto& dot = dotAt(dots, r, g, b);
        expectPointNear(dot.position(), {r / 17.0, g / 17.0, b / 17.0});
        EXPECT_EQ(dot.diffuseColor(), LUTColor(r / 17.0, g / 17.0, b / 17.0));
    }
    const auto axes = scene->axes();
    EXPECT_DOUBLE_EQ(axes.shapes.front().height, 1.2);
    EXPECT_EQ(axes.opacity, 0.5);
    const auto outline = scene->cubeOutline();
    EXPECT_EQ(outline.opacity, 0.3);
    for (const auto& edge : outline.shapes)
        EXPECT_DOUBLE_EQ(edge.height, 1.0);
}

// Multiplying by 4 makes the outputs reach 4, so the extent is 4 and both dot side and axis height
// scale by 4: 0.026×4 = 0.104 and 1.2×4 = 4.8. This scene opens at percentage 1, so dot (4,2,0),
// whose input is (1, 0.5, 0), sits at its output (4,2,0).
TEST(LUTPreviewScene, OutputsWiderThanTheInputsFrameTheSceneAndOpenTransformed) {
    // Outputs 0..4 over inputs 0..1.
    auto wide = cubeFrom(5, 0.0, 1.0, [](const LUTColor& c) { return c.colorByMultiplyingByNumber(4.0); });
    auto scene = LUTPreviewScene::sceneForLUT(*wide);
    EXPECT_DOUBLE_EQ(scene->extent(), 4.0);
    EXPECT_NEAR(scene->dotSide(), 0.104, 1e-12);
    EXPECT_DOUBLE_EQ(scene->axes().shapes.front().height, 4.8);
    EXPECT_EQ(scene->animationPercentage(), 1.0);
    expectPointNear(dotAt(scene->dots(), 4, 2, 0).position(), {4.0, 2.0, 0.0});
}

// A domain of −1..3 with 3 points gives inputs −1, 1 and 3. Colours come from index/(size−1), so
// dot (1,2,0) is coloured (0.5,1,0) while it sits at its input (1,3,−1).
TEST(LUTPreviewScene, DotColoursSpanTheUnitRangeWhateverTheInputDomain) {
    auto scene = LUTPreviewScene::sceneForLUT(*LUT3D::LUTIdentityOfSize(3, -1.0, 3.0));
    const auto dots = scene->dots();
    EXPECT_EQ(dotAt(dots, 0, 0, 0).diffuseColor(), LUTColor(0, 0, 0));
    EXPECT_EQ(dotAt(dots, 1, 2, 0).diffuseColor(), LUTColor(0.5, 1, 0));
    expectPointNear(dotAt(dots, 1, 2, 0).position(), {1.0, 3.0, -1.0});
}

// Each position is input + (output − input)·percentage. At 0.25, magenta moves from (1,0,1) toward
// (0,1,0) and reaches (0.75,0.25,0.75).
TEST(LUTPreviewScene, PercentageMovesEveryDotBetweenItsInputAndOutput) {
    auto inverted = cubeFrom(2, 0.0, 1.0,
                             [](const LUTColor& c) { return c.colorByInvertingColorWithMinimumValue(0, 1); });
    auto scene = LUTPreviewScene::sceneForLUT(*inverted);
    struct Case {
        double percentage;
        LUTScenePoint black;   // input (0, 0, 0), output (1, 1, 1)
        LUTScenePoint magenta; // input (1, 0, 1), output (0, 1, 0)
    };
    for (const Case& c :
         {Case{0.0, {0, 0, 0}, {1, 0, 1}}, Case{0.5, {0.5, 0.5, 0.5}, {0.5, 0.5, 0.5}},
          Case{1.0, {1, 1, 1}, {0, 1, 0}}, Case{0.25, {0.25, 0.25, 0.25}, {0.75, 0.25, 0.75}}}) {
        SCOPED_TRACE(c.percentage);
        // One scene is reused for all cases, and each case sets its percentage before reading, so
        // the order of the cases does not matter.
        scene->setAnimationPercentage(c.percentage);
        const auto dots = scene->dots();
        expectPointNear(dotAt(dots, 0, 0, 0).position(), c.black);
        expectPointNear(dotAt(dots, 1, 0, 1).position(), c.magenta);
        EXPECT_EQ(dotAt(dots, 1, 0, 1).animationPercentage(), c.percentage);
    }
}

// Values above 1, below 0 and NaN are all refused with the same exception. Both the stored
// percentage and every position must stay exactly as they were.
TEST(LUTPreviewScene, PercentageOutsideZeroToOneIsRefusedAndMovesNothing) {
    auto scene = LUTPreviewScene::sceneForLUT(*cubeFrom(3, 0.0, 1.0, testing::twisted));
    scene->setAnimationPercentage(0.5);
    const auto before = scene->dotPositions();
    for (double percentage : {1.5, -0.01, std::numeric_limits<double>::quiet_NaN()}) {
        SCOPED_TRACE(percentage);
        const auto error = caughtLUTException([&] { scene->setAnimationPercentage(percentage); });
        EXPECT_EQ(error.name(), "Invalid Lerp");
        EXPECT_EQ(error.reason(), "Value out of bounds");
        EXPECT_EQ(scene->animationPercentage(), 0.5);
        const auto after = scene->dotPositions();
        for (size_t i = 0; i < after.size(); ++i)
            expectPointNear(after[i], before[i], 0.0);
    }
    // The dot constructor checks the same range itself, so a lone node cannot be built at 1.5
    // either.
    EXPECT_EQ(caughtLUTException([] {
                  LUTColorNode({0, 0, 0}, {1, 1, 1}, {0, 0, 0}, 1.5, 0, 0, 0);
              }).name(),
              "Invalid Lerp");
}

TEST(LUTPreviewScene, UpdateKeepsTheDotsOnlyForTheSameSizeAndCloseExtremes) {
    // Builds an identity cube (size 5 by default) in which only the top corner is shifted by
    // offset. This moves the output maximum while the minimum stays put.
    auto shifted = [](double offset, size_t size = 5) {
        return cubeFrom(size, 0.0, 1.0, [offset](const LUTColor& c) {
            // Only the top corner moves, so the maximum moves by `offset`
            // while the minimum stays.
            const bool top = c.red() == 1.0 && c.green() == 1.0 && c.blue() == 1.0;
            return top ? c.colorByAddingColor(LUTColor::colorWithValue(offset)) : c;
        });
    };
    struct Case {
        const char* name;
        std::shared_ptr<LUT3D> next;
        bool keepsScene;
    };
    // Together the cases fix the rule. The same scene object comes back when the size matches and
    // each extreme moves by at most 1, with 1 itself included. Otherwise a new scene is built, for
    // example when subtracting 1.5 moves the minimum too far.
    const Case cases[] = {
        {"maximum moved by 0.5", shifted(0.5), true},
        {"maximum moved by exactly 1", shifted(1.0), true},
        {"maximum moved by 1.5", shifted(1.5), false},
        {"minimum moved by 1.5",
         cubeFrom(5, 0.0, 1.0,
                  [](const LUTColor& c) { return c.colorBySubtractingColor(LUTColor::colorWithValue(1.5)); }),
         false},
        {"other size", shifted(0.0, 6), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh scene at percentage 1 is built for each case, so a kept scene must already have
        // moved its dots to the new outputs.
        auto scene = LUTPreviewScene::sceneForLUT(*shifted(0.0));
        scene->setAnimationPercentage(1.0);
        auto updated = scene->sceneWithUpdatedLUT(*c.next);
        // This compares shared-pointer identity, not contents.
        EXPECT_EQ(updated == scene, c.keepsScene);
        EXPECT_EQ(updated->lut()->size(), c.next->size());
        // Whichever scene comes back shows the new outputs.
        const size_t last = c.next->size() - 1;
        const LUTColor top = *c.next->colorAtR(last, last, last);
        const double percentage = updated->animationPercentage();
        expectPointNear(dotAt(updated->dots(), last, last, last).position(),
                        {1.0 + (top.red() - 1.0) * percentage, 1.0 + (top.green() - 1.0) * percentage,
                         1.0 + (top.blue() - 1.0) * percentage});
    }
}

// Curves of 1024 entries are sampled down to 18 per axis: red squared, green identity, blue square
// root. Dot (6,6,6) should give red (6/17)² ≈ 0.125 and blue √(6/17) ≈ 0.594, within tolerances
// that allow for interpolation.
TEST(LUTPreviewScene, LongCurvesAreShownAsAnEighteenPointCube) {
    const size_t size = 1024;
    auto curves = LUT1D::LUT1DWithRedCurve(testing::powerCurve(size, 2.0), testing::powerCurve(size, 1.0),
                                           testing::powerCurve(size, 0.5), 0.0, 1.0);
    auto scene = LUTPreviewScene::sceneForLUT(*curves);
    ASSERT_EQ(scene->lut()->size(), 18u);
    const auto dots = scene->dots();
    const auto& dot = dotAt(dots, 17, 9, 0);
    // The curve ends are exact, so index 17 maps to 1 and index 0 to 0. Green is the identity,
    // giving 9/17.
    EXPECT_EQ(dot.transformedColor(), LUTColor(1.0, 9.0 / 17.0, 0.0));
    const auto& middle = dotAt(dots, 6, 6, 6);
    EXPECT_NEAR(middle.transformedColor().red(), std::pow(6.0 / 17.0, 2.0), 1e-4);
    EXPECT_NEAR(middle.transformedColor().blue(), std::sqrt(6.0 / 17.0), 1e-3);
}

// An input domain of −0.5..1.5 with a snapping unit of 0.5 puts every corner coordinate at −1 or
// 3. The argument 0.02 yields an edge radius of 0.01, half of it.
TEST(LUTPreviewScene, OutlineEdgesRunAlongTheTwelveEdgesOfTheInputCube) {
    const double lo = -0.5, hi = 1.5;
    const auto outline = LUTPreviewScene::cubeOutlineWithInputLowerBound(lo, hi, 0.02);
    std::set<std::pair<std::tuple<long, long, long>, std::tuple<long, long, long>>> edges;
    for (const auto& edge : outline.shapes) {
        EXPECT_EQ(edge.kind, LUTSceneShape::Kind::cylinder);
        EXPECT_DOUBLE_EQ(edge.radius, 0.01);
        EXPECT_EQ(edge.color, LUTColor(0, 0, 0));
        auto a = rounded(endOf(edge, -edge.height / 2), 0.5), b = rounded(endOf(edge, edge.height / 2), 0.5);
        for (auto corner : {a, b})
            for (long coordinate : {std::get<0>(corner), std::get<1>(corner), std::get<2>(corner)})
                EXPECT_TRUE(coordinate == -1 || coordinate == 3) << "an end off the cube's corners";
        // minmax orders each edge's two ends, so an edge drawn in either direction counts once.
        // Twelve distinct pairs mean every cube edge is present exactly once.
        edges.insert(std::minmax(a, b));
    }
    EXPECT_EQ(edges.size(), 12u) << "some edge drawn twice, another missing";
}

// Shapes come in shaft-then-head pairs for x, y and z, and each pair takes its axis colour.
TEST(LUTPreviewScene, EachAxisRunsFromTheOriginAndEndsInAnOutwardArrowhead) {
    const LUTScenePoint origin{0.1, 0.2, 0.3};
    const double length = 1.2, radius = 0.01;
    const auto axes = LUTPreviewScene::axesWithOrigin(origin, length, radius);
    ASSERT_EQ(axes.shapes.size(), 6u);
    const LUTScenePoint directions[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const LUTColor colors[] = {LUTColor::redColor(), LUTColor::greenColor(), LUTColor::blueColor()};
    auto along = [&](const LUTScenePoint& d, double distance) {
        return LUTScenePoint{origin.x + d.x * distance, origin.y + d.y * distance, origin.z + d.z * distance};
    };
    for (size_t axis = 0; axis < 3; ++axis) {
        SCOPED_TRACE(axis);
        const auto& shaft = axes.shapes[2 * axis];
        const auto& head = axes.shapes[2 * axis + 1];
        EXPECT_EQ(shaft.color, colors[axis]);
        EXPECT_EQ(head.color, colors[axis]);
        // The shaft's two ends are the origin and the far end, in either order.
        using Corner = std::tuple<long, long, long>;
        // Snapping to 1e-4 before comparing ignores rotation round-off, and ordering the pair
        // ignores which end the rotation puts first.
        auto unordered = [](Corner a, Corner b) { return a < b ? std::pair(a, b) : std::pair(b, a); };
        EXPECT_EQ(
            unordered(rounded(endOf(shaft, -length / 2), 1e-4), rounded(endOf(shaft, length / 2), 1e-4)),
            unordered(rounded(origin, 1e-4), rounded(along(directions[axis], length), 1e-4)));
        // The cone's point (its narrow bottom) lies beyond its wide base.
        ASSERT_EQ(head.kind, LUTSceneShape::Kind::cone);
        // The head is 4·radius wide at its base and zero at its bottom, so its local bottom end is
        // the tip. With the base at length and the tip at length + 4·radius, the cone's height
        // works out to 4·radius, which is 0.04 here.
        EXPECT_DOUBLE_EQ(head.radius, 4 * radius);
        EXPECT_EQ(head.bottomRadius, 0.0);
        expectPointNear(endOf(head, -head.height / 2), along(directions[axis], length + 4 * radius), 1e-6);
        expectPointNear(endOf(head, head.height / 2), along(directions[axis], length), 1e-6);
    }
}

} // namespace
} // namespace tintwell
