/*
 * Clamping, remapping, interpolation and easing over doubles; the checked functions report bad
 * arguments by raising named LUTExceptions rather than returning a sentinel.
 */
#include "lut/model/LUTHelpers.h"

#include "lut/model/LUTException.h"

namespace tintwell {

double clampValue(double value, double lowerBound, double upperBound) {
    // The upper bound is tested first, so with reversed bounds a value above the upper one returns
    // it; NaN fails both tests and comes back unchanged.
    if (value > upperBound) return upperBound;
    if (value < lowerBound) return lowerBound;
    return value;
}

double clampValueTo01(double value) { return clampValue(value, 0.0, 1.0); }

double clampValueLowerBoundOnly(double value, double lowerBound) {
    return lowerBound > value ? lowerBound : value;
}

double clampValueUpperBoundOnly(double value, double upperBound) {
    return upperBound < value ? upperBound : value;
}

double remapValue(double value, double inputLow, double inputHigh, double outputLow, double outputHigh) {
    // The value is checked before the ranges; example: 0.25 from [0, 1] onto [10, 20] gives 10 *
    // 0.25 / 1 + 10 = 12.5.
    if (inputLow > value || value > inputHigh)
        raisef("RemapValueOutOfBounds", "Tried to remap out-of-bounds value (%f) with input constraints low:%f high:%f",
               value, inputLow, inputHigh);
    if (inputLow > inputHigh)
        raisef("RemapInputsError", "Inputs low:%f high:%f. low must be less than or equal to high", inputLow,
               inputHigh);
    if (outputLow > outputHigh)
        raisef("RemapOutputsError", "Outputs low:%f high:%f. low must be less than or equal to high", outputLow,
               outputHigh);
    return (outputHigh - outputLow) * (value - inputLow) / (inputHigh - inputLow) + outputLow;
}

// Same linear map with no checks, so values outside the input range extrapolate past the output
// range.
double remapValueUnchecked(double value, double inputLow, double inputHigh, double outputLow, double outputHigh) {
    return (value - inputLow) * (outputHigh - outputLow) / (inputHigh - inputLow) + outputLow;
}

double lerpValue(double start, double end, double amount) {
    if (amount < 0.0 || amount > 1.0) raise("Invalid Lerp", "Value out of bounds");
    const double difference = static_cast<float>(end - start);
    return difference * amount + start;
}

double integerRatio(int64_t numerator, int64_t denominator) {
    return static_cast<double>(numerator) / static_cast<double>(denominator);
}

static void checkPercentage(double percentage) {
    if (percentage < 0.0 || percentage > 1.0) raise("Invalid Smoothstep", "Percentage out of bounds [0-1]");
}

double smoothStepValue(double start, double end, double percentage) {
    checkPercentage(percentage);
    // The percentage is first mapped linearly onto [start, end] and the cubic is then evaluated on
    // that mapped value; with start 0 and end 1, 0.5 gives 0.5.
    const double x = remapValue(percentage, 0.0, 1.0, start, end);
    return (x * -2.0 + 3.0) * x * x;
}

double smootherStepValue(double start, double end, double percentage) {
    checkPercentage(percentage);
    const double x = remapValue(percentage, 0.0, 1.0, start, end);
    return x * x * x * ((6.0 * x - 15.0) * x + 10.0);
}

} // namespace tintwell
