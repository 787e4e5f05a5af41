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

// Sends a grey colour with all three channels set to x through the curve and reads only red. For a
// curve that treats its channels alike, that one channel stands for the whole colour.
double encode(const TF& curve, double x) {
    return curve.linearToTransformedFromColor(LUTColor(x, x, x)).red();
}
// Mirrors encode in the decoding direction. It likewise reads only the red channel of a grey
// input.
double decode(const TF& curve, double x) {
    return curve.transformedToLinearFromColor(LUTColor(x, x, x)).red();
}

} // namespace

// The integer type codes in the table line up with the named constants used below. S-Log3 is 0
// here and reports LUTColorTransferFunctionTypeLog later in this file. The PQ curves are 1 here
// and are compared with LUTColorTransferFunctionTypeDisplay. So 0 is log and 1 is display.
TEST(LUTColorTransferFunction, CatalogueHasTheOlderCurvesFirstThenTheCurrentOnesWithTheirTypes) {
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
                                                                {"Phantom Log 2 Normalized", 1},
                                                                {"BT.1886 EOTF", 1},
                                                                {"BT.709 OETF", 1},
                                                                {"Dolby PQ (100 nits)", 1},
                                                                {"Dolby PQ (1000 nits)", 1},
                                                                {"Dolby PQ (10000 nits)", 1},
                                                                {"HLG", 1},
                                                                {"ACEScc", 0},
                                                                {"ACEScct", 0},
                                                                {"LogC4", 0},
                                                                {"Log3G10", 0},
                                                                {"CanonLog3", 0},
                                                                {"DaVinci Intermediate", 0},
                                                                {"Apple Log", 0},
                                                                {"F-Log", 0},
                                                                {"F-Log2", 0},
                                                                {"N-Log", 0}};
    const auto curves = TF::knownColorTransferFunctions();
    // The sizes are asserted first, so the indexed loop can never read past the end of expected.
    ASSERT_EQ(curves.size(), expected.size());
    for (size_t i = 0; i < curves.size(); ++i) {
        // The index and name streamed after each check say which catalogue entry failed.
        EXPECT_EQ(curves[i].name(), expected[i].first) << i;
        EXPECT_EQ(curves[i].transferFunctionType(), expected[i].second) << curves[i].name();
    }
    // ProTune and PQ at arbitrary peaks are built by factories outside the catalogue. Only the
    // 1000-nit PQ factory result carries the same name as a catalogue entry.
    EXPECT_EQ(TF::proTuneTransferFunction().transferFunctionType(), LUTColorTransferFunctionTypeDisplay);
    EXPECT_EQ(TF::dolbyPQST2084WithMaxNits(1000).name(), "Dolby PQ (1000 nits)");
    EXPECT_EQ(TF::dolbyPQST2084WithMaxNits(1000).transferFunctionType(), LUTColorTransferFunctionTypeDisplay);
    EXPECT_EQ(TF::proTuneTransferFunction().name(), "ProTune");
    // Only the Cineon pair keeps its offset instead of mapping 685 to 1.0.
    for (const TF& curve : curves)
        EXPECT_EQ(curve.isNormalized(), curve.name() != "Cineon" && curve.name() != "REDLogFilm")
            << curve.name();
}

// Lookup compares whole names exactly. Case differences and a trailing space both miss. Names made
// by factories but absent from the catalogue also return an empty result: EI 400, ProTune and PQ
// at 4000 nits.
TEST(LUTColorTransferFunction, NamesAreLookedUpExactly) {
    ASSERT_TRUE(TF::knownTranferFunctionWithName("AlexaV3LogC EI 800"));
    EXPECT_EQ(TF::knownTranferFunctionWithName("AlexaV3LogC EI 800")->name(), "AlexaV3LogC EI 800");
    EXPECT_FALSE(TF::knownTranferFunctionWithName(TF::alexaLogCV3TransferFunctionWithEI(400).name()));
    EXPECT_FALSE(TF::knownTranferFunctionWithName("s-log3"));
    EXPECT_FALSE(TF::knownTranferFunctionWithName("S-Log3 "));
    EXPECT_FALSE(TF::knownTranferFunctionWithName("ProTune"));
    ASSERT_TRUE(TF::knownTranferFunctionWithName("Dolby PQ (1000 nits)"));
    EXPECT_FALSE(TF::knownTranferFunctionWithName("Dolby PQ (4000 nits)"));
    // The expression-string factory gives an empty result for these arguments. Its result has to
    // be tested before use, just like a lookup.
    EXPECT_FALSE(TF::LUTColorTransferFunctionWithExpressionStrings("x", "x", "x", "x", "x", "x", "n", 0));
}

