// Our curves and conversions against OpenColorIO 2.1's built-in transforms
// wherever both define the same thing:
//  - camera transforms ("..._to_ACES2065-1") on the neutral axis, where the
//    gamut matrix (its rows sum to 1) leaves only the log curve;
//  - "CURVE - ST-2084_to_LINEAR", PQ in nits / 100;
//  - the display transforms from CIE XYZ (D65) to Rec. 709 with a pure 2.4 or
//    2.2 power and with the sRGB curve;
//  - the "_BFD" utilities, Bradford adaptations between ACES and D65;
//  - `tintwell make` against the camera transforms on the neutral axis;
//  - the current camera curves and gamuts (Log3G10 and REDWideGamutRGB,
//    Canon Log 3, ACEScc and ACEScct with AP1, the Venice gamuts), the
//    BT.1886 and BT.709 curves, PQ and the P3-D65 and Rec. 2100 displays.
// Where our constants differ from the published ones (REDLogFilm,
// CanonLog2, the D65 white), the difference is measured and bounded, and
// printed for the record.
#include <cmath>
#include <cstdio>
#include <filesystem>

#include <unistd.h>

#include <gtest/gtest.h>

#include "../cli/CliTestSupport.h"
#include "lut/color/LUTColorSpace.h"
#include "lut/model/LUT3D.h"

#ifdef TINTWELL_HAVE_OPENCOLORIO
#include <OpenColorIO/OpenColorIO.h>
namespace OCIO = OCIO_NAMESPACE;
#endif

