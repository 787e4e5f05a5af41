// Tabulated curves and the lattice passes that use them: a table stays
// within its stated error of the curve everywhere, including across cuts,
// clamps, jumps and domains where the curve is not finite; re-encoding a
// large cube through the tables stays within the same bound of the exact
// per-colour path for every catalogue curve, over codes and light far
// outside [0, 1]; the gamut pass gives exactly the per-colour arithmetic, and
// the one-pass technical conversion exactly the three steps it fuses.
#include <cmath>
#include <limits>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "lut/color/LUTColorSpace.h"
#include "lut/color/LUTColorTransferFunction.h"
#include "lut/color/LUTCurveTable.h"
#include "lut/model/LUT1D.h"
#include "lut/model/LUT3D.h"
#include "lut/model/LUTException.h"

using namespace tintwell;

namespace {

using TF = LUTColorTransferFunction;

// What a table promises: kTolerance at its check points; between them a
// smooth piece can err slightly more, so the promise tested is ten times that.
constexpr double kStatedBound = 10.0 * LUTCurveTable::kTolerance;

// Relative error above magnitude 1 and absolute below it, so values near zero are not judged by a
// vanishing denominator: got 1000.001 for 1000 scores 1e-6, got 0.5001 for 0.5 scores 1e-4.
// Non-finite expectations must be matched exactly, with NaN for NaN and the same signed infinity,
// or the error is infinite.
double errorOf(double got, double exact) {
    if (std::isnan(exact)) return std::isnan(got) ? 0.0 : std::numeric_limits<double>::infinity();
    if (std::isinf(exact)) return got == exact ? 0.0 : std::numeric_limits<double>::infinity();
    return std::fabs(got - exact) / std::max(1.0, std::fabs(exact));
}

// Inputs across and beyond a grid: both signs, zero, the tabulated octaves
// densely, the edges of the octaves, values outside them and non-finite ones.
std::vector<double> sweep(double lowest, double highest, int perOctave) {
    std::vector<double> values{0.0, -0.0, std::numeric_limits<double>::infinity(),
                               -std::numeric_limits<double>::infinity(),
                               std::numeric_limits<double>::quiet_NaN()};
    // Walks from six octaves below the lowest tabulated magnitude to six above the highest,
    // multiplying by 2^(1/perOctave) each step. With 4096 per octave that is a factor of about
    // 1.00017. Each step adds m, the double just below it toward zero, and 4m/3.
    for (double m = lowest / 64; m < highest * 64; m *= std::exp2(1.0 / perOctave))
        for (double x : {m, std::nextafter(m, 0.0), 1.0 / 3.0 * m + m}) {
            // Every magnitude is pushed with both signs, so the negative half of a grid is swept
            // as densely as the positive one.
            values.push_back(x);
            values.push_back(-x);
        }
    return values;
}

// One curve to tabulate and the share of its pieces that must survive.
struct TableCase {
    const char* name;
    LUTCurveTable::Function curve;
    LUTCurveTable::Grid grid;
    // Fewest pieces that must be kept: a table that kept nothing would
    // trivially agree with its curve.
    double keptAtLeast;
};

} // namespace

