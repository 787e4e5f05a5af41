/*
 * Implements the operations of LUTColor: construction from integer samples, clamping, blending and
 * remapping, grading operations, measures and text output. Each operation returns a new colour
 * through the constructor, which stores 0.0 for any NaN or infinite channel, so a division by zero
 * or an undefined power ends as 0.0 instead of spreading. Per-channel work is passed to the
 * LUTHelpers value functions with the same arguments for all three channels. Formats a caller
 * supplies are checked before fmt's printf emulation sees them.
 */
#include "lut/model/LUTColor.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include <fmt/printf.h>

#include "lut/model/LUTException.h"
#include "lut/model/LUTHelpers.h"
#include "lut/model/LUTStyledText.h"

namespace tintwell {

// The divisor is 2^bitDepth - 1: for bitDepth 8 it is 255, so 128 becomes about 0.50196. With
// bitDepth 0 the divisor is 0 and each channel ends as 0.0 through the constructor.
LUTColor LUTColor::colorFromIntegersWithBitDepth(uint32_t bitDepth, uint64_t red, uint64_t green, uint64_t blue) {
    const double maxValue = std::pow(2.0, bitDepth) - 1.0;
    return {red / maxValue, green / maxValue, blue / maxValue};
}

LUTColor LUTColor::colorFromIntegersWithMaxOutputValue(uint64_t maxOutputValue, uint64_t red, uint64_t green,
                                                       uint64_t blue) {
    // Here the caller gives the divisor directly, e.g. 1023 for samples running 0 to 1023, and
    // each channel goes through integerRatio on signed values.
    const auto max = static_cast<int64_t>(maxOutputValue);
    return {integerRatio(static_cast<int64_t>(red), max), integerRatio(static_cast<int64_t>(green), max),
            integerRatio(static_cast<int64_t>(blue), max)};
}

double LUTColor::minimumValue() const { return std::min({red_, green_, blue_}); }
double LUTColor::maximumValue() const { return std::max({red_, green_, blue_}); }

LUTColor LUTColor::clampedWithLowerBound(double lower, double upper) const {
    return {clampValue(red_, lower, upper), clampValue(green_, lower, upper), clampValue(blue_, lower, upper)};
}

LUTColor LUTColor::clampedWithLowerBoundOnly(double lower) const {
    return {clampValueLowerBoundOnly(red_, lower), clampValueLowerBoundOnly(green_, lower),
            clampValueLowerBoundOnly(blue_, lower)};
}

LUTColor LUTColor::clampedWithUpperBoundOnly(double upper) const {
    return {clampValueUpperBoundOnly(red_, upper), clampValueUpperBoundOnly(green_, upper),
            clampValueUpperBoundOnly(blue_, upper)};
}

LUTColor LUTColor::clamped01() const { return {clampValueTo01(red_), clampValueTo01(green_), clampValueTo01(blue_)}; }

// The same `amount` blends every channel.
LUTColor LUTColor::lerpTo(const LUTColor& other, double amount) const {
    return {lerpValue(red_, other.red_, amount), lerpValue(green_, other.green_, amount),
            lerpValue(blue_, other.blue_, amount)};
}

// `bounded` selects remapValue; otherwise remapValueUnchecked is used.
static double remapChannel(double value, double inLow, double inHigh, double outLow, double outHigh, bool bounded) {
    return bounded ? remapValue(value, inLow, inHigh, outLow, outHigh)
                   : remapValueUnchecked(value, inLow, inHigh, outLow, outHigh);
}

LUTColor LUTColor::remappedFromInputLow(double inputLow, double inputHigh, double outputLow, double outputHigh,
                                        bool bounded) const {
    return {remapChannel(red_, inputLow, inputHigh, outputLow, outputHigh, bounded),
            remapChannel(green_, inputLow, inputHigh, outputLow, outputHigh, bounded),
            remapChannel(blue_, inputLow, inputHigh, outputLow, outputHigh, bounded)};
}

// Each channel is remapped with its own input and output range, taken from the matching channel of
// the four colours.
LUTColor LUTColor::colorByRemappingFromInputLowColor(const LUTColor& inputLow, const LUTColor& inputHigh,
                                                     const LUTColor& outputLow, const LUTColor& outputHigh,
                                                     bool bounded) const {
    return {remapChannel(red_, inputLow.red_, inputHigh.red_, outputLow.red_, outputHigh.red_, bounded),
            remapChannel(green_, inputLow.green_, inputHigh.green_, outputLow.green_, outputHigh.green_, bounded),
            remapChannel(blue_, inputLow.blue_, inputHigh.blue_, outputLow.blue_, outputHigh.blue_, bounded)};
}

// --- grading operations -----------------------------------------------------

LUTColor LUTColor::contrastStretchWithCurrentMin(double currentMin, double currentMax, double finalMin,
                                                 double finalMax) const {
    // The scale is computed once. With current 0.1 to 0.9 and final 0 to 1 it is 1.25, so 0.5 maps
    // to (0.5 - 0.1) * 1.25 = 0.5 and 0.1 maps to 0. When currentMax equals currentMin the scale
    // is infinite and every channel ends as 0.0.
    const double scale = (finalMax - finalMin) / (currentMax - currentMin);
    auto stretch = [&](double c) { return (c - currentMin) * scale + finalMin; };
    return {stretch(red_), stretch(green_), stretch(blue_)};
}

LUTColor LUTColor::colorByMultiplyingByNumber(double number) const {
    return {red_ * number, green_ * number, blue_ * number};
}

LUTColor LUTColor::colorByMultiplyingColor(const LUTColor& other) const {
    return {red_ * other.red_, green_ * other.green_, blue_ * other.blue_};
}

LUTColor LUTColor::colorByAddingColor(const LUTColor& other) const {
    return {red_ + other.red_, green_ + other.green_, blue_ + other.blue_};
}

LUTColor LUTColor::colorBySubtractingColor(const LUTColor& other) const {
    return {red_ - other.red_, green_ - other.green_, blue_ - other.blue_};
}

LUTColor LUTColor::colorByInvertingColorWithMinimumValue(double minimum, double maximum) const {
    // `minimum` only enters through the span: with 0.2 and 1.0 the span is 0.8, so a channel of
    // 0.3 becomes 0.5.
    const double span = std::fabs(maximum - minimum);
    return {span - red_, span - green_, span - blue_};
}

LUTColor LUTColor::colorByChangingSaturation(double saturation, double lumaR, double lumaG,
                                             double lumaB) const {
    // The luminance is computed once, before any channel changes. With Rec. 709 weights and (1, 0,
    // 0) at saturation 0.5, L is 0.2126, so red becomes 0.6063 and green and blue become 0.1063.
    const double luma = luminanceUsingLumaR(lumaR, lumaG, lumaB);
    auto scale = [&](double c) { return (c - luma) * saturation + luma; };
    return {scale(red_), scale(green_), scale(blue_)};
}

namespace {

// Holds one channel's grade, with slope and power clamped when it is built.
struct SlopeOffsetPower {
    double slope, offset, power;

