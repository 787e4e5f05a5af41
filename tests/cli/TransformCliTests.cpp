// `tintwell actions` and `tintwell transform`: flags derived from the action
// catalogue, results that agree with the library's own operations and with
// OpenColorIO, the recipe of what was done, and Ctrl-C.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "lut/color/LUTColorSpace.h"
#include "lut/formats/LUTExportDecision.h"
#include "lut/model/LUTActionCatalogue.h"
#include "lut/model/LUTRecipe.h"
#include "tests/cli/CliTestSupport.h"
#include "tests/cli/ConvertTestSupport.h"
#include "tests/model/LUTTestSupport.h"

// Passed to posix_spawn below so the spawned program inherits the test's environment.
extern char** environ;

using namespace tintwell;
using namespace tintwell::testing;
namespace fs = std::filesystem;

namespace {

// A grade whose channels stay separable, so that every action (curve mixing
// included) can run on it.
RGB separable(RGB c) {
    // Each output channel depends only on its own input channel. Red is a power curve scaled into
    // 0.05 to 0.95, green a power curve, blue 0.1 plus 0.85 times its square, so (1, 1, 1) maps to
    // (0.95, 1, 0.95).
    return {std::pow(c[0], 0.8) * 0.9 + 0.05, std::pow(c[1], 1.1), 0.1 + 0.85 * c[2] * c[2]};
}

// Channels are mixed here: red and blue use the product of green and blue, and green uses red. At
// (1, 1, 1) it gives 0.8 + 0.15 = 0.95, 0.9 + 0.05 = 0.95 and 0.2 + 0.7 = 0.9. It serves as the
// second LUT for combining and for Path parameters.
RGB crossed(RGB c) {
    return {0.8 * c[0] + 0.15 * c[1] * c[2], std::sqrt(c[1]) * 0.9 + 0.05 * c[0], 0.2 + 0.7 * c[2] * c[1]};
}

std::string text(const fs::path& path) {
    // The file is read as raw bytes, so its text comes back exactly, line endings included.
    const auto bytes = readBytes(path);
    return {bytes.begin(), bytes.end()};
}

// Each test gets its own folder, named by process ID and test name; SetUp clears any leftover,
// then writes two 9-point cubes, grade and look, for the tests to transform.
class TransformCli : public ::testing::Test {
  protected:
    void SetUp() override {
        folder =
            fs::temp_directory_path() / ("tintwell-transform-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
        grade = folder / "grade.cube";
        look = folder / "look.cube";
        writeCubeFile(grade, 9, separable);
        writeCubeFile(look, 9, crossed);
    }
    void TearDown() override { fs::remove_all(folder); }

    std::string path(const std::string& name) const { return (folder / name).string(); }

    // Runs `transform grade OUT flags...` and answers the LUT written.
    LUTPtr transformed(const std::vector<std::string>& flags, const std::string& out = "out.cube") {
        // OUT is taken relative to the test's folder and the flags follow it, as a user would type
        // them.
        std::vector<std::string> args{"transform", grade.string(), path(out)};
        args.insert(args.end(), flags.begin(), flags.end());
        const auto result = runCli(args);
        EXPECT_EQ(result.status, 0) << result.err;
        // On failure the expectation above has already recorded stderr, and nullptr is answered,
        // so callers must check the pointer before use.
        return result.status == 0 ? LUT::LUTFromURL(path(out)) : nullptr;
    }

    fs::path folder, grade, look;
};

// The library's result and the file's agree in kind, size and bounds, and
// in every sample within what ten decimals keep.
void expectSameLUT(const LUTPtr& actual, const LUTPtr& expected) {
    // An ASSERT in a void helper returns only from this helper; the calling test goes on to its
    // next step.
    ASSERT_TRUE(actual);
    ASSERT_TRUE(expected);
    EXPECT_EQ(actual->archiveKind(), expected->archiveKind());
    EXPECT_EQ(actual->size(), expected->size());
    EXPECT_DOUBLE_EQ(actual->inputLowerBound(), expected->inputLowerBound());
    EXPECT_DOUBLE_EQ(actual->inputUpperBound(), expected->inputUpperBound());
    // maximumAbsoluteError gives the largest difference per channel; the largest of the three must
    // stay below 1e-7.
    const LUTColor error = actual->maximumAbsoluteError(*expected);
    EXPECT_LT(std::max({error.red(), error.green(), error.blue()}), 1e-7);
}

// Command-line values for an entry's parameters, and the same as the
// record the library makes the action from. Numbers rise from 0.05 to 0.95
// so that every lower bound lies below its upper bound.
struct SampleUse {
    std::vector<std::string> flags;
    OrderedDictionary metadata;
};

SampleUse sampleUse(const LUTActionCatalogueEntry& entry, const std::string& lutPath) {
    // The count of values over all parameters, raised to at least 2, so the division by count - 1
    // below never divides by zero.
    const size_t count = std::max<size_t>(2, [&] {
        size_t values = 0;
        for (const auto& parameter : entry.parameters)
            values += parameter.valueCount();
        return values;
    }());
    size_t index = 0;
    // Three decimals, which a Cube file keeps exactly (its bounds too).
    auto nextNumber = [&] {
        // With count 2 the numbers are 0.05 then 0.95; with count 3 they are 0.05, 0.5 and 0.95.
        // They rise with index, so a lower bound given before its upper bound is always smaller.
        const double value = 0.05 + 0.9 * static_cast<double>(index++) / static_cast<double>(count - 1);
        // Rounding to three decimals gives the flag and the metadata the same value, one the
        // written Cube text keeps without loss.
        return std::round(value * 1000) / 1000;
    };
    // The flag is the action ID made hyphenated and lowercase, as the listing test below expects,
    // e.g. ScaleOutputRGB becomes --scale-output-rgb; the metadata starts with the ID under "id".
    SampleUse use{{"--" + hyphenatedLowercaseName(entry.actionID)},
                  OrderedDictionary{{"id", entry.actionID}}};
    for (const auto& parameter : entry.parameters) {
        switch (parameter.type) {
        case LUTActionParameterType::Number: {
            const double value = nextNumber();
            // fmt's "{}" prints the shortest text that reads back as the same double, so the
            // command line parses to the value in the metadata.
            use.flags.push_back(fmt::format("{}", value));
            use.metadata[parameter.key] = value;
            break;
        }
        case LUTActionParameterType::Size:
            // Every Size parameter gets 5, on the command line and in the metadata alike.
            use.flags.push_back("5");
            use.metadata[parameter.key] = 5u;
            break;
        case LUTActionParameterType::Color: {
            Dictionary rgb = Dictionary::array();
            for (int k = 0; k < 3; ++k) {
                const double value = nextNumber();
                use.flags.push_back(fmt::format("{}", value));
                rgb.push_back(value);
            }
            use.metadata[parameter.key] = rgb;
            break;
        }
        case LUTActionParameterType::Choice:
            // A Choice takes its first choice; the catalogue's choice list must therefore not be
            // empty.
            use.flags.push_back(parameter.choices.front());
            use.metadata[parameter.key] = parameter.choices.front();
            break;
        case LUTActionParameterType::Path:
            // Path parameters get the path passed in, which the tests give as the look cube, so
            // combining actions have a second LUT to read.
            use.flags.push_back(lutPath);
            use.metadata[parameter.key] = lutPath;
            break;
        case LUTActionParameterType::Text:
            // Text parameters get the sample value sampleTextParameter gives for the key, used on
            // both sides.
            use.flags.push_back(sampleTextParameter(parameter.key));
            use.metadata[parameter.key] = sampleTextParameter(parameter.key);
            break;
        }
    }
    return use;
}

} // namespace

// --- tintwell actions ---------------------------------------------------------

TEST(ActionsCli, ListsEveryCatalogueActionWithItsFlagAndParameters) {
    const auto result = runCli({"actions", "--json"});
    ASSERT_EQ(result.status, 0) << result.err;
    const Dictionary listed = Dictionary::parse(result.out);
    // The JSON listing must hold one entry per catalogue action, in catalogue order, so the same
    // index pairs them.
    ASSERT_EQ(listed.size(), LUTActionCatalogue().size());
    for (size_t i = 0; i < listed.size(); ++i) {
        const LUTActionCatalogueEntry& entry = LUTActionCatalogue()[i];
        EXPECT_EQ(listed[i]["id"], entry.actionID);
        EXPECT_EQ(listed[i]["displayName"], entry.displayName);
        ASSERT_EQ(listed[i]["parameters"].size(), entry.parameters.size()) << entry.actionID;
        for (size_t k = 0; k < entry.parameters.size(); ++k)
            EXPECT_EQ(listed[i]["parameters"][k]["key"], entry.parameters[k].key);
    }
    // The flags and arities the command line documents.
    auto find = [&](const std::string& id) {
        for (const auto& action : listed)
            if (action["id"] == id) return action;
        return Dictionary();
    };
    // Each tuple gives an ID, its documented flag and the total count of value placeholders over
    // its parameters. ApplyColorMatrix takes 9 and ScaleOutputRGB 12, and flags with no values
    // take 0.
    const std::tuple<const char*, const char*, size_t> flags[] = {
        {"Resize", "--resize", 1},
        {"Clamp", "--clamp", 2},
        {"Combine", "--combine", 1},
        {"Multiply", "--multiply", 3},
        {"ApplyColorMatrix", "--apply-color-matrix", 9},
        {"SwapReadOrder", "--swap-read-order", 0},
        {"ScaleOutputRGB", "--scale-output-rgb", 12},
        {"ConvertTo3D", "--convert-to-3d", 0},
    };
    for (const auto& [id, flag, values] : flags) {
        const Dictionary action = find(id);
        ASSERT_FALSE(action.is_null()) << id;
        EXPECT_EQ(action["flag"], flag);
        size_t placeholders = 0;
        for (const auto& parameter : action["parameters"])
            placeholders += parameter["placeholders"].size();
        EXPECT_EQ(placeholders, values) << id;
    }
    // The ninth parameter is the matrix's last, and its single placeholder names it M22.
    EXPECT_EQ(find("ApplyColorMatrix")["parameters"][8]["placeholders"][0], "M22");
    EXPECT_EQ(find("MixCurves")["parameters"][0]["choices"][1], "Rec. 709 Weighted RGB");

    const auto plain = runCli({"actions"});
    ASSERT_EQ(plain.status, 0);
    // In the plain listing each action is a line of "ID: display name", then its flag and
    // placeholders indented by four spaces on the next line.
    for (const char* listing :
         {"Clamp: Clamp LUT to [LOWER_BOUND, UPPER_BOUND]\n    --clamp LOWER_BOUND UPPER_BOUND\n",
          "Resize: Resize to SIZE\n    --resize SIZE\n",
          "Multiply: Multiply with (RED_MULTIPLY, GREEN_MULTIPLY, BLUE_MULTIPLY)\n",
          "SwapReadOrder: Swap Read Order\n    --swap-read-order\n"})
        EXPECT_NE(plain.out.find(listing), std::string::npos) << listing << plain.out;
    // Every catalogue action must be listed by ID, not only the ones spelt out above.
    for (const auto& entry : LUTActionCatalogue())
        EXPECT_NE(plain.out.find(entry.actionID + ": "), std::string::npos) << entry.actionID;
}

// --- agreement with the library -------------------------------------------------

// Every catalogue action, given on the command line, does what the same
// action made by the library does, or fails as it does.
TEST_F(TransformCli, EveryCatalogueActionAgreesWithTheLibrary) {
    // The separable grade is the input, so that actions needing separable curves can run.
    const LUTPtr input = LUT::LUTFromURL(grade);
    ASSERT_TRUE(input);
    for (const auto& entry : LUTActionCatalogue()) {
        SCOPED_TRACE(entry.actionID);
        const SampleUse use = sampleUse(entry, look.string());
        LUTPtr expected;
        std::string libraryFailure;
        // The library builds the action from the metadata; if building or running it throws, its
        // message is kept and the command line must then fail with status 1 and write nothing.
        try {
            expected = LUTActionFromMetadata(use.metadata)->LUTByUsingActionBlockOnLUT(input);
        } catch (const std::exception& exception) {
            libraryFailure = exception.what();
        }
        std::vector<std::string> args{"transform", grade.string(), path("each.cube")};
        args.insert(args.end(), use.flags.begin(), use.flags.end());
        // The output is removed before each run, so a file left by an earlier action is never
        // taken for this one's.
        fs::remove(path("each.cube"));
        const auto result = runCli(args);
        if (!libraryFailure.empty()) {
            EXPECT_EQ(result.status, 1) << libraryFailure;
            EXPECT_FALSE(fs::exists(path("each.cube")));
            continue;
        }
        ASSERT_EQ(result.status, 0) << result.err;
        expectSameLUT(LUT::LUTFromURL(path("each.cube")), expected);
    }
}

TEST_F(TransformCli, ActionsRunInTheOrderGiven) {
    const LUTPtr input = LUT::LUTFromURL(grade);
    const LUTPtr other = LUT::LUTFromURL(look);
    // Each case pairs flags with the library calls made in the same order, to show the command
    // line keeps the order given.
    const struct {
        std::vector<std::string> flags;
        std::function<LUTPtr(const LUTPtr&)> library;
    } cases[] = {
        {{"--multiply", "2", "1", "1", "--clamp", "0", "1"},
         [](const LUTPtr& lut) {
             return lut->LUTByMultiplyingByColor({2, 1, 1})->LUTByClampingLowerBound(0, 1);
         }},
        {{"--clamp", "0", "1", "--multiply", "2", "1", "1"},
         [](const LUTPtr& lut) {
             return lut->LUTByClampingLowerBound(0, 1)->LUTByMultiplyingByColor({2, 1, 1});
         }},
        {{"--resize", "17", "--combine", look.string(), "--offset", "-0.05", "0", "0.05"},
         [&](const LUTPtr& lut) {
             return lut->LUTByResizingToSize(17)->LUTByCombiningWithLUT(*other)->LUTByOffsettingWithColor(
                 {-0.05, 0, 0.05});
         }},
        {{"--combine-behind", look.string(), "--swap-read-order", "--swap-read-order"},
         [&](const LUTPtr& lut) { return other->LUTByCombiningWithLUT(*lut); }},
        {{"--convert-to-1d", "--scale-curves-to-01", "--convert-to-3d"},
         [](const LUTPtr& lut) {
             // Conversion to 1D, scaling the curves into 0 to 1 and conversion back to 3D run as
             // library actions, in the order of the flags.
             auto curves = LUTAction::actionWithLUTByConvertingToLUT1D()->LUTByUsingActionBlockOnLUT(lut);
             curves = LUTAction::actionWithLUTByScalingCurvesTo01()->LUTByUsingActionBlockOnLUT(curves);
             return LUTAction::actionWithLUTByConvertingToLUT3D()->LUTByUsingActionBlockOnLUT(curves);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.flags));
        expectSameLUT(transformed(c.flags), c.library(input));
    }
}

TEST_F(TransformCli, ColorTemperatureFlagTakesItsNamesInCatalogueOrder) {
    // The four names the flag takes, in catalogue order: colour space, transfer function, source
    // white point and destination temperature.
    const auto space = LUTColorSpace::knownColorSpaceWithName("Rec. 709");
    const auto curve = LUTColorTransferFunction::knownTranferFunctionWithName("BT.1886");
    const auto from = LUTColorSpaceWhitePoint::whitePointWithName("Daylight (5600K)");
    // The destination "3200K" on the command line is compared with a white point made from 3200
    // directly.
    const auto to = LUTColorSpaceWhitePoint::whitePointFromColorTemperature(3200);
    ASSERT_TRUE(space && curve && from && to);
    const LUTPtr expected =
        LUTAction::actionWithLUT3DByConvertingColorTemperatureFromSourceColorSpace(*space, *curve, *from, *to)
            ->LUTByUsingActionBlockOnLUT(LUT::LUTFromURL(grade));
    expectSameLUT(transformed({"--convert-color-temperature", "Rec. 709", "BT.1886", "Daylight (5600K)",
                               "3200K", "--recipe", path("recipe.json")}),
                  expected);
    // The recipe keeps the names exactly as typed, as strings, under the catalogue's parameter
    // keys.
    EXPECT_EQ(Dictionary::parse(text(path("recipe.json"))), Dictionary::parse(R"json([
        {"id": "ConvertColorTemperature", "sourceColorSpace": "Rec. 709", "sourceTransferFunction": "BT.1886",
         "sourceColorTemperature": "Daylight (5600K)", "destinationColorTemperature": "3200K"}])json"));

    // A name the library does not know is a usage error naming it; nothing
    // is written.
    for (const std::vector<std::string>& names :
         {std::vector<std::string>{"Rec709", "BT.1886", "5600K", "3200K"},
          {"Rec. 709", "bt.1886", "5600K", "3200K"},
          {"Rec. 709", "BT.1886", "1000K", "3200K"},
          {"Rec. 709", "BT.1886", "5600K", "warm"}}) {
        std::vector<std::string> args{"transform", grade.string(), path("refused.cube"),
                                      "--convert-color-temperature"};
        args.insert(args.end(), names.begin(), names.end());
        const auto result = runCli(args);
        EXPECT_EQ(result.status, 2) << result.err;
        EXPECT_NE(result.err.find("--convert-color-temperature: "), std::string::npos) << result.err;
        EXPECT_FALSE(fs::exists(path("refused.cube")));
    }
}

// --- the file written ---------------------------------------------------------------

TEST_F(TransformCli, WritesThroughConformanceAndRecordsTheRecipe) {
    // A .dat output is written by the DAT formatter through conformance; the recipe holds the two
    // user steps plus two added by conformance, four in all.
    const auto result = runCli({"transform", grade.string(), path("out.dat"), "--resize", "33", "--multiply",
                                "1.1", "1", "0.9", "--title", "Warm", "--recipe", path("recipe.json")});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("Wrote " + path("out.dat")), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("Wrote " + path("recipe.json") + ": recipe of 4 steps"), std::string::npos)
        << result.out;