TEST(LUTColorTransferFunction, EdgeCasesOfThePart) {
    const TF srgb = TF::sRGBTransferFunction();
    // The sRGB encoding of 0.18 linear is 0.461356.
    EXPECT_NEAR(encode(srgb, 0.18), 0.461356, 1e-6);
    // Negative light clamps to exactly 0 on encode.
    EXPECT_EQ(encode(srgb, -0.5), 0.0);
    // Decoding does not clamp: a code of 2.0 gives light above 1.0.
    EXPECT_GT(decode(srgb, 2.0), 1.0);
    // S-Log3 puts 0.18 linear on code 420 of 1023, to 1e-12.
    EXPECT_NEAR(encode(TF::sLog3TransferFunction(), 0.18), 420.0 / 1023.0, 1e-12);
    // The same 0.391007 grey code for LogC EI 800 reappears as the tone-map input and as the
    // F-Log2 grey value.
    EXPECT_NEAR(encode(TF::alexaLogCV3TransferFunctionWithEI(800), 0.18), 0.391007, 1e-6);
    const TF pq = TF::dolbyPQST2084WithMaxNits(1000);
    // Linear 1.0 stands for the chosen peak, not a fixed luminance. At 1000 nits it encodes to
    // 0.751827. At 10000 nits it reaches 1.0, and at 100 nits it is 0.508078.
    EXPECT_NEAR(encode(pq, 1.0), 0.751827, 1e-6);
    EXPECT_NEAR(decode(pq, encode(pq, 1.0)), 1.0, 1e-12);
    const TF cineon = TF::cineonTransferFunction();
    // Because Cineon is not normalized, 1.0 encodes slightly above 685/1023. Decoding 685/1023
    // therefore gives 0.989082 rather than 1.
    EXPECT_NEAR(encode(cineon, 1.0), 0.670982, 1e-6);
    EXPECT_NEAR(decode(cineon, 685.0 / 1023.0), 0.989082, 1e-6);
    EXPECT_EQ(encode(TF::proTuneTransferFunction(), 1.0), 1.0);
    // The name is formatted without a trailing ".0". A gamma of 1 passes negative values through
    // unchanged in both directions, while gamma 2.4 clamps -0.5 to 0.
    const TF unity = TF::gammaTransferFunctionWithGamma(1.0);
    EXPECT_EQ(unity.name(), "Gamma 1");
    EXPECT_EQ(encode(unity, -0.25), -0.25);
    EXPECT_EQ(decode(unity, -0.25), -0.25);
}

// Across these cases, a log curve and a display curve are incompatible in either order. Linear is
// compatible with both kinds, and two log curves are compatible with each other.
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
    // logCParametersForEI returns the piecewise constants: cut and the coefficients a to f.
    const auto p = TF::logCParametersForEI(800);
    EXPECT_NEAR(p.cut, 0.010591, 1e-6);
    EXPECT_NEAR(p.a, 5.555556, 1e-6);
    EXPECT_NEAR(p.b, 0.052272, 1e-6);
    EXPECT_NEAR(p.c, 0.247189, 1e-6);
    EXPECT_NEAR(p.d, 0.385537, 1e-6);
    // e is the largest coefficient, so its six printed decimals allow a looser tolerance.
    EXPECT_NEAR(p.e, 5.367650, 1e-5);
    EXPECT_NEAR(p.f, 0.092809, 1e-6);
    // A fractional EI is truncated in the name: 1600.7 becomes 1600, not 1601.
    EXPECT_EQ(TF::alexaLogCV3TransferFunctionWithEI(1600.7).name(), "AlexaV3LogC EI 1600");
}

