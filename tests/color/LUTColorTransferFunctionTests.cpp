// Transfer functions: the catalogue, the curves' constants through their
// edge cases, re-encoding LUTs, and the resource curves.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <set>

#include <unistd.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "lut/color/LUTColorTransferFunction.h"
#include "lut/color/LUTResourceBundles.h"
#include "lut/model/LUT1D.h"
#include "lut/model/LUT3D.h"
#include "lut/model/LUTException.h"

using namespace tintwell;
namespace fs = std::filesystem;

namespace {

using TF = LUTColorTransferFunction;

double encode(const TF& curve, double x) {
    return curve.linearToTransformedFromColor(LUTColor(x, x, x)).red();
}
double decode(const TF& curve, double x) {
    return curve.transformedToLinearFromColor(LUTColor(x, x, x)).red();
}

} // namespace

TEST(LUTColorTransferFunction, CatalogueHasTheTwentyOneCurvesInOrderWithTheirTypes) {
    const std::vector<std::pair<std::string, int64_t>> expected{{"Linear", 2},
                                                                {"Cineon", 0},
                                                                {"JPLog", 0},
                                                                {"REDLogFilm", 0},
                                                                {"Gamma 2.2", 1},
                                                                {"Gamma 2.4", 1},
                                                                {"Gamma 2.6", 1},
                                                                {"BT.1886", 1},
                                                                {"sRGB", 1},
                                                                {"AlexaV3LogC EI 800", 0},
                                                                {"S-Log", 0},
                                                                {"S-Log2", 0},
                                                                {"S-Log3", 0},
                                                                {"CanonLog", 0},
                                                                {"CanonLog2", 0},
                                                                {"BMDFilm", 0},
                                                                {"BMDFilm 4K", 0},
                                                                {"BMDFilm 4.6K", 0},
                                                                {"V-Log", 0},
                                                                {"Phantom Log 1 Normalized", 1},
                                                                {"Phantom Log 2 Normalized", 1}};
    const auto curves = TF::knownColorTransferFunctions();
    ASSERT_EQ(curves.size(), expected.size());
    for (size_t i = 0; i < curves.size(); ++i) {
        EXPECT_EQ(curves[i].name(), expected[i].first) << i;
        EXPECT_EQ(curves[i].transferFunctionType(), expected[i].second) << curves[i].name();
    }
    EXPECT_EQ(TF::proTuneTransferFunction().transferFunctionType(), LUTColorTransferFunctionTypeDisplay);
    EXPECT_EQ(TF::dolbyPQST2084WithMaxNits(1000).name(), "Dolby PQ (1000 nits)");
    EXPECT_EQ(TF::dolbyPQST2084WithMaxNits(1000).transferFunctionType(), LUTColorTransferFunctionTypeDisplay);
    EXPECT_EQ(TF::proTuneTransferFunction().name(), "ProTune");
}

TEST(LUTColorTransferFunction, NamesAreLookedUpExactly) {
    ASSERT_TRUE(TF::knownTranferFunctionWithName("AlexaV3LogC EI 800"));
    EXPECT_EQ(TF::knownTranferFunctionWithName("AlexaV3LogC EI 800")->name(), "AlexaV3LogC EI 800");
    EXPECT_FALSE(TF::knownTranferFunctionWithName(TF::alexaLogCV3TransferFunctionWithEI(400).name()));
    EXPECT_FALSE(TF::knownTranferFunctionWithName("s-log3"));
    EXPECT_FALSE(TF::knownTranferFunctionWithName("S-Log3 "));
    EXPECT_FALSE(TF::knownTranferFunctionWithName("ProTune"));
    EXPECT_FALSE(TF::LUTColorTransferFunctionWithExpressionStrings("x", "x", "x", "x", "x", "x", "n", 0));
}

TEST(LUTColorTransferFunction, EdgeCasesOfThePart) {
    const TF srgb = TF::sRGBTransferFunction();
    EXPECT_NEAR(encode(srgb, 0.18), 0.461356, 1e-6);
    EXPECT_EQ(encode(srgb, -0.5), 0.0);
    EXPECT_GT(decode(srgb, 2.0), 1.0);
    EXPECT_NEAR(encode(TF::sLog3TransferFunction(), 0.18), 420.0 / 1023.0, 1e-12);
    EXPECT_NEAR(encode(TF::alexaLogCV3TransferFunctionWithEI(800), 0.18), 0.391007, 1e-6);
    const TF pq = TF::dolbyPQST2084WithMaxNits(1000);
    EXPECT_NEAR(encode(pq, 1.0), 0.751827, 1e-6);
    EXPECT_NEAR(decode(pq, encode(pq, 1.0)), 1.0, 1e-12);
    const TF cineon = TF::cineonTransferFunction();
    EXPECT_NEAR(encode(cineon, 1.0), 0.670982, 1e-6);
    EXPECT_NEAR(decode(cineon, 685.0 / 1023.0), 0.989082, 1e-6);
    EXPECT_EQ(encode(TF::proTuneTransferFunction(), 1.0), 1.0);
    const TF unity = TF::gammaTransferFunctionWithGamma(1.0);
    EXPECT_EQ(unity.name(), "Gamma 1");
    EXPECT_EQ(encode(unity, -0.25), -0.25);
    EXPECT_EQ(decode(unity, -0.25), -0.25);
}

