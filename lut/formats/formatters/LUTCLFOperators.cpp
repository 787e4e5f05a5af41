/*
 * Evaluates each CLF operator in place on one normalised colour, in doubles, and maps bit-depth
 * names to their scales. Range and Matrix are affine. LUT1D, InverseLUT1D and LUT3D interpolate
 * tables whose input is held within 0 to 1, or spans every finite half float. Log, Exponent and
 * CDL follow their styles channel by channel, except CDL saturation, which mixes channels. NaN and
 * out-of-reach inputs are held at a table's edge rather than refused.
 */
#include "lut/formats/formatters/LUTCLFOperators.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "lut/formats/formatters/LUTHalfFloatCurves.h"

namespace tintwell::clf {

namespace {

struct BitDepthRow {
    BitDepth depth;
    const char* name;
    double scale;
};
// Rows follow the enum's order, because rowOf indexes this table by the enum's value; a new depth
// needs its row at the same place.
constexpr BitDepthRow kBitDepths[] = {
    {BitDepth::UInt8, "8i", 255.0},     {BitDepth::UInt10, "10i", 1023.0}, {BitDepth::UInt12, "12i", 4095.0},
    {BitDepth::UInt16, "16i", 65535.0}, {BitDepth::Float16, "16f", 1.0},   {BitDepth::Float32, "32f", 1.0},
};

const BitDepthRow& rowOf(BitDepth depth) {
    return kBitDepths[static_cast<size_t>(depth)];
}

// A NaN input is taken as 0, as OpenColorIO's lookups take it.
double heldWithin(double value, double lower, double upper) {
    // std::clamp passes a NaN through unchanged, so it is caught first.
    if (std::isnan(value)) return lower;
    return std::clamp(value, lower, upper);
}

// The finite half floats in rising order: position t holds the code
// 0xFBFF - t for the negative ones (-65504 up to the smallest negative),
// then +0 and the positive codes. Negative zero is left out.
constexpr size_t kNegativeHalfCount = 0x7BFF;
// Positions 0 to kNegativeHalfCount - 1 hold the negatives and position kNegativeHalfCount holds
// +0. The positive codes 1 up to kNegativeHalfCount follow, at positions up to 2 *
// kNegativeHalfCount.
constexpr size_t kRisingHalfCount = 2 * kNegativeHalfCount + 1;

uint16_t halfCodeAtPosition(size_t t) {
    // At t = kNegativeHalfCount this gives code 0, which is +0; at the last position it gives code
    // kNegativeHalfCount.
    return static_cast<uint16_t>(t < kNegativeHalfCount ? 0xFBFF - t : t - kNegativeHalfCount);
}

} // namespace

std::optional<BitDepth> bitDepthNamed(std::string_view name) {
    // An exact, case-sensitive match; callers trim blanks first.
    for (const auto& row : kBitDepths)
        if (name == row.name) return row.depth;
    return std::nullopt;
}

const char* bitDepthName(BitDepth depth) {
    return rowOf(depth).name;
}

double bitDepthScale(BitDepth depth) {
    return rowOf(depth).scale;
}

// --- Range and Matrix ---------------------------------------------------------

void RangeOperator::apply(double* rgb) const {
    for (int c = 0; c < 3; ++c) {
        // With a lower bound, a NaN becomes that bound. With none, it passes through std::min
        // unchanged. Lower is applied before upper, so bounds given out of order give the upper
        // one.
        double v = rgb[c] * scale + offset;
        if (lower) v = std::isnan(v) ? *lower : std::max(v, *lower);
        if (upper) v = std::min(v, *upper);
        rgb[c] = v;
    }
}

void MatrixOperator::apply(double* rgb) const {
    // The inputs are copied because every output row reads all three of them.
    const double in[3] = {rgb[0], rgb[1], rgb[2]};
    for (int c = 0; c < 3; ++c)
        rgb[c] = rows[c][0] * in[0] + rows[c][1] * in[1] + rows[c][2] * in[2] + rows[c][3];
}

bool MatrixOperator::isPerChannel() const {
    // Only the 3 by 3 part is checked; the fourth column adds offsets, which do not mix channels.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            if (r != c && rows[r][c] != 0.0) return false;
    return true;
}

// --- curves -------------------------------------------------------------------

double LUT1DOperator::valueAt(size_t channel, double input) const {
    const std::vector<double>& curve = curves[channel];
    if (halfDomain) {
        // Linear between the two finite half floats around the input.
        const double v = heldWithin(input, -kLargestHalf, kLargestHalf);
        // The binary search keeps low's value at or below v and high's value above v, or at the
        // last position. low and high end up adjacent. The curve is indexed by the half's code,
        // not by its position.
        size_t low = 0, high = kRisingHalfCount - 1;
        while (high - low > 1) {
            const size_t middle = (low + high) / 2;
            (halfFloatValue(halfCodeAtPosition(middle)) <= v ? low : high) = middle;
        }
        const double x0 = halfFloatValue(halfCodeAtPosition(low));
        const double x1 = halfFloatValue(halfCodeAtPosition(high));
        const double y0 = curve[halfCodeAtPosition(low)], y1 = curve[halfCodeAtPosition(high)];
        // The clamp keeps t within 0 to 1 at the ends of the search, as when v equals the largest
        // half.
        const double t = std::clamp((v - x0) / (x1 - x0), 0.0, 1.0);
        return y0 + (y1 - y0) * t;
    }
    // With 5 entries, an input of 0.6 gives position 2.4, index 2 and t 0.4. An input of 1.0 gives
    // position 4, with the index capped at 3 and t = 1, so the last entry comes out exactly. A
    // curve needs 2 entries or more.
    const double position = heldWithin(input, 0.0, 1.0) * double(curve.size() - 1);
    const size_t index = std::min(static_cast<size_t>(position), curve.size() - 2);
    const double t = position - double(index);
    return curve[index] + (curve[index + 1] - curve[index]) * t;
}

void LUT1DOperator::apply(double* rgb) const {
    for (size_t c = 0; c < 3; ++c)
        rgb[c] = valueAt(c, rgb[c]);
}

double InverseLUT1DOperator::inverseAt(size_t channel, double value) const {
    const std::vector<double>& curve = forward.curves[channel];
    const size_t n = curve.size();
    // The direction comes from the end entries alone.
    const bool rising = curve.back() >= curve.front();
    // The curve as it runs towards its last entry, flattened where it turns
    // back, so that every value has one input.
    auto entry = [&](size_t i) { return rising ? curve[i] : -curve[i]; };
    const double y = rising ? value : -value;
    double running = entry(0);
    // Values at or below the first entry give 0, and so does a NaN, as the comparison fails.
    if (!(y > running)) return 0.0;
    for (size_t i = 0; i + 1 < n; ++i) {
        // The running maximum flattens any dip, so a value already passed is found at its first
        // crossing.
        const double next = std::max(running, entry(i + 1));
        if (y <= next) {
            // On a flat stretch the input at its start is taken. With entries 0, 0.5, 1, a value
            // of 0.75 gives t = 0.5 at i = 1, and so (1 + 0.5) / 2 = 0.75.
            const double t = next > running ? (y - running) / (next - running) : 0.0;
            return (double(i) + t) / double(n - 1);
        }
        running = next;
    }
    // Above every entry: the input is 1.
    return 1.0;
}

void InverseLUT1DOperator::apply(double* rgb) const {
    for (size_t c = 0; c < 3; ++c)
        rgb[c] = inverseAt(c, rgb[c]);
}

// --- lattice ------------------------------------------------------------------

void LUT3DOperator::apply(double* rgb) const {
    const size_t size = lattice.size();
    const double last = double(size - 1);
    size_t i0[3], i1[3];
    double t[3];
    for (int c = 0; c < 3; ++c) {
        const double position = heldWithin(rgb[c], 0.0, 1.0) * last;
        // As in a LUT1D, the lower index is capped at size - 2 so that i1 stays inside the
        // lattice; size must be 2 or more.
        i0[c] = std::min(static_cast<size_t>(position), size - 2);
        i1[c] = i0[c] + 1;
        t[c] = position - double(i0[c]);
    }
    if (!trilinear) {
        const LUTColor color =
            lattice.tetrahedral(i0[0], i1[0], i0[1], i1[1], i0[2], i1[2], t[0], t[1], t[2]);
        rgb[0] = color.red(), rgb[1] = color.green(), rgb[2] = color.blue();
        return;
    }
    double out[3] = {0, 0, 0};
    for (int corner = 0; corner < 8; ++corner) {
        // Bits 2, 1 and 0 of corner pick the upper red, green and blue index. The products of
        // fractions weigh the eight cell corners and sum to 1.
        const bool r = corner & 4, g = corner & 2, b = corner & 1;
        const double weight = (r ? t[0] : 1 - t[0]) * (g ? t[1] : 1 - t[1]) * (b ? t[2] : 1 - t[2]);
        const double* p = lattice.pointer(r ? i1[0] : i0[0], g ? i1[1] : i0[1], b ? i1[2] : i0[2]);
        for (int c = 0; c < 3; ++c)
            out[c] += weight * p[c];
    }
    rgb[0] = out[0], rgb[1] = out[1], rgb[2] = out[2];
}

// --- Log ----------------------------------------------------------------------

namespace {

// Logarithms of values at or below 0 take the smallest normal float instead,
// as OpenColorIO does.
double logOf(double value, double base) {
    // FLT_MIN is float's smallest normal value, so zero and negatives give a large negative log
    // instead of minus infinity or NaN.
    return std::log(std::max(value, double(FLT_MIN))) / std::log(base);
}

double linToLog(const LogOperator::Parameters& p, double x) {
    return p.logSideSlope * logOf(p.linSideSlope * x + p.linSideOffset, p.base) + p.logSideOffset;
}

double logToLin(const LogOperator::Parameters& p, double y) {
    return (std::pow(p.base, (y - p.logSideOffset) / p.logSideSlope) - p.linSideOffset) / p.linSideSlope;
}

// The straight segment of the camera curves below the break: its slope is
// given or meets the log curve smoothly, its offset meets it at the break.
struct LinearSegment {
    double slope, offset, logBreak;
};
LinearSegment cameraSegment(const LogOperator::Parameters& p) {
    // The reader requires linSideBreak for both camera styles.
    const double breakPoint = *p.linSideBreak;
    // Without linearSlope, the slope is the derivative of linToLog at the break: logSideSlope *
    // linSideSlope / ((linSideSlope * break + linSideOffset) * ln base).
    const double slope =
        p.linearSlope.value_or(p.logSideSlope * p.linSideSlope /
                               ((p.linSideSlope * breakPoint + p.linSideOffset) * std::log(p.base)));
    const double logBreak = linToLog(p, breakPoint);
    return {slope, logBreak - slope * breakPoint, logBreak};
}

} // namespace

double LogOperator::valueAt(size_t channel, double x) const {
    const Parameters& p = parameters[channel];
    switch (style) {
    case Style::Log10:
        return logOf(x, 10.0);
    case Style::Log2:
        return logOf(x, 2.0);
    case Style::AntiLog10:
        return std::pow(10.0, x);
    case Style::AntiLog2:
        return std::pow(2.0, x);
    case Style::LinToLog:
        return linToLog(p, x);
    case Style::LogToLin:
        return logToLin(p, x);
    case Style::CameraLinToLog: {
        const LinearSegment segment = cameraSegment(p);
        // At the break both sides give logBreak, so the switch is continuous.
        return x <= *p.linSideBreak ? segment.slope * x + segment.offset : linToLog(p, x);
    }
    case Style::CameraLogToLin: {
        const LinearSegment segment = cameraSegment(p);
        // The reverse switches at logBreak, the output the forward gives at the break.
        return x <= segment.logBreak ? (x - segment.offset) / segment.slope : logToLin(p, x);
    }
    }
    // Only reached for a value outside the enumerators; the input passes through.
    return x;
}

void LogOperator::apply(double* rgb) const {
    for (size_t c = 0; c < 3; ++c)
        rgb[c] = valueAt(c, rgb[c]);
}

// --- Exponent -----------------------------------------------------------------

namespace {

// The monitor curve: ((x + o) / (1 + o))^g above the break o / (g - 1),
// a straight line through 0 below it.
double monCurveForward(double x, double g, double o) {
    // The reader requires g above 1 and o above 0, so the break is positive. With g = 2 and o =
    // 0.1, the break is 0.1, the value there is (0.2 / 1.1)^2 ≈ 0.0331, and the line's slope is ≈
    // 0.331.
    const double breakPoint = o / (g - 1.0);
    if (x <= breakPoint) {
        // Slope that meets the power curve at the break.
        const double atBreak = std::pow((breakPoint + o) / (1.0 + o), g);
        return x * atBreak / breakPoint;
    }
    return std::pow((x + o) / (1.0 + o), g);
}

double monCurveReverse(double y, double g, double o) {
    const double breakPoint = o / (g - 1.0);
    const double atBreak = std::pow((breakPoint + o) / (1.0 + o), g);
    // Outputs at or below the curve's value at the break lie on the line, whose inverse is a
    // division by its slope.
    if (y <= atBreak) return y * breakPoint / atBreak;
    return std::pow(y, 1.0 / g) * (1.0 + o) - o;
}

} // namespace

double ExponentOperator::valueAt(size_t channel, double x) const {
    const double g = exponent[channel], o = offset[channel];
    // The reverse basic styles use the reciprocal power. The monitor curves invert through
    // monCurveReverse instead.
    const double power = reverse ? 1.0 / g : g;
    switch (style) {
    case Style::Basic:
        // Basic sends negatives to 0; Mirror mirrors the curve for negatives; PassThru leaves
        // inputs at or below 0 unchanged.
        return std::pow(std::max(x, 0.0), power);
    case Style::BasicMirror:
        return std::copysign(std::pow(std::fabs(x), power), x);
    case Style::BasicPassThru:
        return x > 0.0 ? std::pow(x, power) : x;
    case Style::MonCurve:
        return reverse ? monCurveReverse(x, g, o) : monCurveForward(x, g, o);
    case Style::MonCurveMirror: {
        const double magnitude =
            reverse ? monCurveReverse(std::fabs(x), g, o) : monCurveForward(std::fabs(x), g, o);
        return std::copysign(magnitude, x);
    }
    }
    return x;
}

void ExponentOperator::apply(double* rgb) const {
    for (size_t c = 0; c < 3; ++c)
        rgb[c] = valueAt(c, rgb[c]);
}

// --- ASC CDL ------------------------------------------------------------------

namespace {

constexpr double kLumaWeights[3] = {0.2126, 0.7152, 0.0722};

double lumaOf(const double* rgb) {
    return kLumaWeights[0] * rgb[0] + kLumaWeights[1] * rgb[1] + kLumaWeights[2] * rgb[2];
}

// A saturation of 1 leaves the colour unchanged; 0 gives grey at the luma.
void saturate(double* rgb, double saturation) {
    const double luma = lumaOf(rgb);
    for (int c = 0; c < 3; ++c)
        rgb[c] = luma + saturation * (rgb[c] - luma);
}

double clampedUnit(double value, bool clamps) {
    return clamps ? heldWithin(value, 0.0, 1.0) : value;
}

} // namespace

void CDLOperator::apply(double* rgb) const {
    if (!reverse) {
        for (int c = 0; c < 3; ++c) {
            const double v = clampedUnit(rgb[c] * slope[c] + offset[c], clamps);
            // Values at or below 0 skip the power, since a negative to a fractional power is NaN.
            rgb[c] = v > 0.0 ? std::pow(v, power[c]) : v;
        }
        saturate(rgb, saturation);
        for (int c = 0; c < 3; ++c)
            rgb[c] = clampedUnit(rgb[c], clamps);
        return;
    }
    // The reverse undoes the forward in the opposite order: clamp, saturate by the reciprocal,
    // root, then remove the offset and the slope. The reader refuses a saturation of 0 and slopes
    // of 0 for a reversed node.
    for (int c = 0; c < 3; ++c)
        rgb[c] = clampedUnit(rgb[c], clamps);
    saturate(rgb, 1.0 / saturation);
    for (int c = 0; c < 3; ++c) {
        double v = clampedUnit(rgb[c], clamps);
        v = v > 0.0 ? std::pow(v, 1.0 / power[c]) : v;
        rgb[c] = clampedUnit((v - offset[c]) / slope[c], clamps);
    }
}

} // namespace tintwell::clf
