// An RGB triple of doubles. Channels may lie outside [0, 1] but are always
// finite: every way of making or changing a colour stores 0.0 in place of a
// NaN or an infinity. Equality is tolerant (each channel within 0.0005).
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

namespace tintwell {

struct LUTStyledText;

class LUTColor {
public:
    static constexpr double kEqualityTolerance = 0.0005;

    LUTColor() = default;
    LUTColor(double red, double green, double blue)
        : red_(finiteOrZero(red)), green_(finiteOrZero(green)), blue_(finiteOrZero(blue)) {}

    static LUTColor colorWithRed(double red, double green, double blue) { return {red, green, blue}; }
    static LUTColor colorWithValue(double value) { return {value, value, value}; }
    static LUTColor colorWithZeroes() { return {0, 0, 0}; }
    static LUTColor colorWithOnes() { return {1, 1, 1}; }
    static LUTColor colorFromIntegersWithBitDepth(uint32_t bitDepth, uint64_t red, uint64_t green, uint64_t blue);
    static LUTColor colorFromIntegersWithMaxOutputValue(uint64_t maxOutputValue, uint64_t red, uint64_t green,
                                                        uint64_t blue);
    static LUTColor redColor() { return {1, 0, 0}; }
    static LUTColor greenColor() { return {0, 1, 0}; }
    static LUTColor blueColor() { return {0, 0, 1}; }
    static LUTColor cyanColor() { return {0, 1, 1}; }
    static LUTColor magentaColor() { return {1, 0, 1}; }
    static LUTColor yellowColor() { return {1, 1, 0}; }
    static LUTColor pinkColor() { return {1.0, 0.753, 0.756}; }
    static LUTColor purpleColor() { return {0.5, 0.0, 0.5}; }

    double red() const { return red_; }
    double green() const { return green_; }
    double blue() const { return blue_; }
    void setRed(double value) { red_ = finiteOrZero(value); }
    void setGreen(double value) { green_ = finiteOrZero(value); }
    void setBlue(double value) { blue_ = finiteOrZero(value); }

    double minimumValue() const;
    double maximumValue() const;

    LUTColor clampedWithLowerBound(double lower, double upper) const;
    LUTColor clampedWithLowerBoundOnly(double lower) const;
    LUTColor clampedWithUpperBoundOnly(double upper) const;
    LUTColor clamped01() const;
    LUTColor lerpTo(const LUTColor& other, double amount) const;
    LUTColor remappedFromInputLow(double inputLow, double inputHigh, double outputLow, double outputHigh,
                                  bool bounded) const;
    LUTColor colorByRemappingFromInputLowColor(const LUTColor& inputLow, const LUTColor& inputHigh,
                                               const LUTColor& outputLow, const LUTColor& outputHigh,
                                               bool bounded) const;

    // --- grading operations -------------------------------------------------
    // (c - currentMin) * ((finalMax - finalMin) / (currentMax - currentMin)) + finalMin
    LUTColor contrastStretchWithCurrentMin(double currentMin, double currentMax, double finalMin,
                                           double finalMax) const;
    LUTColor colorByMultiplyingByNumber(double number) const;
    LUTColor colorByMultiplyingColor(const LUTColor& other) const;
    LUTColor colorByAddingColor(const LUTColor& other) const;
    // Receiver minus `other`, channel by channel.
    LUTColor colorBySubtractingColor(const LUTColor& other) const;
    // |maximum - minimum| - c per channel.
    LUTColor colorByInvertingColorWithMinimumValue(double minimum, double maximum) const;
    // (c - L) * saturation + L with L the luminance under the given weights:
    // 0 gives grey at the luminance, 1 the colour itself.
    LUTColor colorByChangingSaturation(double saturation, double lumaR, double lumaG, double lumaB) const;
    // Slope-offset-power, forward: (c * slope + offset) ^ power. Slopes and
    // powers below 0 are taken as 0; offsets are used as given.
    LUTColor colorByApplyingRedSlope(double redSlope, double redOffset, double redPower, double greenSlope,
                                     double greenOffset, double greenPower, double blueSlope,
                                     double blueOffset, double bluePower) const;
    // The same, inverse when `inverse`: (c ^ (1 / power) - offset) / slope.
    LUTColor colorByApplyingRedSlope(double redSlope, double redOffset, double redPower, double greenSlope,
                                     double greenOffset, double greenPower, double blueSlope,
                                     double blueOffset, double bluePower, bool inverse) const;
    // 3x3 matrix product in single precision; mXY weighs input channel X into
    // output channel Y.
    LUTColor colorByApplyingColorMatrixColumnMajorM00(double m00, double m01, double m02, double m10,
                                                      double m11, double m12, double m20, double m21,
                                                      double m22) const;

    // --- measures -----------------------------------------------------------
    double luminanceUsingLumaR(double lumaR, double lumaG, double lumaB) const;
    double luminanceRec709() const;
    double saturationUsingLumaR(double lumaR, double lumaG, double lumaB) const;
    double saturationRec709() const;
    // Euclidean distance in RGB.
    double distanceToColor(const LUTColor& other) const;

    bool isEqualToLUTColor(const std::optional<LUTColor>& other) const;
    bool operator==(const LUTColor& other) const { return isEqualToLUTColor(other); }

    // "(%.6f, %.6f, %.6f)"
    std::string description() const;
    // The three channels with `decimals` decimals each; raises "InvalidInputs"
    // for a negative count.
    std::string stringFormattedWithFloatingPointLength(int32_t decimals) const;
    // The three channels printed with a printf format for one number, in red,
    // green and blue text. Raises "InvalidFormat" when the format does not
    // print one floating-point number.
    LUTStyledText colorizedAttributedStringWithFormat(const std::string& format) const;
    std::array<double, 3> rgbArray() const { return {red_, green_, blue_}; }

    static double finiteOrZero(double value) { return std::isfinite(value) ? value : 0.0; }

private:
    double red_ = 0.0;
    double green_ = 0.0;
    double blue_ = 0.0;
};

} // namespace tintwell
