// Numeric helpers shared by the whole library.
#pragma once

#include <cstdint>

namespace tintwell {

double clampValue(double value, double lowerBound, double upperBound);
double clampValueTo01(double value);
double clampValueLowerBoundOnly(double value, double lowerBound);
double clampValueUpperBoundOnly(double value, double upperBound);

// Raises "RemapValueOutOfBounds", "RemapInputsError" or "RemapOutputsError".
double remapValue(double value, double inputLow, double inputHigh, double outputLow, double outputHigh);
double remapValueUnchecked(double value, double inputLow, double inputHigh, double outputLow, double outputHigh);

// Raises "Invalid Lerp" outside [0, 1]. The difference is rounded to single
// precision before scaling, as stored files produced by this library expect.
double lerpValue(double start, double end, double amount);

double integerRatio(int64_t numerator, int64_t denominator);

// Raise "Invalid Smoothstep" for a percentage outside [0, 1].
double smoothStepValue(double start, double end, double percentage);
double smootherStepValue(double start, double end, double percentage);

} // namespace tintwell