    // Negative slopes and powers have no meaning in a grade; they count as 0.
    SlopeOffsetPower(double s, double o, double p)
        : slope(clampValueLowerBoundOnly(s, 0.0)), offset(o), power(clampValueLowerBoundOnly(p, 0.0)) {}

    // Non-finite results (negative base with a fractional power, zero slope)
    // become 0.0 when the colour is built.
    double apply(double c, bool inverse) const {
        // Worked round trip with slope 2, offset 0.1 and power 2: forward 0.5 gives (1.0 + 0.1)^2
        // = 1.21, and inverse 1.21 gives (1.1 - 0.1) / 2 = 0.5.
        if (inverse) return (std::pow(c, 1.0 / power) - offset) / slope;
        return std::pow(c * slope + offset, power);
    }
};

} // namespace

LUTColor LUTColor::colorByApplyingRedSlope(double redSlope, double redOffset, double redPower,
                                           double greenSlope, double greenOffset, double greenPower,
                                           double blueSlope, double blueOffset, double bluePower) const {
    // Forwards to the ten-argument form with `inverse` false.
    return colorByApplyingRedSlope(redSlope, redOffset, redPower, greenSlope, greenOffset, greenPower,
                                   blueSlope, blueOffset, bluePower, false);
}

LUTColor LUTColor::colorByApplyingRedSlope(double redSlope, double redOffset, double redPower,
                                           double greenSlope, double greenOffset, double greenPower,
                                           double blueSlope, double blueOffset, double bluePower,
                                           bool inverse) const {
    return {SlopeOffsetPower(redSlope, redOffset, redPower).apply(red_, inverse),
            SlopeOffsetPower(greenSlope, greenOffset, greenPower).apply(green_, inverse),
            SlopeOffsetPower(blueSlope, blueOffset, bluePower).apply(blue_, inverse)};
}

LUTColor LUTColor::colorByApplyingColorMatrixColumnMajorM00(double m00, double m01, double m02, double m10,
                                                            double m11, double m12, double m20, double m21,
                                                            double m22) const {
    // Single precision throughout, so results match the GPU filters that
    // apply the same matrix to images.
    const float r = static_cast<float>(red_), g = static_cast<float>(green_), b = static_cast<float>(blue_);
    auto row = [&](double fromRed, double fromGreen, double fromBlue) {
        // The parentheses fix the order of the float additions (red and green first, then blue),
        // so rounding does not vary.
        const float sum = (static_cast<float>(fromRed) * r + static_cast<float>(fromGreen) * g) +
                          static_cast<float>(fromBlue) * b;
        return static_cast<double>(sum);
    };
    // Output red is m00·r + m10·g + m20·b, so the first digit picks the input channel and the
    // second the output channel.
    return {row(m00, m10, m20), row(m01, m11, m21), row(m02, m12, m22)};
}

// --- measures -----------------------------------------------------------------

namespace {
constexpr double kRec709LumaR = 0.2126;
constexpr double kRec709LumaG = 0.7152;
constexpr double kRec709LumaB = 0.0722;
} // namespace

double LUTColor::luminanceUsingLumaR(double lumaR, double lumaG, double lumaB) const {
    // With Rec. 709 weights, white (1, 1, 1) gives 1.0.
    return (red_ * lumaR + green_ * lumaG) + blue_ * lumaB;
}

double LUTColor::luminanceRec709() const {
    return luminanceUsingLumaR(kRec709LumaR, kRec709LumaG, kRec709LumaB);
}

double LUTColor::saturationUsingLumaR(double lumaR, double lumaG, double lumaB) const {
    const double max = maximumValue();
    const double min = minimumValue();
    // A grey has no saturation. Returning here also avoids dividing by max + min = 0 or by 2 - max
    // - min = 0.
    if (max == min) return 0.0;
    // The HSL-style branch is chosen by weighted luminance, not by (max + min) / 2. For (0.8, 0.6,
    // 0.6) the luminance is about 0.6425, so the result is 0.2 / 1.4 ≈ 0.143. Pure red has
    // luminance 0.2126 and takes the other branch: 1 / (2 - 1 - 0) = 1.
    if (luminanceUsingLumaR(lumaR, lumaG, lumaB) > 0.5) return (max - min) / (max + min);
    return (max - min) / (2.0 - max - min);
}

double LUTColor::saturationRec709() const {
    return saturationUsingLumaR(kRec709LumaR, kRec709LumaG, kRec709LumaB);
}

double LUTColor::distanceToColor(const LUTColor& other) const {
    const double dr = red_ - other.red_, dg = green_ - other.green_, db = blue_ - other.blue_;
    return std::sqrt((dr * dr + dg * dg) + db * db);
}

// --- text ---------------------------------------------------------------------

namespace {

// True when `format` holds exactly one floating-point conversion (flags,
// width and precision allowed) besides any "%%". fmt's printf emulation can
// spin on malformed conversions, so the format is checked before it is used.
bool printsOneNumber(const std::string& format) {
    // Examples: "%.3f" passes; "%f %f" counts two and fails; "%d" and "%lf" fail at the letter; a
    // trailing "100%" runs off the end and fails.
    size_t conversions = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') continue;
        // "%%" prints a literal percent sign and is not counted.
        if (++i < format.size() && format[i] == '%') continue;
        while (i < format.size() && std::strchr("-+ #0", format[i])) ++i;
        while (i < format.size() && std::isdigit(static_cast<unsigned char>(format[i]))) ++i;
        if (i < format.size() && format[i] == '.') {
            ++i;
            while (i < format.size() && std::isdigit(static_cast<unsigned char>(format[i]))) ++i;
        }
        if (i >= format.size() || !std::strchr("fFeEgGaA", format[i])) return false;
        ++conversions;
    }
    return conversions == 1;
}

} // namespace