TEST(LUTColorTransferFunction, CompatibilityIsByType) {
    const TF slog3 = TF::sLog3TransferFunction(), srgb = TF::sRGBTransferFunction(),
             linear = TF::linearTransferFunction();
    EXPECT_FALSE(slog3.isCompatibleWithTransferFunction(srgb));
    EXPECT_FALSE(srgb.isCompatibleWithTransferFunction(slog3));
    EXPECT_TRUE(slog3.isCompatibleWithTransferFunction(linear));
    EXPECT_TRUE(linear.isCompatibleWithTransferFunction(srgb));
    EXPECT_TRUE(slog3.isCompatibleWithTransferFunction(TF::vLogTransferFunction()));
}

TEST(LUTColorTransferFunction, LogCParametersForEI800AreThePublishedOnes) {
    const auto p = TF::logCParametersForEI(800);
    EXPECT_NEAR(p.cut, 0.010591, 1e-6);
    EXPECT_NEAR(p.a, 5.555556, 1e-6);
    EXPECT_NEAR(p.b, 0.052272, 1e-6);
    EXPECT_NEAR(p.c, 0.247189, 1e-6);
    EXPECT_NEAR(p.d, 0.385537, 1e-6);
    EXPECT_NEAR(p.e, 5.367650, 1e-5);
    EXPECT_NEAR(p.f, 0.092809, 1e-6);
    EXPECT_EQ(TF::alexaLogCV3TransferFunctionWithEI(1600.7).name(), "AlexaV3LogC EI 1600");
}

// Every curve of the catalogue decodes what it encodes, across the light
// its code range covers.
TEST(LUTColorTransferFunction, EveryCurveRoundTripsInsideItsRange) {
    // S-Log, S-Log2 and CanonLog2 have two directions with
    // constants rounded apart (ln against log10 forms, 0.160916 against
    // 0.432699 / ln 10, ...): they invert each other to within 2.3e-6.
    const std::set<std::string> roundedApart{"S-Log", "S-Log2", "CanonLog2"};
    for (const TF& curve : TF::knownColorTransferFunctions()) {
        double worst = 0.0;
        for (double code : {0.2, 0.35, 0.5, 0.65, 0.8})
            worst = std::max(worst, std::fabs(encode(curve, decode(curve, code)) - code));
        // The resource curves are tables: interpolation costs a little.
        const double tolerance = curve.name().rfind("BMDFilm", 0) == 0 ? 2e-4
                                 : roundedApart.count(curve.name())    ? 5e-6
                                                                       : 1e-9;
        EXPECT_LT(worst, tolerance) << curve.name();
        if (worst > 1e-9) std::printf("round trip of %s: %.3g\n", curve.name().c_str(), worst);
    }
    for (const TF& curve : {TF::proTuneTransferFunction(), TF::dolbyPQST2084WithMaxNits(4000)})
        for (double code : {0.2, 0.5, 0.8})
            EXPECT_NEAR(encode(curve, decode(curve, code)), code, 1e-9) << curve.name();
}

TEST(LUTColorTransferFunction, EncodersGiveZeroRatherThanNaNOutsideTheirDomain) {
    for (const TF& curve : TF::knownColorTransferFunctions())
        for (double light : {-1.0, -1e6}) {
            const double code = encode(curve, light);
            EXPECT_TRUE(std::isfinite(code)) << curve.name();
        }
    EXPECT_EQ(encode(TF::gammaTransferFunctionWithGamma(2.4), -0.5), 0.0);
    EXPECT_EQ(encode(TF::dolbyPQST2084WithMaxNits(100), -0.5), 0.0);
}

TEST(LUTColorTransferFunction, CopiesKeepFunctionsNameAndType) {
    TF original = TF::sLog3TransferFunction();
    TF copy = original;
    original = TF::linearTransferFunction();
    EXPECT_EQ(copy.name(), "S-Log3");
    EXPECT_EQ(copy.transferFunctionType(), LUTColorTransferFunctionTypeLog);
    EXPECT_NEAR(encode(copy, 0.18), 420.0 / 1023.0, 1e-12);
}

