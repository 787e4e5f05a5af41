/*
 * Exercises LUTColor's per-channel arithmetic, range stretching, saturation, slope-offset-power
 * grading, 3x3 matrices, Rec. 709 saturation and distance, and the coloured text form. Each test
 * builds fixed colours, calls one family of methods and compares the result with hand-computed
 * values, using expectColorNear or exact equality. Error cases are checked by the exception name
 * that caughtLUTException reports.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "lut/model/LUTColor.h"
#include "lut/model/LUTStyledText.h"
#include "tests/model/LUTTestSupport.h"

using namespace tintwell;
using namespace tintwell::testing;

TEST(LUTColorGrading, ArithmeticWorksChannelByChannel) {
    const LUTColor c(0.2, 0.5, -0.4);
    const LUTColor d(0.1, 2.0, 0.5);
    expectColorNear(c.colorByAddingColor(d), LUTColor(0.3, 2.5, 0.1), 1e-15);
    expectColorNear(c.colorBySubtractingColor(d), LUTColor(0.1, -1.5, -0.9), 1e-15);
    expectColorNear(c.colorByMultiplyingColor(d), LUTColor(0.02, 1.0, -0.2), 1e-15);
    expectColorNear(c.colorByMultiplyingByNumber(-2), LUTColor(-0.4, -1.0, 0.8), 1e-15);
    // The two arguments are added and the channel is subtracted: 1.0 + 0.0 - 0.2 = 0.8 here, and
    // 0.0 + 2.0 - 0.2 = 1.8 on the next line.
    expectColorNear(c.colorByInvertingColorWithMinimumValue(1.0, 0.0), LUTColor(0.8, 0.5, 1.4), 1e-15);
    expectColorNear(c.colorByInvertingColorWithMinimumValue(0.0, 2.0), LUTColor(1.8, 1.5, 2.4), 1e-15);
}

TEST(LUTColorGrading, ContrastStretchMapsOneRangeOntoAnother) {
    const LUTColor c(0.1, 0.5, 0.9);
    // Maps [0.1, 0.9] onto [0, 1], so green gives (0.5 - 0.1) / 0.8 = 0.5; the next line swaps the
    // target ends, so 0.1 becomes 0.9.
    expectColorNear(c.contrastStretchWithCurrentMin(0.1, 0.9, 0.0, 1.0), LUTColor(0.0, 0.5, 1.0), 1e-15);
    expectColorNear(c.contrastStretchWithCurrentMin(0.0, 1.0, 1.0, 0.0), LUTColor(0.9, 0.5, 0.1), 1e-15);
}

TEST(LUTColorGrading, SaturationScalesAwayFromTheLuminance) {
    const LUTColor c(0.8, 0.4, 0.2);
    const double luma = c.luminanceRec709();
    EXPECT_DOUBLE_EQ(luma, (0.8 * 0.2126 + 0.4 * 0.7152) + 0.2 * 0.0722);
    // Zero saturation collapses every channel onto the weighted luminance, and 1.0 on the next
    // line returns the colour unchanged.
    expectColorNear(c.colorByChangingSaturation(0.0, 0.2126, 0.7152, 0.0722), LUTColor::colorWithValue(luma),
                    1e-15);
    expectColorNear(c.colorByChangingSaturation(1.0, 0.2126, 0.7152, 0.0722), c, 1e-15);
    // With equal weights the luminance is 1.4 / 3, and a factor of 2 gives luma + 2 * (c - luma) =
    // 2c - 1.4 / 3 per channel.
    expectColorNear(c.colorByChangingSaturation(2.0, 1.0 / 3, 1.0 / 3, 1.0 / 3),
                    LUTColor(2 * 0.8 - 1.4 / 3, 2 * 0.4 - 1.4 / 3, 2 * 0.2 - 1.4 / 3), 1e-12);
}

TEST(LUTColorGrading, SlopeOffsetPowerForwardAndInverse) {
    const LUTColor c(0.25, 0.5, 0.81);
    // Arguments run slope, offset, power for red, then green, then blue; slope 1, offset 0 and
    // power 1 must return the exact input.
    expectColorNear(c.colorByApplyingRedSlope(1, 0, 1, 1, 0, 1, 1, 0, 1), c, 0.0);
    // Forward: (c * slope + offset) ^ power, one channel each.
    const LUTColor forward = c.colorByApplyingRedSlope(2, 0.1, 1, 1, 0, 2, 1, 0, 0.5);
    // Red (0.25 * 2 + 0.1)^1 = 0.6, green (0.5 * 1 + 0)^2 = 0.25, blue 0.81^0.5 = 0.9.
    expectColorNear(forward, LUTColor(0.6, 0.25, 0.9), 1e-12);
    // Passing true runs the inverse, which must undo the forward step to within 1e-12.
    const LUTColor back = forward.colorByApplyingRedSlope(2, 0.1, 1, 1, 0, 2, 1, 0, 0.5, true);
    expectColorNear(back, c, 1e-12);
    // The nine-argument form is the forward transform.
    expectColorNear(c.colorByApplyingRedSlope(2, 0.1, 1, 1, 0, 2, 1, 0, 0.5, false), forward, 0.0);
}

TEST(LUTColorGrading, SlopeOffsetPowerLimitsNegativesAndZeroesNonFiniteResults) {
    // A power of -1 counts as 0: every finite base gives 1.
    const LUTColor c(0.3, 7.0, -2.0);
    expectColorNear(c.colorByApplyingRedSlope(1, 0, -1, 1, 0, -1, 1, 0, -1), LUTColor(1, 1, 1), 0.0);
    // A negative slope counts as 0, leaving the offset.
    expectColorNear(c.colorByApplyingRedSlope(-3, 0.2, 1, 1, 0, 1, 1, 0, 1), LUTColor(0.2, 7.0, -2.0), 0.0);
    // A negative base with a fractional power, and the inverse of a zero slope.
    const LUTColor bad = c.colorByApplyingRedSlope(1, 0, 1, 1, 0, 1, 1, 0, 0.5);
    // Blue is -2 raised to 0.5, which is not a real number, so the channel falls under the rule
    // that stores non-finite values as 0.
    EXPECT_EQ(bad.blue(), 0.0);
    EXPECT_EQ(c.colorByApplyingRedSlope(0, 0, 1, 1, 0, 1, 1, 0, 1, true).red(), 0.0);
}

TEST(LUTColorGrading, MatrixIsComputedInSinglePrecision) {
    const LUTColor c(0.1, 1.0 / 3.0, 0.7);
    // Even the identity matrix rounds each channel to float, so 0.1 comes back as the float
    // nearest 0.1 and not as the double.
    const LUTColor same = c.colorByApplyingColorMatrixColumnMajorM00(1, 0, 0, 0, 1, 0, 0, 0, 1);
    EXPECT_EQ(same.red(), static_cast<double>(0.1f));
    EXPECT_EQ(same.green(), static_cast<double>(static_cast<float>(1.0 / 3.0)));
    EXPECT_EQ(same.blue(), static_cast<double>(0.7f));
    // m10 carries green into red: the first digit is the input channel.
    const LUTColor swapped =
        LUTColor(1, 0, 0).colorByApplyingColorMatrixColumnMajorM00(0, 1, 0, 1, 0, 0, 0, 0, 1);
    EXPECT_EQ(swapped.rgbArray(), (std::array<double, 3>{0, 1, 0}));
    const LUTColor mixed =
        LUTColor(1, 2, 3).colorByApplyingColorMatrixColumnMajorM00(1, 2, 3, 4, 5, 6, 7, 8, 9);
    // Red out is m00*1 + m10*2 + m20*3 = 1 + 8 + 21 = 30; every value here is exact in float, so
    // exact equality holds.
    EXPECT_EQ(mixed.rgbArray(), (std::array<double, 3>{1 + 8 + 21, 2 + 10 + 24, 3 + 12 + 27}));
}

TEST(LUTColorMeasures, SaturationAndDistance) {
    EXPECT_EQ(LUTColor(0.4, 0.4, 0.4).saturationRec709(), 0.0);
    // Luminance 0.2126 (at most 0.5): (max - min) / (2 - max - min).
    EXPECT_DOUBLE_EQ(LUTColor(1, 0, 0).saturationRec709(), 1.0);
    // Luminance above 0.5: (max - min) / (max + min).
    EXPECT_DOUBLE_EQ(LUTColor(0.6, 0.9, 0.3).saturationRec709(), 0.6 / 1.2);
    // Euclidean distance: sqrt(1 + 4 + 4) = 3.
    EXPECT_DOUBLE_EQ(LUTColor(0, 0, 0).distanceToColor(LUTColor(1, 2, 2)), 3.0);
    EXPECT_EQ(LUTColor(0.5, 0.1, 0.2).distanceToColor(LUTColor(0.5, 0.1, 0.2)), 0.0);
}

TEST(LUTColorText, ColorizedTextColoursEachChannel) {
    const LUTStyledText text = LUTColor(0.5, 0.25, 1.0).colorizedAttributedStringWithFormat("%.2f");
    EXPECT_EQ(text.plainText(), "0.50, 0.25, 1.00");
    // There are seven runs: an empty leading run, three numbers each coloured for its channel, two
    // uncoloured separators and an empty trailing run.
    ASSERT_EQ(text.runs.size(), 7u);
    EXPECT_EQ(text.runs.front().text, "");
    EXPECT_EQ(text.runs.back().text, "");
    EXPECT_EQ(text.runs[1].text, "0.50");
    EXPECT_EQ(text.runs[1].color->rgbArray(), (std::array<double, 3>{1, 0, 0}));
    EXPECT_EQ(text.runs[3].color->rgbArray(), (std::array<double, 3>{0, 0.8, 0}));
    EXPECT_EQ(text.runs[5].color->rgbArray(), (std::array<double, 3>{0, 0, 1}));
    EXPECT_FALSE(text.runs[2].color.has_value());
    EXPECT_EQ(text.runs[2].text, ", ");
}

TEST(LUTColorText, AFormatThatDoesNotPrintOneNumberIsRefused) {
    const LUTColor c(0.5, 0.25, 1.0);
    // One format prints two numbers and the other has an unknown conversion; both must raise
    // InvalidFormat.
    for (const char* format : {"%.2f %.2f", "%q"}) {
        SCOPED_TRACE(format);
        EXPECT_EQ(caughtLUTException([&] { c.colorizedAttributedStringWithFormat(format); }).name(),
                  "InvalidFormat");
    }
}
