/*
 * These tests cover resizing a LUT to a new point count, and resampling it to a new size and input
 * range in one pass. Expected values come from cubes sampled by cubeFrom, from colorAtColor
 * lookups at each new node's input, and from the generic LUT base methods. The base methods are
 * called by qualified name so that the cube's own faster override is compared with them bit for
 * bit. Failures arrive as named LUTExceptions, read through caughtLUTException.
 */
#include <gtest/gtest.h>

#include "tests/model/LUTTestSupport.h"

using namespace tintwell;
using namespace tintwell::testing;

TEST(LUTResize, UpAndDownAgainReturnsTheStartingSamplesExactly) {
    const auto start = cubeFrom(17, 0.0, 1.0, twisted);
    // 17 points span 16 steps and 33 points span 32, so old index i sits exactly on new index 2i.
    // Shrinking back to 17 then reads only those original nodes.
    const LUTPtr up = start->LUTByResizingToSize(33);
    ASSERT_EQ(up->size(), 33u);
    const LUTPtr down = up->LUTByResizingToSize(17);
    expectSameLattice(*down, *start);
}

TEST(LUTResize, TwoPointIdentityGrowsIntoTheFullIdentity) {
    const auto small = LUT3D::LUTIdentityOfSize(2, 0.0, 1.0);
    // A 2-point identity interpolates linearly, so at 17 points every node must hold its own
    // input.
    const LUTPtr resized = small->LUTByResizingToSize(17);
    EXPECT_EQ(resized->size(), 17u);
    EXPECT_TRUE(resized->equalsLUT(*LUT3D::LUTIdentityOfSize(17, 0.0, 1.0)));
    EXPECT_TRUE(resized->equalsIdentityLUT());
}

TEST(LUTResize, SameSizeGivesAnEqualButDistinctLUT) {
    auto source = cubeFrom(9, -0.5, 1.5, twisted);
    giveMetaProperties(*source);
    const LUTPtr same = source->LUTByResizingToSize(9);
    // Resizing to the same size must still return a new object.
    ASSERT_NE(same.get(), source.get());
    expectSameLattice(*same, *source);
    expectMetaPropertiesOf(*same, *source);

    same->setColor(LUTColor(9, 9, 9), 0, 0, 0);
    // Writing to the copy must not reach the source, so the two do not share storage.
    EXPECT_NE(source->colorAtR(0, 0, 0)->red(), 9.0);
}

TEST(LUTResize, KeepsKindBoundsAndMetaProperties) {
    auto source = cubeFrom(17, -0.25, 2.0, twisted);
    giveMetaProperties(*source);
    const LUTPtr resized = source->LUTByResizingToSize(5);
    // The result must still be a LUT3D, not just the base type.
    EXPECT_NE(std::dynamic_pointer_cast<LUT3D>(resized), nullptr);
    EXPECT_EQ(resized->inputLowerBound(), -0.25);
    EXPECT_EQ(resized->inputUpperBound(), 2.0);
    expectMetaPropertiesOf(*resized, *source);
}

TEST(LUTResize, KeepsTheCornersExactlyOnAnUnevenStep) {
    // 65 -> 64 steps by 64/63, so no inner point lands on the lattice; the
    // last position must still be the last source point.
    const auto source = cubeFrom(65, 0.0, 1.0, twisted);
    const LUTPtr resized = source->LUTByResizingToSize(64);
    for (size_t r : {size_t(0), size_t(63)})
        for (size_t g : {size_t(0), size_t(63)})
            for (size_t b : {size_t(0), size_t(63)}) {
                // A resized corner index of 63 corresponds to source index 64, the last source
                // point.
                const LUTColor expected = source->colorAtR(r ? 64 : 0, g ? 64 : 0, b ? 64 : 0).value();
                EXPECT_EQ(resized->colorAtR(r, g, b)->rgbArray(), expected.rgbArray());
            }
}

TEST(LUTResize, InterpolatesBetweenSourcePoints) {
    // Linear content is reproduced exactly by tetrahedral interpolation, so
    // the resized cube equals the function sampled at the new size.
    auto linear = [](const LUTColor& c) {
        return LUTColor(0.5 * c.red() + 0.25 * c.green(), c.blue() - 0.1 * c.red(), 0.2 + 0.7 * c.green());
    };
    // Going from 5 points to 12 means most new nodes fall between source points.
    const LUTPtr resized = cubeFrom(5, 0.0, 1.0, linear)->LUTByResizingToSize(12);
    EXPECT_TRUE(resized->equalsLUT(*cubeFrom(12, 0.0, 1.0, linear)));
}