    // Version 2 DAT: the outputs above 1 are clamped and 33 points become
    // 17, after the user's steps.
    const Dictionary recipe = Dictionary::parse(text(path("recipe.json")));
    EXPECT_EQ(recipe, Dictionary::parse(R"([
        {"id": "Resize", "size": 33},
        {"id": "Multiply", "redMultiply": 1.1, "greenMultiply": 1, "blueMultiply": 0.9},
        {"id": "Clamp", "lowerBound": 0, "upperBound": 1},
        {"id": "Resize", "size": 17}])"));

    // The file holds the bytes the export decision (what `convert` uses)
    // makes of the library's result.
    LUTPtr expected = LUT::LUTFromURL(grade)->LUTByResizingToSize(33)->LUTByMultiplyingByColor({1.1, 1, 0.9});
    // The title is set before the decision, so it reaches the file as --title does.
    expected->setTitle("Warm");
    LUTExportDecision decision;
    decision.setFormatterID("kvnDAT");
    // A decision with only the formatter ID set, as convert uses, must yield the very bytes the
    // command wrote.
    const std::optional<Bytes> bytes = decision.dataFromLUTByApplyingDecision(*expected);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(readBytes(path("out.dat")), *bytes);
}

TEST_F(TransformCli, OutputOptionsAreThoseOfConvert) {
    // --size 5 and --dimension 1 reshape the result as convert would: a 1D LUT of 5 points.
    const LUTPtr written =
        transformed({"--clamp", "0.2", "0.8", "--size", "5", "--dimension", "1"}, "out.cube");
    ASSERT_TRUE(written);
    EXPECT_EQ(written->archiveKind(), "LUT1D");
    EXPECT_EQ(written->size(), 5u);

    // 33 points need conforming for DAT, as the recipe above shows with its resize to 17; with
    // --no-conform the write is refused with status 1 and nothing is written.
    const auto refused =
        runCli({"transform", grade.string(), path("refused.dat"), "--resize", "33", "--no-conform"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("conforming is turned off by --no-conform."), std::string::npos) << refused.err;
    EXPECT_FALSE(fs::exists(path("refused.dat")));
}

// Status 2 marks mistakes found while parsing the flags, status 1 failures found while doing the
// work; in every case neither OUT nor the recipe may exist afterwards.
TEST_F(TransformCli, MistakesAreReportedAndWriteNothing) {
    const struct {
        std::vector<std::string> flags;
        int status;
        const char* message;
    } cases[] = {
        {{"--resize", "many"}, 2, "--resize takes SIZE as a whole number, not \"many\""},
        {{"--resize", "-3"}, 2, "--resize takes SIZE as a whole number"},
        {{"--clamp", "0"}, 2, "--clamp takes 2 values, not 1: --clamp LOWER_BOUND UPPER_BOUND"},
        {{"--clamp", "0", "nan"}, 2, "--clamp takes UPPER_BOUND as a finite number, not \"nan\""},
        {{"--mix-curves", "Luma"}, 2, "--mix-curves takes METHOD as one of \"Averaged RGB\""},
        {{"--combine", "/nonexistent/look.cube"}, 1, "/nonexistent/look.cube: No such file."},
        {{"--resize", "1"}, 1, "LUTResizeError"},
        {{"--convert-to-1d", "--swap-read-order"}, 1, "Swap Read Order needs a 3D LUT."},
        {{}, 2, "transform needs at least one action"},
        {{"--sharpen"}, 2, "--sharpen"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.flags));
        std::vector<std::string> args{"transform", grade.string(), path("out.cube"), "--recipe",
                                      path("r.json")};
        args.insert(args.end(), c.flags.begin(), c.flags.end());
        const auto result = runCli(args);
        EXPECT_EQ(result.status, c.status);
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        EXPECT_FALSE(fs::exists(path("out.cube")));
        EXPECT_FALSE(fs::exists(path("r.json")));
    }
    // The recipe and OUT naming one path is refused before any work, with status 2.
    const auto same = runCli(
        {"transform", grade.string(), path("out.cube"), "--resize", "5", "--recipe", path("out.cube")});
    EXPECT_EQ(same.status, 2);
    EXPECT_NE(same.err.find("--recipe names the same file"), std::string::npos) << same.err;
}

