/*
 * Exercises LUT1D's operations on whole curve sets: the diagonal serial loop, channel swizzling,
 * grading and repairing reversibility, inversion, combining with curves or cubes, lerping and
 * mixing, and expansion into a cube. Most tests build short curves by hand so each expected number
 * can be traced through the operation. Alongside the values, they check what a result carries over
 * from its source, such as title, metadata, size and bounds. Two local helpers keep the assertions
 * short. asCurves casts a generic LUT result back to LUT1D, and expectCurveNear compares two
 * curves entry by entry within a tolerance.
 */
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "lut/model/LUT1D.h"
#include "lut/model/LUT3D.h"
#include "lut/model/LUTException.h"
#include "tests/model/LUTTestSupport.h"

using namespace tintwell;
using tintwell::testing::caughtLUTException;
using tintwell::testing::powerCurve;

namespace {

// The check is an EXPECT rather than an ASSERT, so a wrong kind records a failure and the test
// goes on with the null pointer this returns.
LUT1DPtr asCurves(const LUTPtr& lut) {
    auto curves = std::dynamic_pointer_cast<LUT1D>(lut);
    EXPECT_TRUE(curves) << "expected a LUT1D";
    return curves;
}

// ASSERT_EQ inside a void helper returns from the helper only. A length mismatch therefore skips
// the per-entry checks, but the calling test keeps running.
void expectCurveNear(const LUT1D::Curve& actual, const LUT1D::Curve& expected, double tolerance) {
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], tolerance) << "entry " << i;
}

} // namespace

// --- serial loop used by the comparisons -------------------------------------

TEST(LUT1DSerialLoop, VisitsEachEntryOnceOnTheDiagonal) {
    const auto lut = LUT1D::LUTIdentityOfSize(4, 0, 1);
    std::vector<size_t> visited;
    // A 1D LUT has a single entry index shared by its three curves, so the loop hands out (i, i,
    // i) once per entry.
    lut->LUTSerialLoopWithBlock([&](size_t r, size_t g, size_t b) {
        EXPECT_TRUE(r == g && g == b);
        visited.push_back(r);
    });
    EXPECT_EQ(visited, (std::vector<size_t>{0, 1, 2, 3}));
}

// --- swizzling --------------------------------------------------------------

TEST(LUT1DSwizzle, MethodsAreListedInOrderWithTheirNumbers) {
    // Maps each display name to its method number. Number 2 is absent, which is why
    // UnknownMethodsAreRefused expects 2 to be rejected.
    const OrderedDictionary methods = LUT1D::LUT1DSwizzleChannelsMethods();
    std::vector<std::pair<std::string, int>> listed;
    // items() is walked in insertion order, so comparing against the vector checks the listing
    // order as well as the name-number pairs.
    for (const auto& [name, number] : methods.items())
        listed.emplace_back(name, number.get<int>());
    const std::vector<std::pair<std::string, int>> expected{{"Averaged RGB", 0},
                                                            {"Rec. 709 Weighted RGB", 1},
                                                            {"Copy Red Channel", 3},
                                                            {"Copy Green Channel", 4},
                                                            {"Copy Blue Channel", 5}};
    EXPECT_EQ(listed, expected);
}

// Pairs a swizzle method number with the grey value that all three curves should hold at entry 1
// afterwards.
struct SwizzleCase {
    int method;
    double expected; // grey entry made from (0.2, 0.5, 0.9)
};

class LUT1DSwizzleMethod : public ::testing::TestWithParam<SwizzleCase> {};

TEST_P(LUT1DSwizzleMethod, AllCurvesBecomeTheSameGrey) {
    // Two-entry curves: entry 0 is black, and entry 1 is (0.2, 0.5, 0.9), the colour each case
    // below reduces to one grey.
    auto lut = LUT1D::LUT1DWithRedCurve({0, 0.2}, {0, 0.5}, {0, 0.9}, 0, 1);
    lut->setTitle("source");
    const auto result = lut->LUT1DBySwizzling1DChannelsWithMethod(GetParam().method);
    // The entries are all set, so the optional can be dereferenced. Index (1, 1, 1) reads entry 1
    // of each curve.
    const LUTColor entry = *result->colorAtR(1, 1, 1);
    EXPECT_NEAR(entry.red(), GetParam().expected, 1e-12);
    EXPECT_EQ(entry.red(), entry.green());
    EXPECT_EQ(entry.green(), entry.blue());
    // The swizzled result keeps the source's title.
    EXPECT_EQ(result->title(), "source");
}

