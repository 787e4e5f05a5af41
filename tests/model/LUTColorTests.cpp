/*
 * Covers LUTColor's storage rules and the numeric helpers from LUTHelpers. The colour tests check
 * that non-finite channels become 0, that equality tolerates small per-channel differences, and
 * they cover integer scaling, text forms and clamps. The helper tests check remapValue, lerpValue,
 * clamps and smooth steps, including the exception name and reason that each raises for bad input.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "lut/model/LUTColor.h"
#include "lut/model/LUTException.h"
#include "tests/model/LUTTestSupport.h"
#include "lut/model/LUTHelpers.h"

using namespace tintwell;
using tintwell::testing::caughtLUTException;

namespace {

} // namespace

TEST(LUTColor, NonFiniteChannelsAreStoredAsZero) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // NaN, +inf and -inf all become 0 through the factory.
    const LUTColor color = LUTColor::colorWithRed(nan, inf, -inf);
    EXPECT_EQ(color.red(), 0.0);
    EXPECT_EQ(color.green(), 0.0);
    EXPECT_EQ(color.blue(), 0.0);
    // The setters apply the same rule to one channel at a time and leave the other channels as
    // they were.
    LUTColor settable(0.3, 0.3, 0.3);
    settable.setRed(nan);
    settable.setBlue(inf);
    EXPECT_EQ(settable.red(), 0.0);
    EXPECT_EQ(settable.green(), 0.3);
    EXPECT_EQ(settable.blue(), 0.0);
}

TEST(LUTColor, EqualityIsTolerantPerChannel) {
    const LUTColor grey(0.5, 0.5, 0.5);
    // A per-channel gap of 0.0004 passes and 0.0006 fails, so the tolerance lies between them, in
    // both directions.
    EXPECT_TRUE(grey.isEqualToLUTColor(LUTColor(0.5004, 0.4996, 0.5)));
    EXPECT_FALSE(grey.isEqualToLUTColor(LUTColor(0.5006, 0.5, 0.5)));
    EXPECT_FALSE(grey.isEqualToLUTColor(LUTColor(0.5, 0.5, 0.4994)));
    // An empty optional never equals a colour.
    EXPECT_FALSE(grey.isEqualToLUTColor(std::nullopt));
}

TEST(LUTColor, IntegerConstructorsDivideByTheMaximum) {
    // Ten bits give a maximum of 2^10 - 1 = 1023, so 1023 maps to exactly 1.0 and 512 maps to 512
    // / 1023.
    const LUTColor tenBit = LUTColor::colorFromIntegersWithBitDepth(10, 1023, 512, 0);
    EXPECT_EQ(tenBit.red(), 1.0);
    EXPECT_DOUBLE_EQ(tenBit.green(), 512.0 / 1023.0);
    EXPECT_EQ(tenBit.blue(), 0.0);
    // Here the maximum is passed directly: 504 / 1008 = 0.5.
    const LUTColor scaled = LUTColor::colorFromIntegersWithMaxOutputValue(1008, 1008, 504, 0);
    EXPECT_EQ(scaled.red(), 1.0);
    EXPECT_EQ(scaled.green(), 0.5);
}

TEST(LUTColor, TextForms) {
    EXPECT_EQ(LUTColor(0.5, 0.25, 1).description(), "(0.500000, 0.250000, 1.000000)");
    EXPECT_EQ(LUTColor(0.5, 0.25, 1).stringFormattedWithFloatingPointLength(2), "(0.50, 0.25, 1.00)");
    // With zero decimals -0.125 rounds to -0, and the text keeps the sign.
    EXPECT_EQ(LUTColor(-0.125, 0, 2).stringFormattedWithFloatingPointLength(0), "(-0, 0, 2)");
}

TEST(LUTColor, NegativeFloatingPointLengthIsANamedError) {
    // The smallest int32_t is included, and its text must still appear in the reason.
    for (const int32_t length : {-1, -6, std::numeric_limits<int32_t>::min()}) {
        const LUTException error = caughtLUTException(
            [&] { LUTColor(0.5, 0.25, 1).stringFormattedWithFloatingPointLength(length); });
        EXPECT_EQ(error.name(), "InvalidInputs");
        EXPECT_NE(error.reason().find(std::to_string(length)), std::string::npos) << error.reason();
    }
}

TEST(LUTColor, MinimumMaximumAndClamps) {
    const LUTColor color(-0.5, 0.25, 1.5);
    EXPECT_EQ(color.minimumValue(), -0.5);
    EXPECT_EQ(color.maximumValue(), 1.5);
    const LUTColor clamped = color.clamped01();
    EXPECT_EQ(clamped.red(), 0.0);
    EXPECT_EQ(clamped.green(), 0.25);
    EXPECT_EQ(clamped.blue(), 1.0);
    // Clamping with only a lower bound leaves 1.5 alone, and clamping with only an upper bound
    // leaves -0.5 alone.
    EXPECT_EQ(color.clampedWithLowerBoundOnly(0).red(), 0.0);
    EXPECT_EQ(color.clampedWithLowerBoundOnly(0).blue(), 1.5);
    EXPECT_EQ(color.clampedWithUpperBoundOnly(1).red(), -0.5);
    EXPECT_EQ(color.clampedWithUpperBoundOnly(1).blue(), 1.0);
}

TEST(NumericHelpers, RemapValueMapsAndChecksInOrder) {
    // 0.5 is halfway through [0, 1], so the result is halfway through [0, 10], which is 5.
    EXPECT_EQ(remapValue(0.5, 0, 1, 0, 10), 5.0);
    const LUTException outOfBounds = caughtLUTException([] { remapValue(1.5, 0, 1, 0, 10); });
    EXPECT_EQ(outOfBounds.name(), "RemapValueOutOfBounds");
    EXPECT_EQ(outOfBounds.reason(),
              "Tried to remap out-of-bounds value (1.500000) with input constraints low:0.000000 high:1.000000");
    // The value is in range here, so the reversed output range alone raises RemapOutputsError.
    EXPECT_EQ(caughtLUTException([] { remapValue(0.5, 0, 1, 10, 0); }).name(), "RemapOutputsError");
    // A reversed input range fails the first check for every value.
    EXPECT_EQ(caughtLUTException([] { remapValue(0.5, 1, 0, 0, 1); }).name(), "RemapValueOutOfBounds");
    // Equal ends pass the checks: 0/0 gives NaN, which a colour stores as 0.
    EXPECT_TRUE(std::isnan(remapValue(1, 1, 1, 0, 1)));
    EXPECT_EQ(LUTColor::colorWithValue(remapValue(1, 1, 1, 0, 1)).red(), 0.0);
}

TEST(NumericHelpers, LerpRoundsTheDifferenceToSinglePrecision) {
    EXPECT_EQ(lerpValue(0.1, 0.7, 0.0), 0.1);
    // The span 0.7 - 0.1 is rounded to float before scaling, so the end point differs from 0.7 by
    // that rounding, as the next line confirms.
    EXPECT_EQ(lerpValue(0.1, 0.7, 1.0), static_cast<double>(static_cast<float>(0.7 - 0.1)) + 0.1);
    EXPECT_NE(lerpValue(0.1, 0.7, 1.0), 0.7);
    // Even 1e-7 beyond 1 is refused.
    const LUTException tooFar = caughtLUTException([] { lerpValue(0, 1, 1.0000001); });
    EXPECT_EQ(tooFar.name(), "Invalid Lerp");
    EXPECT_EQ(tooFar.reason(), "Value out of bounds");
    EXPECT_EQ(caughtLUTException([] { lerpValue(0, 1, -0.01); }).name(), "Invalid Lerp");
}

TEST(NumericHelpers, ClampsAndSmoothSteps) {
    EXPECT_EQ(clampValue(2, 0, 1), 1.0);
    EXPECT_EQ(clampValue(-2, 0, 1), 0.0);
    EXPECT_EQ(clampValueTo01(0.25), 0.25);
    // integerRatio gives a fractional result: 1 / 4 = 0.25.
    EXPECT_EQ(integerRatio(1, 4), 0.25);
    // Both step curves give 0.5 at the midpoint; the percentage must lie in [0, 1], and 1.5 raises
    // Invalid Smoothstep below.
    EXPECT_EQ(smoothStepValue(0, 1, 0.5), 0.5);
    EXPECT_EQ(smootherStepValue(0, 1, 0.5), 0.5);
    EXPECT_EQ(smoothStepValue(0, 1, 1.0), 1.0);
    const LUTException bad = caughtLUTException([] { smoothStepValue(0, 1, 1.5); });
    EXPECT_EQ(bad.name(), "Invalid Smoothstep");
    EXPECT_EQ(bad.reason(), "Percentage out of bounds [0-1]");
}