TEST(LUTCurveTable, AgreesWithItsCurveEverywhere) {
    const std::vector<TableCase> cases{
        {"steep exponential", [](double x) { return std::exp(12.0 * x); }, LUTCurveTable::kCodeGrid, 0.9},
        {"log with a linear toe",
         [](double x) { return x < 0.01 ? 5.0 * x + 0.1 : 0.25 * std::log10(x + 0.02) + 0.6; },
         LUTCurveTable::kLightGrid, 0.9},
        {"power, undefined below zero", [](double x) { return std::pow(x, 1.0 / 2.4); },
         LUTCurveTable::kLightGrid, 0.45},
        {"clamped at an odd value", [](double x) { return std::clamp(std::sqrt(std::fabs(x)), 0.0, 0.7071); },
         LUTCurveTable::kCodeGrid, 0.9},
        {"jump inside a piece", [](double x) { return x < 0.3001 ? x : x + 0.5; }, LUTCurveTable::kCodeGrid,
         0.9},
        {"tiny jump", [](double x) { return x < 0.6001 ? std::exp(x) : std::exp(x) + 3e-8; },
         LUTCurveTable::kCodeGrid, 0.9},
        {"kink", [](double x) { return std::fabs(x - 0.25); }, LUTCurveTable::kCodeGrid, 0.9},
        {"overflows", [](double x) { return std::exp(x * 1000.0); }, LUTCurveTable::kCodeGrid, 0.3},
    };
    // Each case builds its own table and is swept over that table's own range, so the bound is
    // checked per curve and grid.
    for (const TableCase& c : cases) {
        const LUTCurveTable table(c.curve, c.grid);
        // The lower shares go to curves that are NaN or overflow over much of the grid, such as
        // pow of a negative base with a fractional exponent, or exp(1000x).
        EXPECT_GE(table.keptPieces(), c.keptAtLeast * table.pieceCount()) << c.name;
        double worst = 0.0, worstAt = 0.0;
        for (double x : sweep(table.lowestTabulatedMagnitude(), table.highestTabulatedMagnitude(), 4096)) {
            const double error = errorOf(table(x), c.curve(x));
            // Records the worst error and the input that produced it, so a failure names the exact
            // x to reproduce.
            if (error > worst) worst = error, worstAt = x;
        }
        EXPECT_LE(worst, kStatedBound) << c.name << " at " << worstAt;
    }
}

TEST(LUTCurveTable, CoversTheOctavesOfItsGrid) {
    const LUTCurveTable code([](double x) { return x; }, LUTCurveTable::kCodeGrid);
    EXPECT_EQ(code.lowestTabulatedMagnitude(), std::exp2(LUTCurveTable::kCodeGrid.lowestExponent));
    EXPECT_EQ(code.highestTabulatedMagnitude(), std::exp2(LUTCurveTable::kCodeGrid.highestExponent));
    // 7168 pieces, which is 2 * 14 * 256.
    EXPECT_EQ(code.pieceCount(), size_t{2} * 14 * 256);
    // A straight line is a cubic: every piece is kept and exact to rounding.
    EXPECT_EQ(code.keptPieces(), code.pieceCount());
    // Checks negative inputs, a value near 2^-12 and values past 1, each to a relative 1e-15.
    for (double x : {-3.9, -0.5, 0.000245, 0.3, 0.999, 3.99})
        EXPECT_NEAR(code(x), x, 1e-15 * std::fabs(x)) << x;
}

// --- the lattice passes ----------------------------------------------------------

