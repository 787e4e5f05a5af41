/*
 * Tests how LUT3D combines with another LUT by composing, lerping and mixing. Each result takes
 * the larger lattice, with growth capped at 64, covers only the overlap of the two input domains
 * and keeps the receiver's meta properties. The two smooth helper transforms give cubes whose
 * composition can be checked point by point against direct function composition. Disjoint domains
 * and amounts outside [0, 1] are checked for the exceptions they raise.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "tests/model/LUTTestSupport.h"

using namespace tintwell;
using namespace tintwell::testing;

namespace {

// Smooth, non-linear and cross-channel, with second derivatives small enough
// that a 33-point cube interpolates them within 0.0005.
LUTColor first(const LUTColor& c) {
    return {0.9 * c.red() * c.red() + 0.05, 0.9 * c.green() * c.green() + 0.05,
            0.5 * c.blue() + 0.4 * c.red()};
}

// Squares green and blue and mixes red with green, so applying it before or after first gives
// clearly different results.
LUTColor second(const LUTColor& c) {
    return {0.5 * c.red() + 0.5 * c.green() * c.green(), c.green() * c.blue(), 1.0 - c.blue() * c.blue()};
}

// Returns the largest absolute channel difference, used to show that the combining order matters.
double largestDifference(const LUTColor& a, const LUTColor& b) {
    return std::max(
        {std::fabs(a.red() - b.red()), std::fabs(a.green() - b.green()), std::fabs(a.blue() - b.blue())});
}

// Holds the receiver size, the other LUT's size and the size the combined LUT must have.
struct SizeCase {
    size_t receiver, other, expected;
};

} // namespace

TEST(LUTCombining, ResultSizeGrowsToTheOtherLUTUpToSixtyFour) {
    // The cases fit max(receiver, min(other, 64)): 17 with 65 stops at 64, while a receiver of 65
    // keeps 65.
    const SizeCase cases[] = {{17, 33, 33}, {17, 65, 64}, {65, 17, 65}, {33, 17, 33}, {2, 3, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.receiver << " with " << c.other);
        const auto a = LUT3D::LUTIdentityOfSize(c.receiver, 0.0, 1.0);
        const auto b = LUT3D::LUTIdentityOfSize(c.other, 0.0, 1.0);
        EXPECT_EQ(a->LUTByCombiningWithLUT(*b)->size(), c.expected);
    }
    // Lerping and mixing size their results the same way.
    const auto small = LUT3D::LUTIdentityOfSize(3, 0.0, 1.0);
    const auto large = LUT3D::LUTIdentityOfSize(9, 0.0, 1.0);
    EXPECT_EQ(small->LUTByLerpingToLUT(*large, 0.5)->size(), 9u);
    EXPECT_EQ(small->LUTByMixingWithLUT(*large, 0.5)->size(), 9u);
    // Mixing also takes the larger size when the receiver is the larger one.
    EXPECT_EQ(large->LUTByMixingWithLUT(*small, 0.5)->size(), 9u);
}

TEST(LUTCombining, AppliesTheReceiverFirstAndTheOtherSecond) {
    const auto a = cubeFrom(33, 0.0, 1.0, first);
    const auto b = cubeFrom(33, 0.0, 1.0, second);
    const LUTPtr ab = a->LUTByCombiningWithLUT(*b);
    const LUTPtr ba = b->LUTByCombiningWithLUT(*a);
    double orderGap = 0.0;
    forEachPoint(33, [&](size_t r, size_t g, size_t bIndex) {
        const LUTColor x = ab->identityColorAtR(r, g, bIndex);
        // ab applies first and then second at each lattice point; the 0.0005 bound covers
        // interpolation error in the 33-point cube.
        expectColorNear(*ab->colorAtR(r, g, bIndex), second(first(x)), 0.0005);
        orderGap =
            std::max(orderGap, largestDifference(*ab->colorAtR(r, g, bIndex), *ba->colorAtR(r, g, bIndex)));
    });
    // A gap of more than 0.1 somewhere shows that applying b first gives a different transform, so
    // the order check above means something.
    EXPECT_GT(orderGap, 0.1);
}

TEST(LUTCombining, CoversTheIntersectionOfTheDomains) {
    const auto a = LUT3D::LUTIdentityOfSize(17, 0.0, 1.0);
    // The domains [0, 1] and [0.5, 2] overlap on [0.5, 1].
    const auto b = LUT3D::LUTIdentityOfSize(17, 0.5, 2.0);
    for (const LUTPtr& result :
         {a->LUTByCombiningWithLUT(*b), a->LUTByLerpingToLUT(*b, 0.3), b->LUTByMixingWithLUT(*a, 0.7)}) {
        EXPECT_EQ(result->inputLowerBound(), 0.5);
        EXPECT_EQ(result->inputUpperBound(), 1.0);
        // Both inputs are identities, so the result is an identity over the shared range.
        EXPECT_TRUE(result->equalsIdentityLUT());
    }
}

TEST(LUTCombining, DisjointDomainsAreRefused) {
    const auto a = LUT3D::LUTIdentityOfSize(5, 0.0, 1.0);
    // A lower bound of 1.0 touches [0, 1] at a single point, which gives equal ends; that is
    // refused just as the gap at 1.5 is.
    for (double lower : {1.0, 1.5}) {
        const auto b = LUT3D::LUTIdentityOfSize(5, lower, lower + 1.0);
        const LUTException error = caughtLUTException([&] { a->LUTByCombiningWithLUT(*b); });
        EXPECT_EQ(error.name(), "LUTCreationError");
        EXPECT_EQ(error.reason(), "Input Lower Bound >= Input Upper Bound");
        EXPECT_EQ(caughtLUTException([&] { a->LUTByLerpingToLUT(*b, 0.5); }).name(), "LUTCreationError");
        EXPECT_EQ(caughtLUTException([&] { a->LUTByMixingWithLUT(*b, 0.5); }).name(), "LUTCreationError");
    }
}

TEST(LUTCombining, ResultsCarryTheReceiversMetaProperties) {
    auto a = cubeFrom(9, 0.0, 1.0, first);
    giveMetaProperties(*a);
    const auto b = cubeFrom(9, 0.0, 1.0, second);
    for (const LUTPtr& result :
         {a->LUTByCombiningWithLUT(*b), a->LUTByLerpingToLUT(*b, 0.2), a->LUTByMixingWithLUT(*b, 0.2)}) {
        // Only the receiver a was given meta properties, so the results must match a and not b.
        expectMetaPropertiesOf(*result, *a);
        // Each result stays a LUT3D.
        EXPECT_NE(std::dynamic_pointer_cast<LUT3D>(result), nullptr);
    }
}

TEST(LUTLerping, HalfwayBetweenIdentityAndItsInversionIsMidGrey) {
    const auto identity = LUT3D::LUTIdentityOfSize(9, 0.0, 1.0);
    // The identity x blended with its inversion 1 - x at 0.5 gives (x + 1 - x) / 2 = 0.5
    // everywhere.
    const LUTPtr blended = identity->LUTByLerpingToLUT(*identity->LUTByInvertingColor(), 0.5);
    forEachPoint(9, [&](size_t r, size_t g, size_t b) {
        expectColorNear(*blended->colorAtR(r, g, b), LUTColor(0.5, 0.5, 0.5), 1e-6);
    });
}

TEST(LUTLerping, SamplesBothLUTsAtTheLargerLattice) {
    const auto a = cubeFrom(17, 0.0, 1.0, first);
    const auto b = cubeFrom(33, 0.0, 1.0, second);
    // Amounts 0 and 1 should reproduce a and b, each sampled on the 33-point lattice.
    const LUTPtr ends[] = {a->LUTByLerpingToLUT(*b, 0.0), a->LUTByLerpingToLUT(*b, 1.0)};
    forEachPoint(33, [&](size_t r, size_t g, size_t bIndex) {
        const LUTColor x = ends[0]->identityColorAtR(r, g, bIndex);
        // a has only 17 points, so it is read by interpolation at the 33-point identity colours.
        expectColorNear(*ends[0]->colorAtR(r, g, bIndex), a->colorAtColor(x), 1e-12);
        expectColorNear(*ends[1]->colorAtR(r, g, bIndex), b->colorAtColor(x), 1e-6);
    });
}

TEST(LUTMixing, RunsFromTheReceiverToTheCombination) {
    const auto a = cubeFrom(17, 0.0, 1.0, first);
    const auto b = cubeFrom(17, 0.0, 1.0, second);
    const LUTPtr none = a->LUTByMixingWithLUT(*b, 0.0);
    const LUTPtr all = a->LUTByMixingWithLUT(*b, 1.0);
    const LUTPtr combined = a->LUTByCombiningWithLUT(*b);
    const LUTPtr quarter = a->LUTByMixingWithLUT(*b, 0.25);
    forEachPoint(17, [&](size_t r, size_t g, size_t bIndex) {
        const LUTColor own = *a->colorAtR(r, g, bIndex);
        const LUTColor both = *combined->colorAtR(r, g, bIndex);
        expectColorNear(*none->colorAtR(r, g, bIndex), own, 1e-12);
        // Amount 1 equals combining, and 0.25 lies a quarter of the way from the receiver's own
        // colour to the combined one.
        expectColorNear(*all->colorAtR(r, g, bIndex), both, 1e-6);
        expectColorNear(*quarter->colorAtR(r, g, bIndex), own.lerpTo(both, 0.25), 1e-6);
    });
}

TEST(LUTLerping, AmountsOutsideZeroToOneAreRefused) {
    const auto a = LUT3D::LUTIdentityOfSize(5, 0.0, 1.0);
    // NaN is refused as well as values just outside the range.
    for (double amount : {-0.01, 1.01, std::nan("")}) {
        SCOPED_TRACE(amount);
        const LUTException lerp = caughtLUTException([&] { a->LUTByLerpingToLUT(*a, amount); });
        EXPECT_EQ(lerp.name(), "Invalid Lerp");
        EXPECT_EQ(lerp.reason(), "Value out of bounds");
        EXPECT_EQ(caughtLUTException([&] { a->LUTByMixingWithLUT(*a, amount); }).name(), "Invalid Lerp");
    }
}