TEST(LUTColorTransferFunction, ColorBlocksApplyPerChannel) {
    const TF custom = TF::LUTColorTransferFunctionWithTransformedToLinearBlock(
        [](double r, double g, double b) { return LUTColor(g, b, r); },
        [](double r, double g, double b) { return LUTColor(b, r, g); }, "Rotate",
        LUTColorTransferFunctionTypeLog);
    const LUTColor color(0.1, 0.2, 0.3);
    EXPECT_EQ(custom.transformedToLinearFromColor(color), LUTColor(0.2, 0.3, 0.1));
    EXPECT_EQ(TF::transformedColorFromColor(color, custom, custom), color);
}

TEST(LUTColorTransferFunction, ReencodingALUTKeepsKindSizeBoundsAndMetaProperties) {
    auto cube = LUT3D::LUTIdentityOfSize(9, -0.25, 1.25);
    cube->setTitle("grade");
    const TF logC = TF::alexaLogCV3TransferFunctionWithEI(800), slog3 = TF::sLog3TransferFunction();
    const LUTPtr result = TF::transformedLUTFromLUT(*cube, logC, slog3);
    ASSERT_TRUE(std::dynamic_pointer_cast<LUT3D>(result));
    EXPECT_EQ(result->size(), 9u);
    EXPECT_EQ(result->inputLowerBound(), -0.25);
    EXPECT_EQ(result->inputUpperBound(), 1.25);
    EXPECT_EQ(result->title(), "grade");
    for (size_t r = 0; r < 9; ++r)
        for (size_t g = 0; g < 9; g += 4)
            for (size_t b = 0; b < 9; b += 2) {
                const LUTColor expected =
                    TF::transformedColorFromColor(*cube->colorAtR(r, g, b), logC, slog3);
                const LUTColor got = *result->colorAtR(r, g, b);
                EXPECT_EQ(got.red(), expected.red());
                EXPECT_EQ(got.green(), expected.green());
                EXPECT_EQ(got.blue(), expected.blue());
            }
    // Colour-block curves take the general path with the same result.
    const TF wrapped = TF::LUTColorTransferFunctionWithTransformedToLinearBlock(
        logC.transformedToLinearBlock(), logC.linearToTransformedBlock(), "wrapped", 0);
    EXPECT_TRUE(TF::transformedLUTFromLUT(*cube, wrapped, slog3)->equalsLUT(*result));

    auto curves = LUT1D::LUTIdentityOfSize(64, 0, 1);
    const LUTPtr encoded = TF::transformedLUTFromLUT(*curves, TF::linearTransferFunction(), slog3);
    ASSERT_TRUE(std::dynamic_pointer_cast<LUT1D>(encoded));
    EXPECT_NEAR(encoded->colorAtR(0, 0, 0)->red(), 95.0 / 1023.0, 1e-12);
}

// --- the resources --------------------------------------------------------------------

TEST(LUTColorResources, BundlesAreFoundAndHoldTheNamedFiles) {
    ASSERT_TRUE(transferFunctionsLUTResourceBundle())
        << "no TransferFunctionLUTs.bundle in any search folder";
    for (const char* name : {"BMDFilm_to_Linear", "Linear_to_BMDFilm", "BMDFilm4K_to_Linear",
                             "Linear_to_BMDFilm4K", "BMDFilm4.6K_to_Linear", "Linear_to_BMDFilm4.6K"})
        EXPECT_TRUE(lutFromBundleWithName(transferFunctionsLUTResourceBundle(), name, "cube")) << name;
    EXPECT_FALSE(lutFromBundleWithName(transferFunctionsLUTResourceBundle(), "Nothing", "cube"));
    EXPECT_FALSE(lutFromBundleWithName(std::nullopt, "BMDFilm_to_Linear", "cube"));
    ASSERT_TRUE(manufacturerLUTResourceBundle());
    EXPECT_FALSE(locateResourceBundle("NoSuchBundle"));
    // The test program lies in <build>/tests: the build tree's mirror of the
    // installed layout is searched first, the source tree last.
    const auto folders = resourceSearchFolders();
    ASSERT_FALSE(folders.empty());
    const fs::path self = fs::read_symlink("/proc/self/exe");
    EXPECT_EQ(folders.front(), self.parent_path().parent_path() / "share" / "tintwell");
    EXPECT_EQ(folders.back(), fs::path(TINTWELL_RESOURCE_DIR));
    EXPECT_EQ(transferFunctionsLUTResourceBundle()->parent_path(), folders.front());
}