namespace {

// A cube large enough to take the tabulated path, holding `values` in turn
// (three channels from consecutive entries), every `unsetEvery`-th point unset.
std::shared_ptr<LUT3D> cubeHolding(const std::vector<double>& values, size_t unsetEvery = 0) {
    // Grows the edge until the cube has at least kTabulatedFromPoints points and enough channel
    // slots for every value to appear once. The 120066 code values need size^3 >= 40022, so the
    // edge is at least 35 (42875 points).
    size_t size = 2;
    while (size * size * size < TF::kTabulatedFromPoints || size * size * size * 3 < values.size())
        ++size;
    const size_t points = size * size * size;
    LUTSampleVector samples(points * 3);
    for (size_t i = 0; i < samples.size(); ++i) {
        // The values repeat cyclically if the cube has more slots than values.
        const double v = values[i % values.size()];
        // Non-finite inputs become 0.0, so the cube itself only ever holds finite numbers. The NaN
        // and infinity entries of a sweep reach the lattice passes only through the curves.
        samples[i] = std::isfinite(v) ? v : 0.0;
    }
    LUTLattice lattice(size, std::move(samples));
    auto cube = std::make_shared<LUT3D>(size, 0.0, 1.0, std::move(lattice));
    // With unsetEvery = n, every point whose flat index (red fastest) is a multiple of n stays
    // blank. Index 0 is therefore always unset, and the rest are copied into a fresh lattice.
    if (unsetEvery) {
        auto blank = LUT3D::blankLatticeArrayOfSize(size);
        cube->LUTSerialLoopWithBlock([&](size_t r, size_t g, size_t b) {
            if ((r + size * (g + size * b)) % unsetEvery) blank.setColor(*cube->colorAtR(r, g, b), r, g, b);
        });
        cube->setLatticeArray(std::move(blank));
    }
    return cube;
}

std::vector<double> codeValues() {
    // -1.5 to 3.5 in steps of about 4e-5, and the code values of a 65-point cube.
    std::vector<double> values;
    // 120001 evenly spaced codes from -1.5 to 3.5, far outside [0, 1] on both sides.
    for (int i = 0; i <= 120000; ++i)
        values.push_back(-1.5 + 5.0 * i / 120000.0);
    // The exact node values i/64, so codes that a 65-point cube would hold are present bit for
    // bit.
    for (int i = 0; i <= 64; ++i)
        values.push_back(i / 64.0);
    return values;
}

std::vector<double> lightValues() {
    // Light from far below 1e-9 to far above 1e6, both signs, then a fine ramp over [-0.2, 1.5] in
    // steps of 4.25e-5.
    std::vector<double> values = sweep(1e-9, 1e6, 512);
    for (int i = 0; i <= 40000; ++i)
        values.push_back(-0.2 + 1.7 * i / 40000.0);
    return values;
}

// The largest error of the cube pass against the per-colour path, and where.
struct PassError {
    double worst = 0.0;
    LUTColor input, got, expected;
};

// Runs the lattice pass once, then compares each point against the per-colour transform of the
// same input, channel by channel.
PassError passError(const LUT3D& cube, const TF& from, const TF& to) {
    const LUTPtr result = TF::transformedLUTFromLUT(cube, from, to);
    PassError error;
    cube.LUTSerialLoopWithBlock([&](size_t r, size_t g, size_t b) {
        const std::optional<LUTColor> input = cube.colorAtR(r, g, b);
        const std::optional<LUTColor> got = result->colorAtR(r, g, b);
        // An unset input must stay unset. A set result there counts as infinite error and is
        // marked with input (-1, -1, -1).
        if (!input) {
            if (got)
                error.worst = std::numeric_limits<double>::infinity(), error.input = LUTColor(-1, -1, -1);
            return;
        }
        const LUTColor expected = TF::transformedColorFromColor(*input, from, to);
        const double e =
            std::max({errorOf(got->red(), expected.red()), errorOf(got->green(), expected.green()),
                      errorOf(got->blue(), expected.blue())});
        // Keeps the worst point's input, result and expectation for the failure message.
        if (e > error.worst) error = {e, *input, *got, expected};
    });
    return error;
}

std::string described(const PassError& e) {
    // Seventeen significant digits let any double be printed so that it reads back to the same
    // value, so a reported input can be pasted into a reproduction.
    return fmt::format("error {:.3g} at ({:.17g}, {:.17g}, {:.17g}): ({:.17g}, {:.17g}, {:.17g}) for "
                       "({:.17g}, {:.17g}, {:.17g})",
                       e.worst, e.input.red(), e.input.green(), e.input.blue(), e.got.red(), e.got.green(),
                       e.got.blue(), e.expected.red(), e.expected.green(), e.expected.blue());
}

} // namespace

TEST(LUTColorLatticePasses, EveryCurveDecodesALargeCubeWithinTheBound) {
    // Every 97th point is unset, so the pass must also keep holes where they are.
    const auto cube = cubeHolding(codeValues(), 97);
    const TF linear = TF::linearTransferFunction();
    for (const TF& curve : TF::knownColorTransferFunctions()) {
        // Every catalogue curve must claim the tabulated path here. Otherwise the bound check
        // below would only compare the per-colour path with itself.
        ASSERT_TRUE(curve.tabulatesLattices()) << curve.name();
        const PassError error = passError(*cube, curve, linear);
        EXPECT_LE(error.worst, kStatedBound) << curve.name() << ": " << described(error);
    }
}

TEST(LUTColorLatticePasses, EveryCurveEncodesALargeCubeWithinTheBound) {
    // A different hole spacing from decoding (89, not 97), so the holes fall on other values.
    const auto cube = cubeHolding(lightValues(), 89);
    const TF linear = TF::linearTransferFunction();
    for (const TF& curve : TF::knownColorTransferFunctions()) {
        const PassError error = passError(*cube, linear, curve);
        EXPECT_LE(error.worst, kStatedBound) << curve.name() << ": " << described(error);
    }
}

