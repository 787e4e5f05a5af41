// The curves of the catalogue with their exact constants.
// All curve arithmetic is in double. Encoders that take a logarithm or a
// fractional power of a value outside their domain produce NaN; clamp01 below
// and the colour rule (a non-finite channel is stored as 0.0) turn that into
// 0.0, so an out-of-domain input never leaks a NaN into a LUT.
#include "lut/color/LUTColorTransferFunction.h"

#include <cmath>
#include <mutex>

#include <fmt/printf.h>

#include "lut/color/LUTResourceBundles.h"
#include "lut/model/LUT1D.h"
#include "lut/model/LUT3D.h"

namespace tintwell {

namespace {

// 1.0 above 1, the value in [0, 1], 0.0 below 0 and for NaN.
inline double clamp01(double v) {
    return v > 1.0 ? 1.0 : (v > 0.0 ? v : 0.0);
}

// 10^x and log10 through the natural exponential and logarithm: within a few
// units in the last place of pow(10, x) and std::log10, and two to three
// times faster in this C library, which shows when a whole cube is
// re-encoded.
constexpr double kLn10 = 2.302585092994046;
inline double exp10(double x) {
    return std::exp(x * kLn10);
}
inline double log10(double x) {
    return std::log(x) * (1.0 / kLn10);
}

using Type = LUTColorTransferFunctionType;

LUTColorTransferFunction curve(LUTColorTransferFunction::ScalarBlock toLinear,
                               LUTColorTransferFunction::ScalarBlock fromLinear, std::string name,
                               int64_t type) {
    return LUTColorTransferFunction::LUTColorTransferFunctionWithTransformedToLinearBlock1D(
        std::move(toLinear), std::move(fromLinear), std::move(name), type);
}

} // namespace

LUTColorTransferFunction::LUTColorTransferFunction(ColorBlock transformedToLinear,
                                                   ColorBlock linearToTransformed, std::string name,
                                                   int64_t type)
    : transformedToLinear_(std::move(transformedToLinear)),
      linearToTransformed_(std::move(linearToTransformed)), name_(std::move(name)), type_(type) {}

LUTColorTransferFunction LUTColorTransferFunction::LUTColorTransferFunctionWithTransformedToLinearBlock(
    ColorBlock transformedToLinear, ColorBlock linearToTransformed, std::string name, int64_t type) {
    return {std::move(transformedToLinear), std::move(linearToTransformed), std::move(name), type};
}

LUTColorTransferFunction LUTColorTransferFunction::LUTColorTransferFunctionWithTransformedToLinearBlock1D(
    ScalarBlock transformedToLinear, ScalarBlock linearToTransformed, std::string name, int64_t type) {
    auto colorOf = [](ScalarBlock scalar) -> ColorBlock {
        return [scalar = std::move(scalar)](double r, double g, double b) {
            return LUTColor(scalar(r), scalar(g), scalar(b));
        };
    };
    LUTColorTransferFunction result(colorOf(transformedToLinear), colorOf(linearToTransformed),
                                    std::move(name), type);
    result.scalarToLinear_ = std::move(transformedToLinear);
    result.scalarFromLinear_ = std::move(linearToTransformed);
    return result;
}

std::optional<LUTColorTransferFunction>
LUTColorTransferFunction::LUTColorTransferFunctionWithExpressionStrings(
    const std::string&, const std::string&, const std::string&, const std::string&, const std::string&,
    const std::string&, const std::string&, int64_t) {
    return std::nullopt;
}

LUTColor LUTColorTransferFunction::transformedToLinearFromColor(const LUTColor& color) const {
    return transformedToLinear_(color.red(), color.green(), color.blue());
}

LUTColor LUTColorTransferFunction::linearToTransformedFromColor(const LUTColor& color) const {
    return linearToTransformed_(color.red(), color.green(), color.blue());
}

bool LUTColorTransferFunction::isCompatibleWithTransferFunction(const LUTColorTransferFunction& other) const {
    return type_ == other.type_ || type_ == LUTColorTransferFunctionTypeLinear ||
           other.type_ == LUTColorTransferFunctionTypeLinear;
}

LUTColor LUTColorTransferFunction::transformedColorFromColor(const LUTColor& color,
                                                             const LUTColorTransferFunction& from,
                                                             const LUTColorTransferFunction& to) {
    return to.linearToTransformedFromColor(from.transformedToLinearFromColor(color));
}

LUTPtr LUTColorTransferFunction::transformedLUTFromLUT(const LUT& lut, const LUTColorTransferFunction& from,
                                                       const LUTColorTransferFunction& to) {
    // The samples are read directly: a shaped cube is merged first.
    if (lut.hasShaper()) return transformedLUTFromLUT(*lut.LUTByMergingShaper(), from, to);
    LUTPtr result = lut.LUTOfSameKind(lut.size(), lut.inputLowerBound(), lut.inputUpperBound());
    result->copyMetaPropertiesFromLUT(lut);
    LUT& target = *result;
    if (from.scalarToLinear_ && to.scalarFromLinear_) {
        // Both curves are one function per channel: call them directly, with
        // the colour rule applied in between as the colour functions would.
        const ScalarBlock& decode = from.scalarToLinear_;
        const ScalarBlock& encode = to.scalarFromLinear_;
        auto channel = [&](double value) { return encode(LUTColor::finiteOrZero(decode(value))); };
        if (const auto* cube = dynamic_cast<const LUT3D*>(&lut)) {
            // Straight from the lattice: a cube's points are many, and the
            // optional colour of colorAtR costs as much as a matrix.
            const LUTLattice& lattice = cube->latticeArray();
            lut.LUTLoopWithBlock([&](size_t r, size_t g, size_t b) {
                const double* p = lattice.pointer(r, g, b);
                if (std::isnan(p[0])) return;
                target.setColor(LUTColor(channel(p[0]), channel(p[1]), channel(p[2])), r, g, b);
            });
            return result;
        }
        lut.LUTLoopWithBlock([&](size_t r, size_t g, size_t b) {
            const std::optional<LUTColor> color = lut.colorAtR(r, g, b);
            if (!color) return;
            target.setColor(LUTColor(channel(color->red()), channel(color->green()), channel(color->blue())),
                            r, g, b);
        });
        return result;
    }
    lut.LUTLoopWithBlock([&](size_t r, size_t g, size_t b) {
        const std::optional<LUTColor> color = lut.colorAtR(r, g, b);
        if (!color) return;
        target.setColor(transformedColorFromColor(*color, from, to), r, g, b);
    });
    return result;
}

// --- the catalogue ---------------------------------------------------------------

std::vector<LUTColorTransferFunction> LUTColorTransferFunction::knownColorTransferFunctions() {
    return {linearTransferFunction(),
            cineonTransferFunction(),
            JPLogTransferFunction(),
            redLogFilmTransferFunction(),
            gammaTransferFunctionWithGamma(2.2),
            gammaTransferFunctionWithGamma(2.4),
            gammaTransferFunctionWithGamma(2.6),
            bt1886TransferFunction(),
            sRGBTransferFunction(),
            alexaLogCV3TransferFunctionWithEI(800),
            sLogTransferFunction(),
            sLog2TransferFunction(),
            sLog3TransferFunction(),
            canonLogTransferFunction(),
            canonLog2TransferFunction(),
            bmdFilmTransferFunction(),
            bmdFilm4KTransferFunction(),
            bmdFilm46KTransferFunction(),
            vLogTransferFunction(),
            phantomLog1Normalized(),
            phantomLog2Normalized()};
}

std::optional<LUTColorTransferFunction>
LUTColorTransferFunction::knownTranferFunctionWithName(const std::string& name) {
    for (auto& function : knownColorTransferFunctions())
        if (function.name() == name) return function;
    return std::nullopt;
}

LUTColorTransferFunction LUTColorTransferFunction::linearTransferFunction() {
    return curve([](double x) { return x; }, [](double x) { return x; }, "Linear",
                 Type::LUTColorTransferFunctionTypeLinear);
}

LUTColorTransferFunction LUTColorTransferFunction::gammaTransferFunctionWithGamma(double gamma) {
    const std::string name = fmt::sprintf("Gamma %g", gamma);
    if (gamma == 1.0)
        return curve([](double x) { return x; }, [](double x) { return x; }, name,
                     Type::LUTColorTransferFunctionTypeDisplay);
    const double inverse = 1.0 / gamma;
    return curve([gamma](double x) { return std::pow(x, gamma); },
                 [inverse](double x) { return std::pow(x, inverse); }, name,
                 Type::LUTColorTransferFunctionTypeDisplay);
}

LUTColorTransferFunction LUTColorTransferFunction::bt1886TransferFunction() {
    return curve(
        [](double x) {
            const double v = clamp01(x);
            return v <= 0.081 ? v / 4.5 : std::pow((v + 0.099) / 1.099, 2.2);
        },
        [](double x) {
            return clamp01(x <= 0.018 ? 4.5 * x : 1.099 * std::pow(x, 0.45454545454545453) - 0.099);
        },
        "BT.1886", Type::LUTColorTransferFunctionTypeDisplay);
}

LUTColorTransferFunction LUTColorTransferFunction::sRGBTransferFunction() {
    return curve(
        [](double x) {
            const double v = std::max(x, 0.0);
            return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        },
        [](double x) {
            const double v = std::max(x, 0.0);
            return clamp01(v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 0.4166666666666667) - 0.055);
        },
        "sRGB", Type::LUTColorTransferFunctionTypeDisplay);
}