// The recipe is written before OUT, so a kill never leaves a new OUT without
// its recipe; when OUT then can't be written, the recipe file is put back as
// it was: removed when there was none, its old text when there was one.
TEST_F(TransformCli, AFailedOutputPutsTheRecipeFileBack) {
    // A folder where OUT should go makes the final write fail after the recipe is already written.
    fs::create_directories(path("taken.cube")); // OUT is a folder: the write fails
    // The pass with no earlier recipe runs first, so it starts with no r.json; the second pass
    // then writes the earlier text before running.
    for (const bool hadRecipe : {false, true}) {
        SCOPED_TRACE(hadRecipe ? "an earlier recipe" : "no recipe before");
        if (hadRecipe) std::ofstream(path("r.json")) << "[\"earlier\"]";
        const auto result = runCli(
            {"transform", grade.string(), path("taken.cube"), "--resize", "5", "--recipe", path("r.json")});
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.err.find("FileWriteError"), std::string::npos) << result.err;
        // After the failure r.json exists only when it existed before, and then it holds its old
        // text.
        EXPECT_EQ(fs::exists(path("r.json")), hadRecipe);
        if (hadRecipe) {
            EXPECT_EQ(text(path("r.json")), "[\"earlier\"]");
        }
    }
}

// --- against OpenColorIO -------------------------------------------------------------

