// The curves of the catalogue with their exact constants.
// All curve arithmetic is in double. Encoders that take a logarithm or a
// fractional power of a value outside their domain produce NaN; clamp01 below
// and the colour rule (a non-finite channel is stored as 0.0) turn that into
// 0.0, so an out-of-domain input never leaks a NaN into a LUT.
#include "lut/color/LUTColorTransferFunction.h"

#include <cmath>
#include <mutex>

#include <fmt/printf.h>

#include "lut/color/LUTCurveTable.h"
#include "lut/color/LUTLatticePass.h"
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
    auto result = LUTColorTransferFunction::LUTColorTransferFunctionWithTransformedToLinearBlock1D(
        std::move(toLinear), std::move(fromLinear), std::move(name), type);
    result.setTabulatesLattices(true);
    return result;
}

} // namespace

// The tables of a curve's two scalar functions, each built the first time a
// large cube needs it.
struct LUTColorTransferFunction::Tables {
    std::once_flag decoderBuilt, encoderBuilt;
    std::unique_ptr<LUTCurveTable> decoder, encoder;
};

namespace {

// The three ways a re-encoding pass evaluates one direction of a curve, each
// with the colour rule (a non-finite value is 0.0) applied to its result.
struct PassThrough {
    double operator()(double x) const { return LUTColor::finiteOrZero(x); }
};
struct Direct {
    const LUTColorTransferFunction::ScalarBlock* function;
    double operator()(double x) const { return LUTColor::finiteOrZero((*function)(x)); }
};

// A table of the function with the rule applied, so its pieces are finite.
std::unique_ptr<LUTCurveTable> tableOf(const LUTColorTransferFunction::ScalarBlock& function,
                                       LUTCurveTable::Grid grid) {
    return std::make_unique<LUTCurveTable>(
        [function](double x) { return LUTColor::finiteOrZero(function(x)); }, grid);
}

} // namespace

// One direction of a curve as a re-encoding pass calls it: a table, else the
// scalar function, else (for a curve that passes values through) nothing.
struct LUTColorTransferFunction::ChannelCurve {
    const ScalarBlock* function = nullptr;
    const LUTCurveTable* table = nullptr;

    // Calls `use` with the evaluator, so that each kind gets its own loop.
    template <class Use> void visit(const Use& use) const {
        if (table)
            use(table->lookup());
        else if (function)
            use(Direct{function});
        else
            use(PassThrough{});
    }
};

LUTColorTransferFunction::ChannelCurve LUTColorTransferFunction::decoderForLattice(bool tabulated) const {
    if (passesThrough_) return {};
    if (!tabulated || !tabulatesLattices_) return {&scalarToLinear_, nullptr};
    std::call_once(tables_->decoderBuilt,
                   [this] { tables_->decoder = tableOf(scalarToLinear_, LUTCurveTable::kCodeGrid); });
    return {&scalarToLinear_, tables_->decoder.get()};
}

