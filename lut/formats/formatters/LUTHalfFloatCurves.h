// Curves indexed by half floats: a table of 65536 entries where entry i is the
// output for the input whose IEEE 754 half-precision bits are i, as Autodesk's
// Discreet tables for float images are laid out (and as OpenColorIO reads
// them). Such a table samples the inputs unevenly, densely near zero and ever
// more coarsely towards ±65504, while a LUT1D samples its domain evenly; these
// helpers move curves between the two layouts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "lut/model/LUT1D.h"

namespace tintwell {

inline constexpr size_t kHalfIndexedSize = 65536;
inline constexpr double kLargestHalf = 65504.0;

// The value of half-float bits, infinities and NaNs included.
double halfFloatValue(uint16_t bits);

// The input a half-indexed entry is written for: the code's value, with NaN
// codes standing for 0 and the infinities for ±65504 (a lookup clamps there).
double halfIndexedInput(uint16_t code);

// Even sizes tried, in order, when re-sampling a half-indexed table.
inline constexpr size_t kHalfIndexedResampleSizes[] = {65536, 262144, 1048576};

// A LUT1D that evaluates like the half-indexed tables (one curve for all
// channels, or red, green and blue) evaluated the way OpenColorIO does:
// linearly between the two finite codes around the input, clamped at ±65504.
//
// Domain: the finite inputs the tables cover, without the flat ends (where
// every channel keeps its end value, which clamping reproduces exactly),
// widened to include [0, 1]. Size: the first of kHalfIndexedResampleSizes
// that gives every finite code within the domain within `outputStep` of its
// entry, else the largest. A zero step means half-float entries, judged
// against their own precision: 2^-10 of the value, and 2^-14 (the smallest
// normal half) at least.
//
// Even samples follow a curve whose slope is bounded; one that rises without
// bound at a point (a pure power curve at 0) or a table whose curves move over
// the whole half range (a step of 0.125 at 1048576 entries) is followed less
// closely there.
//
// Not kept: the negative-zero entry (inputs between the smallest negative
// half and 0 follow the line to the +0 entry), and the NaN and infinity
// entries, which finite inputs never reach.
LUT1DPtr LUT1DFromHalfIndexedCurves(const std::vector<LUT1D::Curve>& tables, double outputStep);

} // namespace tintwell
