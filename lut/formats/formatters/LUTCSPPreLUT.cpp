#include "lut/formats/formatters/LUTCSPPreLUT.h"

#include <algorithm>
#include <cmath>

#include "lut/model/LUTHelpers.h"

namespace tintwell {

namespace {

constexpr double kIdentityRelativeError = 1e-6;
constexpr double kLineTolerance = 1e-9;
constexpr double kFaithfulTolerance = 1e-6;

bool nearlyEqualRelative(double a, double b) {
    return std::abs(a - b) <= kIdentityRelativeError * std::max(std::abs(a), std::abs(b));
}

} // namespace

double cspEvenInput(double lower, double upper, size_t index, size_t count) {
    return remapValue(static_cast<double>(index), 0.0, static_cast<double>(count - 1), lower, upper);
}

bool CSPPreLUTChannel::isIdentity() const {
    for (size_t i = 0; i < inputs.size(); ++i)
        if (!nearlyEqualRelative(inputs[i], outputs[i])) return false;
    return true;
}

bool CSPPreLUTChannel::isDomainMap() const {
    const double span = upperInput() - lowerInput();
    for (size_t i = 0; i < inputs.size(); ++i)
        if (std::abs(outputs[i] - (inputs[i] - lowerInput()) / span) > kLineTolerance) return false;
    return true;
}

bool CSPPreLUTChannel::hasEvenInputs() const {
    const size_t count = inputs.size();
    const double span = upperInput() - lowerInput();
    for (size_t i = 0; i < count; ++i)
        if (std::abs(inputs[i] - cspEvenInput(lowerInput(), upperInput(), i, count)) > kLineTolerance * span)
            return false;
    return true;
}

CSPPreLUTCurve::CSPPreLUTCurve(const CSPPreLUTChannel& channel) : channel_(channel) {}

double CSPPreLUTCurve::slopeAt(size_t i) const {
    const auto& x = channel_.inputs;
    const auto& f = channel_.outputs;
    return (f[i + 1] - f[i - 1]) / (x[i + 1] - x[i - 1]);
}

double CSPPreLUTCurve::valueAt(double input) const {
    const auto& x = channel_.inputs;
    const auto& f = channel_.outputs;
    const size_t n = x.size();
    if (input <= x.front()) return f.front();
    if (input >= x.back()) return f.back();
    // The segment [x[i], x[i + 1]) holding the input: at a point the value
    // is that point's output exactly.
    const auto i = static_cast<size_t>(std::upper_bound(x.begin(), x.end(), input) - x.begin()) - 1;
    const double h = x[i + 1] - x[i], z = (input - x[i]) / h;
    const double f0 = f[i], f1 = f[i + 1];
    if (n == 2) return f0 + (f1 - f0) * z;
    if (i == 0) { // a quadratic meeting the next segment's slope
        const double m1 = slopeAt(1) * h;
        return f0 + z * ((2.0 * (f1 - f0) - m1) + z * (f0 - f1 + m1));
    }
    if (i == n - 2) { // a quadratic leaving the last inner point's slope
        const double m0 = slopeAt(n - 2) * h;
        return f0 + z * (m0 + z * (f1 - f0 - m0));
    }
    // A cubic with the slopes of both ends (Hermite form).
    const double m0 = slopeAt(i) * h, m1 = slopeAt(i + 1) * h;
    const double c = 3.0 * (f1 - f0) - 2.0 * m0 - m1, d = 2.0 * (f0 - f1) + m0 + m1;
    return f0 + z * (m0 + z * (c + z * d));
}

namespace {

// The curves at `count` even inputs; with one distinct channel the others
// are copies of the first.
std::array<LUT1D::Curve, 3> sampleCurves(double lower, double upper, size_t count, size_t distinctChannels,
                                         const CSPChannelFunction& function) {
    std::array<LUT1D::Curve, 3> curves;
    for (size_t c = 0; c < distinctChannels; ++c) {
        curves[c].resize(count);
        for (size_t i = 0; i < count; ++i)
            curves[c][i] = function(c, cspEvenInput(lower, upper, i, count));
    }
    for (size_t c = distinctChannels; c < 3; ++c)
        curves[c] = curves[0];
    return curves;
}

// How far straight lines between the samples stray from the function
// halfway between every two of them (where they stray most), in units of
// the tolerance: 1 or less is faithful.
double largestDeparture(const std::array<LUT1D::Curve, 3>& curves, double lower, double upper,
                        size_t distinctChannels, const CSPChannelFunction& function) {
    const size_t count = curves[0].size();
    double largest = 0.0;
    for (size_t c = 0; c < distinctChannels; ++c) {
        const auto [low, high] = std::minmax_element(curves[c].begin(), curves[c].end());
        const double tolerance = kFaithfulTolerance * std::max(1.0, *high - *low);
        for (size_t i = 0; i + 1 < count; ++i) {
            const double middle =
                0.5 * (cspEvenInput(lower, upper, i, count) + cspEvenInput(lower, upper, i + 1, count));
            const double line = 0.5 * (curves[c][i] + curves[c][i + 1]);
            largest = std::max(largest, std::abs(function(c, middle) - line) / tolerance);
        }
    }
    return largest;
}

} // namespace

std::array<LUT1D::Curve, 3> sampledFaithfully(double lower, double upper, size_t baseIntervals,
                                              size_t distinctChannels, const CSPChannelFunction& function,
                                              const std::array<LUT1D::Curve, 3>* points) {
    const size_t base = std::max<size_t>(1, baseIntervals);
    const size_t most = std::max(kMostFaithfulSamples, base + 1);
    for (size_t intervals = base;;) {
        auto curves = points && intervals == base
                          ? *points
                          : sampleCurves(lower, upper, intervals + 1, distinctChannels, function);
        if (2 * intervals + 1 > most) return curves;
        const double departure = largestDeparture(curves, lower, upper, distinctChannels, function);
        if (departure <= 1.0) return curves;
        // Lines depart from a smooth curve by about the square of their
        // step: halve the step as often as that says (at least once), to
        // the largest size allowed.
        const auto halvings = static_cast<int>(std::max(1.0, std::ceil(std::log(departure) / std::log(4.0))));
        for (int k = 0; k < halvings && 2 * intervals + 1 <= most; ++k)
            intervals *= 2;
    }
}

} // namespace tintwell
