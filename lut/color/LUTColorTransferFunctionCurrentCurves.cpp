// The curves of current cameras, ACES and HDR video, each with its maker's
// published constants (named at each curve). They follow the older curves in
// the catalogue. The decoders extrapolate their formulas past code 0 and 1
// rather than clamp, as the makers' own transforms do, so a LUT that has been
// graded outside the legal range keeps its values.
#include <cmath>

#include "lut/color/LUTColorTransferFunction.h"

namespace tintwell {

namespace {

using Type = LUTColorTransferFunctionType;
using Scalar = LUTColorTransferFunction::ScalarBlock;

LUTColorTransferFunction curve(Scalar toLinear, Scalar fromLinear, const char* name, int64_t type) {
    auto result = LUTColorTransferFunction::LUTColorTransferFunctionWithTransformedToLinearBlock1D(
        std::move(toLinear), std::move(fromLinear), name, type);
    result.setTabulatesLattices(true);
    return result;
}

constexpr double kLn10 = 2.302585092994046;
inline double exp10(double x) {
    return std::exp(x * kLn10);
}

} // namespace

LUTColorTransferFunction LUTColorTransferFunction::hlgTransferFunction() {
    // ITU-R BT.2100 Hybrid Log-Gamma OETF: scene light [0, 1] to signal,
    // sqrt(3E) up to 1/12, a ln(12E - b) + c above. Negative light has no
    // signal and is taken as 0.
    constexpr double a = 0.17883277, b = 1.0 - 4.0 * a;
    const double c = 0.5 - a * std::log(4.0 * a);
    return curve(
        [=](double v) {
            const double e = std::max(v, 0.0);
            return e <= 0.5 ? e * e / 3.0 : (std::exp((e - c) / a) + b) / 12.0;
        },
        [=](double x) {
            const double e = std::max(x, 0.0);
            return e <= 1.0 / 12.0 ? std::sqrt(3.0 * e) : a * std::log(12.0 * e - b) + c;
        },
        "HLG", Type::LUTColorTransferFunctionTypeDisplay);
}

LUTColorTransferFunction LUTColorTransferFunction::acesCCTransferFunction() {
    // ACEScc, Academy S-2014-003: (log2(x) + 9.72) / 17.52, with a linear
    // approach to log2(2^-16) below 2^-15 and the half-float maximum 65504
    // as the top of the decoder.
    const double lowCode = (9.72 - 15.0) / 17.52;
    const double highCode = (std::log2(65504.0) + 9.72) / 17.52;
    return curve(
        [=](double v) {
            if (v < lowCode) return (std::exp2(v * 17.52 - 9.72) - std::exp2(-16.0)) * 2.0;
            if (v < highCode) return std::exp2(v * 17.52 - 9.72);
            return 65504.0;
        },
        [](double x) {
            if (x <= 0.0) return (-16.0 + 9.72) / 17.52;
            if (x < std::exp2(-15.0)) return (std::log2(std::exp2(-16.0) + x * 0.5) + 9.72) / 17.52;
            return (std::log2(x) + 9.72) / 17.52;
        },
        "ACEScc", Type::LUTColorTransferFunctionTypeLog);
}

LUTColorTransferFunction LUTColorTransferFunction::acesCCTTransferFunction() {
    // ACEScct, Academy S-2016-001: ACEScc above linear 2^-7 with a straight
    // toe A x + B below, meeting it at code 0.155251141552511.
    constexpr double xBreak = 0.0078125, yBreak = 0.155251141552511;
    constexpr double A = 10.5402377416545, B = 0.0729055341958355;
    const double highCode = (std::log2(65504.0) + 9.72) / 17.52;
    return curve(
        [=](double v) {
            if (v <= yBreak) return (v - B) / A;
            if (v < highCode) return std::exp2(v * 17.52 - 9.72);
            return 65504.0;
        },
        [=](double x) { return x <= xBreak ? A * x + B : (std::log2(x) + 9.72) / 17.52; }, "ACEScct",
        Type::LUTColorTransferFunctionTypeLog);
}

LUTColorTransferFunction LUTColorTransferFunction::redLog3G10TransferFunction() {
    // RED Log3G10, version 3 ("White Paper on REDWideGamutRGB and Log3G10",
    // RED 2017): a log10(b (x + c) + 1), linear with slope g below -c.
    constexpr double a = 0.224282, b = 155.975327, c = 0.01, g = 15.1927;
    return curve([](double v) { return v < 0.0 ? v / g - c : (exp10(v / a) - 1.0) / b - c; },
                 [](double x) {
                     const double shifted = x + c;
                     return shifted < 0.0 ? shifted * g : a * std::log10(shifted * b + 1.0);
                 },
                 "Log3G10", Type::LUTColorTransferFunctionTypeLog);
}

LUTColorTransferFunction LUTColorTransferFunction::arriLogC4TransferFunction() {
    // ARRI LogC4 ("ARRI LogC4 Logarithmic Color Space Specification", 2022).
    const double a = (std::exp2(18.0) - 16.0) / 117.45;
    const double b = (1023.0 - 95.0) / 1023.0;
    const double c = 95.0 / 1023.0;
    const double s = (7.0 * std::log(2.0) * std::exp2(7.0 - 14.0 * c / b)) / (a * b);
    const double t = (std::exp2(14.0 * (-c / b) + 6.0) - 64.0) / a;
    return curve(
        [=](double v) { return v >= 0.0 ? (std::exp2(14.0 * (v - c) / b + 6.0) - 64.0) / a : v * s + t; },
        [=](double x) { return x >= t ? (std::log2(a * x + 64.0) - 6.0) / 14.0 * b + c : (x - t) / s; },
        "LogC4", Type::LUTColorTransferFunctionTypeLog);
}

LUTColorTransferFunction LUTColorTransferFunction::canonLog3TransferFunction() {
    // Canon Log 3 (Canon, "Canon Log Gamma Curves", v1.2, 2020): a log curve
    // mirrored about black below it, a straight piece around black; the input
    // is reflection (linear / 0.9). These constants already include the step
    // from the IRE scale to full-range code values (0.36726845 is
    // 0.42889912 x 876 / 1023), so no legal-range mapping follows, as in
    // Canon's ACES input transform.
    return curve(
        [](double t) {
            double r;
            if (t < 0.097465473)
                r = -(exp10((0.12783901 - t) / 0.36726845) - 1.0) / 14.98325;
            else if (t <= 0.15277891)
                r = (t - 0.12512219) / 1.9754798;
            else
                r = (exp10((t - 0.12240537) / 0.36726845) - 1.0) / 14.98325;
            return r * 0.9;
        },
        [](double x) {
            const double r = x / 0.9;
            double t;
            if (r < -0.014)
                t = -0.36726845 * std::log10(-r * 14.98325 + 1.0) + 0.12783901;
            else if (r <= 0.014)
                t = 1.9754798 * r + 0.12512219;
            else
                t = 0.36726845 * std::log10(r * 14.98325 + 1.0) + 0.12240537;
            return t;
        },
        "CanonLog3", Type::LUTColorTransferFunctionTypeLog);
}

LUTColorTransferFunction LUTColorTransferFunction::daVinciIntermediateTransferFunction() {
    // DaVinci Intermediate ("DaVinci Wide Gamut - DaVinci Intermediate",
    // Blackmagic Design 2020).
    constexpr double A = 0.0075, B = 7.0, C = 0.07329248, M = 10.44426855;
    constexpr double linearCut = 0.00262409, logCut = 0.02740668;
    return curve([](double v) { return v <= logCut ? v / M : std::exp2(v / C - B) - A; },
                 [](double x) { return x <= linearCut ? x * M : (std::log2(x + A) + B) * C; },
                 "DaVinci Intermediate", Type::LUTColorTransferFunctionTypeLog);
}

LUTColorTransferFunction LUTColorTransferFunction::appleLogTransferFunction() {
    // Apple Log ("Apple Log Profile", Apple 2023): a parabola from R0 to Rt,
    // then gamma log2(R + beta) + delta; light below R0 encodes as 0.
    constexpr double R0 = -0.05641088, Rt = 0.01, c = 47.28711236;
    constexpr double beta = 0.00964052, gamma = 0.08550479, delta = 0.69336945;
    const double Pt = c * (Rt - R0) * (Rt - R0);
    return curve(
        [=](double p) {
            if (p >= Pt) return std::exp2((p - delta) / gamma) - beta;
            if (p >= 0.0) return std::sqrt(p / c) + R0;
            return R0;
        },
        [=](double r) {
            if (r >= Rt) return gamma * std::log2(r + beta) + delta;
            if (r >= R0) return c * (r - R0) * (r - R0);
            return 0.0;
        },
        "Apple Log", Type::LUTColorTransferFunctionTypeLog);
}

namespace {

// Fujifilm's F-Log family: c log10(a x + b) + d above cut1, e x + f below.
LUTColorTransferFunction fujifilmLog(const char* name, double a, double b, double c, double d, double e,
                                     double f, double cut1) {
    const double cut2 = e * cut1 + f;
    return curve([=](double v) { return v >= cut2 ? (exp10((v - d) / c) - b) / a : (v - f) / e; },
                 [=](double x) { return x >= cut1 ? c * std::log10(a * x + b) + d : e * x + f; }, name,
                 Type::LUTColorTransferFunctionTypeLog);
}

} // namespace

LUTColorTransferFunction LUTColorTransferFunction::fLogTransferFunction() {
    // "F-Log Data Sheet" (Fujifilm, 2016).
    return fujifilmLog("F-Log", 0.555556, 0.009468, 0.344676, 0.790453, 8.735631, 0.092864, 0.00089);
}

LUTColorTransferFunction LUTColorTransferFunction::fLog2TransferFunction() {
    // "F-Log2 Data Sheet" (Fujifilm, 2022).
    return fujifilmLog("F-Log2", 5.555556, 0.064829, 0.245281, 0.384316, 8.799461, 0.092864, 0.000889);
}

LUTColorTransferFunction LUTColorTransferFunction::nLogTransferFunction() {
    // Nikon N-Log ("N-Log Specification Document", Nikon 2018): a cube root
    // below linear 0.328, a natural log above, in 10-bit code values.
    return curve(
        [](double v) {
            const double code = v * 1023.0;
            if (code < 452.0) {
                const double root = code / 650.0;
                return root * root * root - 0.0075;
            }
            return std::exp((code - 619.0) / 150.0);
        },
        [](double x) {
            return x < 0.328 ? 650.0 * std::cbrt(x + 0.0075) / 1023.0
                             : (150.0 * std::log(x) + 619.0) / 1023.0;
        },
        "N-Log", Type::LUTColorTransferFunctionTypeLog);
}

} // namespace tintwell