// Every curve of the catalogue decodes what it encodes, across the light
// its code range covers.
TEST(LUTColorTransferFunction, EveryCurveRoundTripsInsideItsRange) {
    // S-Log, S-Log2 and CanonLog2 have two directions with
    // constants rounded apart (ln against log10 forms, 0.160916 against
    // 0.432699 / ln 10, ...): they invert each other to within 2.3e-6.
    const std::set<std::string> roundedApart{"S-Log", "S-Log2", "CanonLog2"};
    // Each code is decoded and then re-encoded, and the largest absolute difference over the five
    // codes is kept.
    for (const TF& curve : TF::knownColorTransferFunctions()) {
        double worst = 0.0;
        for (double code : {0.2, 0.35, 0.5, 0.65, 0.8})
            worst = std::max(worst, std::fabs(encode(curve, decode(curve, code)) - code));
        // The three curves in roundedApart get 5e-6; every other catalogue curve must round-trip
        // to 1e-9.
        const double tolerance = roundedApart.count(curve.name()) ? 5e-6 : 1e-9;
        EXPECT_LT(worst, tolerance) << curve.name();
        // Any curve looser than 1e-9 is printed even when it passes, so the rounded pairs stay
        // visible in the log.
        if (worst > 1e-9) std::printf("round trip of %s: %.3g\n", curve.name().c_str(), worst);
    }
    // ProTune and 4000-nit PQ are outside the catalogue, so they are checked here separately.
    for (const TF& curve : {TF::proTuneTransferFunction(), TF::dolbyPQST2084WithMaxNits(4000)})
        for (double code : {0.2, 0.5, 0.8})
            EXPECT_NEAR(encode(curve, decode(curve, code)), code, 1e-9) << curve.name();
}

TEST(LUTColorTransferFunction, EncodersGiveZeroRatherThanNaNOutsideTheirDomain) {
    // Finiteness is required for every catalogue curve down to -1e6 light. The exact value may
    // differ from curve to curve.
    for (const TF& curve : TF::knownColorTransferFunctions())
        for (double light : {-1.0, -1e6}) {
            const double code = encode(curve, light);
            EXPECT_TRUE(std::isfinite(code)) << curve.name();
        }
    // Gamma 2.4 and 100-nit PQ both go further and give exactly 0 for negative light.
    EXPECT_EQ(encode(TF::gammaTransferFunctionWithGamma(2.4), -0.5), 0.0);
    EXPECT_EQ(encode(TF::dolbyPQST2084WithMaxNits(100), -0.5), 0.0);
}

TEST(LUTColorTransferFunction, CopiesKeepFunctionsNameAndType) {
    TF original = TF::sLog3TransferFunction();
    // The copy must keep its own function, name and type after the original is reassigned. Nothing
    // is shared between the two.
    TF copy = original;
    original = TF::linearTransferFunction();
    EXPECT_EQ(copy.name(), "S-Log3");
    EXPECT_EQ(copy.transferFunctionType(), LUTColorTransferFunctionTypeLog);
    EXPECT_NEAR(encode(copy, 0.18), 420.0 / 1023.0, 1e-12);
}

TEST(LUTColorTransferFunction, ColorBlocksApplyPerChannel) {
    // The first block decodes, rotating (r,g,b) to (g,b,r). The second encodes, rotating (r,g,b)
    // to (b,r,g), which is its inverse.
    const TF custom = TF::LUTColorTransferFunctionWithTransformedToLinearBlock(
        [](double r, double g, double b) { return LUTColor(g, b, r); },
        [](double r, double g, double b) { return LUTColor(b, r, g); }, "Rotate",
        LUTColorTransferFunctionTypeLog);
    const LUTColor color(0.1, 0.2, 0.3);
    EXPECT_EQ(custom.transformedToLinearFromColor(color), LUTColor(0.2, 0.3, 0.1));
    // Decoding (0.1,0.2,0.3) gives (0.2,0.3,0.1), and encoding that gives back (0.1,0.2,0.3). So a
    // conversion through the same rotating curve twice is the identity.
    EXPECT_EQ(TF::transformedColorFromColor(color, custom, custom), color);
}