TEST(LUTResize, RefusesSizesThatCannotHoldBothEnds) {
    const auto source = LUT3D::LUTIdentityOfSize(17, 0.0, 1.0);
    // Zero or one point cannot hold both the lower and the upper bound, so both sizes are refused.
    for (size_t size : {size_t(0), size_t(1)}) {
        const LUTException error = caughtLUTException([&] { source->LUTByResizingToSize(size); });
        EXPECT_EQ(error.name(), "LUTResizeError") << "size " << size;
    }
}

TEST(LUTResize, RefusesAnEmptySource) {
    // A source with no points has nothing to interpolate from, so resizing it is refused.
    const auto empty = LUT3D::LUTOfSize(0, 0.0, 1.0);
    EXPECT_EQ(caughtLUTException([&] { empty->LUTByResizingToSize(17); }).name(), "LUTResizeError");
}

TEST(LUTResize, CubeFastPathMatchesTheGenericResizeBitForBit) {
    auto source = cubeFrom(17, 0.0, 1.0, twisted);
    // One point is set off the smooth function, so a local indexing mistake in the fast path would
    // show up.
    source->setColor(LUTColor(0.3, 0.2, 0.1), 5, 6, 7);
    // The sizes include the minimum of 2, shrinking, an uneven 16, exact doubling to 33, and an
    // uneven growth to 40.
    for (size_t size : {size_t(2), size_t(9), size_t(16), size_t(33), size_t(40)}) {
        SCOPED_TRACE(size);
        const LUTPtr fast = source->LUTByResizingToSize(size);
        // The qualified call skips LUT3D's override and runs the generic per-point resize.
        const LUTPtr generic = source->LUT::LUTByResizingToSize(size);
        expectSameLattice(*fast, *generic);
    }
}

// Resizing and re-bounding in one pass: every node holds the source's output
// at the node's input, clamped into the source domain.
TEST(LUTResample, NodesHoldTheSourceAtTheirInputs) {
    const auto source = cubeFrom(9, -0.25, 1.5, twisted);
    struct Case {
        size_t size;
        double lower, upper;
    };
    // The cases cover a narrower domain than the source's [-0.25, 1.5], a wider one ([-1, 3])
    // whose outer inputs clamp, a tiny range, the 2-point minimum, and the source's own domain.
    for (const Case c : {Case{17, 0, 1}, Case{64, -1, 3}, Case{9, 0, 0.1}, Case{2, 0.5, 0.75}, Case{33, -0.25, 1.5}}) {
        SCOPED_TRACE(::testing::Message() << c.size << " over [" << c.lower << ", " << c.upper << "]");
        const LUTPtr resampled = source->LUTByResamplingToSize(c.size, c.lower, c.upper);
        ASSERT_EQ(resampled->size(), c.size);
        EXPECT_EQ(resampled->inputLowerBound(), c.lower);
        EXPECT_EQ(resampled->inputUpperBound(), c.upper);
        // The cube's shortcut against the generic per-point path, bit for bit.
        expectSameLattice(*resampled, *source->LUT::LUTByResamplingToSize(c.size, c.lower, c.upper));
        resampled->LUTSerialLoopWithBlock([&](size_t r, size_t g, size_t b) {
            // A node's expected output is the source read at that node's input.
            const LUTColor expected = source->colorAtColor(resampled->identityColorAtR(r, g, b));
            ASSERT_EQ(resampled->colorAtR(r, g, b)->rgbArray(), expected.rgbArray()) << r << " " << g << " " << b;
        });
    }
    // A lower bound above the upper bound is refused as a creation error.
    EXPECT_EQ(caughtLUTException([&] { source->LUTByResamplingToSize(17, 1, 0); }).name(), "LUTCreationError");
}

TEST(LUTResample, CurvesResampleLikeCubes) {
    // Curves of 256 points following x^2.2, over the domain [0, 2].
    const auto curves = LUT1D::LUT1DWith1DCurve(powerCurve(256, 2.2), 0, 2);
    const LUTPtr resampled = curves->LUTByResamplingToSize(17, -0.5, 1);
    // Resampling curves must give curves back, not a cube.
    ASSERT_EQ(resampled->archiveKind(), "LUT1D");
    for (size_t i = 0; i < 17; ++i) {
        // For curves only the diagonal is checked; each channel is read at its own index i.
        const LUTColor expected = curves->colorAtColor(resampled->identityColorAtR(i, i, i));
        EXPECT_EQ(resampled->colorAtR(i, i, i)->rgbArray(), expected.rgbArray()) << i;
    }
}