LUTColorTransferFunction LUTColorTransferFunction::phantomLog1Normalized() {
    return curve(
        [](double x) {
            return x <= 0.182 ? x * 0.0625
                              : std::exp(x * 500.0 / 91.0 - 2.0751373626373626) * 0.03333333333333333;
        },
        [](double x) { return x <= 0.011375 ? 16.0 * x : 0.182 * std::log(30.0 * x) + 0.377675; },
        "Phantom Log 1 Normalized", Type::LUTColorTransferFunctionTypeDisplay);
}

LUTColorTransferFunction LUTColorTransferFunction::phantomLog2Normalized() {
    return curve(
        [](double x) {
            return x <= 0.158016 ? x * 0.03125
                                 : std::exp(x * 500.0 / 79.0 - 2.9096962025316455) * 0.03333333333333333;
        },
        [](double x) { return x <= 0.004938 ? 32.0 * x : 0.158 * std::log(30.0 * x) + 0.459732; },
        "Phantom Log 2 Normalized", Type::LUTColorTransferFunctionTypeDisplay);
}

namespace {

// Cineon and REDLogFilm share these formulas: two offsets one unit
// apart in the last place, no normalisation by (1 - offset).
LUTColorTransferFunction cineonLike(const char* name) {
    return curve([](double x) { return exp10((clamp01(x) * 1023.0 - 685.0) / 300.0) - 0.010917913465426608; },
                 [](double x) {
                     return clamp01((std::log(x + 0.010917913465426607) * 300.0 + 1577.2707887009215) /
                                    2355.544550132909);
                 },
                 name, Type::LUTColorTransferFunctionTypeLog);
}

} // namespace