TEST(LUTColorLatticePasses, ReencodingBetweenCurvesStaysWithinTheBound) {
    // No holes: this test is about the combined error of two tables.
    const auto cube = cubeHolding(codeValues());
    const std::vector<std::pair<TF, TF>> pairs{
        {TF::alexaLogCV3TransferFunctionWithEI(800), TF::sLog3TransferFunction()},
        {TF::sLog3TransferFunction(), TF::bt1886TransferFunction()},
        {TF::acesCCTransferFunction(), TF::dolbyPQST2084WithMaxNits(1000)},
        {TF::redLog3G10TransferFunction(), TF::appleLogTransferFunction()},
        {TF::arriLogC4TransferFunction(), TF::hlgTransferFunction()},
    };
    for (const auto& [from, to] : pairs) {
        const PassError error = passError(*cube, from, to);
        // The decoder's error is scaled by the encoder's slope (a code value
        // per stop of light at most) before the encoder adds its own.
        EXPECT_LE(error.worst, 2.0 * kStatedBound)
            << from.name() << " to " << to.name() << ": " << described(error);
    }
}

TEST(LUTColorLatticePasses, OnlyLargeCubesAndCatalogueCurvesAreTabulated) {
    const TF logC = TF::alexaLogCV3TransferFunctionWithEI(800), sLog3 = TF::sLog3TransferFunction();
    const TF callers = TF::LUTColorTransferFunctionWithTransformedToLinearBlock1D(
        [](double x) { return std::exp(9.0 * x) - 1.0; }, [](double x) { return std::log1p(x) / 9.0; },
        "mine", LUTColorTransferFunctionTypeLog);
    // A curve built from caller functions is never tabulated, whatever the cube size.
    EXPECT_FALSE(callers.tabulatesLattices());
    const auto small = LUT3D::LUTIdentityOfSize(31, -0.5, 1.5);
    const auto large = cubeHolding(codeValues(), 31);
    struct Case {
        std::shared_ptr<LUT3D> cube;
        TF from, to;
        bool exact;
    };
    // "exact" means the pass matches the per-colour path bit for bit. The tabulated cases must
    // show some error (above 0) to prove the table was used, yet stay within the bound.
    const std::vector<Case> cases{{small, logC, sLog3, true},
                                  {large, callers, callers, true},
                                  {large, logC, sLog3, false},
                                  // The catalogue side of a mixed pair still goes through its table.
                                  {large, callers, sLog3, false},
                                  {large, logC, callers, false}};
    for (const Case& c : cases) {
        const PassError error = passError(*c.cube, c.from, c.to);
        const std::string what = fmt::format("{} points, {} to {}: {}", c.cube->size(), c.from.name(),
                                             c.to.name(), described(error));
        if (c.exact)
            EXPECT_EQ(error.worst, 0.0) << what;
        else
            EXPECT_TRUE(error.worst > 0.0 && error.worst <= kStatedBound) << what;
    }
}