// Method 0 gives (0.2 + 0.5 + 0.9) / 3 = 0.5333. Method 1 gives 0.04252 + 0.3576 + 0.06498 =
// 0.4651. Methods 3, 4 and 5 copy red, green or blue unchanged.
INSTANTIATE_TEST_SUITE_P(Methods, LUT1DSwizzleMethod,
                         ::testing::Values(SwizzleCase{0, (0.2 + 0.5 + 0.9) / 3},
                                         SwizzleCase{1, 0.2 * 0.2126 + 0.5 * 0.7152 + 0.9 * 0.0722},
                                         SwizzleCase{3, 0.2}, SwizzleCase{4, 0.5}, SwizzleCase{5, 0.9}));

TEST(LUT1DSwizzle, AveragingOneRisingChannelGivesAThird) {
    // Only red rises. Averaging at each entry gives red / 3, for example 1 / 3 at entry 2, while
    // the zero green and blue add nothing.
    const auto lut = LUT1D::LUT1DWithRedCurve({0, 0.5, 1}, {0, 0, 0}, {0, 0, 0}, 0, 1);
    const auto result = lut->LUT1DBySwizzling1DChannelsWithMethod(0);
    // After swizzling, all three curves hold the same values, so checking green alone is enough.
    expectCurveNear(result->rgbCurveArray()[1], {0, 0.5 / 3, 1.0 / 3}, 1e-12);
    const auto identity = LUT1D::LUTIdentityOfSize(9, 0, 1);
    // Copying the green channel of an identity leaves the identity, because all its curves are
    // already equal.
    EXPECT_TRUE(identity->LUT1DBySwizzling1DChannelsWithMethod(4)->equalsLUT(*identity));
}

TEST(LUT1DSwizzle, UnknownMethodsAreRefused) {
    const auto lut = LUT1D::LUTIdentityOfSize(3, 0, 1);
    // These values sit below the first number, in the gap at 2, and past the last number.
    for (int method : {-1, 2, 6}) {
        const LUTException error = caughtLUTException([&] { lut->LUT1DBySwizzling1DChannelsWithMethod(method); });
        EXPECT_EQ(error.name(), "InvalidSwizzleMethod") << method;
    }
}

// --- reversibility ------------------------------------------------------------

struct ReversibilityCase {
    // The expected grade is the strictest strictness level the curve passes. The cases show 0 for
    // strictly rising, 1 when there are flat steps, and 2 when the curve falls anywhere.
    LUT1D::Curve curve;
    int reversibility;
};

class LUT1DReversibility : public ::testing::TestWithParam<ReversibilityCase> {};

TEST_P(LUT1DReversibility, IsTheStrictestPassingTest) {
    // The judged curve sits in each channel in turn; the others are harmless.
    for (int channel = 0; channel < 3; ++channel) {
        // The other two channels get an exponent-1 power curve of the same length, since
        // construction refuses curves whose lengths differ.
        LUT1D::Curve curves[3];
        for (int c = 0; c < 3; ++c)
            curves[c] = powerCurve(GetParam().curve.size(), 1.0);
        curves[channel] = GetParam().curve;
        const auto lut = LUT1D::LUT1DWithRedCurve(curves[0], curves[1], curves[2], 0, 1);
        // The grade follows the judged curve whichever slot it occupies, so the least reversible
        // channel decides for the whole LUT.
        EXPECT_EQ(lut->reversibility(), GetParam().reversibility) << "channel " << channel;
        // Every case, even a falling curve, passes the Force level.
        EXPECT_TRUE(lut->isReversibleWithStrictnessType(LUT1DReverseStrictnessForce));
    }
}

