// The pre-LUT of a cineSpace file: per channel, rising input points (any
// spacing, any range) and the outputs at them, which then index the cube or
// the 1D table over [0, 1].
//
// cineSpace's own interpolator (the one OpenColorIO carries for these files)
// runs a cubic through each segment between two points, its slope at an
// inner point the difference across that point's two neighbours over their
// distance; the first and last segments are quadratics that take the slope
// of their inner end only, and a pre-LUT of two points is a straight line.
// Inputs beyond the first and last points take the end outputs. A LUT1D
// holds curves through evenly spaced inputs, linearly interpolated, so a
// pre-LUT is kept by sampling that interpolator (see sampledFaithfully).
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <vector>

#include "lut/model/LUT1D.h"

namespace tintwell {

struct CSPPreLUTChannel {
    // At least two, strictly rising.
    std::vector<double> inputs;
    std::vector<double> outputs;

    double lowerInput() const { return inputs.front(); }
    double upperInput() const { return inputs.back(); }
    // Whether every output equals its input within a relative 1e-6: such a
    // channel is left out when all three are, as OpenColorIO does.
    bool isIdentity() const;
    // Whether the points lie on the straight line from (lower input, 0) to
    // (upper input, 1): the pre-LUT only states the input domain.
    bool isDomainMap() const;
    // Whether the inputs are evenly spaced (within 1e-9 of their range).
    bool hasEvenInputs() const;
};

// The interpolator through one channel's points.
class CSPPreLUTCurve {
  public:
    explicit CSPPreLUTCurve(const CSPPreLUTChannel& channel);
    double valueAt(double input) const;

  private:
    // The slope (output per input) at point i, for the inner points.
    double slopeAt(size_t i) const;

    const CSPPreLUTChannel& channel_;
};

// The index-th of `count` evenly spaced inputs from lower to upper, as a
// LUT's samples stand.
double cspEvenInput(double lower, double upper, size_t index, size_t count);

// One value of one channel (0 red, 1 green, 2 blue) at an input.
using CSPChannelFunction = std::function<double(size_t channel, double input)>;

// Curves of `function` over [lower, upper] at evenly spaced inputs, as many
// as the function needs: the sizes tried are baseIntervals * 2^k + 1, and the
// first whose straight lines stay within 1e-6 (times the larger of 1 and the
// curve's span) of the function halfway between every two samples is taken;
// the largest tried is kMostFaithfulSamples (or baseIntervals + 1 when that
// is larger), which OpenColorIO also samples its pre-LUTs at. A base of the
// pre-LUT's own interval count, with its outputs as `points`, keeps them as
// they are when straight lines between them are faithful: a pre-LUT this
// writer made reads back bit for bit.
inline constexpr size_t kMostFaithfulSamples = 65536;
std::array<LUT1D::Curve, 3> sampledFaithfully(double lower, double upper, size_t baseIntervals,
                                              size_t distinctChannels, const CSPChannelFunction& function,
                                              const std::array<LUT1D::Curve, 3>* points = nullptr);

} // namespace tintwell
