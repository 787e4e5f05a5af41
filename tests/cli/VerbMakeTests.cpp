// tintwell colorspaces, curves and make.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include <unistd.h>

#include <gtest/gtest.h>

#include "CliTestSupport.h"
#include "lut/color/LUTColorSpace.h"
#include "lut/model/LUTAction.h"

namespace tintwell {
namespace {

namespace fs = std::filesystem;
using testing::runCli;

// True when `part` occurs anywhere in `text`, the empty string included.
bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(VerbCurves, ListsTheCatalogueWithTypes) {
    // Text rows are a name and a type separated by a tab, in catalogue order, with Linear first.
    const auto text = runCli({"curves"});
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(text.out.substr(0, text.out.find('\n')), "Linear\tlinear");
    EXPECT_TRUE(contains(text.out, "\nAlexaV3LogC EI 800\tlog\n"));
    EXPECT_TRUE(contains(text.out, "\nsRGB\tdisplay\n"));
    const auto json = runCli({"curves", "--json"});
    ASSERT_EQ(json.status, 0) << json.err;
    const Dictionary list = Dictionary::parse(json.out);
    // The JSON array has one entry per known transfer function, in catalogue order, so fixed
    // indices pin particular curves.
    ASSERT_EQ(list.size(), LUTColorTransferFunction::knownColorTransferFunctions().size());
    EXPECT_EQ(list[20]["name"], "Phantom Log 2 Normalized");
    EXPECT_EQ(list[20]["type"], "display");
    EXPECT_EQ(list[12]["name"], "S-Log3");
    EXPECT_EQ(list[12]["typeNumber"], 0);
    // Cineon and REDLogFilm keep their offset (685 decodes to 0.989): the
    // listing says so, and says every other curve is normalised.
    for (const Dictionary& entry : list) {
        const std::string name = entry["name"];
        EXPECT_EQ(entry["normalized"], name != "Cineon" && name != "REDLogFilm") << name;
    }
}

TEST(VerbColorspaces, ListsTheCatalogueWithWhitePoints) {
    const auto text = runCli({"colorspaces"});
    ASSERT_EQ(text.status, 0) << text.err;
    // A row gives the name, the white point's name and chromaticities, and the primaries.
    EXPECT_EQ(text.out.substr(0, text.out.find('\n')),
              "Rec. 709\tD65 (0.31271, 0.32902)\tR (0.64, 0.33) G (0.3, 0.6) B (0.15, 0.06)");
    EXPECT_TRUE(contains(text.out,
                         "\nDCDM-X'Y'Z'\tno white point\tgiven matrix\tfootlambert compensation 0.916555\n"));
    const auto json = runCli({"colorspaces", "--json"});
    ASSERT_EQ(json.status, 0) << json.err;
    const Dictionary list = Dictionary::parse(json.out);
    // One entry per known colour space. An entry with no white point gives JSON null and still
    // carries an `npm` matrix.
    ASSERT_EQ(list.size(), LUTColorSpace::knownColorSpaces().size());
    EXPECT_EQ(list[0]["whitePoint"]["name"], "D65");
    EXPECT_EQ(list[1]["whitePoint"]["name"], "DCI White");
    EXPECT_EQ(list[17]["whitePoint"]["x"], 0.32168);
    EXPECT_TRUE(list[18]["whitePoint"].is_null());
    EXPECT_EQ(list[18]["npm"][1][1], 1.0);
    EXPECT_EQ(list[21]["name"], "ProPhoto RGB");
    // A negative primary coordinate is written as a plain number.
    EXPECT_EQ(list[3]["primaries"]["blue"][1], -0.102);
    EXPECT_EQ(list[21]["whitePoint"]["name"], "D50");
}

class VerbMake : public ::testing::Test {
  protected:
    void SetUp() override {
        // Same isolation scheme as the info fixture: pid plus test name, cleared before and after
        // each test.
        folder =
            fs::temp_directory_path() / ("tintwell-make-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }
    fs::path folder;
};

TEST_F(VerbMake, ConversionIsTheLibrarysOwnOperations) {
    const fs::path out = folder / "logc-709.cube";
    // No `--bradford`, so the reference below passes false for the adaptation flag.
    const auto result =
        runCli({"make", out.string(), "--size", "9", "--from-space", "Alexa Wide Gamut", "--from-curve",
                "AlexaV3LogC EI 800", "--to-space", "Rec. 709", "--to-curve", "BT.1886"});
    ASSERT_EQ(result.status, 0) << result.err;
    // The summary names the written format, its variant and the LUT size.
    EXPECT_EQ(result.out, "Wrote " + out.string() + ": Cube LUT, Resolve, LUT3D of size 9.\n");
    const LUTPtr made = LUT::LUTFromURL(out);
    ASSERT_TRUE(made);

    using TF = LUTColorTransferFunction;
    const auto identity = LUT3D::LUTIdentityOfSize(9, 0, 1);
    // Step one of the reference: decode the LogC code values to linear light.
    const LUTPtr linear = TF::transformedLUTFromLUT(*identity, TF::alexaLogCV3TransferFunctionWithEI(800),
                                                    TF::linearTransferFunction());
    const auto awg = LUTColorSpace::alexaWideGamutColorSpace(), rec709 = LUTColorSpace::rec709ColorSpace();
    // Step two: change the gamut, each space under its default white point.
    const auto converted =
        LUTColorSpace::convertLUT3D(static_cast<const LUT3D&>(*linear), awg, *awg.defaultWhitePoint(), rec709,
                                    *rec709.defaultWhitePoint(), false);
    // Step three: encode with BT.1886. `make` must match this chain within 1e-9.
    const LUTPtr expected =
        TF::transformedLUTFromLUT(*converted, TF::linearTransferFunction(), TF::bt1886TransferFunction());
    EXPECT_LT(made->maximumAbsoluteError(*expected).maximumValue(), 1e-9);
    // Guards against a vacuous pass: the made LUT must differ from identity by more than 0.05.
    EXPECT_GT(made->maximumAbsoluteError(*identity).maximumValue(), 0.05);
}

TEST_F(VerbMake, NamesWithASlashAndOtherFormats) {
    const fs::path out = folder / "slog3.dat";
    // The slash in "S-Gamut/S-Gamut3" is part of the space's name, not a path separator. The
    // ".dat" extension selects the output format.
    const auto result =
        runCli({"make", out.string(), "--size", "33", "--from-space", "S-Gamut/S-Gamut3", "--from-curve",
                "S-Log3", "--to-space", "Rec. 709", "--to-curve", "Gamma 2.4", "--bradford"});
    ASSERT_EQ(result.status, 0) << result.err;
    // Size 33 is asked for but the summary reports 17, so this format writes its own cube size.
    EXPECT_TRUE(contains(result.out, "LUT3D of size 17")) << result.out;
    const fs::path cube = folder / "hp.cube";
    const auto variant =
        runCli({"make", cube.string(), "--size", "5", "--from-space", "P3", "--from-curve", "Gamma 2.6",
                "--to-space", "Rec. 2020", "--to-curve", "Linear", "--variant", "High Precision"});
    ASSERT_EQ(variant.status, 0) << variant.err;
    EXPECT_TRUE(contains(variant.out, "High Precision")) << variant.out;
}

TEST_F(VerbMake, ColorTemperatureIsTheAction) {
    const fs::path out = folder / "wb.cube";
    // Only a source space and curve are given: the white balance works within Rec. 709 / BT.1886,
    // from 5600 K to 3200 K.
    const auto result = runCli({"make", out.string(), "--size", "9", "--color-temperature", "5600", "3200",
                                "--from-space", "Rec. 709", "--from-curve", "BT.1886"});
    ASSERT_EQ(result.status, 0) << result.err;
    const LUTPtr made = LUT::LUTFromURL(out);
    ASSERT_TRUE(made);
    const auto action = LUTAction::actionWithLUT3DByConvertingColorTemperatureFromSourceColorSpace(
        LUTColorSpace::rec709ColorSpace(), LUTColorTransferFunction::bt1886TransferFunction(),
        *LUTColorSpaceWhitePoint::whitePointFromColorTemperature(5600),
        *LUTColorSpaceWhitePoint::whitePointFromColorTemperature(3200));
    // The reference applies the same action to a size-9 identity.
    const LUTPtr expected = action->LUTByUsingActionBlockOnLUT(LUT3D::LUTIdentityOfSize(9, 0, 1));
    EXPECT_LT(made->maximumAbsoluteError(*expected).maximumValue(), 1e-9);
}

namespace {

std::string fileBytes(const fs::path& path) {
    // Reads the whole file into a string; a file that cannot be opened gives an empty string.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

// Cubes larger than one piece of the in-place build are made a piece at a
// time: each file must hold exactly the bytes of the same operations run on
// the whole identity cube at once.
TEST_F(VerbMake, CubesBuiltInPiecesAreTheWholeOperationByteForByte) {
    using TF = LUTColorTransferFunction;
    using CS = LUTColorSpace;
    struct Case {
        std::string name;
        size_t size;
        std::vector<std::string> args;
        std::function<LUTPtr(const std::shared_ptr<LUT3D>&)> whole;
    };
    // Builds a reference closure: decode with the source curve, convert with
    // `defaultWhitePointOrXYZ` on both sides, then encode with the target curve. So a space
    // without a default white point still gets a white.
    const auto conversion = [](CS from, TF fromCurve, CS to, TF toCurve, bool bradford) {
        return [=](const std::shared_ptr<LUT3D>& identity) {
            const LUTPtr linear =
                TF::transformedLUTFromLUT(*identity, fromCurve, TF::linearTransferFunction());
            const auto converted =
                CS::convertLUT3D(static_cast<const LUT3D&>(*linear), from, from.defaultWhitePointOrXYZ(), to,
                                 to.defaultWhitePointOrXYZ(), bradford);
            return TF::transformedLUTFromLUT(*converted, TF::linearTransferFunction(), toCurve);
        };
    };
    // The first size is one past `kInPlacePieceSize`, so that cube needs more than one piece.
    const std::vector<Case> cases = {
        {"logc.cube",
         LUT3D::kInPlacePieceSize + 1,
         {"--from-space", "Alexa Wide Gamut", "--from-curve", "AlexaV3LogC EI 800", "--to-space", "Rec. 709",
          "--to-curve", "BT.1886"},
         conversion(CS::alexaWideGamutColorSpace(), TF::alexaLogCV3TransferFunctionWithEI(800),
                    CS::rec709ColorSpace(), TF::bt1886TransferFunction(), false)},
        {"slog3.cube",
         70,
         {"--from-space", "S-Gamut3.Cine", "--from-curve", "S-Log3", "--to-space", "P3", "--to-curve",
          "Gamma 2.6", "--bradford"},
         conversion(*CS::knownColorSpaceWithName("S-Gamut3.Cine"),
                    *TF::knownTranferFunctionWithName("S-Log3"), CS::dciP3ColorSpace(),
                    *TF::knownTranferFunctionWithName("Gamma 2.6"), true)},
        {"dcdm.3dl",
         66,
         {"--from-space", "Rec. 2020", "--from-curve", "Dolby PQ (1000 nits)", "--to-space", "DCDM-X'Y'Z'",
          "--to-curve", "Gamma 2.6"},
         conversion(CS::rec2020ColorSpace(), *TF::knownTranferFunctionWithName("Dolby PQ (1000 nits)"),
                    *CS::knownColorSpaceWithName("DCDM-X'Y'Z'"),
                    *TF::knownTranferFunctionWithName("Gamma 2.6"), false)},
        {"warm.cube",
         67,
         {"--color-temperature", "6500", "3200", "--from-space", "Rec. 709", "--from-curve", "BT.1886"},
         [](const std::shared_ptr<LUT3D>& identity) {
             return LUTAction::actionWithLUT3DByConvertingColorTemperatureFromSourceColorSpace(
                        CS::rec709ColorSpace(), TF::bt1886TransferFunction(),
                        *LUTColorSpaceWhitePoint::whitePointFromColorTemperature(6500),
                        *LUTColorSpaceWhitePoint::whitePointFromColorTemperature(3200))
                 ->LUTByUsingActionBlockOnLUT(identity);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The reference file gets a "whole-" prefix in the same folder, so both can be read back
        // and compared.
        const fs::path made = folder / c.name, expected = folder / ("whole-" + c.name);
        std::vector<std::string> args = {"make", made.string(), "--size", std::to_string(c.size)};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto result = runCli(args);
        ASSERT_EQ(result.status, 0) << result.err;
        // The reference is computed on the full identity at once, in memory.
        const LUTPtr whole = c.whole(LUT3D::LUTIdentityOfSize(c.size, 0, 1));
        // The reference is written in the format matching the made file's extension, so any byte
        // difference comes from the build and not the writer.
        ASSERT_TRUE(whole->writeToURL(expected, true, made.extension() == ".cube" ? "cube" : "3dl",
                                      std::nullopt, true));
        const std::string bytes = fileBytes(made);
        // 3DL conforms the cube to a size of its own; a Cube file keeps it.
        EXPECT_GT(bytes.size(), made.extension() == ".cube" ? c.size * c.size * c.size * 12 : 1000);
        // EXPECT_TRUE on the comparison keeps a mismatch report to the two paths instead of both
        // files' contents.
        EXPECT_TRUE(bytes == fileBytes(expected)) << made << " differs from " << expected;
    }
}

// Every curve and every space of the catalogue is a name `make` takes, for a
// conversion and for the white-balance change (DCDM X'Y'Z', a fixed matrix,
// refuses the latter).
TEST_F(VerbMake, AcceptsEveryCatalogueName) {
    // Every run writes to the same path; each successful run overwrites the last file.
    const std::string out = (folder / "every.cube").string();
    for (const auto& curve : LUTColorTransferFunction::knownColorTransferFunctions()) {
        // Each curve is the source and target curve of a Rec. 709 to Rec. 2020 conversion.
        const auto result = runCli({"make", out, "--size", "3", "--from-space", "Rec. 709", "--from-curve",
                                    curve.name(), "--to-space", "Rec. 2020", "--to-curve", curve.name()});
        EXPECT_EQ(result.status, 0) << curve.name() << ": " << result.err;
        const auto balance = runCli({"make", out, "--size", "3", "--color-temperature", "5600", "3200",
                                     "--from-space", "Rec. 709", "--from-curve", curve.name()});
        EXPECT_EQ(balance.status, 0) << curve.name() << ": " << balance.err;
    }
    for (const auto& space : LUTColorSpace::knownColorSpaces()) {
        const auto result = runCli({"make", out, "--size", "3", "--from-space", space.name(), "--from-curve",
                                    "LogC4", "--to-space", "Rec. 709", "--to-curve", "BT.1886 EOTF"});
        EXPECT_EQ(result.status, 0) << space.name() << ": " << result.err;
        const auto balance = runCli({"make", out, "--size", "3", "--color-temperature", "5600", "3200",
                                     "--from-space", space.name(), "--from-curve", "S-Log3"});
        // A space that forces its NPM must refuse the colour-temperature change with status 1;
        // every other space must accept it.
        EXPECT_EQ(balance.status, space.forcesNPM() ? 1 : 0) << space.name() << ": " << balance.err;
    }
}

TEST_F(VerbMake, MistakesAreNamedAndNothingIsWritten) {
    const std::string out = (folder / "x.cube").string();
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string message;
    };
    const std::vector<std::string> conversion{"--from-space", "Rec. 709", "--from-curve", "sRGB",
                                              "--to-space",   "P3",       "--to-curve",   "Gamma 2.6"};
    // Prepends the verb, the output path and a valid size to a case's arguments.
    auto with = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {"make", out, "--size", "9"});
        return args;
    };
    std::vector<std::string> unknownSpace = conversion;
    // Index 1 is the `--from-space` value; "Rec709" lacks the ". ", so exact matching fails.
    unknownSpace[1] = "Rec709";
    std::vector<std::string> unknownCurve = conversion;
    // Index 7 is the `--to-curve` value; only the case differs from "Gamma 2.6".
    unknownCurve[7] = "gamma 2.6";
    // Drops the last two elements, `--to-curve` and its value.
    std::vector<std::string> missing(conversion.begin(), conversion.end() - 2);
    const Case cases[] = {
        {with(unknownSpace), 2,
         "error: --from-space: no colour space is named \"Rec709\" (names are matched exactly). Known "
         "spaces: "
         "\"Rec. 709\", \"P3\""},
        {with(unknownCurve), 2,
         "error: --to-curve: no transfer function is named \"gamma 2.6\" (names are matched exactly). Known "
         "curves: \"Linear\", \"Cineon\""},
        {with(missing), 2, "error: A colour-space conversion needs --to-curve."},
        {with({"--color-temperature", "5600", "1000", "--from-space", "Rec. 709", "--from-curve", "sRGB"}), 2,
         "error: ColorTemperatureError: 1000 K lies outside 1667 to 25000 K"},
        {with({"--color-temperature", "30000", "5600", "--from-space", "Rec. 709", "--from-curve", "sRGB"}),
         2, "error: ColorTemperatureError: 30000 K lies outside"},
        {with({"--color-temperature", "5600", "3200", "--from-space", "Rec. 709", "--from-curve", "sRGB",
               "--to-space", "P3"}),
         2, "error: --color-temperature works in one space and curve"},
        {with({"--from-space", "DCDM-X'Y'Z'", "--from-curve", "Gamma 2.6", "--to-space", "Rec. 709",
               "--to-curve", "sRGB", "--bradford"}),
         1,
         "error: ColorSpaceConversionError: Can't use the bradford matrix when using a colorspace that "
         "forces the "
         "NPM."},
        // The refusal names the value as given, also where it is no size at all.
        {{"make", out, "--size", "1", "--from-space", "P3"},
         2,
         "error: --size must be a whole number in [2, 256], not 1."},
        {{"make", out, "--size", "300", "--from-space", "P3"},
         2,
         "error: --size must be a whole number in [2, 256], not 300."},
        {{"make", out, "--size", "-3", "--from-space", "P3"},
         2,
         "error: --size must be a whole number in [2, 256], not -3."},
        {{"make", out, "--size", "1e9", "--from-space", "P3"},
         2,
         "error: --size must be a whole number in [2, 256], not 1e9."},
        {{"make", out, "--size", "99999999999999999999", "--from-space", "P3"},
         2,
         "error: --size must be a whole number in [2, 256], not 99999999999999999999."},
        {with({"--color-temperature", "5600", "3200", "--from-space", "DCDM-X'Y'Z'", "--from-curve",
               "Gamma 2.6"}),
         1, "error: ColorSpaceConversionError: Can't change the color temperature in \"DCDM-X'Y'Z'\""},
        {with({"--color-temperature", "5600"}), 2, "error: --color-temperature"},
    };
    for (const Case& c : cases) {
        const auto result = runCli(c.args);
        EXPECT_EQ(result.status, c.status) << ::testing::PrintToString(c.args) << result.err;
        // Compares the start of stderr only, so longer messages (such as full name lists) still
        // match.
        EXPECT_EQ(result.err.substr(0, c.message.size()), c.message) << result.err;
        // All cases share one output path, so a file left by any case would also make every later
        // case fail this check.
        EXPECT_FALSE(fs::exists(out)) << ::testing::PrintToString(c.args);
    }
}

// A program finds the resource bundles beside its own file, as installed
// (<prefix>/bin next to <prefix>/share/tintwell), before any other place.
// The ARRI look's default tone map is such a resource: a look without its
// own tone map, converted by a copy of the program whose bundle holds a flat
// tone map, comes out flat; with the tone map missing from that bundle it
// fails instead of finding the build's copy.
TEST_F(VerbMake, ResourcesAreFoundBesideTheProgram) {
    fs::create_directories(folder / "bin");
    // Copying the program into `bin` puts `share/tintwell` beside it, the installed layout the
    // lookup looks at first.
    fs::copy_file(TINTWELL_CLI_PATH, folder / "bin" / "tintwell");
    const fs::path bundle = folder / "share" / "tintwell" / "ManufacturerLUTs.bundle";
    fs::create_directories(bundle);
    const fs::path look =
        fs::path(TINTWELL_TEST_DATA_DIR).parent_path() / "files" / "arriLook" / "version-only.xml";
    // Removes any earlier output before each run, so a stale file cannot pass. Both output streams
    // are silenced. The LUT is loaded only if the command succeeded.
    auto convert = [&]() {
        const fs::path out = folder / "look.cube";
        fs::remove(out);
        const std::string command = (folder / "bin" / "tintwell").string() + " convert '" + look.string() +
                                    "' " + out.string() + " > /dev/null 2>&1";
        const int status = std::system(command.c_str());
        return std::make_pair(status, status == 0 ? LUT::LUTFromURL(out) : LUTPtr());
    };
    // With an empty bundle beside the copy, conversion must fail rather than fall back to the
    // build's resources.
    EXPECT_NE(convert().first, 0) << "the bundle beside the program has no tone map";
    {
        // The inner block closes the stream, so the tone map is complete on disk before the second
        // conversion.
        std::ofstream toneMap(bundle / "AlexaV3_K1S1_LogC2Video_TonemapOnly_EE_cube1d_4096.cube");
        toneMap << "LUT_1D_SIZE 4096\n";
        // Every one of the 4096 entries is 0.5, a flat tone map.
        for (int i = 0; i < 4096; ++i)
            toneMap << "0.5 0.5 0.5\n";
    }
    const auto [status, made] = convert();
    ASSERT_EQ(status, 0);
    ASSERT_TRUE(made);
    // Equal minimum and maximum outputs show the flat tone map from the bundle was applied.
    EXPECT_NEAR(made->minimumOutputValue(), made->maximumOutputValue(), 1e-9);
}

TEST(VerbMakeHelp, DescribesTheVerbs) {
    // `make --help` must mention both the colour-temperature and Bradford options; the top-level
    // help must list the two catalogue verbs.
    const auto help = runCli({"make", "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(contains(help.out, "--color-temperature")) << help.out;
    EXPECT_TRUE(contains(help.out, "--bradford")) << help.out;
    const auto all = runCli({"--help"});
    EXPECT_TRUE(contains(all.out, "colorspaces")) << all.out;
    EXPECT_TRUE(contains(all.out, "curves")) << all.out;
}

} // namespace
} // namespace tintwell