namespace {

bool haveOCIOBakeLUT() {
    // The shell's command -v exits 0 only when the tool is found on PATH; output is thrown away.
    return std::system("command -v ociobakelut >/dev/null 2>&1") == 0;
}

// The data lines of a Cube file, red fastest.
std::vector<RGB> cubePoints(const fs::path& path) {
    std::ifstream in(path);
    std::vector<RGB> points;
    std::string line;
    while (std::getline(in, line)) {
        // Data lines start with a digit or a minus sign; header lines such as TITLE and
        // LUT_3D_SIZE start with letters and are skipped.
        if (line.empty() || !(std::isdigit(static_cast<unsigned char>(line[0])) || line[0] == '-')) continue;
        std::istringstream fields(line);
        RGB point;
        // A line without three numbers is dropped instead of adding a partial point.
        if (fields >> point[0] >> point[1] >> point[2]) points.push_back(point);
    }
    return points;
}

} // namespace

// `--resize 33 --combine B` on A is A then B sampled on a 33-point lattice:
// what `ociobakelut --lut A --lut B --cubesize 33` bakes. OpenColorIO
// interpolates the cubes trilinearly and we tetrahedrally, so the two agree
// to within the interpolation error of these smooth 9-point grades, not
// exactly: A's channels are separate, where both interpolations agree, and
// B's cross products differ by at most a quarter of the squared spacing
// times their weight (0.7 / 256 < 0.003).
TEST_F(TransformCli, ResizeThenCombineAgreesWithOCIOBakeLUT) {
    // Without the tool the test is skipped, not failed.
    if (!haveOCIOBakeLUT()) GTEST_SKIP() << "ociobakelut not found; skipping the OpenColorIO comparison";
    const fs::path baked = folder / "ocio.cube";
    // Paths are single-quoted for the shell, the format is a Cube file with red varying fastest,
    // and the tool's output is silenced.
    const std::string command = "ociobakelut --lut '" + grade.string() + "' --lut '" + look.string() +
                                "' --format resolve_cube --cubesize 33 '" + baked.string() +
                                "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const std::vector<RGB> expected = cubePoints(baked);
    // 33 cubed is 35937 points, one per lattice entry.
    ASSERT_EQ(expected.size(), 33u * 33u * 33u);

    const LUTPtr ours = transformed({"--resize", "33", "--combine", look.string()});
    ASSERT_TRUE(ours);
    ASSERT_EQ(ours->size(), 33u);
    double worst = 0, total = 0;
    size_t i = 0;
    // Blue is the outer loop and red the inner, the Cube file's order, so i walks through the
    // baked points in step.
    for (size_t b = 0; b < 33; ++b)
        for (size_t g = 0; g < 33; ++g)
            for (size_t r = 0; r < 33; ++r, ++i) {
                const LUTColor color = *ours->colorAtR(r, g, b);
                for (const double difference : {color.red() - expected[i][0], color.green() - expected[i][1],
                                                color.blue() - expected[i][2]}) {
                    worst = std::max(worst, std::fabs(difference));
                    total += std::fabs(difference);
                }
            }
    // An ordering mistake (B then A) or a missed step is off by several
    // hundredths.
    EXPECT_LT(worst, 0.005);
    // The mean absolute difference over all 3 times 35937 channel values must stay below 0.002.
    EXPECT_LT(total / static_cast<double>(3 * expected.size()), 0.002);

    // Combining in the other order is far off: the comparison can tell.
    const LUTPtr reversed =
        transformed({"--resize", "33", "--combine-behind", look.string()}, "reversed.cube");
    ASSERT_TRUE(reversed);
    double reversedWorst = 0;
    i = 0;
    for (size_t b = 0; b < 33; ++b)
        for (size_t g = 0; g < 33; ++g)
            for (size_t r = 0; r < 33; ++r, ++i) {
                const LUTColor color = *reversed->colorAtR(r, g, b);
                for (const double difference : {color.red() - expected[i][0], color.green() - expected[i][1],
                                                color.blue() - expected[i][2]})
                    reversedWorst = std::max(reversedWorst, std::fabs(difference));
            }
    // The wrong order must be off by more than 0.05 somewhere, ten times the worst difference
    // allowed above, so the comparison tells the orders apart.
    EXPECT_GT(reversedWorst, 0.05);
}