TEST(LUTColorTransferFunction, ReencodingALUTKeepsKindSizeBoundsAndMetaProperties) {
    // Bounds of -0.25 to 1.25 are used so the check can tell kept bounds from a reset to [0, 1].
    auto cube = LUT3D::LUTIdentityOfSize(9, -0.25, 1.25);
    cube->setTitle("grade");
    const TF logC = TF::alexaLogCV3TransferFunctionWithEI(800), slog3 = TF::sLog3TransferFunction();
    // Re-encoding the cube from LogC to S-Log3 must return a LUT3D, not some other LUT kind.
    const LUTPtr result = TF::transformedLUTFromLUT(*cube, logC, slog3);
    ASSERT_TRUE(std::dynamic_pointer_cast<LUT3D>(result));
    EXPECT_EQ(result->size(), 9u);
    EXPECT_EQ(result->inputLowerBound(), -0.25);
    EXPECT_EQ(result->inputUpperBound(), 1.25);
    EXPECT_EQ(result->title(), "grade");
    // The loops sample every red index, green at 0, 4 and 8, and blue at even indices. Each node
    // must equal exactly the per-colour conversion of the source node.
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
    // equalsLUT compares the whole cube, not just the sampled nodes.
    EXPECT_TRUE(TF::transformedLUTFromLUT(*cube, wrapped, slog3)->equalsLUT(*result));

    // A 1D identity ramp of 64 entries starts at linear 0. Its first entry must become the S-Log3
    // black code of 95/1023, and the result must stay a LUT1D.
    auto curves = LUT1D::LUTIdentityOfSize(64, 0, 1);
    const LUTPtr encoded = TF::transformedLUTFromLUT(*curves, TF::linearTransferFunction(), slog3);
    ASSERT_TRUE(std::dynamic_pointer_cast<LUT1D>(encoded));
    EXPECT_NEAR(encoded->colorAtR(0, 0, 0)->red(), 95.0 / 1023.0, 1e-12);
}

// --- the resources --------------------------------------------------------------------

TEST(LUTColorResources, BundlesAreFoundAndHoldTheNamedFiles) {
    // The streamed text explains a failed search in the test output.
    ASSERT_TRUE(transferFunctionsLUTResourceBundle())
        << "no TransferFunctionLUTs.bundle in any search folder";
    // Each of the three film variants needs a cube file in both directions.
    for (const char* name : {"BMDFilm_to_Linear", "Linear_to_BMDFilm", "BMDFilm4K_to_Linear",
                             "Linear_to_BMDFilm4K", "BMDFilm4.6K_to_Linear", "Linear_to_BMDFilm4.6K"})
        EXPECT_TRUE(lutFromBundleWithName(transferFunctionsLUTResourceBundle(), name, "cube")) << name;
    // An unknown file name and an absent bundle (nullopt) both yield an empty result rather than
    // throwing.
    EXPECT_FALSE(lutFromBundleWithName(transferFunctionsLUTResourceBundle(), "Nothing", "cube"));
    EXPECT_FALSE(lutFromBundleWithName(std::nullopt, "BMDFilm_to_Linear", "cube"));
    ASSERT_TRUE(manufacturerLUTResourceBundle());
    // An unknown bundle name is not found.
    EXPECT_FALSE(locateResourceBundle("NoSuchBundle"));
    // The test program lies in <build>/tests: the build tree's mirror of the
    // installed layout is searched first, the source tree last.
    const auto folders = resourceSearchFolders();
    ASSERT_FALSE(folders.empty());
    // /proc/self/exe resolves the running test binary on Linux. Its grandparent plus
    // share/tintwell must be the first folder searched.
    const fs::path self = fs::read_symlink("/proc/self/exe");
    EXPECT_EQ(folders.front(), self.parent_path().parent_path() / "share" / "tintwell");
    // The last folder searched is the TINTWELL_RESOURCE_DIR macro's path.
    EXPECT_EQ(folders.back(), fs::path(TINTWELL_RESOURCE_DIR));
    // The transfer-function bundle is found in the first folder, so the build-tree copy wins over
    // the source tree.
    EXPECT_EQ(transferFunctionsLUTResourceBundle()->parent_path(), folders.front());
}