// Worked grades: {0, 0.5, 1} rises strictly and gets 0. {0, 0.5, 0.5, 1} has a flat step and gets
// 1. Both the dip 0.6 to 0.5 and the fully falling curve get 2.
INSTANTIATE_TEST_SUITE_P(Curves, LUT1DReversibility,
                         ::testing::Values(ReversibilityCase{{0, 0.5, 1}, 0},
                                         ReversibilityCase{{0, 0.5, 0.5, 1}, 1},
                                         ReversibilityCase{{0, 0.6, 0.5, 1}, 2},
                                         ReversibilityCase{{1, 0.5, 0}, 2}));

TEST(LUT1DMakingReversible, NudgesFlatStepsOrHoldsDips) {
    // Made with one curve for all three channels, so any channel index reads the same repaired
    // values.
    const auto flat = LUT1D::LUT1DWith1DCurve({0, 0.5, 0.5, 1}, 0, 1);
    // Target 0 needs strict rises, so the repeated 0.5 is lifted by 0.000001 above the entry
    // before it.
    expectCurveNear(flat->LUT1DByMakingReversibleWithReversibility(0)->rgbCurveArray()[0],
                    {0, 0.5, 0.500001, 1}, 1e-15);
    EXPECT_EQ(flat->LUT1DByMakingReversibleWithReversibility(0)->reversibility(), 0);

    auto dip = LUT1D::LUT1DWith1DCurve({0, 0.6, 0.5, 1}, 0, 1);
    dip->metadata()["k"] = "v";
    // Target 1 allows flat steps, so the dip 0.5 is held at the previous 0.6 instead of being
    // raised.
    const auto held = dip->LUT1DByMakingReversibleWithReversibility(1);
    EXPECT_EQ(held->rgbCurveArray()[2], (LUT1D::Curve{0, 0.6, 0.6, 1}));
    // Metadata is carried into the repaired copy.
    EXPECT_EQ(held->metadata()["k"], "v");
    // A dip that lasts several entries is carried until the curve climbs past it.
    const auto longDip = LUT1D::LUT1DWith1DCurve({0, 0.6, 0.4, 0.5, 0.7}, 0, 1);
    // Each entry still below the running level is set to the previous entry plus 0.000001: 0.4
    // becomes 0.600001, and 0.5 becomes 0.600002, until 0.7 clears it.
    expectCurveNear(longDip->LUT1DByMakingReversibleWithReversibility(0)->rgbCurveArray()[0],
                    {0, 0.6, 0.600001, 0.600002, 0.7}, 1e-12);
    // Force needs nothing done: an unchanged copy.
    EXPECT_EQ(dip->LUT1DByMakingReversibleWithReversibility(2)->rgbCurveArray(), dip->rgbCurveArray());
}

// --- inversion ------------------------------------------------------------------

TEST(LUT1DReversing, IdentityInvertsToItself) {
    const auto identity = LUT1D::LUTIdentityOfSize(33, 0, 1);
    // The second argument says whether to widen the inverse's domain. With false, the domain is
    // the curve's output range, here [0, 1].
    const auto inverse = identity->LUT1DByReversingWithStrictnessType(0, false);
    ASSERT_TRUE(inverse);
    EXPECT_EQ(inverse->size(), 33u);
    EXPECT_EQ(inverse->inputLowerBound(), 0.0);
    EXPECT_EQ(inverse->inputUpperBound(), 1.0);
    EXPECT_TRUE(inverse->equalsLUT(*identity));
}