// --- Ctrl-C ----------------------------------------------------------------------------

namespace {

// Whether process `pid` has a handler of its own for SIGINT.
bool catchesInterrupt(pid_t pid) {
    // In the Linux status file, SigCgt is a hexadecimal mask of caught signals, with bit n - 1 for
    // signal n. A file that can't be read, as when the process is gone, gives false.
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("SigCgt:", 0) == 0)
            return (std::stoull(line.substr(7), nullptr, 16) >> (SIGINT - 1)) & 1;
    return false;
}

} // namespace

TEST_F(TransformCli, CtrlCCancelsAndLeavesTheOutputUntouched) {
    // A big cube and a long chain (seconds of work even on an idle machine),
    // so that the job is still running when the interrupt comes.
    const fs::path big = folder / "big.cube", out = folder / "out.cube", recipe = folder / "recipe.json";
    // A 65-point cube and a chain of 120 resizes alternating 129 and 65 points keep the program
    // busy long enough.
    writeCubeFile(big, 65, crossed);
    { std::ofstream(out) << "the previous file\n"; }
    std::vector<std::string> args{TINTWELL_CLI_PATH, "transform", big.string(),
                                  out.string(),      "--recipe",  recipe.string()};
    for (int i = 0; i < 60; ++i)
        for (const char* size : {"129", "65"})
            args.insert(args.end(), {"--resize", size});
    // The pointers point into the strings of args, which must outlive the spawn; the list ends
    // with nullptr as exec requires.
    std::vector<char*> argv;
    for (auto& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    const fs::path errors = folder / "stderr.txt";
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    // stdout is discarded and stderr goes to a file, so the cancel message can be read after the
    // process ends.
    posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&files, STDERR_FILENO, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&files);

    // Polls every 5 ms, for up to 60 seconds, until the handler is installed; an interrupt sent
    // earlier would meet the default action and end the process by signal.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!catchesInterrupt(pid) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // On timeout the child is killed and reaped so that no process outlives the test.
    if (!catchesInterrupt(pid)) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        FAIL() << "the transform never took over Ctrl-C: " << text(errors);
    }
    // Into the reading or the chain.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(::kill(pid, SIGINT), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);

    // The handler must turn the interrupt into a normal exit: 130 is 128 plus SIGINT's number, 2.
    ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 130) << text(errors);
    EXPECT_NE(text(errors).find("cancelled: " + out.string() + " was not written."), std::string::npos)
        << text(errors);
    // OUT keeps its old text and no recipe is made.
    EXPECT_EQ(text(out), "the previous file\n");
    EXPECT_FALSE(fs::exists(recipe));
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(folder))
        left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    // Only the files the test made remain: cancelling leaves no temporary file in OUT's folder.
    EXPECT_EQ(left,
              (std::vector<std::string>{"big.cube", "grade.cube", "look.cube", "out.cube", "stderr.txt"}));
}