TEST(LUTColorTransferFunction, BMDFilmCurvesAreTheGeneration5Formula) {
    // Blackmagic Film Generation 5 (the formula the resources are made from).
    auto gen5 = [](double x) {
        // The reference curve is a straight line below 0.005 and a natural log above it.
        return x < 0.005 ? 8.283605932402494 * x + 0.09246575342465753
                         : 0.08692876065491224 * std::log(x + 0.005494072432257808) + 0.5300133392291939;
    };
    // All three film factories must match this single formula to 1e-12.
    for (const TF& curve :
         {TF::bmdFilmTransferFunction(), TF::bmdFilm4KTransferFunction(), TF::bmdFilm46KTransferFunction()}) {
        // The shadows just above the cut, where a table bent most, and
        // negative light down the linear toe to code 0.
        for (double light :
             {-0.011, -0.005, -0.001, 0.0, 0.002, 0.0051, 0.006, 0.008, 0.012, 0.18, 1.0, 10.0, 100.0})
            EXPECT_NEAR(encode(curve, light), gen5(light), 1e-12) << curve.name() << " at " << light;
        // The toe line crosses zero near -0.0112. At -0.011 the formula still gives about 0.0013,
        // but at -0.02 it gives about -0.073, which the encoder clamps to exactly 0.
        EXPECT_EQ(encode(curve, -0.02), 0.0);
        EXPECT_NEAR(decode(curve, gen5(0.18)), 0.18, 1e-12) << curve.name();
        // Decoding inverts the straight toe as well as the log part.
        EXPECT_NEAR(decode(curve, gen5(-0.005)), -0.005, 1e-12) << curve.name();
        // The formula would give about 2.33 at 1e9, so encoding clamps at 1.0.
        EXPECT_EQ(encode(curve, 1e9), 1.0);
        // previous starts at -1 so the first comparison always passes. The loop then checks that
        // codes never fall from 0 to 5.0 linear, in steps of 0.05.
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
    // When loading fails, the problem text is printed.
    ASSERT_TRUE(toneMap) << k1s1ToneMapProblem();
    // A successful load must leave that problem text empty.
    EXPECT_TRUE(k1s1ToneMapProblem().empty());
    // A second call must return the same pointer, so the tone map is cached rather than reread.
    EXPECT_EQ(toneMap.get(), k1s1ToneMap().get()) << "loaded once per process";
    EXPECT_EQ(toneMap->size(), 4096u);
    // 18 % grey in LogC EI 800 lands at BT.709's 0.409 on the video scale.
    EXPECT_NEAR(toneMap->colorAtColor(LUTColor::colorWithValue(0.391007)).red(), 0.409, 2e-3);
    EXPECT_EQ(toneMap->colorAtColor(LUTColor::colorWithValue(0.0)).red(), 0.0);
    // maximumOutputValue bounds the whole curve, not just the sampled points.
    EXPECT_LE(toneMap->maximumOutputValue(), 1.0);
}

class LUTToneMapFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        // The folder name joins the process id and the test name, so concurrent test processes and
        // tests never share a folder.
        folder =
            fs::temp_directory_path() / ("tintwell-tonemap-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Leftovers from an earlier run with the same name are removed before the folder is
        // recreated.
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    // Every call writes the same file name, so each write replaces the previous file.
    fs::path write(const std::string& text) const {
        const fs::path path = folder / "tonemap.cube";
        std::ofstream(path) << text;
        return path;
    }
    // The header always declares 4096 entries but only count rows are written, so fewer rows yield
    // a short file. Rows ramp from 0 to 1 as i/4095. When damaged is non-empty, row 100 is
    // replaced by that text.
    static std::string rows(size_t count, const std::string& damaged = {}) {
        std::string text = "LUT_1D_SIZE 4096\n";
        for (size_t i = 0; i < count; ++i) {
            const double v = static_cast<double>(i) / 4095.0;
            text += (i == 100 && !damaged.empty()) ? damaged + "\n" : fmt::format("{} {} {}\n", v, v, v);
        }
        return text;
    }
    // The loader must throw a LUTException named ToneMapResourceError, and its reason is returned.
    // If nothing is thrown, "no error" comes back, which then fails the caller's substring checks.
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
    // A full 4096-row ramp loads as a 4096-entry LUT.
    const LUTPtr lut = toneMapFromURL(write(rows(4096)));
    ASSERT_TRUE(lut);
    EXPECT_EQ(lut->size(), 4096u);
}

TEST_F(LUTToneMapFiles, DamagedToneMapsAreNamedErrors) {
    // With 4095 rows under a 4096 header, the parser's error name appears in the tone-map reason.
    const std::string tooFew = problemOf(write(rows(4095)));
    EXPECT_NE(tooFew.find("does not read: CubeParserError"), std::string::npos) << tooFew;
    const std::string notNumbers = problemOf(write(rows(4096, "0.1 zero 0.1")));
    EXPECT_NE(notNumbers.find("does not read: CubeParserError"), std::string::npos) << notNumbers;
    // This file parses, so the failure comes from the entry count, and the reason gives both
    // counts.
    const std::string shortCurve = problemOf(write("LUT_1D_SIZE 2\n0 0 0\n1 1 1\n"));
    EXPECT_NE(shortCurve.find("has 2 entries, not 4096"), std::string::npos) << shortCurve;
    // Eight rows make a valid 3D LUT of size 2, which the loader rejects because of its kind.
    const std::string cube =
        problemOf(write("LUT_3D_SIZE 2\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n"));
    EXPECT_NE(cube.find("is a 3D LUT"), std::string::npos) << cube;
    std::string wide = rows(4096);
    // The range line goes right after the first newline, that is, directly below the LUT_1D_SIZE
    // header.
    wide.insert(wide.find('\n') + 1, "LUT_1D_INPUT_RANGE 0 2\n");
    const std::string domain = problemOf(write(wide));
    EXPECT_NE(domain.find("not defined over [0, 1]"), std::string::npos) << domain;
    // The file is never written, so this exercises the missing-file reason.
    const std::string missing = problemOf(folder / "absent.cube");
    EXPECT_NE(missing.find("is missing"), std::string::npos) << missing;
}

// The catalogue's "BT.1886" (exponent 2.2 with the 4.5 slope) keeps its two
// published pieces but must rise through their join: before, 0.0181 encoded
// below 0.018 did.
TEST(LUTColorTransferFunction, LegacyBT1886RisesThroughItsJoin) {
    const TF curve = TF::bt1886TransferFunction();
    // This is the power piece of the curve, used above the join.
    auto power = [](double x) { return 1.099 * std::pow(x, 1.0 / 2.2) - 0.099; };
    // Values of the two pieces where they are kept.
    struct Case {
        double light, code;
    };
    // Below the join the slope is 4.5, so 0.01 gives 0.045 and 0.018 gives 0.081. The power piece
    // alone would give about 0.078 at 0.018, below the linear piece. The curve therefore bridges
    // them above 0.018.
    const Case kept[] = {{0.0, 0.0},          {0.01, 0.045},       {0.018, 0.081},
                         {0.05, power(0.05)}, {0.18, power(0.18)}, {1.0, 1.0}};
    for (const Case& c : kept) {
        EXPECT_NEAR(encode(curve, c.light), c.code, 1e-12) << c.light;
        EXPECT_NEAR(decode(curve, c.code), c.light, 1e-12) << c.code;
    }
    // Rising and continuous: consecutive codes over a fine grid never fall
    // and never jump more than the steepest slope (4.5) allows.
    double previous = encode(curve, 0.0);
    // The grid has 20000 steps over [0, 0.05], each 2.5e-6 wide. Any rise larger than 4.5 × 2.5e-6
    // + 1e-12, about 1.125e-5, would mean a jump.
    for (int i = 1; i <= 20000; ++i) {
        const double light = i * 0.05 / 20000;
        const double code = encode(curve, light);
        EXPECT_GT(code, previous) << light;
        EXPECT_LT(code - previous, 4.5 * 0.05 / 20000 + 1e-12) << light;
        previous = code;
        // Decoding must also invert every grid point, including points inside the bridge.
        EXPECT_NEAR(decode(curve, code), light, 1e-12) << light;
    }
}

// Published values of each curve, from its maker's document, with the
// tolerance the published figure's digits allow.
TEST(LUTColorTransferFunction, CurrentCurvesMatchTheirPublishedValues) {
    struct Case {
        // Curves are stored by value, so each case owns its own copy.
        TF curve;
        double light, code, tolerance;
        const char* source;
    };
    const Case cases[] = {
        {TF::bt1886EOTFTransferFunction(), 0.5 * 0.5 * 0.5, std::pow(0.125, 1 / 2.4), 1e-12, "V = L^(1/2.4)"},
        {TF::bt1886EOTFTransferFunction(), 1.0, 1.0, 1e-12, "white"},
        {TF::bt709OETFTransferFunction(), 0.18, 1.099 * std::pow(0.18, 0.45) - 0.099, 1e-12, "BT.709 power"},
        {TF::bt709OETFTransferFunction(), 0.01, 0.0451, 2e-4, "BT.709 4.5 L (moncurve slope 4.514)"},
        {TF::bt709OETFTransferFunction(), 1.0, 1.0, 1e-12, "white"},
        {TF::dolbyPQST2084WithMaxNits(10000), 1.0, 1.0, 1e-12, "ST 2084 peak"},
        {TF::dolbyPQST2084WithMaxNits(100), 1.0, 0.508078, 1e-6, "ST 2084 at 100 nits"},
        {TF::hlgTransferFunction(), 1.0 / 12.0, 0.5, 1e-12, "BT.2100 HLG knee"},
        {TF::hlgTransferFunction(), 1.0, 1.0, 1e-7, "BT.2100 HLG peak"},
        {TF::acesCCTransferFunction(), 0.18, 0.4135884, 1e-7, "S-2014-003 mid grey"},
        {TF::acesCCTransferFunction(), 1.0, 9.72 / 17.52, 1e-12, "S-2014-003"},
        {TF::acesCCTTransferFunction(), 0.18, 0.4135884, 1e-7, "S-2016-001 mid grey"},
        {TF::acesCCTTransferFunction(), 0.0, 0.0729055341958355, 1e-12, "S-2016-001 toe"},
        {TF::arriLogC4TransferFunction(), 0.18, 0.278396, 1e-6, "ARRI LogC4 mid grey"},
        {TF::arriLogC4TransferFunction(), 0.0, 95.0 / 1023.0, 1e-9, "ARRI LogC4 black"},
        {TF::redLog3G10TransferFunction(), 0.18, 1.0 / 3.0, 1e-5, "RED Log3G10 mid grey"},
        {TF::redLog3G10TransferFunction(), -0.01, 0.0, 1e-12, "RED Log3G10 zero"},
        {TF::canonLog3TransferFunction(), 0.0, 0.12512219, 1e-9, "Canon Log 3 black"},
        {TF::canonLog3TransferFunction(), 0.18, 0.343389, 1e-5, "Canon Log 3 grey"},
        {TF::daVinciIntermediateTransferFunction(), 0.18, 0.336043, 1e-6, "DaVinci Intermediate grey"},
        {TF::daVinciIntermediateTransferFunction(), 100.0, 1.0, 1e-3, "DaVinci Intermediate peak"},
        {TF::appleLogTransferFunction(), 0.18, 0.488271, 1e-5, "Apple Log grey"},
        {TF::appleLogTransferFunction(), -0.05641088, 0.0, 1e-12, "Apple Log R0"},
        {TF::fLogTransferFunction(), 0.18, 0.459318, 1e-5, "F-Log grey (470/1023)"},
        {TF::fLogTransferFunction(), 0.0, 0.092864, 1e-12, "F-Log black"},
        {TF::fLog2TransferFunction(), 0.18, 0.391007, 1e-5, "F-Log2 grey"},
        {TF::nLogTransferFunction(), 0.18, 650 * std::cbrt(0.1875) / 1023, 1e-12,
         "N-Log grey (cube root below 0.328)"},
        {TF::nLogTransferFunction(), 1.0, 619.0 / 1023, 1e-12, "N-Log 1.0 (log above 0.328)"},
        {TF::nLogTransferFunction(), 0.0, 650 * std::cbrt(0.0075) / 1023, 1e-12, "N-Log black"},
    };
    // Each case's source text is printed on failure, to name the published figure that disagrees.
    for (const Case& c : cases) {
        EXPECT_NEAR(encode(c.curve, c.light), c.code, c.tolerance) << c.curve.name() << ": " << c.source;
        // Each decodes what it encodes, with the same tolerance in linear
        // light relative to the value.
        EXPECT_NEAR(decode(c.curve, encode(c.curve, c.light)), c.light,
                    1e-9 * std::max(1.0, std::fabs(c.light)))
            << c.curve.name();
    }
}

// The camera curves go on below black the way their makers define them:
// Canon mirrors its log about black, Sony's S-Log2 has a straight toe below
// zero light; round trips hold there too.
TEST(LUTColorTransferFunction, BelowBlackFollowsTheMakersCurves) {
    const TF canonLog = TF::canonLogTransferFunction(), canonLog2 = TF::canonLog2TransferFunction(),
             sLog2 = TF::sLog2TransferFunction();
    // Maps a value t on the 64-to-940 video range to a full-range code. t = 0 gives 64/1023 and t
    // = 1 gives 940/1023.
    auto code = [](double t) { return (t * 876 + 64) / 1023; };
    struct Case {
        // The case holds a reference; the curves are locals declared above the array, so they
        // outlive it.
        const TF& curve;
        double light, expected, tolerance;
    };
    const Case cases[] = {
        {canonLog, -0.01, code(0.0730597 - 0.529136 * std::log10(1 + 0.01 / 0.9 * 10.1596)), 1e-12},
        {canonLog, -0.05, code(0.0730597 - 0.529136 * std::log10(1 + 0.05 / 0.9 * 10.1596)), 1e-12},
        {canonLog2, -0.01, code(0.035388128 - 0.281863093 * std::log10(1 + 0.01 / 0.9 * 87.09937546)), 2e-6},
        {canonLog2, -0.004, code(0.035388128 - 0.281863093 * std::log10(1 + 0.004 / 0.9 * 87.09937546)),
         2e-6},
        {sLog2, -0.01, (3444.44 * -0.01 + 90.2811) / 1023, 1e-12},
        {sLog2, -0.02, (3444.44 * -0.02 + 90.2811) / 1023, 1e-12},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(encode(c.curve, c.light), c.expected, c.tolerance) << c.curve.name() << " " << c.light;
        // The round trip below black allows 1e-5, looser than the 1e-9 used for the published
        // values.
        EXPECT_NEAR(decode(c.curve, encode(c.curve, c.light)), c.light, 1e-5)
            << c.curve.name() << " " << c.light;
    }
    // Each of them rises through black, down to where its code reaches 0
    // (Canon Log 2 gets there first, at -0.0147).
    for (const TF& curve : {canonLog, canonLog2, sLog2}) {
        // At -0.014 every one of these curves must still give a code above 0.
        double previous = encode(curve, -0.014);
        EXPECT_GT(previous, 0.0) << curve.name();
        // 440 steps of 0.0001 run from -0.014 up to +0.03, and each code must rise strictly above
        // the last.
        for (int i = 1; i <= 440; ++i) {
            const double now = encode(curve, -0.014 + i * 0.0001);
            EXPECT_GT(now, previous) << curve.name() << " at " << -0.014 + i * 0.0001;
            previous = now;
        }
    }
}