TEST(LUT1DReversing, GammaInvertsToTheReciprocalGamma) {
    for (size_t size : {17u, 1024u, 4096u}) {
        const auto gamma = LUT1D::LUT1DWith1DCurve(powerCurve(size, 2.2), 0, 1);
        // Widening is asked for, but a gamma already spans [0, 1], so the domain and size stay the
        // same as the source.
        const auto inverse = gamma->LUT1DByReversingWithStrictnessType(0, true);
        ASSERT_TRUE(inverse) << size;
        EXPECT_EQ(inverse->size(), size);
        // Between samples the short curve is a chord of the gamma; compare at
        // the samples, where the inverse must undo the curve.
        const auto expected = powerCurve(size, 1 / 2.2);
        // Seventeen entries interpolate the curve coarsely, so that size gets ten times the
        // tolerance of the longer curves.
        const double tolerance = size == 17 ? 0.02 : 0.002;
        expectCurveNear(inverse->rgbCurveArray()[0], expected, tolerance);
        // Applying the curve after its inverse gives back the input.
        for (double x : {0.1, 0.35, 0.8})
            EXPECT_NEAR(gamma->colorAtColor(inverse->colorAtColor(LUTColor::colorWithValue(x))).green(), x,
                        tolerance);
    }
}

TEST(LUT1DReversing, NarrowOutputsWidenTheDomainWhenAsked) {
    // Entry i is 0.1 + 0.08 i, so entry 0 is 0.1, entry 5 is 0.5 and entry 10 is 0.9.
    LUT1D::Curve curve(11);
    for (size_t i = 0; i < 11; ++i)
        curve[i] = 0.1 + 0.08 * double(i); // spans [0.1, 0.9]
    const auto lut = LUT1D::LUT1DWith1DCurve(curve, 0, 1);

    // Without widening, the inverse is defined only over the outputs the curve reaches, [0.1,
    // 0.9].
    const auto plain = lut->LUT1DByReversingWithStrictnessType(0, false);
    EXPECT_NEAR(plain->inputLowerBound(), 0.1, 1e-12);
    EXPECT_NEAR(plain->inputUpperBound(), 0.9, 1e-12);

    // With widening, the domain grows to [0, 1] while the entry count stays 11.
    const auto widened = lut->LUT1DByReversingWithStrictnessType(0, true);
    EXPECT_EQ(widened->inputLowerBound(), 0.0);
    EXPECT_EQ(widened->inputUpperBound(), 1.0);
    EXPECT_EQ(widened->size(), 11u);
    // Held at the ends outside the outputs the curve reaches (up to the
    // resampling between 2048 and 11 entries).
    EXPECT_NEAR(widened->colorAtColor(LUTColor::colorWithValue(0.0)).red(), 0.0, 1e-12);
    // Input 0.05 is below the lowest output 0.1, so the inverse holds at the source's lower input
    // 0.
    EXPECT_NEAR(widened->colorAtColor(LUTColor::colorWithValue(0.05)).red(), 0.0, 1e-3);
    // Output 0.5 is reached at entry 5 of 10, which is input 0.5, so the inverse returns 0.5
    // there.
    EXPECT_NEAR(widened->colorAtColor(LUTColor::colorWithValue(0.5)).red(), 0.5, 1e-3);
    // Input 0.95 is above the highest output 0.9, so the inverse holds at the upper input 1.
    EXPECT_NEAR(widened->colorAtColor(LUTColor::colorWithValue(0.95)).red(), 1.0, 1e-3);
    EXPECT_NEAR(widened->colorAtColor(LUTColor::colorWithValue(1.0)).red(), 1.0, 1e-12);
}

TEST(LUT1DReversing, StrictnessDecidesWhetherAnInverseExists) {
    const auto flat = LUT1D::LUT1DWith1DCurve({0, 0.5, 0.5, 1}, 0, 1);
    // A curve refused at the asked strictness yields null rather than an exception. The flat step
    // fails level 0 but passes level 1.
    EXPECT_EQ(flat->LUT1DByReversingWithStrictnessType(0, true), nullptr);
    EXPECT_NE(flat->LUT1DByReversingWithStrictnessType(1, true), nullptr);
    const auto dip = LUT1D::LUT1DWith1DCurve({0, 0.6, 0.5, 1}, 0, 1);
    EXPECT_EQ(dip->LUT1DByReversingWithStrictnessType(1, true), nullptr);
    // Force inverts even the dipping curve, and its result is itself monotone enough to pass level
    // 1.
    const auto forced = dip->LUT1DByReversingWithStrictnessType(2, true);
    ASSERT_TRUE(forced);
    EXPECT_TRUE(forced->isReversibleWithStrictnessType(1));
}