TEST(LUTColorResources, BMDFilmCurvesFollowTheGeneration5Formula) {
    // Blackmagic Film Generation 5 (the formula the resources are made from).
    auto gen5 = [](double x) {
        return x < 0.005 ? 8.283605932402494 * x + 0.09246575342465753
                         : 0.08692876065491224 * std::log(x + 0.005494072432257808) + 0.5300133392291939;
    };
    for (const TF& curve :
         {TF::bmdFilmTransferFunction(), TF::bmdFilm4KTransferFunction(), TF::bmdFilm46KTransferFunction()}) {
        for (double light : {0.0, 0.002, 0.18, 1.0, 10.0, 100.0})
            EXPECT_NEAR(encode(curve, light), gen5(light), 2e-4) << curve.name() << " at " << light;
        EXPECT_NEAR(decode(curve, gen5(0.18)), 0.18, 1e-5) << curve.name();
        EXPECT_EQ(encode(curve, 1e9), 1.0);
        double previous = -1.0;
        for (int i = 0; i <= 100; ++i) {
            const double code = encode(curve, i * 0.05);
            EXPECT_GE(code, previous) << curve.name();
            previous = code;
        }
    }
}

TEST(LUTColorResources, ToneMapIsA4096EntryCurveRisingFromZero) {
    const LUTPtr toneMap = k1s1ToneMap();
    ASSERT_TRUE(toneMap) << k1s1ToneMapProblem();
    EXPECT_TRUE(k1s1ToneMapProblem().empty());
    EXPECT_EQ(toneMap.get(), k1s1ToneMap().get()) << "loaded once per process";
    EXPECT_EQ(toneMap->size(), 4096u);
    // 18 % grey in LogC EI 800 lands at BT.709's 0.409 on the video scale.
    EXPECT_NEAR(toneMap->colorAtColor(LUTColor::colorWithValue(0.391007)).red(), 0.409, 2e-3);
    EXPECT_EQ(toneMap->colorAtColor(LUTColor::colorWithValue(0.0)).red(), 0.0);
    EXPECT_LE(toneMap->maximumOutputValue(), 1.0);
}

class LUTToneMapFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        folder =
            fs::temp_directory_path() / ("tintwell-tonemap-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    fs::path write(const std::string& text) const {
        const fs::path path = folder / "tonemap.cube";
        std::ofstream(path) << text;
        return path;
    }
    static std::string rows(size_t count, const std::string& damaged = {}) {
        std::string text = "LUT_1D_SIZE 4096\n";
        for (size_t i = 0; i < count; ++i) {
            const double v = static_cast<double>(i) / 4095.0;
            text += (i == 100 && !damaged.empty()) ? damaged + "\n" : fmt::format("{} {} {}\n", v, v, v);
        }
        return text;
    }
    static std::string problemOf(const fs::path& path) {
        try {
            toneMapFromURL(path);
        } catch (const LUTException& exception) {
            EXPECT_EQ(exception.name(), "ToneMapResourceError");
            return exception.reason();
        }
        return "no error";
    }

    fs::path folder;
};

TEST_F(LUTToneMapFiles, AWholeToneMapReads) {
    const LUTPtr lut = toneMapFromURL(write(rows(4096)));
    ASSERT_TRUE(lut);
    EXPECT_EQ(lut->size(), 4096u);
}

TEST_F(LUTToneMapFiles, DamagedToneMapsAreNamedErrors) {
    const std::string tooFew = problemOf(write(rows(4095)));
    EXPECT_NE(tooFew.find("does not read: CubeParserError"), std::string::npos) << tooFew;
    const std::string notNumbers = problemOf(write(rows(4096, "0.1 zero 0.1")));
    EXPECT_NE(notNumbers.find("does not read: CubeParserError"), std::string::npos) << notNumbers;
    const std::string shortCurve = problemOf(write("LUT_1D_SIZE 2\n0 0 0\n1 1 1\n"));
    EXPECT_NE(shortCurve.find("has 2 entries, not 4096"), std::string::npos) << shortCurve;
    const std::string cube =
        problemOf(write("LUT_3D_SIZE 2\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n"));
    EXPECT_NE(cube.find("is a 3D LUT"), std::string::npos) << cube;
    std::string wide = rows(4096);
    wide.insert(wide.find('\n') + 1, "LUT_1D_INPUT_RANGE 0 2\n");
    const std::string domain = problemOf(write(wide));
    EXPECT_NE(domain.find("not defined over [0, 1]"), std::string::npos) << domain;
    const std::string missing = problemOf(folder / "absent.cube");
    EXPECT_NE(missing.find("is missing"), std::string::npos) << missing;
}