LUTColorTransferFunction::ChannelCurve LUTColorTransferFunction::encoderForLattice(bool tabulated) const {
    if (passesThrough_) return {};
    if (!tabulated || !tabulatesLattices_) return {&scalarFromLinear_, nullptr};
    std::call_once(tables_->encoderBuilt,
                   [this] { tables_->encoder = tableOf(scalarFromLinear_, LUTCurveTable::kLightGrid); });
    return {&scalarFromLinear_, tables_->encoder.get()};
}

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
    result.tables_ = std::make_shared<Tables>();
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
    const bool scalar = from.scalarToLinear_ && to.scalarFromLinear_;
    if (const auto* cube = dynamic_cast<const LUT3D*>(&lut); cube && scalar)
        return reencodedCube(*cube, from, to);
    LUTPtr result = lut.LUTOfSameKind(lut.size(), lut.inputLowerBound(), lut.inputUpperBound());
    result->copyMetaPropertiesFromLUT(lut);
    LUT& target = *result;
    if (scalar) {
        // Both curves are one function per channel: call them directly, with
        // the colour rule applied in between as the colour functions would.
        const ScalarBlock& decode = from.scalarToLinear_;
        const ScalarBlock& encode = to.scalarFromLinear_;
        auto channel = [&](double value) { return encode(LUTColor::finiteOrZero(decode(value))); };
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

LUTPtr LUTColorTransferFunction::reencodedCube(const LUT3D& cube, const LUTColorTransferFunction& from,
                                               const LUTColorTransferFunction& to) {
    // Straight from the lattice: a cube's points are many. The colour rule
    // (non-finite is 0.0) applies after each function, as the colour
    // functions would apply it.
    const bool tabulated = cube.latticeArray().pointCount() >= kTabulatedFromPoints;
    LUTLattice lattice;
    from.decoderForLattice(tabulated).visit([&](const auto decode) {
        to.encoderForLattice(tabulated).visit([&](const auto encode) {
            lattice = mappedLatticeByRuns(cube.latticeArray(),
                                          [decode, encode](const double* in, double* out, size_t count) {
                                              for (size_t i = 0; i < 3 * count; ++i)
                                                  out[i] = encode(decode(in[i]));
                                          });
        });
    });
    return cubeLike(cube, std::move(lattice));
}

std::shared_ptr<LUT3D> LUTColorTransferFunction::convertedCube(const LUT3D& cube,
                                                               const LUTColorTransferFunction& from,
                                                               const LUTMatrix3& matrix,
                                                               const LUTColorTransferFunction& to) {
    // The three passes of decoding, converting and encoding fused run by
    // run; each step's colour rule is already in its evaluator.
    const bool tabulated = cube.latticeArray().pointCount() >= kTabulatedFromPoints;
    const LUTSinglePrecisionProduct product(matrix);
    LUTLattice lattice;
    from.decoderForLattice(tabulated).visit([&](const auto decode) {
        to.encoderForLattice(tabulated).visit([&](const auto encode) {
            lattice = mappedLatticeByRuns(
                cube.latticeArray(), [decode, encode, &product](const double* in, double* out, size_t count) {
                    // Step by step over the run: the lookups of a step are independent.
                    double linear[3 * kLatticeRunPoints];
                    for (size_t i = 0; i < 3 * count; ++i)
                        linear[i] = decode(in[i]);
                    for (size_t point = 0; point < count; ++point)
                        product(linear + 3 * point, linear + 3 * point);
                    for (size_t i = 0; i < 3 * count; ++i)
                        out[i] = encode(linear[i]);
                });
        });
    });
    return cubeLike(cube, std::move(lattice));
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
            phantomLog2Normalized(),
            bt1886EOTFTransferFunction(),
            bt709OETFTransferFunction(),
            dolbyPQST2084WithMaxNits(100),
            dolbyPQST2084WithMaxNits(1000),
            dolbyPQST2084WithMaxNits(10000),
            hlgTransferFunction(),
            acesCCTransferFunction(),
            acesCCTTransferFunction(),
            arriLogC4TransferFunction(),
            redLog3G10TransferFunction(),
            canonLog3TransferFunction(),
            daVinciIntermediateTransferFunction(),
            appleLogTransferFunction(),
            fLogTransferFunction(),
            fLog2TransferFunction(),
            nLogTransferFunction()};
}

std::optional<LUTColorTransferFunction>
LUTColorTransferFunction::knownTranferFunctionWithName(const std::string& name) {
    for (auto& function : knownColorTransferFunctions())
        if (function.name() == name) return function;
    return std::nullopt;
}

LUTColorTransferFunction LUTColorTransferFunction::linearTransferFunction() {
    LUTColorTransferFunction result = curve([](double x) { return x; }, [](double x) { return x; }, "Linear",
                                            Type::LUTColorTransferFunctionTypeLinear);
    result.passesThrough_ = true;
    return result;
}

LUTColorTransferFunction LUTColorTransferFunction::gammaTransferFunctionWithGamma(double gamma) {
    const std::string name = fmt::sprintf("Gamma %g", gamma);
    if (gamma == 1.0) {
        LUTColorTransferFunction result = curve([](double x) { return x; }, [](double x) { return x; }, name,
                                                Type::LUTColorTransferFunctionTypeDisplay);
        result.passesThrough_ = true;
        return result;
    }
    const double inverse = 1.0 / gamma;
    return curve([gamma](double x) { return std::pow(x, gamma); },
                 [inverse](double x) { return std::pow(x, inverse); }, name,
                 Type::LUTColorTransferFunctionTypeDisplay);
}