LUTColorTransferFunction LUTColorTransferFunction::cineonTransferFunction() {
    return cineonLike("Cineon");
}

LUTColorTransferFunction LUTColorTransferFunction::redLogFilmTransferFunction() {
    return cineonLike("REDLogFilm");
}

LUTColorTransferFunction LUTColorTransferFunction::dolbyPQST2084WithMaxNits(uint64_t maxNits) {
    constexpr double m1 = 0.1593017578125, m2 = 78.84375, c1 = 0.8359375, c2 = 18.8515625, c3 = 18.6875;
    const double L = static_cast<double>(maxNits) / 10000.0;
    return curve(
        [L](double x) {
            const double p = std::pow(x, 1.0 / m2);
            return std::pow(std::max(p - c1, 0.0) / (c2 - c3 * p), 1.0 / m1) / L;
        },
        [L](double x) {
            const double y = std::pow(x * L, m1);
            return std::pow((c1 + c2 * y) / (1.0 + c3 * y), m2);
        },
        fmt::sprintf("Dolby PQ (%lu nits)", static_cast<unsigned long>(maxNits)),
        Type::LUTColorTransferFunctionTypeDisplay);
}

LUTColorTransferFunction LUTColorTransferFunction::vLogTransferFunction() {
    constexpr double b = 0.00873, c = 0.241514, d = 0.598206;
    return curve(
        [](double x) {
            const double v = clamp01(x);
            return v < 0.181 ? (v - 0.125) / 5.6 : exp10((v - d) / c) - b;
        },
        [](double x) { return clamp01(x < 0.01 ? 5.6 * x + 0.125 : c * log10(x + b) + d); }, "V-Log",
        Type::LUTColorTransferFunctionTypeLog);
}