namespace tintwell {
namespace {

#ifdef TINTWELL_HAVE_OPENCOLORIO

using TF = LUTColorTransferFunction;
using Space = LUTColorSpace;
using White = LUTColorSpaceWhitePoint;

OCIO::ConstCPUProcessorRcPtr builtin(const std::string& style,
                                     OCIO::TransformDirection direction = OCIO::TRANSFORM_DIR_FORWARD) {
    auto transform = OCIO::BuiltinTransform::Create();
    transform->setStyle(style.c_str());
    transform->setDirection(direction);
    // Lossless: no fast approximations of log, exp and pow.
    return OCIO::Config::CreateRaw()->getProcessor(transform)->getOptimizedCPUProcessor(
        OCIO::BIT_DEPTH_F32, OCIO::BIT_DEPTH_F32, OCIO::OPTIMIZATION_LOSSLESS);
}

std::array<float, 3> apply(const OCIO::ConstCPUProcessorRcPtr& processor, float r, float g, float b) {
    std::array<float, 3> pixel{r, g, b};
    processor->applyRGB(pixel.data());
    return pixel;
}

// OpenColorIO's transform as a matrix, read off the unit vectors.
LUTMatrix3 matrixOf(const OCIO::ConstCPUProcessorRcPtr& processor) {
    LUTMatrix3 m;
    for (int column = 0; column < 3; ++column) {
        std::array<float, 3> unit{0, 0, 0};
        unit[size_t(column)] = 1;
        const auto out = apply(processor, unit[0], unit[1], unit[2]);
        for (int row = 0; row < 3; ++row)
            m.m[size_t(row)][size_t(column)] = out[size_t(row)];
    }
    return m;
}

double relativeDifference(double ours, double theirs) {
    return std::fabs(ours - theirs) / std::max(1.0, std::fabs(theirs));
}

// The largest relative difference between our decoding of code values in
// [low, high] and the camera transform's output on the neutral axis, over all
// three channels.
double neutralAxisDifference(const TF& curve, const std::string& style, double low = 0.0, double high = 1.0) {
    const auto processor = builtin(style);
    double worst = 0.0;
    for (int i = 0; i <= 1000; ++i) {
        const double code = low + (high - low) * i / 1000.0;
        const double ours = curve.transformedToLinearFromColor(LUTColor::colorWithValue(code)).red();
        for (float theirs : apply(processor, float(code), float(code), float(code)))
            worst = std::max(worst, relativeDifference(ours, theirs));
    }
    return worst;
}

void report(const char* what, double difference) {
    std::printf("[ocio] %-58s max difference %.3g\n", what, difference);
}

// The curves whose constants are the makers' own agree to single precision.
TEST(ColorOCIOCrossCheck, CameraLogCurvesOnTheNeutralAxis) {
    const double logC = neutralAxisDifference(TF::alexaLogCV3TransferFunctionWithEI(800),
                                              "ARRI_ALEXA-LOGC-EI800-AWG_to_ACES2065-1");
    const double sLog3 =
        neutralAxisDifference(TF::sLog3TransferFunction(), "SONY_SLOG3-SGAMUT3_to_ACES2065-1");
    const double vLog =
        neutralAxisDifference(TF::vLogTransferFunction(), "PANASONIC_VLOG-VGAMUT_to_ACES2065-1");
    report("AlexaV3LogC EI 800 vs ARRI_ALEXA-LOGC-EI800-AWG_to_ACES2065-1", logC);
    report("S-Log3 vs SONY_SLOG3-SGAMUT3_to_ACES2065-1", sLog3);
    report("V-Log vs PANASONIC_VLOG-VGAMUT_to_ACES2065-1", vLog);
    EXPECT_LT(logC, 2e-5);
    EXPECT_LT(sLog3, 2e-5);
    EXPECT_LT(vLog, 2e-5);
}

// The current curves OpenColorIO carries, each on the neutral axis of its
// camera transform (the gamut matrices keep grey grey), over the code range
// the maker defines. The tolerance of each row is what single precision and
// the way OpenColorIO evaluates the curve allow: relative to the value, or
// absolute below 1.
TEST(ColorOCIOCrossCheck, CurrentCurvesOnTheNeutralAxis) {
    struct Case {
        TF curve;
        const char* style;
        double low, high, tolerance;
    };
    const Case cases[] = {
        {TF::redLog3G10TransferFunction(), "RED_LOG3G10-RWG_to_ACES2065-1", -0.05, 1.0, 2e-5},
        {TF::canonLog3TransferFunction(), "CANON_CLOG3-CGAMUT_to_ACES2065-1", 0.0, 1.0, 2e-5},
        // Canon Log 2 over the whole code range, below black included, where
        // Canon mirrors the curve (the log branch there was 0.009 off).
        {TF::canonLog2TransferFunction(), "CANON_CLOG2-CGAMUT_to_ACES2065-1", 0.0, 1.0, 2e-5},
        {TF::acesCCTransferFunction(), "ACEScc_to_ACES2065-1", -0.3, 1.4, 2e-5},
        {TF::acesCCTTransferFunction(), "ACEScct_to_ACES2065-1", 0.0, 1.4, 2e-5},
        {TF::acesCCTTransferFunction(), "CURVE - ACEScct-LOG_to_LINEAR", 0.0, 1.4, 2e-5},
        {TF::sLog3TransferFunction(), "SONY_SLOG3-SGAMUT3-VENICE_to_ACES2065-1", 0.0, 1.0, 2e-5},
    };
    for (const Case& c : cases) {
        const double difference = neutralAxisDifference(c.curve, c.style, c.low, c.high);
        report((c.curve.name() + " vs " + c.style).c_str(), difference);
        EXPECT_LT(difference, c.tolerance) << c.style;
    }
}

// A camera transform's gamut matrix, read off by encoding light with our
// curve (checked above to agree with the transform's) and subtracting black.
LUTMatrix3 gamutMatrixOf(const std::string& style, const TF& curve) {
    const auto processor = builtin(style);
    const double black = curve.linearToTransformedFromColor(LUTColor::colorWithValue(0.0)).red();
    const double half = curve.linearToTransformedFromColor(LUTColor::colorWithValue(0.5)).red();
    const auto zero = apply(processor, float(black), float(black), float(black));
    LUTMatrix3 m;
    for (int column = 0; column < 3; ++column) {
        std::array<float, 3> in{float(black), float(black), float(black)};
        in[size_t(column)] = float(half);
        const auto out = apply(processor, in[0], in[1], in[2]);
        for (int row = 0; row < 3; ++row)
            m.m[size_t(row)][size_t(column)] = (out[size_t(row)] - zero[size_t(row)]) / 0.5f;
    }
    return m;
}

double largestDifference(const LUTMatrix3& a, const LUTMatrix3& b) {
    double worst = 0.0;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            worst = std::max(worst, double(std::fabs(a.at(r, c) - b.at(r, c))));
    return worst;
}

// A catalogue space under another white (the makers compute with BT.709's
// D65, 0.3127 0.3290).
Space withWhite(const Space& space, const White& white) {
    return Space::LUTColorSpaceWithDefaultWhitePoint(
        white, space.redChromaticityX(), space.redChromaticityY(), space.greenChromaticityX(),
        space.greenChromaticityY(), space.blueChromaticityX(), space.blueChromaticityY(),
        space.name() + " (BT.709 white)");
}

TEST(ColorOCIOCrossCheck, CurrentGamuts) {
    const White bt709D65{0.3127, 0.3290, "D65 (BT.709)"};
    const White acesWhite = White::d60WhitePoint();
    const Space ap0 = Space::acesGamutColorSpace();
    // Sony's Venice matrices share their D65-to-ACES adaptation with
    // S-Gamut3's, so Venice to S-Gamut3 (both D65) is the product of the two
    // transforms with the adaptation cancelled: our primaries must give it.
    const LUTMatrix3 sGamut3ToACES =
        gamutMatrixOf("SONY_SLOG3-SGAMUT3_to_ACES2065-1", TF::sLog3TransferFunction());
    struct VeniceCase {
        Space space;
        const char* style;
    };
    const VeniceCase venice[] = {
        {Space::veniceSGamut3ColorSpace(), "SONY_SLOG3-SGAMUT3-VENICE_to_ACES2065-1"},
        {Space::veniceSGamut3CineColorSpace(), "SONY_SLOG3-SGAMUT3.CINE-VENICE_to_ACES2065-1"},
    };
    for (const VeniceCase& c : venice) {
        const LUTMatrix3 theirs =
            sGamut3ToACES.inverse() * gamutMatrixOf(c.style, TF::sLog3TransferFunction());
        const LUTMatrix3 ours = Space::transformationMatrixFromColorSpace(
            c.space, bt709D65, Space::sGamutColorSpace(), bt709D65, false);
        const double difference = largestDifference(ours, theirs);
        report((c.space.name() + " to S-Gamut3 vs " + c.style).c_str(), difference);
        EXPECT_LT(difference, 2e-5) << c.style;
    }
    // RED adapts to the ACES white with Bradford, as we do.
    const double red = largestDifference(
        Space::transformationMatrixFromColorSpace(withWhite(Space::redWideGamutRGBColorSpace(), bt709D65),
                                                  bt709D65, ap0, acesWhite, true),
        gamutMatrixOf("RED_LOG3G10-RWG_to_ACES2065-1", TF::redLog3G10TransferFunction()));
    report("REDWideGamutRGB to ACES (Bradford) vs RED_LOG3G10-RWG_to_ACES2065-1", red);
    EXPECT_LT(red, 2e-5);
    // AP1 and AP0 share the ACES white: no adaptation at all.
    const double ap1 = largestDifference(Space::transformationMatrixFromColorSpace(
                                             Space::acesAP1ColorSpace(), acesWhite, ap0, acesWhite, false),
                                         matrixOf(builtin("ACEScg_to_ACES2065-1")));
    report("ACES AP1 to ACES Gamut vs ACEScg_to_ACES2065-1", ap1);
    EXPECT_LT(ap1, 2e-5);
}

// BT.709's camera curve with exponent 0.45 is OpenColorIO's
// ExponentWithLinear with gamma 1/0.45 and offset 0.099, in both directions.
TEST(ColorOCIOCrossCheck, BT709CameraCurveIsExponentWithLinear) {
    auto transform = OCIO::ExponentWithLinearTransform::Create();
    const double gamma = 1.0 / 0.45;
    transform->setGamma({gamma, gamma, gamma, 1.0});
    transform->setOffset({0.099, 0.099, 0.099, 0.0});
    auto processorIn = [&](OCIO::TransformDirection direction) {
        transform->setDirection(direction);
        return OCIO::Config::CreateRaw()->getProcessor(transform)->getOptimizedCPUProcessor(
            OCIO::BIT_DEPTH_F32, OCIO::BIT_DEPTH_F32, OCIO::OPTIMIZATION_LOSSLESS);
    };
    const auto decode = processorIn(OCIO::TRANSFORM_DIR_FORWARD);
    const auto encode = processorIn(OCIO::TRANSFORM_DIR_INVERSE);
    const TF curve = TF::bt709OETFTransferFunction();
    double worstDecode = 0.0, worstEncode = 0.0;
    for (int i = 0; i <= 1000; ++i) {
        const double value = i / 1000.0;
        worstDecode = std::max(
            worstDecode, std::fabs(curve.transformedToLinearFromColor(LUTColor::colorWithValue(value)).red() -
                                   apply(decode, float(value), float(value), float(value))[0]));
        worstEncode = std::max(
            worstEncode, std::fabs(curve.linearToTransformedFromColor(LUTColor::colorWithValue(value)).red() -
                                   apply(encode, float(value), float(value), float(value))[0]));
    }
    report("BT.709 OETF vs ExponentWithLinear (decode)", worstDecode);
    report("BT.709 OETF vs ExponentWithLinear (encode)", worstEncode);
    EXPECT_LT(worstDecode, 2e-6);
    EXPECT_LT(worstEncode, 2e-6);
}

// Our catalogue fixes constants of its own for REDLogFilm; the test holds
// them to the catalogue (LUTColorTransferFunctionTests) and bounds how far they lie from
// the published curves OpenColorIO carries.
TEST(ColorOCIOCrossCheck, CurvesWhoseConstantsThePartFixesDifferently) {
    // RED's LogFilm is Cineon normalised by (1 - black offset); ours has
    // no normalisation and a slightly different offset.
    const double redLogFilm =
        neutralAxisDifference(TF::redLogFilmTransferFunction(), "RED_REDLOGFILM-RWG_to_ACES2065-1", 0.1, 1.0);
    report("REDLogFilm (ours) vs RED_REDLOGFILM-RWG_to_ACES2065-1", redLogFilm);
    EXPECT_LT(redLogFilm, 0.05);
}

TEST(ColorOCIOCrossCheck, PQIsST2084InNitsOverTheMaximum) {
    const auto processor = builtin("CURVE - ST-2084_to_LINEAR");
    const auto inverse = builtin("CURVE - LINEAR_to_ST-2084");
    const TF pq100 = TF::dolbyPQST2084WithMaxNits(100), pq10000 = TF::dolbyPQST2084WithMaxNits(10000);
    double worst = 0.0, worstEncode = 0.0;
    for (int i = 0; i <= 1000; ++i) {
        const double code = i / 1000.0;
        const float theirs = apply(processor, float(code), float(code), float(code))[0];
        // OpenColorIO's scale is nits / 100: our curve at 100 nits, or at
        // 10000 nits times 100.
        worst = std::max(
            worst, relativeDifference(
                       pq100.transformedToLinearFromColor(LUTColor::colorWithValue(code)).red(), theirs));
        worst = std::max(
            worst,
            relativeDifference(
                100.0 * pq10000.transformedToLinearFromColor(LUTColor::colorWithValue(code)).red(), theirs));
        const double nitsOver100 = std::pow(10.0, -4.0 + 6.0 * i / 1000.0);
        const float encoded = apply(inverse, float(nitsOver100), float(nitsOver100), float(nitsOver100))[0];
        worstEncode = std::max(
            worstEncode,
            std::fabs(pq100.linearToTransformedFromColor(LUTColor::colorWithValue(nitsOver100)).red() -
                      encoded));
    }
    report("Dolby PQ vs CURVE - ST-2084_to_LINEAR (relative)", worst);
    report("Dolby PQ vs CURVE - LINEAR_to_ST-2084 (code values)", worstEncode);
    EXPECT_LT(worst, 2e-5);
    EXPECT_LT(worstEncode, 2e-6);
}

// XYZ (D65) to a Rec. 709 display, compared in linear light so that the
// steep start of the encoding does not magnify single-precision noise.
double displayDifference(const std::string& style, const TF& curve, const Space& display, const White& d65,
                         double decodeGamma) {
    const auto processor = builtin(style);
    auto cube = LUT3D::LUTIdentityOfSize(17, 0, 1);
    const auto linear =
        Space::convertLUT3D(*cube, Space::xyzColorSpace(), White::xyzWhitePoint(), display, d65, false);
    const auto encoded = TF::transformedLUTFromLUT(*linear, TF::linearTransferFunction(), curve);
    double worst = 0.0;
    cube->LUTSerialLoopWithBlock([&](size_t r, size_t g, size_t b) {
        const LUTColor in = *cube->colorAtR(r, g, b);
        const LUTColor lin = *linear->colorAtR(r, g, b);
        if (lin.minimumValue() < 0.0 || lin.maximumValue() > 1.0) return; // outside the display
        const auto theirs = apply(processor, float(in.red()), float(in.green()), float(in.blue()));
        const LUTColor ours = *encoded->colorAtR(r, g, b);
        for (int c = 0; c < 3; ++c) {
            const double mine = ours.rgbArray()[size_t(c)];
            const double other = theirs[size_t(c)];
            const double a = decodeGamma > 0
                                 ? std::pow(mine, decodeGamma)
                                 : curve.transformedToLinearFromColor(LUTColor::colorWithValue(mine)).red();
            const double b2 = decodeGamma > 0
                                  ? std::pow(other, decodeGamma)
                                  : curve.transformedToLinearFromColor(LUTColor::colorWithValue(other)).red();
            worst = std::max(worst, std::fabs(a - b2));
        }
    });
    return worst;
}

TEST(ColorOCIOCrossCheck, DisplayTransformsFromXYZ) {
    const White bt709D65{0.3127, 0.3290, "D65 (BT.709)"};
    const White d65 = White::d65WhitePoint();
    struct Case {
        const char* style;
        Space space;
        TF curve;
        double gamma;
    };
    // Compared in linear light: by the power where the curve is one, else by
    // our decoding of both codes.
    const Case cases[] = {
        {"DISPLAY - CIE-XYZ-D65_to_REC.1886-REC.709", Space::rec709ColorSpace(),
         TF::gammaTransferFunctionWithGamma(2.4), 2.4},
        {"DISPLAY - CIE-XYZ-D65_to_REC.1886-REC.709", Space::rec709ColorSpace(),
         TF::bt1886EOTFTransferFunction(), 2.4},
        {"DISPLAY - CIE-XYZ-D65_to_REC.1886-REC.2020", Space::rec2100ColorSpace(),
         TF::bt1886EOTFTransferFunction(), 2.4},
        {"DISPLAY - CIE-XYZ-D65_to_G2.2-REC.709", Space::rec709ColorSpace(),
         TF::gammaTransferFunctionWithGamma(2.2), 2.2},
        {"DISPLAY - CIE-XYZ-D65_to_sRGB", Space::rec709ColorSpace(), TF::sRGBTransferFunction(), 0.0},
        {"DISPLAY - CIE-XYZ-D65_to_G2.6-P3-D65", Space::p3D65ColorSpace(),
         TF::gammaTransferFunctionWithGamma(2.6), 2.6},
        // OpenColorIO's PQ displays take linear 1.0 as 100 nits.
        {"DISPLAY - CIE-XYZ-D65_to_REC.2100-PQ", Space::rec2100ColorSpace(),
         TF::dolbyPQST2084WithMaxNits(100), 0.0},
        {"DISPLAY - CIE-XYZ-D65_to_ST2084-P3-D65", Space::p3D65ColorSpace(),
         TF::dolbyPQST2084WithMaxNits(100), 0.0},
    };
    for (const Case& c : cases) {
        const double exact =
            displayDifference(c.style, c.curve, withWhite(c.space, bt709D65), bt709D65, c.gamma);
        const double part = displayDifference(c.style, c.curve, c.space, d65, c.gamma);
        report((std::string(c.style) + " / " + c.curve.name() + " (BT.709 white)").c_str(), exact);
        report((std::string(c.style) + " / " + c.curve.name() + " (catalogue D65)").c_str(), part);
        EXPECT_LT(exact, 1e-5) << c.style;
        EXPECT_LT(part, 2e-4) << c.style;
    }
}

TEST(ColorOCIOCrossCheck, BradfordUtilities) {
    const White bt709D65{0.3127, 0.3290, "D65 (BT.709)"};
    const White acesWhite = White::d60WhitePoint();
    // ACES AP1 (SMPTE S-2014-004), which the catalogue does not carry.
    const Space ap1 = Space::LUTColorSpaceWithDefaultWhitePoint(acesWhite, 0.713, 0.293, 0.165, 0.830, 0.128,
                                                                0.044, "ACES AP1");
    const Space rec709 = Space::LUTColorSpaceWithDefaultWhitePoint(bt709D65, 0.64, 0.33, 0.3, 0.6, 0.15, 0.06,
                                                                   "Rec. 709 (BT.709 white)");
    auto compare = [](const char* what, const LUTMatrix3& ours, const LUTMatrix3& theirs) {
        double worst = 0.0;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                worst = std::max(worst, double(std::fabs(ours.at(r, c) - theirs.at(r, c))));
        report(what, worst);
        EXPECT_LT(worst, 1e-5) << what;
    };
    compare("UTILITY - ACES-AP1_to_LINEAR-REC709_BFD",
            Space::transformationMatrixFromColorSpace(ap1, acesWhite, rec709, bt709D65, true),
            matrixOf(builtin("UTILITY - ACES-AP1_to_LINEAR-REC709_BFD")));
    // Into CIE-XYZ under a white W our destination NPM is diag(W): scaling
    // back by W leaves Bradford's A times AP0's NPM, which is the utility.
    const LUTMatrix3 toXYZ = Space::transformationMatrixFromColorSpace(
        Space::acesGamutColorSpace(), acesWhite, Space::xyzColorSpace(), bt709D65, true);
    const LUTVector3 w = bt709D65.tristimulusValues();
    compare("UTILITY - ACES-AP0_to_CIE-XYZ-D65_BFD", LUTMatrix3::diagonal(w[0], w[1], w[2]) * toXYZ,
            matrixOf(builtin("UTILITY - ACES-AP0_to_CIE-XYZ-D65_BFD")));
    compare(
        "UTILITY - ACES-AP1_to_CIE-XYZ-D65_BFD",
        LUTMatrix3::diagonal(w[0], w[1], w[2]) *
            Space::transformationMatrixFromColorSpace(ap1, acesWhite, Space::xyzColorSpace(), bt709D65, true),
        matrixOf(builtin("UTILITY - ACES-AP1_to_CIE-XYZ-D65_BFD")));
}

// `tintwell make` writes a technical LUT; on the neutral axis it must agree
// with the camera maker's transform that OpenColorIO carries. Off the axis
// the makers adapt D65 to the ACES white with CAT02 where we use Bradford (or
// nothing), so there the difference is reported, not held to single precision.
class MakeAgainstOCIO : public ::testing::Test {
  protected:
    void SetUp() override {
        folder = std::filesystem::path(::testing::TempDir()) /
                 ("tintwell-make-ocio-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }
    std::filesystem::path folder;
};

TEST_F(MakeAgainstOCIO, CameraToACESOnTheNeutralAxis) {
    struct Case {
        const char* space;
        const char* curve;
        const char* style;
    };
    const Case cases[] = {
        {"Alexa Wide Gamut", "AlexaV3LogC EI 800", "ARRI_ALEXA-LOGC-EI800-AWG_to_ACES2065-1"},
        {"S-Gamut/S-Gamut3", "S-Log3", "SONY_SLOG3-SGAMUT3_to_ACES2065-1"},
        {"S-Gamut3.Cine", "S-Log3", "SONY_SLOG3-SGAMUT3.CINE_to_ACES2065-1"},
        {"V-Gamut", "V-Log", "PANASONIC_VLOG-VGAMUT_to_ACES2065-1"},
        {"REDWideGamutRGB", "Log3G10", "RED_LOG3G10-RWG_to_ACES2065-1"},
        {"Venice S-Gamut3", "S-Log3", "SONY_SLOG3-SGAMUT3-VENICE_to_ACES2065-1"},
        {"Venice S-Gamut3.Cine", "S-Log3", "SONY_SLOG3-SGAMUT3.CINE-VENICE_to_ACES2065-1"},
        {"Canon Cinema Gamut", "CanonLog3", "CANON_CLOG3-CGAMUT_to_ACES2065-1"},
        {"ACES AP1", "ACEScct", "ACEScct_to_ACES2065-1"},
        {"ACES AP1", "ACEScc", "ACEScc_to_ACES2065-1"},
    };
    for (const Case& c : cases) {
        const auto path = folder / "made.cube";
        const auto result =
            testing::runCli({"make", path.string(), "--size", "17", "--from-space", c.space, "--from-curve",
                             c.curve, "--to-space", "ACES Gamut", "--to-curve", "Linear", "--bradford"});
        ASSERT_EQ(result.status, 0) << result.err;
        const LUTPtr made = LUT::LUTFromURL(path);
        ASSERT_TRUE(made);
        const auto processor = builtin(c.style);
        double axis = 0.0, everywhere = 0.0;
        made->LUTSerialLoopWithBlock([&](size_t r, size_t g, size_t b) {
            const LUTColor in = made->identityColorAtR(double(r), double(g), double(b));
            const LUTColor ours = *made->colorAtR(r, g, b);
            const auto theirs = apply(processor, float(in.red()), float(in.green()), float(in.blue()));
            // Relative to the point's largest channel: a saturated colour's
            // small channels inherit the error of its large one.
            double largest = 1.0, worst = 0.0;
            for (float v : theirs)
                largest = std::max(largest, double(std::fabs(v)));
            for (int k = 0; k < 3; ++k)
                worst = std::max(worst, std::fabs(ours.rgbArray()[size_t(k)] - theirs[size_t(k)]) / largest);
            everywhere = std::max(everywhere, worst);
            if (r == g && g == b) axis = std::max(axis, worst);
        });
        report((std::string("make ") + c.space + " / " + c.curve + ", grey axis").c_str(), axis);
        report((std::string("make ") + c.space + " / " + c.curve + ", whole cube").c_str(), everywhere);
        // The Bradford matrix keeps grey grey to about 1e-5; the file's ten
        // decimals and single precision add less.
        EXPECT_LT(axis, 1e-4) << c.style;
        EXPECT_LT(everywhere, 0.05) << c.style;
    }
}

#else

TEST(ColorOCIOCrossCheck, Skipped) {
    GTEST_SKIP() << "OpenColorIO was not found when building the tests: the colour cross-checks did not run";
}

#endif

} // namespace
} // namespace tintwell