namespace {

// "BT.1886" as this catalogue has always named it: the Rec. 709 camera
// curve with 2.2 as its exponent, a 4.5 slope up to linear 0.018 and
// 1.099 x^(1/2.2) - 0.099 above. Those two pieces never meet: at 0.018 the
// power gives 0.0780 against the slope's 0.081, so encoding fell back just
// past the join. The power lies below the slope everywhere, so the join
// cannot simply move; instead a straight bridge runs from the slope's end
// (0.018, 0.081) to the point where it touches the power curve, and both
// published pieces keep their values outside it. The curve is continuous
// and rises everywhere, and the two directions stay exact inverses.
struct LegacyBT1886Join {
    double linear;  // where the bridge meets the power curve
    double encoded; // its value there
    double slope;   // the bridge's slope
};

double legacyBT1886Power(double x) {
    return 1.099 * std::pow(x, 0.45454545454545453) - 0.099;
}

const LegacyBT1886Join& legacyBT1886Join() {
    // The tangent from (0.018, 0.081) to the concave power: where
    // p'(x) (x - 0.018) = p(x) - 0.081. Bisection in double; it settles near
    // x = 0.0261160 (encoded 0.1106088, slope 3.6482).
    static const LegacyBT1886Join join = [] {
        auto derivative = [](double x) {
            return 1.099 * 0.45454545454545453 * std::pow(x, -0.5454545454545454);
        };
        auto gap = [&](double x) { return derivative(x) * (x - 0.018) - (legacyBT1886Power(x) - 0.081); };
        double low = 0.0181, high = 0.5;
        for (int i = 0; i < 200 && high - low > 0.0; ++i) {
            const double middle = 0.5 * (low + high);
            if (middle <= low || middle >= high) break;
            (gap(middle) > 0.0 ? low : high) = middle;
        }
        const double x = 0.5 * (low + high);
        const double y = legacyBT1886Power(x);
        return LegacyBT1886Join{x, y, (y - 0.081) / (x - 0.018)};
    }();
    return join;
}

} // namespace

LUTColorTransferFunction LUTColorTransferFunction::bt1886TransferFunction() {
    const LegacyBT1886Join join = legacyBT1886Join();
    return curve(
        [join](double x) {
            const double v = clamp01(x);
            if (v <= 0.081) return v / 4.5;
            if (v < join.encoded) return 0.018 + (v - 0.081) / join.slope;
            return std::pow((v + 0.099) / 1.099, 2.2);
        },
        [join](double x) {
            if (x <= 0.018) return clamp01(4.5 * x);
            if (x < join.linear) return clamp01(0.081 + (x - 0.018) * join.slope);
            return clamp01(legacyBT1886Power(x));
        },
        "BT.1886", Type::LUTColorTransferFunctionTypeDisplay);
}

LUTColorTransferFunction LUTColorTransferFunction::bt1886EOTFTransferFunction() {
    // ITU-R BT.1886 with a zero black level: L = V^2.4, V = L^(1/2.4). Light
    // below black has no display value, so it stays at black either way
    // (OpenColorIO's REC.1886 display transform clamps the same way).
    return curve([](double x) { return std::pow(std::max(x, 0.0), 2.4); },
                 [](double x) { return std::pow(std::max(x, 0.0), 1.0 / 2.4); }, "BT.1886 EOTF",
                 Type::LUTColorTransferFunctionTypeDisplay);
}

LUTColorTransferFunction LUTColorTransferFunction::bt709OETFTransferFunction() {
    // ITU-R BT.709 camera curve, exponent 0.45, offset 0.099, in the form whose
    // linear segment meets the power curve in value and slope (OpenColorIO's
    // ExponentWithLinear with gamma 1/0.45): the break lies at code
    // 0.099 / (1/0.45 - 1) = 0.081, linear 0.0179, slope 4.514. The rounded
    // published 0.018 and 4.5 jump by 2.4e-4 at the join; this does not.
    constexpr double gamma = 1.0 / 0.45, offset = 0.099;
    const double codeBreak = offset / (gamma - 1.0);
    const double linearBreak = std::pow((codeBreak + offset) / (1.0 + offset), gamma);
    const double slope = codeBreak / linearBreak;
    return curve(
        [=](double v) { return v < codeBreak ? v / slope : std::pow((v + offset) / (1.0 + offset), gamma); },
        [=](double x) {
            return x < linearBreak ? x * slope : (1.0 + offset) * std::pow(x, 1.0 / gamma) - offset;
        },
        "BT.709 OETF", Type::LUTColorTransferFunctionTypeDisplay);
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
    LUTColorTransferFunction result =
        curve([](double x) { return exp10((clamp01(x) * 1023.0 - 685.0) / 300.0) - 0.010917913465426608; },
              [](double x) {
                  return clamp01((std::log(x + 0.010917913465426607) * 300.0 + 1577.2707887009215) /
                                 2355.544550132909);
              },
              name, Type::LUTColorTransferFunctionTypeLog);
    result.setNormalized(false);
    return result;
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
            const double t = (clamp01(x) * 1023.0 - 64.0) / 876.0;
            // Below black Canon mirrors the log curve about black (code 0.0730597).
            if (t < 0.0730597) return -(exp10((0.0730597 - t) / 0.529136) - 1.0) * 0.9 / 10.1596;
            return (exp10((t - 0.0730597) / 0.529136) - 1.0) * 0.9 / 10.1596;
        },
        [](double x) {
            const double reflection = x * 1.1111111111111112;
            const double t = reflection < 0.0 ? 0.0730597 - log10(1.0 - reflection * 10.1596) * 0.529136
                                              : log10(reflection * 10.1596 + 1.0) * 0.529136 + 0.0730597;
            return clamp01((t * 876.0 + 64.0) / 1023.0);
        },
        "CanonLog", Type::LUTColorTransferFunctionTypeLog);
}

