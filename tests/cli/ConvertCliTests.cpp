/*
 * Drives the `convert` subcommand in-process through runCli and checks the exit status, the
 * messages, the bytes written and what is left on disk. Each ConvertCli test gets its own empty
 * temporary folder holding a 33-point Cube of the `warm` grade, and TearDown removes the folder.
 * Usage mistakes are expected to exit 2 and conversion failures to exit 1 with one "error: " line
 * and no output file. Round trips read results back with LUT::LUTFromURL, and the last test walks
 * every option label that `formats --json` lists.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "lut/formats/LUTFormatter.h"
#include "tests/cli/CliTestSupport.h"
#include "tests/cli/ConvertTestSupport.h"

using namespace tintwell;
using namespace tintwell::testing;
namespace fs = std::filesystem;

namespace {

// Red gets a 0.9 power and blue is scaled by 0.9. At the top corner (1, 1, 1) this gives (1, 1,
// 0.9), which the DAT and Cube tests below look for.
RGB warm(RGB c) {
    return {std::pow(c[0], 0.9), c[1], c[2] * 0.9};
}

class ConvertCli : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and test name keep folders apart between tests and between concurrent
        // runs. The remove_all below clears anything left by an earlier run that did not reach
        // TearDown.
        folder =
            fs::temp_directory_path() / ("tintwell-convert-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
        cube33 = folder / "grade.cube";
        writeCubeFile(cube33, 33, warm);
    }
    void TearDown() override { fs::remove_all(folder); }

    // Returns a string because runCli takes its arguments as strings.
    std::string path(const std::string& name) const { return (folder / name).string(); }

    fs::path folder;
    fs::path cube33;
};

} // namespace

TEST_F(ConvertCli, CubeToDatWritesVersion2WithTitleAndComment) {
    // The title is longer than the 16 characters the test expects to find stored at offset 68.
    const auto result = runCli({"convert", cube33.string(), path("out.dat"), "--title",
                                "A title of more than 16", "--comment", "Shot 12"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find(path("out.dat")), std::string::npos) << result.out;
    const auto file = readBytes(path("out.dat"));
    // The size fits a 17-point lattice of 4-byte entries (17³ × 4 = 19652) plus 128 more bytes.
    // The legacy test below fits 64³ × 4 + 128 = 1048704 the same way.
    ASSERT_EQ(file.size(), 19780u);
    EXPECT_EQ(std::vector<uint8_t>(file.begin() + 4, file.begin() + 8), (std::vector<uint8_t>{0, 0, 0, 2}));
    EXPECT_EQ(datTextField(file, 68), "A title of more ");
    EXPECT_EQ(datTextField(file, 48), "Shot 12");
    // The grade survives: entry (16, 16, 16) is the cube's top corner.
    const auto top = datCodes(file, true).back();
    EXPECT_EQ(top[0], 1023u);
    // 0.9 × 1023 = 920.7, which rounds to code 921.
    EXPECT_EQ(top[2], static_cast<uint32_t>(std::lround(0.9 * 1023)));
}

TEST_F(ConvertCli, VariantsChooseTheDirectionAndLayout) {
    // The variant label is matched exactly as written, including the space and parentheses.
    ASSERT_EQ(runCli({"convert", cube33.string(), path("legacy.dat"), "--variant", "v1 (Legacy)"}).status, 0);
    const auto legacy = readBytes(path("legacy.dat"));
    ASSERT_EQ(legacy.size(), 1048704u);
    EXPECT_EQ(std::vector<uint8_t>(legacy.begin() + 4, legacy.begin() + 8),
              (std::vector<uint8_t>{2, 0, 0, 1}));

    ASSERT_EQ(runCli({"convert", cube33.string(), path("v2.dat")}).status, 0);
    // Reading the v2 file and writing it with the Resolve Legacy variant should give a 17-point
    // Cube with no LUT_3D_INPUT_RANGE line.
    const auto back = runCli({"convert", path("v2.dat"), path("back.cube"), "--variant", "Resolve Legacy"});
    ASSERT_EQ(back.status, 0) << back.err;
    const auto text = readBytes(path("back.cube"));
    const std::string cube(text.begin(), text.end());
    EXPECT_NE(cube.find("LUT_3D_SIZE 17"), std::string::npos);
    EXPECT_EQ(cube.find("LUT_3D_INPUT_RANGE"), std::string::npos);
    // 921 / 1023 = 0.900293 to six places, so the blue code survives the round trip.
    EXPECT_NE(cube.find("\n1.000000 1.000000 0.900293"), std::string::npos)
        << "top corner 1023/1023, 921/1023";
}

TEST_F(ConvertCli, FlexibleWritersTakeSizeAndDimensionWhenAsked) {
    // With no --size the writer keeps the input's 33 points.
    ASSERT_EQ(runCli({"convert", cube33.string(), path("same.cube")}).status, 0);
    EXPECT_EQ(LUT::LUTFromURL(path("same.cube"))->size(), 33u);

    ASSERT_EQ(runCli({"convert", cube33.string(), path("small.cube"), "--size", "9"}).status, 0);
    EXPECT_EQ(LUT::LUTFromURL(path("small.cube"))->size(), 9u);

    // With --dimension 1 the 3D grade is written as a 1D Cube that keeps 33 entries.
    ASSERT_EQ(runCli({"convert", cube33.string(), path("curves.cube"), "--dimension", "1"}).status, 0);
    const auto bytes = readBytes(path("curves.cube"));
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_NE(text.find("LUT_1D_SIZE 33"), std::string::npos);
    EXPECT_EQ(text.find("LUT_3D_SIZE"), std::string::npos);
}

TEST_F(ConvertCli, FormatAndOptionsAreChecked) {
    // --format chooses the writer even though the .bin extension names no format.
    const auto explicitFormat = runCli({"convert", cube33.string(), path("data.bin"), "--format", "kvnDAT"});
    ASSERT_EQ(explicitFormat.status, 0) << explicitFormat.err;
    EXPECT_EQ(fs::file_size(path("data.bin")), 19780u);
    // lutSize=17 is a label the DAT writer accepts.
    ASSERT_EQ(runCli({"convert", cube33.string(), path("opt.dat"), "--option", "lutSize=17"}).status, 0);

    struct Case {
        std::vector<std::string> args;
        std::string mentions;
    };
    // Each refusal must name what would have been accepted. For example, lutSize=33 is refused
    // while offering "17", and an unknown key is refused while offering "lutSize". The two "same
    // file" cases spell the input path in two different ways.
    const Case cases[] = {
        {{"convert", cube33.string(), path("out.xyz")}, "kvnDAT"},
        {{"convert", cube33.string(), path("out.dat"), "--format", "nope"}, "\"nope\""},
        {{"convert", cube33.string(), path("out.dat"), "--variant", "v3"}, "\"v1 (Legacy)\""},
        {{"convert", cube33.string(), path("out.dat"), "--option", "lutSize=33"}, "\"17\""},
        {{"convert", cube33.string(), path("out.dat"), "--option", "depth=10"}, "\"lutSize\""},
        {{"convert", cube33.string(), path("out.dat"), "--option", "lutSize"}, "KEY=LABEL"},
        {{"convert", cube33.string(), cube33.string()}, "same file"},
        {{"convert", cube33.string(), (folder / "." / "grade.cube").string()}, "same file"},
        {{"convert", cube33.string(), path("out.cube"), "--dimension", "2"}, "dimension"},
    };
    for (const auto& c : cases) {
        const auto result = runCli(c.args);
        // Exit status 2 marks a refusal of the arguments, before any conversion runs.
        EXPECT_EQ(result.status, 2) << ::testing::PrintToString(c.args) << result.err;
        EXPECT_NE(result.err.find(c.mentions), std::string::npos) << result.err;
    }
    EXPECT_FALSE(fs::exists(path("out.xyz")));
    EXPECT_FALSE(fs::exists(path("out.dat")));
    // fs::file_size throws if the file is gone, so this also confirms the input still exists.
    EXPECT_EQ(fs::file_size(cube33), readBytes(cube33).size());
}

TEST_F(ConvertCli, FailuresExitOneAndWriteNothing) {
    // These inputs cover a Cube with broken data, a plain text file, a file standing where a
    // folder is needed, and a 1D Cube.
    std::ofstream(folder / "garbage.cube") << "LUT_3D_SIZE 3\nthis is not a lut\n";
    std::ofstream(folder / "notes.txt") << "0 0 0\n1 1 1\n";
    std::ofstream(folder / "blocker") << "a file where a folder should be";
    write1DCubeFile(folder / "curve.cube", 16);
    struct Case {
        std::vector<std::string> args;
        std::string output;
        std::string mentions;
    };
    const Case cases[] = {
        {{"convert", path("missing.cube"), path("a.dat")}, path("a.dat"), "No such file"},
        {{"convert", path("garbage.cube"), path("b.dat")}, path("b.dat"), "garbage.cube"},
        {{"convert", path("notes.txt"), path("c.dat")}, path("c.dat"), "notes.txt"},
        {{"convert", cube33.string(), path("d.dat"), "--size", "33"}, path("d.dat"), "lutSize"},
        {{"convert", cube33.string(), path("e.cube"), "--size", "100"}, path("e.cube"), "[2, 64]"},
        {{"convert", cube33.string(), path("f.dat"), "--dimension", "1"}, path("f.dat"), "3D"},
        {{"convert", cube33.string(), path("g.dat"), "--no-conform"}, path("g.dat"), "Resize to 17"},
        {{"convert", cube33.string(), path("blocker/h.dat")}, path("blocker/h.dat"), "FileWriteError"},
        {{"convert", cube33.string(), path("nowhere/i.dat")}, path("nowhere/i.dat"), "FileWriteError"},
    };
    for (const auto& c : cases) {
        const auto result = runCli(c.args);
        EXPECT_EQ(result.status, 1) << ::testing::PrintToString(c.args) << result.err;
        // rfind with position 0 tests only for the prefix.
        EXPECT_EQ(result.err.rfind("error: ", 0), 0u) << result.err;
        EXPECT_NE(result.err.find(c.mentions), std::string::npos) << result.err;
        EXPECT_FALSE(fs::exists(c.output)) << c.output;
    }
    // Nothing but the inputs is left in the folder: no temporary files.
    size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder))
        ++entries;
    // The count is the five inputs (grade.cube, garbage.cube, notes.txt, blocker, curve.cube). Any
    // leftover output or temporary file would raise it.
    EXPECT_EQ(entries, 5u);
}

TEST_F(ConvertCli, AFailedConversionLeavesAnExistingOutputAlone) {
    std::ofstream(folder / "keep.dat") << "previous export";
    // The conversion fails at the conformance step, so the existing file must keep its bytes.
    const auto result = runCli({"convert", cube33.string(), path("keep.dat"), "--no-conform"});
    EXPECT_EQ(result.status, 1);
    const auto kept = readBytes(path("keep.dat"));
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "previous export");
}

// Like a file that does not read, a LUT that may not be conformed is the
// input's fault: the one error line starts with that file.
TEST_F(ConvertCli, NoConformRefusalNamesTheInputFile) {
    const auto result = runCli({"convert", cube33.string(), path("g.dat"), "--no-conform"});
    EXPECT_EQ(result.status, 1);
    // The error line runs "error: ", then the input path, then the error type.
    EXPECT_EQ(result.err.rfind("error: " + cube33.string() + ": LUTConformanceError: ", 0), 0u) << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
}

// A grade that leaves [0, 1] going into integer files: the file holds it
// clamped and the command says so; with --no-conform it refuses, naming the
// clamp. A decimal flavour keeps the values and clamps nothing.
TEST_F(ConvertCli, IntegerFormatsClampOutputsAndSaySo) {
    // Red spans -0.15 to 1.15 and blue reaches 1.2, so the outputs leave [0, 1] on both sides.
    writeCubeFile(folder / "hot.cube", 17, [](RGB c) { return RGB{1.3 * c[0] - 0.15, c[1], c[2] * 1.2}; });
    const std::string hot = path("hot.cube");
    struct Case {
        std::vector<std::string> options;
        std::string output;
        bool clamps;
    };
    // Only the Assimilate 3dl flavour stores decimals, so it is the one case that neither clamps
    // nor refuses.
    const Case cases[] = {
        {{"--variant", "Nuke", "--option", "integerMaxOutput=16-bit"}, "a.3dl", true},
        {{"--variant", "Lustre"}, "b.3dl", true},
        {{"--variant", "Assimilate"}, "c.3dl", false},
        {{"--variant", "Discreet"}, "d.lut", true},
        {{"--format", "quantel"}, "e.txt", true},
        {{"--format", "clipster"}, "f.xml", true},
        {{"--format", "olut"}, "g.olut", true},
    };
    const std::string clampNote =
        "Clamp LUT to [0.000, 1.000] (the format stores integers from 0 to its maximum)";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        // The refusal run writes to a different name so that the normal run's output cannot be
        // mistaken for it.
        std::vector<std::string> refused = {"convert", hot, path("refused-" + c.output), "--no-conform"};
        refused.insert(refused.end(), c.options.begin(), c.options.end());
        const auto refusal = runCli(refused);
        if (c.clamps) {
            EXPECT_EQ(refusal.status, 1);
            EXPECT_NE(refusal.err.find(clampNote), std::string::npos) << refusal.err;
            EXPECT_FALSE(fs::exists(path("refused-" + c.output)));
        }
        std::vector<std::string> args = {"convert", hot, path(c.output)};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const auto result = runCli(args);
        ASSERT_EQ(result.status, 0) << result.err;
        // The clamp note is printed on standard output exactly when the format clamps.
        EXPECT_EQ(result.out.find(clampNote) != std::string::npos, c.clamps) << result.out;
        const LUTPtr written = LUT::LUTFromURL(path(c.output));
        ASSERT_TRUE(written);
        if (c.clamps) {
            // Clamped files reach exactly 0 and 1. The unclamped file keeps the grade's extremes
            // of -0.15 and 1.2.
            EXPECT_EQ(written->minimumOutputValue(), 0.0);
            EXPECT_EQ(written->maximumOutputValue(), 1.0);
        } else {
            EXPECT_LT(written->minimumOutputValue(), -0.1);
            EXPECT_GT(written->maximumOutputValue(), 1.1);
        }
    }
}

TEST(ConvertCliHelp, ConvertHasHelp) {
    // Help goes to standard output and exits 0, even though no input or output is given.
    const auto result = runCli({"convert", "--help"});
    EXPECT_EQ(result.status, 0);
    EXPECT_NE(result.out.find("--variant"), std::string::npos);
}

// Cube to each image format and back: the image formats read as any other,
// by extension and dimensions, and write a Cube file again.
TEST_F(ConvertCli, ImageFormatsConvertBothWays) {
    // Hald CLUT reads back at 36 points. The .tif case picks its formatter by extension and
    // honours --size 17. The unwrapped cube keeps 33 points.
    const struct {
        std::vector<std::string> choices;
        const char* image;
        const char* formatterID;
        size_t size;
    } cases[] = {
        {{"--format", "haldCLUT"}, "grade.tiff", "haldCLUT", 36},
        {{"--size", "17", "--option", "bitDepth=8-bit"}, "grade.tif", "cms", 17},
        {{"--format", "unwrappedCube"}, "slices.tiff", "unwrappedCube", 33},
    };
    const LUTPtr source = LUT::LUTFromURL(cube33);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.image);
        std::vector<std::string> args = {"convert", cube33.string(), path(c.image)};
        args.insert(args.end(), c.choices.begin(), c.choices.end());
        ASSERT_EQ(runCli(args).status, 0);
        // No format is given here, so the image must be recognised by its extension and dimensions
        // alone.
        ASSERT_EQ(runCli({"convert", path(c.image), path("back.cube")}).status, 0);
        const LUTPtr image = LUT::LUTFromURL(path(c.image)), back = LUT::LUTFromURL(path("back.cube"));
        ASSERT_TRUE(image && back);
        // The first passthrough option key names the formatter that read the image.
        EXPECT_EQ(image->passthroughFileOptions().begin().key(), c.formatterID);
        EXPECT_EQ(back->size(), c.size);
        // Green is fixed at 0.5 while red and blue are compared against the source at three
        // diagonal points.
        for (double x : {0.1, 0.5, 0.93}) {
            const LUTColor expected = source->colorAtColor(LUTColor(x, 0.5, 1 - x));
            const LUTColor got = back->colorAtColor(LUTColor(x, 0.5, 1 - x));
            EXPECT_NEAR(got.red(), expected.red(), 3e-3) << x;
            EXPECT_NEAR(got.blue(), expected.blue(), 3e-3) << x;
        }
    }
}

// Every option label `formats --json` lists is one convert takes for that
// format and variant, and a label it does not list is refused, offering
// exactly the labels listed.
TEST_F(ConvertCli, OptionLabelsListedByFormatsAreTheOnesConvertTakes) {
    // The JSON listing is the reference: each format has an id, extensions, and per-variant
    // options with labels and a default.
    const auto listing = runCli({"formats", "--json"});
    ASSERT_EQ(listing.status, 0) << listing.err;
    size_t labelsTried = 0;
    for (const auto& format : Dictionary::parse(listing.out)) {
        const std::string id = format["id"];
        // The output is named by the format's first listed extension, and --format is also passed
        // explicitly.
        const std::string out = path("out." + format["extensions"][0].get<std::string>());
        for (const auto& [variant, options] : format["variantOptions"].items()) {
            for (const auto& option : options) {
                const std::string name = option["name"];
                std::string offered;
                for (const auto& label : option["labels"]) {
                    // Builds the quoted list the refusal should offer. For labels 8-bit and 16-bit
                    // this gives "8-bit", "16-bit".
                    offered += (offered.empty() ? "\"" : ", \"") + label.get<std::string>() + "\"";
                    const auto result = runCli({"convert", cube33.string(), out, "--format", id, "--variant",
                                                variant, "--option", name + "=" + label.get<std::string>()});
                    EXPECT_EQ(result.status, 0)
                        << id << ", " << variant << ", " << name << "=" << label << ": " << result.err;
                    ++labelsTried;
                }
                // The listed default must be one of the listed labels.
                EXPECT_NE(std::find(option["labels"].begin(), option["labels"].end(), option["default"]),
                          option["labels"].end())
                    << id << ", " << variant << ", " << name;
                const auto refused = runCli({"convert", cube33.string(), out, "--format", id, "--variant",
                                             variant, "--option", name + "=no such label"});
                EXPECT_EQ(refused.status, 2);
                // The refusal must offer exactly the labels listed, in the same order and followed
                // by a full stop.
                EXPECT_NE(refused.err.find("Offered: " + offered + "."), std::string::npos) << refused.err;
            }
        }
    }
    // Stops the test from passing trivially if the listing held no option labels.
    EXPECT_GT(labelsTried, 0u);
}