LUTColorTransferFunction LUTColorTransferFunction::JPLogTransferFunction() {
    return curve(
        [](double x) { return exp10((clamp01(x) * 1023.0 - 445.0) * 0.002 / 0.6) * 0.18; },
        [](double x) { return clamp01((log10(std::max(x, 1e-10) / 0.18) * 0.6 / 0.002 + 445.0) / 1023.0); },
        "JPLog", Type::LUTColorTransferFunctionTypeLog);
}

LUTColorTransferFunction::LogCParameters LUTColorTransferFunction::logCParametersForEI(double ei) {
    const double g = ei / 400.0;
    const double c = (std::log(g) / 0.6931471805599453 * -0.10999999999999999 / 3.0 + 1.0) * 0.256598;
    double d = 0.391007;
    double n = 0.0;
    for (int i = 0; i < 3; ++i) {
        n = ((0.09286412512218964 - d) / c + 1.3885369913425767) / 3.9086503371292665;
        d = 0.391007 - c * log10(n + 1.0);
    }
    const double gray = 0.01 / g;
    const double s = 1.0 / gray;
    const double nPrime = n - 0.003907 / gray;
    const double e0 = s * 3.9086503371292665 * c;
    const double f0 = (3.9086503371292665 * nPrime - 1.3885369913425767) * c + d;
    const double k = 4.0 / (0.18 * ei);
    LogCParameters p{};
    p.a = k * s;
    p.b = s * 0.003907 + nPrime;
    p.c = c;
    p.d = d;
    p.e = k * e0;
    p.f = 0.003907 * e0 + f0;
    p.cut = (0.1111111111111111 - p.b) / p.a;
    return p;
}

LUTColorTransferFunction LUTColorTransferFunction::alexaLogCV3TransferFunctionWithEI(double exposureIndex) {
    const LogCParameters p = logCParametersForEI(exposureIndex);
    const double logCut = p.e * p.cut + p.f;
    return curve(
        [p, logCut](double x) {
            const double v = clamp01(x);
            return v > logCut ? (exp10((v - p.d) / p.c) - p.b) / p.a : (v - p.f) / p.e;
        },
        [p](double x) { return clamp01(x > p.cut ? p.c * log10(p.a * x + p.b) + p.d : p.e * x + p.f); },
        fmt::sprintf("AlexaV3LogC EI %i", static_cast<int>(exposureIndex)),
        Type::LUTColorTransferFunctionTypeLog);
}

LUTColorTransferFunction LUTColorTransferFunction::canonLogTransferFunction() {
    return curve(
        [](double x) {
            const double v = clamp01(x);
            return (exp10(((v * 1023.0 - 64.0) / 876.0 - 0.0730597) / 0.529136) - 1.0) * 0.9 / 10.1596;
        },
        [](double x) {
            return clamp01(
                ((log10(x * 1.1111111111111112 * 10.1596 + 1.0) * 0.529136 + 0.0730597) * 876.0 + 64.0) /
                1023.0);
        },
        "CanonLog", Type::LUTColorTransferFunctionTypeLog);
}

LUTColorTransferFunction LUTColorTransferFunction::canonLog2TransferFunction() {
    return curve(
        [](double x) {
            const double v = clamp01(x);
            return (exp10(((v * 1023.0 - 64.0) / 876.0 - 0.035388128) / 0.281863093) - 1.0) * 0.9 /
                   87.09937546;
        },
        [](double x) {
            return clamp01((std::log(x * 1.1111111111111112 * 116.296 + 1.33521) * 0.122412 * 876.0 + 64.0) /
                           1023.0);
        },
        "CanonLog2", Type::LUTColorTransferFunctionTypeLog);
}

LUTColorTransferFunction LUTColorTransferFunction::proTuneTransferFunction() {
    return curve([](double x) { return (std::pow(113.0, clamp01(x)) - 1.0) / 112.0; },
                 [](double x) { return clamp01(std::log(112.0 * x + 1.0) / 4.727387818712341); }, "ProTune",
                 Type::LUTColorTransferFunctionTypeDisplay);
}