LUTColorTransferFunction LUTColorTransferFunction::canonLog2TransferFunction() {
    return curve(
        [](double x) {
            const double t = (clamp01(x) * 1023.0 - 64.0) / 876.0;
            // Below black Canon mirrors the log curve about black (code 0.035388128).
            if (t < 0.035388128) return -(exp10((0.035388128 - t) / 0.281863093) - 1.0) * 0.9 / 87.09937546;
            return (exp10((t - 0.035388128) / 0.281863093) - 1.0) * 0.9 / 87.09937546;
        },
        [](double x) {
            // The encoding's own form of Canon's curve, 0.122412 ln(116.296 r + 1.33521), mirrored
            // about its value at black for negative light, as Canon mirrors it.
            const double reflection = x * 1.1111111111111112;
            const double black = std::log(1.33521) * 0.122412;
            const double t = reflection < 0.0
                                 ? 2.0 * black - std::log(1.33521 - reflection * 116.296) * 0.122412
                                 : std::log(reflection * 116.296 + 1.33521) * 0.122412;
            return clamp01((t * 876.0 + 64.0) / 1023.0);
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
            // Sony's linear toe takes over below zero light, where it meets the
            // log curve in value and slope.
            return clamp01(x < 0.0 ? (3444.44 * x + 90.2811) / 1023.0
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

// --- the BMDFilm curves ------------------------------------------------------------

namespace {

// Blackmagic Film Generation 5, the one Blackmagic log encoding published as
// a formula ("Blackmagic Generation 5 Color Science", Blackmagic Design 2021):
// y = D x + E below linear 0.005, y = A ln(x + B) + C above. The catalogue's
// three BMDFilm names all stand on it (see scripts/make_color_resources.py
// for why). It is computed rather than read from the resource tables: the
// from-linear table lost up to 0.66 of a 10-bit code in the shadows and
// clamped negative light to black, where the formula's linear toe goes on
// below 0.0925 down to code 0.
constexpr double kBMDA = 0.08692876065491224, kBMDB = 0.005494072432257808, kBMDC = 0.5300133392291939,
                 kBMDD = 8.283605932402494, kBMDE = 0.09246575342465753, kBMDLinearCut = 0.005;
const double kBMDLogCut = kBMDD * kBMDLinearCut + kBMDE;

LUTColorTransferFunction bmdCurve(const char* name) {
    return curve(
        [](double x) {
            const double v = clamp01(x);
            return v < kBMDLogCut ? (v - kBMDE) / kBMDD : std::exp((v - kBMDC) / kBMDA) - kBMDB;
        },
        [](double x) {
            return clamp01(x < kBMDLinearCut ? kBMDD * x + kBMDE : kBMDA * std::log(x + kBMDB) + kBMDC);
        },
        name, Type::LUTColorTransferFunctionTypeLog);
}

} // namespace

LUTColorTransferFunction LUTColorTransferFunction::bmdFilmTransferFunction() {
    return bmdCurve("BMDFilm");
}

LUTColorTransferFunction LUTColorTransferFunction::bmdFilm4KTransferFunction() {
    return bmdCurve("BMDFilm 4K");
}

LUTColorTransferFunction LUTColorTransferFunction::bmdFilm46KTransferFunction() {
    return bmdCurve("BMDFilm 4.6K");
}

} // namespace tintwell