TEST(LUTColorLatticePasses, GamutPassIsThePerColourArithmetic) {
    using Space = LUTColorSpace;
    using White = LUTColorSpaceWhitePoint;
    // Values that overflow single precision in the matrix come out as 0.0.
    std::vector<double> values = lightValues();
    // 5e-324 is the smallest subnormal double and is zero in single precision; the others sit at
    // or beyond the float range.
    values.insert(values.end(), {3e38, -3e38, 1e300, 5e-324});
    const auto cube = cubeHolding(values, 53);
    struct Conversion {
        Space from;
        White fromWhite;
        Space to;
        White toWhite;
        bool bradford;
    };
    const std::vector<Conversion> conversions{
        {Space::acesAP1ColorSpace(), White::d60WhitePoint(), Space::rec709ColorSpace(),
         White::d65WhitePoint(), true},
        {Space::alexaWideGamutColorSpace(), White::d65WhitePoint(), Space::sGamutColorSpace(),
         White::d65WhitePoint(), false},
        // Footlambert compensation on the way in and on the way out.
        {Space::dciXYZColorSpace(), White::xyzWhitePoint(), Space::xyzColorSpace(), White::xyzWhitePoint(),
         false},
        {Space::xyzColorSpace(), White::xyzWhitePoint(), Space::dciXYZColorSpace(), White::xyzWhitePoint(),
         false},
    };
    for (const Conversion& c : conversions) {
        const LUTMatrix3 M =
            Space::transformationMatrixFromColorSpace(c.from, c.fromWhite, c.to, c.toWhite, c.bradford);
        // in undoes the source space's compensation and out applies the target's.
        const double in = 1.0 / c.from.forwardFootlambertCompensation();
        const double out = c.to.forwardFootlambertCompensation();
        // When the two factors cancel (in == 1/out), the reference skips both scalings. The pass's
        // result must then equal the unscaled arithmetic exactly.
        const bool compensates = in != 1.0 / out;
        const auto converted = Space::convertLUT3D(*cube, c.from, c.fromWhite, c.to, c.toWhite, c.bradford);
        size_t mismatches = 0;
        cube->LUTSerialLoopWithBlock([&](size_t r, size_t g, size_t b) {
            const std::optional<LUTColor> color = cube->colorAtR(r, g, b);
            const std::optional<LUTColor> got = converted->colorAtR(r, g, b);
            if (!color) {
                // A blank point that the conversion fills counts as a mismatch.
                mismatches += got.has_value();
                return;
            }
            const LUTColor scaled = compensates ? color->colorByMultiplyingByNumber(in) : *color;
            // The reference multiplies in single precision, as the channels are cast to float. The
            // comparison below is therefore exact equality, not a tolerance.
            const LUTVector3 v =
                M * LUTVector3{static_cast<float>(scaled.red()), static_cast<float>(scaled.green()),
                               static_cast<float>(scaled.blue())};
            // Channels come back from the float vector and are widened to double.
            LUTColor expected(v[0], v[1], v[2]);
            if (compensates) expected = expected.colorByMultiplyingByNumber(out);
            mismatches += !got || got->red() != expected.red() || got->green() != expected.green() ||
                          got->blue() != expected.blue();
        });
        EXPECT_EQ(mismatches, 0u) << c.from.name() << " to " << c.to.name();
    }
}

namespace {

// Compares the flat sample arrays of two cubes, treating NaN as equal to NaN so curves that yield
// NaN can still match. Different sizes or lengths are never the same.
bool sameSamples(const LUT3D& a, const LUT3D& b) {
    const LUTSampleVector &x = a.latticeArray().values(), &y = b.latticeArray().values();
    if (a.size() != b.size() || x.size() != y.size()) return false;
    for (size_t i = 0; i < x.size(); ++i)
        if (!(x[i] == y[i] || (std::isnan(x[i]) && std::isnan(y[i])))) return false;
    return true;
}

} // namespace