LUTColorTransferFunction LUTColorTransferFunction::sLogTransferFunction() {
    return curve(
        [](double x) {
            const double v = clamp01(x);
            const double t = (v * 1023.0 - 64.0) / 876.0;
            const double r = v >= 0.08797653958944282 ? exp10((t - 0.616596 - 0.03) / 0.432699) - 0.037584
                                                      : (t - 0.030001222851889303) / 5.0;
            return 0.9 * r;
        },
        [](double x) {
            return clamp01(x >= 5.77055e-5 ? 0.160916 * std::log(51.1606 * x + 1.73054)
                                           : 4.75725 * x + 0.0882513);
        },
        "S-Log", Type::LUTColorTransferFunctionTypeLog);
}

LUTColorTransferFunction LUTColorTransferFunction::sLog2TransferFunction() {
    return curve(
        [](double x) {
            const double v = clamp01(x);
            const double t = (v * 1023.0 - 64.0) / 876.0;
            const double r = v < 0.08797653958944282
                                 ? (t - 0.030001222851889303) / 3.53881278538813
                                 : (exp10((t - 0.616596 - 0.03) / 0.432699) - 0.037584) * 219.0 / 155.0;
            return 0.9 * r;
        },
        [](double x) {
            return clamp01(x < -0.0261851 ? (3444.44 * x + 90.2811) / 1023.0
                                          : 164.617 * std::log(36.2095 * x + 1.73054) / 1023.0);
        },
        "S-Log2", Type::LUTColorTransferFunctionTypeLog);
}

LUTColorTransferFunction LUTColorTransferFunction::sLog3TransferFunction() {
    return curve(
        [](double x) {
            const double v = clamp01(x);
            return v >= 0.16736099187966763 ? exp10((v * 1023.0 - 420.0) / 261.5) * 0.19 - 0.01
                                            : (v * 1023.0 - 95.0) * 0.01125 / 76.21029469289999;
        },
        [](double x) {
            return clamp01(x >= 0.01125 ? (420.0 + log10((x + 0.01) / 0.19) * 261.5) / 1023.0
                                        : (x * 76.21029469289999 / 0.01125 + 95.0) / 1023.0);
        },
        "S-Log3", Type::LUTColorTransferFunctionTypeLog);
}

// --- the BMDFilm curves, read from resources ------------------------------------

namespace {

struct ResourceCurvePair {
    LUTPtr toLinear;
    LUTPtr fromLinear;
};

LUTPtr resourceCurve(const char* name) {
    const auto url = lutFromBundleWithName(transferFunctionsLUTResourceBundle(), name, "cube");
    if (!url) return nullptr;
    // LUTFromURL reports a file that does not read by giving nothing.
    return LUT::LUTFromURL(*url);
}

// Each pair loads once per process, on the first creation of its curve; the
// static's initialisation is guarded against concurrent first uses.
template <int Which> const ResourceCurvePair& resourcePair(const char* toLinear, const char* fromLinear) {
    static const ResourceCurvePair pair{resourceCurve(toLinear), resourceCurve(fromLinear)};
    return pair;
}

LUTColorTransferFunction bmdCurve(const ResourceCurvePair& pair, const char* name) {
    // The red output of the resource LUT at (v, v, v); 0.0 where it is absent.
    auto lookup = [](LUTPtr lut, bool clampOutput) {
        return [lut = std::move(lut), clampOutput](double x) {
            if (!lut) return 0.0;
            const double v = clampOutput ? x : clamp01(x);
            const double red = lut->colorAtColor(LUTColor(v, v, v)).red();
            return clampOutput ? clamp01(red) : red;
        };
    };
    return curve(lookup(pair.toLinear, false), lookup(pair.fromLinear, true), name,
                 Type::LUTColorTransferFunctionTypeLog);
}

} // namespace

LUTColorTransferFunction LUTColorTransferFunction::bmdFilmTransferFunction() {
    return bmdCurve(resourcePair<0>("BMDFilm_to_Linear", "Linear_to_BMDFilm"), "BMDFilm");
}

LUTColorTransferFunction LUTColorTransferFunction::bmdFilm4KTransferFunction() {
    return bmdCurve(resourcePair<1>("BMDFilm4K_to_Linear", "Linear_to_BMDFilm4K"), "BMDFilm 4K");
}

LUTColorTransferFunction LUTColorTransferFunction::bmdFilm46KTransferFunction() {
    return bmdCurve(resourcePair<2>("BMDFilm4.6K_to_Linear", "Linear_to_BMDFilm4.6K"), "BMDFilm 4.6K");
}

} // namespace tintwell
