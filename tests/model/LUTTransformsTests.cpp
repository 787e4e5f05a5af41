/*
 * These tests cover the per-sample colour transforms, strength changes and input-domain changes of
 * a LUT. The fixture builds a 9-point cube whose red outputs run from -0.2 to 1.4, and gives it
 * meta properties before each test. Results are compared point by point with either an expected
 * colour function or a lookup into the original cube. The tests also check that size, bounds and
 * meta properties carry over. A last test confirms that none of these calls changes the cube they
 * are called on.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "tests/model/LUTTestSupport.h"

using namespace tintwell;
using namespace tintwell::testing;

namespace {

class LUTTransforms : public ::testing::Test {
  protected:
    // SetUp runs after member initialisation, so cube_ already exists here.
    void SetUp() override { giveMetaProperties(*cube_); }

    // Outputs spread over [-0.2, 1.4], so clamps and remaps have work to do.
    std::shared_ptr<LUT3D> cube_ = cubeFrom(9, 0.0, 1.0, [](const LUTColor& c) {
        return LUTColor(c.red() * 1.6 - 0.2, c.green() * c.blue(), 1.0 - c.red() * c.green());
    });
};

// Each case pairs a transform of the whole LUT with the colour function expected at every point.
struct PerSampleCase {
    const char* name;
    std::function<LUTPtr(const LUT&)> transform;
    std::function<LUTColor(const LUTColor&)> expected;
};

} // namespace

TEST_F(LUTTransforms, EachPerSampleTransformAppliesItsColorFunctionEverywhere) {
    // Shared by the offset and multiply cases; their expected functions spell out its components.
    const LUTColor o(0.1, -0.2, 0.3);
    const PerSampleCase cases[] = {
        {"clamp", [](const LUT& l) { return l.LUTByClampingLowerBound(0.0, 1.0); },
         [](const LUTColor& c) {
             return LUTColor(std::clamp(c.red(), 0.0, 1.0), std::clamp(c.green(), 0.0, 1.0),
                             std::clamp(c.blue(), 0.0, 1.0));
         }},
        {"clamp lower", [](const LUT& l) { return l.LUTByClampingLowerBoundOnly(0.1); },
         [](const LUTColor& c) {
             return LUTColor(std::max(c.red(), 0.1), std::max(c.green(), 0.1), std::max(c.blue(), 0.1));
         }},
        {"clamp upper", [](const LUT& l) { return l.LUTByClampingUpperBoundOnly(0.9); },
         [](const LUTColor& c) {
             return LUTColor(std::min(c.red(), 0.9), std::min(c.green(), 0.9), std::min(c.blue(), 0.9));
         }},
        {"offset", [o](const LUT& l) { return l.LUTByOffsettingWithColor(o); },
         [o](const LUTColor& c) { return LUTColor(c.red() + 0.1, c.green() - 0.2, c.blue() + 0.3); }},
        {"multiply", [o](const LUT& l) { return l.LUTByMultiplyingByColor(o); },
         [](const LUTColor& c) { return LUTColor(c.red() * 0.1, c.green() * -0.2, c.blue() * 0.3); }},
        {"remap unbounded",
         [](const LUT& l) { return l.LUTByRemappingValuesWithInputLow(0, 1, 0.5, 1, false); },
         [](const LUTColor& c) {
             // Input [0, 1] mapped to output [0.5, 1] halves and shifts each sample; for example,
             // -0.2 becomes 0.4.
             return LUTColor(c.red() / 2 + 0.5, c.green() / 2 + 0.5, c.blue() / 2 + 0.5);
         }},
        {"remap per channel",
         [](const LUT& l) {
             // Input [-1, 2] spans 3, so red maps to [0, 3] as c + 1, green to [0, 6] as 2(c + 1),
             // and blue to [1, 4] as c + 2. Every sample lies inside [-1, 2], so the bounded remap
             // succeeds.
             return l.LUTByRemappingFromInputLowColor(LUTColor(-1, -1, -1), LUTColor(2, 2, 2),
                                                      LUTColor(0, 0, 1), LUTColor(3, 6, 4), true);
         },
         [](const LUTColor& c) { return LUTColor(c.red() + 1, (c.green() + 1) * 2, c.blue() + 2); }},
        {"invert", [](const LUT& l) { return l.LUTByInvertingColor(); },
         [](const LUTColor& c) { return LUTColor(1 - c.red(), 1 - c.green(), 1 - c.blue()); }},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const LUTPtr result = testCase.transform(*cube_);
        // Every transform must return a new LUT, not the fixture.
        ASSERT_NE(result.get(), cube_.get());
        ASSERT_EQ(result->size(), cube_->size());
        EXPECT_EQ(result->inputLowerBound(), cube_->inputLowerBound());
        expectMetaPropertiesOf(*result, *cube_);
        forEachPoint(cube_->size(), [&](size_t r, size_t g, size_t b) {
            // The 1e-12 tolerance allows for rounding in the arithmetic.
            expectColorNear(*result->colorAtR(r, g, b), testCase.expected(*cube_->colorAtR(r, g, b)), 1e-12);
        });
    }
}

TEST_F(LUTTransforms, InvertingAnIdentityMapsAQuarterToThreeQuarters) {
    const LUTPtr inverted = LUT3D::LUTIdentityOfSize(5, 0.0, 1.0)->LUTByInvertingColor();
    // On a 5-point identity, index 1 stands for input 0.25, so inverting gives 0.75.
    expectColorNear(*inverted->colorAtR(1, 1, 1), LUTColor(0.75, 0.75, 0.75), 1e-12);
    // Interpolated lookup: (0.25, 0.5, 1.0) inverts to (0.75, 0.5, 0.0).
    expectColorNear(inverted->colorAtColor(LUTColor(0.25, 0.5, 1.0)), LUTColor(0.75, 0.5, 0.0), 1e-12);
}

TEST_F(LUTTransforms, ABoundedRemapOfASampleOutsideTheRangeReachesTheCaller) {
    // The cube holds -0.2 and 1.4, outside [0, 1]: no partial result comes back.
    const LUTException error =
        caughtLUTException([&] { cube_->LUTByRemappingValuesWithInputLow(0.0, 1.0, 0.0, 2.0, true); });
    EXPECT_EQ(error.name(), "RemapValueOutOfBounds");
}

TEST_F(LUTTransforms, StrengthScalesTheEffectTowardsTheIdentity) {
    // Strength 0 leaves only the identity.
    EXPECT_TRUE(cube_->LUTByChangingStrength(0.0)->equalsIdentityLUT());

    const LUTPtr full = cube_->LUTByChangingStrength(1.0);
    EXPECT_NE(full.get(), cube_.get());
    // Strength 1 gives a new object holding the same samples.
    expectSameLattice(*full, *cube_);

    const LUTPtr half = cube_->LUTByChangingStrength(0.5);
    expectMetaPropertiesOf(*half, *cube_);
    forEachPoint(cube_->size(), [&](size_t r, size_t g, size_t b) {
        const LUTColor identity = cube_->identityColorAtR(r, g, b);
        const LUTColor own = *cube_->colorAtR(r, g, b);
        // At half strength, each point sits halfway between its identity colour and its own
        // colour.
        const LUTColor midway((identity.red() + own.red()) / 2, (identity.green() + own.green()) / 2,
                              (identity.blue() + own.blue()) / 2);
        expectColorNear(*half->colorAtR(r, g, b), midway, 1e-6);
    });
}

TEST_F(LUTTransforms, StrengthOutsideZeroToOneIsRefused) {
    const LUTException tooStrong = caughtLUTException([&] { cube_->LUTByChangingStrength(1.5); });
    EXPECT_EQ(tooStrong.name(), "ChangeStrengthError");
    // Values above 1 raise ChangeStrengthError, with the value printed to six decimals. NaN is
    // refused with the same name.
    EXPECT_EQ(tooStrong.reason(), "You can't set the strength of the LUT past 1.0 (1.500000)");

    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(caughtLUTException([&] { cube_->LUTByChangingStrength(nan); }).name(), "ChangeStrengthError");

    const LUTException negative = caughtLUTException([&] { cube_->LUTByChangingStrength(-0.1); });
    // Negative strength raises a different named exception and reason.
    EXPECT_EQ(negative.name(), "Invalid Lerp");
    EXPECT_EQ(negative.reason(), "Value out of bounds");
}

TEST_F(LUTTransforms, WideningTheDomainHoldsTheOutputAtTheOldBoundary) {
    const auto identity = LUT3D::LUTIdentityOfSize(17, 0.0, 1.0);
    giveMetaProperties(*identity);
    // Widening [0, 1] to [0, 2] on 17 points makes index i stand for i / 8. Inputs past the old
    // upper bound hold the output at 1.0; for example, index 12 (input 1.5) gives 1.0.
    const LUTPtr wide = identity->LUTByChangingInputLowerBound(0.0, 2.0);
    EXPECT_EQ(wide->inputUpperBound(), 2.0);
    EXPECT_EQ(wide->size(), 17u);
    expectMetaPropertiesOf(*wide, *identity);
    // Index 8 of 16 stands for input 1.0 in [0, 2].
    for (size_t i = 0; i <= 16; ++i) {
        const double expected = std::min(i / 8.0, 1.0);
        expectColorNear(*wide->colorAtR(i, 0, i), LUTColor(expected, 0.0, expected), 1e-9);
    }
    // Inputs above 1 in the widened domain hold 1.0: (0.5, 1.5, 2.0) maps to (0.5, 1.0, 1.0).
    expectColorNear(wide->colorAtColor(LUTColor(0.5, 1.5, 2.0)), LUTColor(0.5, 1.0, 1.0), 1e-9);
}

TEST_F(LUTTransforms, NarrowingTheDomainResamplesTheMapping) {
    const LUTPtr narrow = cube_->LUTByChangingInputLowerBound(0.25, 0.75);
    forEachPoint(narrow->size(), [&](size_t r, size_t g, size_t b) {
        const LUTColor input = narrow->identityColorAtR(r, g, b);
        // A tolerance of 0: each node must equal the original lookup at its input exactly.
        expectColorNear(*narrow->colorAtR(r, g, b), cube_->colorAtColor(input), 0.0);
    });
}

TEST_F(LUTTransforms, TheSameDomainGivesACopyAndAnEmptyOneIsRefused) {
    // The same domain still returns a new object with identical samples.
    const LUTPtr same = cube_->LUTByChangingInputLowerBound(0.0, 1.0);
    EXPECT_NE(same.get(), cube_.get());
    expectSameLattice(*same, *cube_);

    // Equal bounds and reversed bounds are both refused with the same reason.
    for (auto [lower, upper] : {std::pair{1.0, 1.0}, std::pair{2.0, 0.5}}) {
        const LUTException error =
            caughtLUTException([&] { cube_->LUTByChangingInputLowerBound(lower, upper); });
        EXPECT_EQ(error.name(), "LUTCreationError");
        EXPECT_EQ(error.reason(), "Input Lower Bound >= Input Upper Bound");
    }
}

TEST_F(LUTTransforms, TheReceiverIsNeverChanged) {
    // A snapshot taken before the calls below, whose results are thrown away.
    const LUTPtr before = cube_->copy();
    cube_->LUTByInvertingColor();
    cube_->LUTByChangingStrength(0.3);
    cube_->LUTByResizingToSize(4);
    cube_->LUTByChangingInputLowerBound(-1.0, 1.0);
    expectSameLattice(*cube_, *before);
    // The domain change must not have altered the cube's own bound either.
    EXPECT_EQ(cube_->inputUpperBound(), 1.0);
}