// The one-pass technical conversion is the three operations one after the
// other, sample for sample, on whichever path each takes.
TEST(LUTColorLatticePasses, OnePassConversionIsTheThreeSteps) {
    using Space = LUTColorSpace;
    const TF logC = TF::alexaLogCV3TransferFunctionWithEI(800), linear = TF::linearTransferFunction();
    // The curve permutes and squares channels (decoding takes g*g, b, r; encoding clamps before
    // sqrt). Its result therefore depends on the whole colour, not on each channel alone.
    const TF rotated = TF::LUTColorTransferFunctionWithTransformedToLinearBlock(
        [](double r, double g, double b) { return LUTColor(g * g, b, r); },
        [](double r, double g, double b) { return LUTColor(b, std::sqrt(std::max(r, 0.0)), g); }, "rotated",
        LUTColorTransferFunctionTypeLog);
    // A 16-point shaper over [-0.25, 1.25] ahead of a 5-point identity cube. The one-pass
    // conversion has to account for the shaper as the step-by-step path does.
    auto shaped = LUT3D::LUT3DWithShaper(LUT1D::LUTIdentityOfSize(16, -0.25, 1.25),
                                         *LUT3D::LUTIdentityOfSize(5, 0.0, 1.0));
    struct Case {
        const char* what;
        std::shared_ptr<LUT3D> cube;
        Space from, to;
        TF fromCurve, toCurve;
        bool bradford;
    };
    const std::vector<Case> cases{
        {"large, tabulated", cubeHolding(codeValues(), 41), Space::alexaWideGamutColorSpace(),
         Space::sGamutColorSpace(), logC, TF::sLog3TransferFunction(), false},
        {"large, Bradford", cubeHolding(codeValues()), Space::acesAP1ColorSpace(), Space::rec709ColorSpace(),
         TF::acesCCTransferFunction(), TF::bt1886TransferFunction(), true},
        {"small, exact", LUT3D::LUTIdentityOfSize(17, -0.5, 1.5), Space::vGamutColorSpace(),
         Space::rec2020ColorSpace(), TF::vLogTransferFunction(), TF::hlgTransferFunction(), false},
        {"linear on both sides", cubeHolding(lightValues(), 7), Space::rec709ColorSpace(),
         Space::rec2020ColorSpace(), linear, linear, false},
        {"colour-function curves", cubeHolding(codeValues()), Space::rec709ColorSpace(),
         Space::dciP3ColorSpace(), rotated, logC, false},
        {"footlambert compensation", cubeHolding(codeValues()), Space::dciXYZColorSpace(),
         Space::xyzColorSpace(), TF::gammaTransferFunctionWithGamma(2.6), logC, false},
        {"shaped", shaped, Space::rec709ColorSpace(), Space::adobeRGBColorSpace(), TF::sRGBTransferFunction(),
         TF::sRGBTransferFunction(), false},
    };
    for (const Case& c : cases) {
        // Each space's default white, or XYZ's, so neither side needs a white passed in.
        const auto fromWhite = c.from.defaultWhitePointOrXYZ(), toWhite = c.to.defaultWhitePointOrXYZ();
        const auto linearised = TF::transformedLUTFromLUT(*c.cube, c.fromCurve, linear);
        // The curve pass returns a LUTPtr; casting to LUT3D selects the cube overload of the gamut
        // conversion.
        const auto converted = Space::convertLUT3D(static_cast<const LUT3D&>(*linearised), c.from, fromWhite,
                                                   c.to, toWhite, c.bradford);
        // Encoding back from linear completes the three-step reference that the one-pass result is
        // compared against.
        const auto steps =
            std::static_pointer_cast<LUT3D>(TF::transformedLUTFromLUT(*converted, linear, c.toCurve));
        const auto onePass = Space::convertLUT3D(*c.cube, c.from, fromWhite, c.fromCurve, c.to, toWhite,
                                                 c.toCurve, c.bradford);
        // The one-pass result must equal the three steps sample for sample, NaN included.
        EXPECT_TRUE(sameSamples(*onePass, *steps)) << c.what;
        // The result must differ from the input with its shaper merged. A pass that changed
        // nothing cannot pass.
        EXPECT_FALSE(sameSamples(*onePass, *c.cube->LUT3DByMergingShaper())) << c.what;
        // The input range must also come out the same, not only the samples.
        EXPECT_EQ(onePass->inputLowerBound(), steps->inputLowerBound()) << c.what;
        EXPECT_EQ(onePass->inputUpperBound(), steps->inputUpperBound()) << c.what;
    }
}

TEST(LUTColorLatticePasses, OnePassConversionRefusesBradfordWithAMatrixSpace) {
    const TF logC = TF::alexaLogCV3TransferFunctionWithEI(800);
    const auto cube = LUT3D::LUTIdentityOfSize(3, 0.0, 1.0);
    const auto dcdm = LUTColorSpace::dciXYZColorSpace(), rec709 = LUTColorSpace::rec709ColorSpace();
    try {
        // Asking for Bradford adaptation with DCI XYZ as the source must throw before any work is
        // done.
        LUTColorSpace::convertLUT3D(*cube, dcdm, dcdm.defaultWhitePointOrXYZ(), logC, rec709,
                                    *rec709.defaultWhitePoint(), logC, true);
        FAIL() << "Bradford with a matrix space was accepted";
    } catch (const LUTException& e) {
        // Only a LUTException named ColorSpaceConversionError passes. Any other exception type
        // escapes the catch and fails the test.
        EXPECT_EQ(e.name(), "ColorSpaceConversionError");
    }
}