TEST(LUT1DReversing, AConstantCurveHasNoInverse) {
    const auto constant = LUT1D::LUT1DWith1DCurve({0.5, 0.5, 0.5}, 0, 1);
    // Unlike a curve refused for its strictness, which gives null, a curve whose outputs never
    // change raises LUTCreationError.
    EXPECT_EQ(caughtLUTException([&] { constant->LUT1DByReversingWithStrictnessType(1, true); }).name(),
              "LUTCreationError");
}

// --- combining and blending ---------------------------------------------------

TEST(LUT1DCombining, WithCurvesCoversTheUnionOfDomains) {
    const auto a = LUT1D::LUTIdentityOfSize(17, 0, 1);
    const auto b = LUT1D::LUTIdentityOfSize(33, -0.5, 1.5);
    // Curves combined with curves stay a LUT1D. The result takes the larger size, 33, and the
    // union of the two domains, [-0.5, 1.5].
    const auto result = asCurves(a->LUTByCombiningWithLUT(*b));
    EXPECT_EQ(result->size(), 33u);
    EXPECT_EQ(result->inputLowerBound(), -0.5);
    EXPECT_EQ(result->inputUpperBound(), 1.5);
}

TEST(LUT1DCombining, WithACubeGivesACubeOverTheIntersection) {
    struct Case {
        size_t curveSize, cubeSize, expected;
    };
    // Each case gives curve size, cube size and expected cube size. The three cases agree with the
    // larger of the two sizes capped at 64: 33, then 64 for 1024, then 5.
    for (const Case c : {Case{17, 33, 33}, Case{1024, 17, 64}, Case{5, 3, 5}}) {
        // The domains [0, 2] and [0.5, 3] overlap only on [0.5, 2], which becomes the result's
        // domain.
        const auto curves = LUT1D::LUTIdentityOfSize(c.curveSize, 0, 2);
        const auto cube = LUT3D::LUTIdentityOfSize(c.cubeSize, 0.5, 3);
        const auto result = std::dynamic_pointer_cast<LUT3D>(curves->LUTByCombiningWithLUT(*cube));
        ASSERT_TRUE(result);
        EXPECT_EQ(result->size(), c.expected);
        EXPECT_EQ(result->inputLowerBound(), 0.5);
        EXPECT_EQ(result->inputUpperBound(), 2.0);
    }
    // The domain [2, 3] does not overlap the curves' [0, 1], so combining the two raises
    // LUTCreationError.
    const auto farAway = LUT3D::LUTIdentityOfSize(3, 2, 3);
    EXPECT_EQ(caughtLUTException([&] { LUT1D::LUTIdentityOfSize(3, 0, 1)->LUTByCombiningWithLUT(*farAway); }).name(),
              "LUTCreationError");
}

TEST(LUT1DCombining, AppliesTheReceiverFirst) {
    // 257 entries keep the square root's interpolation error within the 1e-3 tolerance used below.
    const auto root = LUT1D::LUT1DWith1DCurve(powerCurve(257, 0.5), 0, 1);
    const auto halve = LUT1D::LUT1DWith1DCurve({0, 0.5}, 0, 1);
    // sqrt(x) / 2 versus sqrt(x / 2) at x = 0.5: 0.3536 against 0.5.
    const LUTColor input = LUTColor::colorWithValue(0.5);
    EXPECT_NEAR(root->LUTByCombiningWithLUT(*halve)->colorAtColor(input).red(), std::sqrt(0.5) / 2, 1e-3);
    EXPECT_NEAR(halve->LUTByCombiningWithLUT(*root)->colorAtColor(input).red(), 0.5, 1e-3);
}

