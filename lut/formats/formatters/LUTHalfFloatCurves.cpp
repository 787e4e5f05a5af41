/*
 * Converts tables indexed by half-float codes into evenly sampled LUT1D curves. finiteHalfKnots
 * builds, once, every finite code and its value in ascending order. domainOf trims the flat ends
 * from that list, and resampled reads each table at even inputs by interpolating between
 * neighbouring knots. reproducesEntries checks the result against every knot, and
 * LUT1DFromHalfIndexedCurves tries larger sizes until the check passes.
 */
#include "lut/formats/formatters/LUTHalfFloatCurves.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tintwell {

// Normal codes give (1024 + mantissa) * 2^(exponent - 25). For example, 0x3C00 has exponent 15 and
// mantissa 0, giving 1024 * 2^-10 = 1, and 0x7BFF gives 2047 * 2^5 = 65504.
double halfFloatValue(uint16_t bits) {
    const int exponent = (bits >> 10) & 0x1F;
    const int mantissa = bits & 0x3FF;
    double magnitude;
    if (exponent == 0)
        magnitude = std::ldexp(mantissa, -24); // zero and subnormals
    else if (exponent == 0x1F)
        magnitude = mantissa == 0 ? std::numeric_limits<double>::infinity()
                                  : std::numeric_limits<double>::quiet_NaN();
    else
        magnitude = std::ldexp(1024 + mantissa, exponent - 25);
    return (bits & 0x8000) ? -magnitude : magnitude;
}

double halfIndexedInput(uint16_t code) {
    const double value = halfFloatValue(code);
    if (std::isnan(value)) return 0.0;
    return std::clamp(value, -kLargestHalf, kLargestHalf);
}

namespace {

// Every finite half value in ascending order (negative zero left out), with
// its code.
struct HalfKnots {
    std::vector<double> inputs;
    std::vector<uint16_t> codes;

    void add(uint32_t code) {
        codes.push_back(static_cast<uint16_t>(code));
        inputs.push_back(halfFloatValue(static_cast<uint16_t>(code)));
    }
};

const HalfKnots& finiteHalfKnots() {
    static const HalfKnots knots = [] {
        HalfKnots k;
        // Negative codes from 0xFBFF (-65504) down to 0x8001 rise in value, and the positives 0 to
        // 0x7BFF follow. The inputs thus ascend strictly over 31743 + 31744 = 63487 knots.
        for (uint32_t code = 0xFBFF; code > 0x8000; --code)
            k.add(code);
        for (uint32_t code = 0; code <= 0x7BFF; ++code)
            k.add(code);
        return k;
    }();
    return knots;
}

struct Domain {
    double lower;
    double upper;
};

// The covered inputs without the ends where every table stays at its end
// value, widened to [0, 1].
Domain domainOf(const std::vector<LUT1D::Curve>& tables, const HalfKnots& knots) {
    const size_t count = knots.inputs.size();
    size_t lowFlat = count - 1, highFlat = 0;
    for (const auto& table : tables) {
        auto entry = [&](size_t k) { return table[knots.codes[k]]; };
        size_t k = 0;
        // This walks over the run of entries equal to the first one, and the shortest such run
        // over all tables sets the lower end. Tables that are constant everywhere leave lowFlat at
        // the last knot and highFlat at the first, so the widening gives [0, 1].
        while (k + 1 < count && entry(k + 1) == entry(0))
            ++k;
        lowFlat = std::min(lowFlat, k);
        k = count - 1;
        while (k > 0 && entry(k - 1) == entry(count - 1))
            --k;
        highFlat = std::max(highFlat, k);
    }
    return {std::min(0.0, knots.inputs[lowFlat]), std::max(1.0, knots.inputs[highFlat])};
}

// The table at `size` even inputs over the domain, each interpolated between
// the two finite codes around it.
LUT1D::Curve resampled(const LUT1D::Curve& table, const HalfKnots& knots, Domain domain, size_t size) {
    LUT1D::Curve curve(size);
    const size_t count = knots.inputs.size();
    size_t k = 0;
    for (size_t i = 0; i < size; ++i) {
        // The last sample is set to domain.upper itself, so rounding cannot leave it short of the
        // end.
        const double x = i + 1 == size
                             ? domain.upper
                             : domain.lower + (domain.upper - domain.lower) * double(i) / double(size - 1);
        // Because x only grows, k never moves back, and k + 2 < count keeps k + 1 a valid knot.
        while (k + 2 < count && knots.inputs[k + 1] <= x)
            ++k;
        const double x0 = knots.inputs[k], x1 = knots.inputs[k + 1];
        const double t = std::clamp((x - x0) / (x1 - x0), 0.0, 1.0);
        const double y0 = table[knots.codes[k]], y1 = table[knots.codes[k + 1]];
        curve[i] = y0 + t * (y1 - y0);
    }
    return curve;
}

// Whether the even curve gives every finite code inside the domain within
// one output step of its entry. Between codes both are straight lines, so
// the codes are where they part most.
bool reproducesEntries(const LUT1D::Curve& table, const LUT1D::Curve& curve, const HalfKnots& knots,
                       Domain domain, double outputStep) {
    const size_t size = curve.size();
    const double scale = double(size - 1) / (domain.upper - domain.lower);
    for (size_t k = 0; k < knots.inputs.size(); ++k) {
        const double x = knots.inputs[k];
        if (x < domain.lower || x > domain.upper) continue;
        const double position = (x - domain.lower) * scale;
        // Capping i at size - 2 lets x == domain.upper use the last segment with a fraction of 1.
        const size_t i = std::min(static_cast<size_t>(position), size - 2);
        const double fraction = position - double(i);
        const double value = curve[i] + fraction * (curve[i + 1] - curve[i]);
        const double entry = table[knots.codes[k]];
        // With a zero outputStep, an entry of 2.0 allows 2^-9 and an entry of 0 allows 2^-14.
        const double step = outputStep > 0 ? outputStep : std::max(std::abs(entry) * 0x1p-10, 0x1p-14);
        if (std::abs(value - entry) > step) return false;
    }
    return true;
}

} // namespace

LUT1DPtr LUT1DFromHalfIndexedCurves(const std::vector<LUT1D::Curve>& tables, double outputStep) {
    const HalfKnots& knots = finiteHalfKnots();
    const Domain domain = domainOf(tables, knots);
    std::vector<LUT1D::Curve> curves;
    for (size_t size : kHalfIndexedResampleSizes) {
        curves.clear();
        bool faithful = true;
        for (const auto& table : tables) {
            curves.push_back(resampled(table, knots, domain, size));
            // Once one table fails, the remaining tables are still resampled but no longer
            // checked.
            faithful = faithful && reproducesEntries(table, curves.back(), knots, domain, outputStep);
        }
        // If no size passes, the curves of the last and largest size are kept.
        if (faithful) break;
    }
    // One table gives a single curve for all channels; otherwise tables 0 to 2 are red, green and
    // blue.
    if (curves.size() == 1) return LUT1D::LUT1DWith1DCurve(curves[0], domain.lower, domain.upper);
    return LUT1D::LUT1DWithRedCurve(std::move(curves[0]), std::move(curves[1]), std::move(curves[2]),
                                    domain.lower, domain.upper);
}

} // namespace tintwell
