// The curve graph model: scales, grid, identity line, sample dots and the
// read-out under the pointer.
#include <gtest/gtest.h>

#include <cmath>

#include "lut/preview/graph/LUT1DGraph.h"
#include "tests/model/LUTTestSupport.h"

namespace tintwell {
namespace {

using testing::powerCurve;

std::shared_ptr<LUT1D> curvesOf(LUT1D::Curve red, LUT1D::Curve green, LUT1D::Curve blue) {
    // Builds a 1D LUT from three explicit curves over the domain [0, 1].
    return LUT1D::LUT1DWithRedCurve(std::move(red), std::move(green), std::move(blue), 0.0, 1.0);
}

TEST(LUT1DGraph, IdentityLiesOnTheDiagonalOverAGridOfOneLinePerEntry) {
    LUT1DGraph graph(LUT1D::LUTIdentityOfSize(17, 0.0, 1.0));
    EXPECT_FALSE(graph.identityLine(160, 100).has_value()) << "the identity line would hide the curves";
    // A width of 160 across 17 entries leaves 16 gaps of 10 points, so line k sits at 10k.
    const auto grid = graph.gridPositions(160);
    ASSERT_EQ(grid.size(), 17u);
    for (size_t k = 0; k < grid.size(); ++k)
        EXPECT_DOUBLE_EQ(grid[k], 10.0 * k);
    for (const auto& curve : graph.curves(160, 100))
        for (size_t i = 0; i < curve.size(); ++i) {
            EXPECT_DOUBLE_EQ(curve[i].x, 10.0 * i);
            // Curve points rise from 0 to the height of 100 in 16 equal steps.
            EXPECT_NEAR(curve[i].y, 100.0 * i / 16.0, 1e-9);
        }
    EXPECT_TRUE(graph.showsSampleDots());
}

TEST(LUT1DGraph, OutputsBeyondOneStretchTheVerticalScale) {
    // Outputs reach 1.5: the plot spans 0..1.5 and the identity line ends at
    // two thirds of the height.
    auto lifted = curvesOf({0.0, 1.5}, {0.0, 1.0}, {0.0, 1.0});
    LUT1DGraph graph(lifted);
    const auto line = graph.identityLine(300, 90);
    ASSERT_TRUE(line.has_value());
    EXPECT_DOUBLE_EQ(line->from.y, 0.0);
    EXPECT_DOUBLE_EQ(line->to.x, 300.0);
    EXPECT_DOUBLE_EQ(line->to.y, 60.0);
    // Red's last output of 1.5 is the top of the stretched scale, so its final point reaches the
    // full height of 90.
    EXPECT_DOUBLE_EQ(graph.curves(300, 90)[0].back().y, 90.0);

    // Negative outputs lift the zero line off the bottom edge.
    LUT1DGraph lowered(curvesOf({-0.5, 1.0}, {0.0, 1.0}, {0.0, 1.0}));
    const auto raised = lowered.identityLine(300, 90);
    ASSERT_TRUE(raised.has_value());
    // The outputs span -0.5 to 1, a range of 1.5. Zero therefore sits 0.5 / 1.5 of the way up: 90
    // / 3 = 30.
    EXPECT_DOUBLE_EQ(raised->from.y, 30.0);
    EXPECT_DOUBLE_EQ(raised->to.y, 90.0);

    // Outputs inside the domain: corner to corner.
    LUT1DGraph gamma(curvesOf(powerCurve(9, 2.2), powerCurve(9, 1.0), powerCurve(9, 0.45)));
    const auto diagonal = gamma.identityLine(300, 90);
    ASSERT_TRUE(diagonal.has_value());
    EXPECT_DOUBLE_EQ(diagonal->from.y, 0.0);
    EXPECT_DOUBLE_EQ(diagonal->to.y, 90.0);
}

TEST(LUT1DGraph, LongLUTsAreResampledAndLoseTheirDotsAndFineGrid) {
    struct Case {
        size_t size, shownSize, gridLines;
        bool dots;
    };
    // Up to 64 entries, the LUT keeps its own size, one grid line per entry and sample dots. From
    // 65 entries there are only 64 grid lines and no dots, and LUTs longer than 4096 are resampled
    // to 4096.
    for (const Case& c : {Case{17, 17, 17, true}, Case{64, 64, 64, true}, Case{65, 65, 64, false},
                          Case{4096, 4096, 64, false}, Case{8192, 4096, 64, false}}) {
        SCOPED_TRACE(c.size);
        LUT1DGraph graph(LUT1D::LUTIdentityOfSize(c.size, 0.0, 1.0));
        EXPECT_EQ(graph.lut().size(), c.shownSize);
        EXPECT_EQ(graph.curves(400, 300)[1].size(), c.shownSize);
        EXPECT_EQ(graph.gridPositions(400).size(), c.gridLines);
        // Whatever the count, the last grid line falls on the right edge.
        EXPECT_DOUBLE_EQ(graph.gridPositions(400).back(), 400.0);
        EXPECT_EQ(graph.showsSampleDots(), c.dots);
    }
}

TEST(LUT1DGraph, ReadOutFollowsThePointerAndStaysOnTheCurve) {
    LUT1DGraph graph(
        curvesOf({0.0, 0.1, 0.4, 0.7, 1.0}, {1.0, 0.75, 0.5, 0.25, 0.0}, {0.2, 0.2, 0.3, 0.3, 0.9}));
    // With 5 entries across a width of 200, each entry is 50 points apart. At x = 75 the index is
    // 1.5, and the output is the mean of entries 1 and 2: red (0.1 + 0.4) / 2 = 0.25, green 0.625,
    // blue 0.25. The input is 1.5 / 4 = 0.375.
    struct Case {
        double pointerX, index;
        LUTColor output, input;
    };
    const double width = 200;
    for (const Case& c :
         {Case{0, 0, {0.0, 1.0, 0.2}, {0, 0, 0}}, Case{100, 2, {0.4, 0.5, 0.3}, {0.5, 0.5, 0.5}},
          Case{75, 1.5, {0.25, 0.625, 0.25}, {0.375, 0.375, 0.375}}, Case{200, 4, {1.0, 0.0, 0.9}, {1, 1, 1}},
          Case{260, 4, {1.0, 0.0, 0.9}, {1, 1, 1}}, Case{-30, 0, {0.0, 1.0, 0.2}, {0, 0, 0}}}) {
        SCOPED_TRACE(c.pointerX);
        const auto readOut = graph.readOutAt(c.pointerX, width);
        EXPECT_DOUBLE_EQ(readOut.index, c.index);
        EXPECT_EQ(readOut.output, c.output);
        EXPECT_EQ(readOut.input, c.input);
    }
}

TEST(LUT1DGraph, CrossHairSitsOnEachCurveAndVanishesOutsideTheView) {
    LUT1DGraph graph(
        curvesOf({0.0, 0.1, 0.4, 0.7, 1.0}, {1.0, 0.75, 0.5, 0.25, 0.0}, {0.2, 0.2, 0.3, 0.3, 0.9}));
    // At 99.6 the cross-hair snaps to entry 2 at x = 100. Its channel heights are that entry's
    // outputs times the height of 100: 40, 50 and 30.
    const auto middle = graph.overlayAt(99.6, 200, 100);
    ASSERT_TRUE(middle.has_value());
    EXPECT_EQ(middle->x, 100.0);
    EXPECT_EQ(middle->channelY, (std::array<double, 3>{40, 50, 30}));
    const auto right = graph.overlayAt(200, 200, 100);
    ASSERT_TRUE(right.has_value());
    EXPECT_EQ(right->channelY, (std::array<double, 3>{100, 0, 90}));
    // Pointers just outside the 0 to 200 view give no overlay at all.
    for (double outside : {-1.0, 201.0})
        EXPECT_FALSE(graph.overlayAt(outside, 200, 100).has_value()) << outside;
}

TEST(LUT1DGraph, ReadOutTextShowsInputAndOutputWithChannelColours) {
    LUT1DGraph graph(LUT1D::LUTIdentityOfSize(1024, 0.0, 1.0));
    // With 1024 entries across a width of 1000, x = 500 is the middle of the domain, so input and
    // output both read 0.5.
    const auto readOut = graph.readOutAt(500, 1000);
    const auto text = LUT1DGraph::colorizedColorTransformationString(readOut.input, readOut.output);
    EXPECT_EQ(text.plainText(), "0.500000, 0.500000, 0.500000 \u2023 0.500000, 0.500000, 0.500000");
    // Counts text runs coloured red. Each of the two sides contributes one red run for its red
    // channel.
    size_t redRuns = 0;
    for (const auto& run : text.runs)
        if (run.color == LUTColor::redColor()) ++redRuns;
    EXPECT_EQ(redRuns, 2u) << "each side's red channel is drawn in red";
}

TEST(LUT1DGraph, TooShortALUTIsRefusedByName) {
    // A one-entry LUT and a null LUT are both refused with a LUTCreationError.
    auto single = curvesOf({0.5}, {0.5}, {0.5});
    EXPECT_EQ(testing::caughtLUTException([&] { LUT1DGraph graph(single); }).name(), "LUTCreationError");
    EXPECT_EQ(testing::caughtLUTException([] { LUT1DGraph graph(nullptr); }).name(), "LUTCreationError");
}

} // namespace
} // namespace tintwell