TEST(LUT1DBlending, LerpAndMixFollowTheirDefinitions) {
    const auto identity = LUT1D::LUTIdentityOfSize(17, 0, 1);
    // Lerping the identity halfway to its colour inverse is expected to give 0.5 everywhere, the
    // midpoint of x and 1 - x.
    const auto inverted = identity->LUTByInvertingColor();
    // Lerping two LUT1Ds keeps a LUT1D, so the cast succeeds.
    const auto halfway = asCurves(identity->LUTByLerpingToLUT(*inverted, 0.5));
    const auto curves = halfway->rgbCurveArray();
    for (double entry : curves[1])
        EXPECT_NEAR(entry, 0.5, 1e-7);

    const auto halve = LUT1D::LUT1DWith1DCurve({0, 0.5}, 0, 1);
    const auto square = LUT1D::LUT1DWith1DCurve(powerCurve(65, 2), 0, 1);
    // Mixing fully is combining; mixing not at all reproduces the receiver.
    EXPECT_TRUE(square->LUTByMixingWithLUT(*halve, 1)->equalsLUT(*square->LUTByCombiningWithLUT(*halve)));
    EXPECT_TRUE(square->LUTByMixingWithLUT(*halve, 0)->equalsLUT(*square));
    // Half way: p = x^2, q = p / 2, stored p + (q - p) / 2 = 0.75 x^2.
    EXPECT_NEAR(square->LUTByMixingWithLUT(*halve, 0.5)->colorAtColor(LUTColor::colorWithValue(0.5)).blue(),
                0.75 * 0.25, 1e-3);
}

TEST(LUT1DBlending, AmountsOutsideTheUnitRangeAreRefused) {
    const auto lut = LUT1D::LUTIdentityOfSize(5, 0, 1);
    // NaN fails every range comparison, so it has to be refused along with the two values just
    // outside [0, 1].
    for (double amount : {-0.01, 1.01, std::nan("")}) {
        // Lerp and mix report the same exception name for a bad amount.
        EXPECT_EQ(caughtLUTException([&] { lut->LUTByLerpingToLUT(*lut, amount); }).name(), "Invalid Lerp") << amount;
        EXPECT_EQ(caughtLUTException([&] { lut->LUTByMixingWithLUT(*lut, amount); }).name(), "Invalid Lerp") << amount;
    }
}

// --- expansion into a cube ------------------------------------------------------

TEST(LUT1DExpansion, IdentityCurvesGiveTheIdentityCube) {
    auto curves = LUT1D::LUTIdentityOfSize(9, 0, 1);
    curves->setTitle("curves");
    // Nine identity entries expand into a 17-point cube. Identity curves give the identity cube
    // whatever the two sizes are.
    const auto cube = curves->LUT3DOfSize(17);
    EXPECT_EQ(cube->size(), 17u);
    EXPECT_TRUE(cube->equalsLUT(*LUT3D::LUTIdentityOfSize(17, 0, 1)));
    // The expanded cube is recognised as one that separate per-channel curves could express.
    EXPECT_TRUE(cube->is1DLUT());
    // The title is carried into the cube.
    EXPECT_EQ(cube->title(), "curves");
}

TEST(LUT1DExpansion, EachAxisReadsItsOwnCurve) {
    // Each curve has its own values, over the domain [-1, 1]. The cube keeps those bounds.
    const auto curves = LUT1D::LUT1DWithRedCurve({0.1, 0.2, 0.3}, {0.4, 0.5, 0.6}, {0.7, 0.8, 0.9}, -1, 1);
    // A cube size equal to the curve length puts each lattice coordinate exactly on a curve entry,
    // so no interpolation is involved.
    const auto cube = curves->LUT3DOfSize(3);
    EXPECT_EQ(cube->inputLowerBound(), -1.0);
    // Red index 2 reads red entry 2 (0.3), green index 0 reads green entry 0 (0.4), and blue index
    // 1 reads blue entry 1 (0.8).
    const LUTColor point = *cube->colorAtR(2, 0, 1);
    EXPECT_DOUBLE_EQ(point.red(), 0.3);
    EXPECT_DOUBLE_EQ(point.green(), 0.4);
    EXPECT_DOUBLE_EQ(point.blue(), 0.8);
}
