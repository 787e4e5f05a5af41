#include "lut/model/LUTColor.h"

#include <algorithm>
#include <cmath>

#include <fmt/printf.h>

#include "lut/model/LUTHelpers.h"

namespace tintwell {

LUTColor LUTColor::colorFromIntegersWithBitDepth(uint32_t bitDepth, uint64_t red, uint64_t green, uint64_t blue) {
    const double maxValue = std::pow(2.0, bitDepth) - 1.0;
    return {red / maxValue, green / maxValue, blue / maxValue};
}

LUTColor LUTColor::colorFromIntegersWithMaxOutputValue(uint64_t maxOutputValue, uint64_t red, uint64_t green,
                                                       uint64_t blue) {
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

LUTColor LUTColor::lerpTo(const LUTColor& other, double amount) const {
    return {lerpValue(red_, other.red_, amount), lerpValue(green_, other.green_, amount),
            lerpValue(blue_, other.blue_, amount)};
}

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

LUTColor LUTColor::colorByRemappingFromInputLowColor(const LUTColor& inputLow, const LUTColor& inputHigh,
                                                     const LUTColor& outputLow, const LUTColor& outputHigh,
                                                     bool bounded) const {
    return {remapChannel(red_, inputLow.red_, inputHigh.red_, outputLow.red_, outputHigh.red_, bounded),
            remapChannel(green_, inputLow.green_, inputHigh.green_, outputLow.green_, outputHigh.green_, bounded),
            remapChannel(blue_, inputLow.blue_, inputHigh.blue_, outputLow.blue_, outputHigh.blue_, bounded)};
}

bool LUTColor::isEqualToLUTColor(const std::optional<LUTColor>& other) const {
    if (!other) return false;
    return std::fabs(red_ - other->red_) <= kEqualityTolerance &&
           std::fabs(green_ - other->green_) <= kEqualityTolerance &&
           std::fabs(blue_ - other->blue_) <= kEqualityTolerance;
}

std::string LUTColor::description() const { return fmt::sprintf("(%.6f, %.6f, %.6f)", red_, green_, blue_); }

std::string LUTColor::stringFormattedWithFloatingPointLength(int32_t decimals) const {
    const std::string channel = fmt::sprintf("%%.%if", decimals);
    const std::string format = "(" + channel + ", " + channel + ", " + channel + ")";
    return fmt::sprintf(format, red_, green_, blue_);
}

} // namespace tintwell