LUTStyledText LUTColor::colorizedAttributedStringWithFormat(const std::string& format) const {
    if (!printsOneNumber(format))
        raisef("InvalidFormat", "The format \"%s\" does not print one number", format.c_str());
    // Each channel is printed on its own with the checked one-number format.
    auto channelText = [&format](double value) { return fmt::sprintf(format, value); };
    // Channel colours as the colour panels show them; green is darkened so it
    // stays readable on a light background.
    LUTStyledText text;
    // The separators and the empty runs at both ends carry no colour; only the three numbers are
    // tinted.
    text.runs = {{"", std::nullopt},   {channelText(red_), LUTColor(1.0, 0.0, 0.0)},
                 {", ", std::nullopt}, {channelText(green_), LUTColor(0.0, 0.8, 0.0)},
                 {", ", std::nullopt}, {channelText(blue_), LUTColor(0.0, 0.0, 1.0)},
                 {"", std::nullopt}};
    return text;
}

bool LUTColor::isEqualToLUTColor(const std::optional<LUTColor>& other) const {
    // An absent colour is never equal. Each channel must lie within 0.0005 of the other's: 0.1 and
    // 0.1004 match, 0.1 and 0.1006 do not.
    if (!other) return false;
    return std::fabs(red_ - other->red_) <= kEqualityTolerance &&
           std::fabs(green_ - other->green_) <= kEqualityTolerance &&
           std::fabs(blue_ - other->blue_) <= kEqualityTolerance;
}

std::string LUTColor::description() const { return fmt::sprintf("(%.6f, %.6f, %.6f)", red_, green_, blue_); }

std::string LUTColor::stringFormattedWithFloatingPointLength(int32_t decimals) const {
    // A negative length would build "%.-2f", which is no format at all.
    if (decimals < 0) raisef("InvalidInputs", "Floating point length %d is negative", decimals);
    // "%%" yields a literal "%". For 3 decimals this gives "%.3f" and the full format "(%.3f,
    // %.3f, %.3f)", so (0.5, 0.25, 1) prints as "(0.500, 0.250, 1.000)".
    const std::string channel = fmt::sprintf("%%.%if", decimals);
    const std::string format = "(" + channel + ", " + channel + ", " + channel + ")";
    return fmt::sprintf(format, red_, green_, blue_);
}

} // namespace tintwell
