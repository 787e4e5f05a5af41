/*
 * Tests for the apply verb, covering single files, batches, input lists, the in-process command
 * line and the installed program. The fixture gives each test a fresh temporary folder with an
 * empty "out" subfolder and a 17-point curved cube. Tests write random 24-pixel-wide images into
 * that folder and run the apply functions on them. They compare what was written with the
 * in-process result to within 1e-4 per sample, and check that "out" holds only the files expected.
 * Command-line tests drive runTintwell through string streams, and the last test runs the built
 * program through a shell.
 */
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>

#include <gtest/gtest.h>

#include "../preview/PreviewTestSupport.h"
#include "cli/Tintwell.h"
#include "cli/images/ApplyCommand.h"

namespace tintwell::cli {
namespace {

namespace fs = std::filesystem;
using tintwell::testing::curvedCube;
using tintwell::testing::randomImage;

// Fixture shared by the file, batch and command-line tests; each test starts with an empty out
// folder.
class ApplyVerb : public ::testing::Test {
  protected:
    void SetUp() override {
        // Process id plus test name keeps concurrent test processes and sibling tests from sharing
        // a folder.
        folder_ = fs::temp_directory_path() /
                  ("tintwell-apply-" + std::to_string(::getpid()) + "-" +
                   std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // Clears anything a crashed earlier run with the same id and name left behind.
        fs::remove_all(folder_);
        fs::create_directories(folder_ / "out");
        lut_ = curvedCube(17);
    }
    void TearDown() override { fs::remove_all(folder_); }

    // The seed varies the content, so batch inputs differ from one another.
    fs::path writeImage(const std::string& name, unsigned seed = 1) {
        auto image = randomImage(24, 16, 16, seed);
        image->writeToFile(folder_ / name);
        return folder_ / name;
    }
    // Every file of a folder, to prove nothing half-written stays behind.
    static std::vector<std::string> filesIn(const fs::path& folder) {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        // directory_iterator order is unspecified, so names are sorted before being compared with
        // fixed lists.
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path folder_;
    LUTPtr lut_;
};

TEST_F(ApplyVerb, WritesTheProcessedPictureInTheOutputsFormat) {
    const fs::path input = writeImage("in.png");
    for (const char* name : {"out/a.tif", "out/b.exr", "out/c.png"}) {
        SCOPED_TRACE(name);
        // Empty options, so the output format is chosen by the output extension alone.
        applyLUTToFile(lut_, input, folder_ / name, {});
        auto written = LUTImage::imageWithContentsOfFile(folder_ / name);
        auto expected = processNSImage(lut_, LUTImage::imageWithContentsOfFile(input), false, 0,
                                       LUTInterpolation::Tetrahedral); // the command's default
        // EXR output is stored as float; TIFF and PNG come back at 16 bits.
        EXPECT_EQ(written->bitsPerSample(), std::string(name) == "out/b.exr" ? LUTImage::kBitsFloat : 16);
        // 24 × 16 pixels × 4 samples = 1536 values, each checked against the direct processing.
        for (size_t i = 0; i < 24 * 16 * 4; ++i)
            ASSERT_NEAR(written->pixels()[i], expected->pixels()[i], 1e-4f) << i;
    }
    // Only the three finished files remain, so no temporary or partial file was left.
    EXPECT_EQ(filesIn(folder_ / "out"), (std::vector<std::string>{"a.tif", "b.exr", "c.png"}));
}

TEST_F(ApplyVerb, OptionsChooseRenderPathInterpolationAndPreview) {
    const fs::path input = writeImage("in.tif");
    // Direct render path with trilinear interpolation; this direct output has no alpha channel.
    applyLUTToFile(lut_, input, folder_ / "out/direct.tif",
                   {LUTImageRenderPathDirect, LUTInterpolation::Trilinear});
    EXPECT_FALSE(LUTImage::imageWithContentsOfFile(folder_ / "out/direct.tif")->hasAlpha());
    // Per the test name, the fourth option field asks for a preview render.
    applyLUTToFile(lut_, input, folder_ / "out/preview.png", {0, LUTInterpolation::Tetrahedral, false, true});
    auto preview = LUTImage::imageWithContentsOfFile(folder_ / "out/preview.png");
    auto source = LUTImage::imageWithContentsOfFile(input);
    EXPECT_EQ(preview->width(), 24u);
    // The preview keeps the full width, and its top-left pixel keeps the source value.
    EXPECT_NEAR(preview->pixelAt(0, 0)[0], source->pixelAt(0, 0)[0], 1e-4f); // upper left untouched
}

TEST_F(ApplyVerb, FailuresLeaveNoOutputBehind) {
    // A file with an image extension whose bytes are not an image.
    std::ofstream(folder_ / "broken.png") << "no picture here";
    const fs::path good = writeImage("good.png");
    const struct {
        fs::path input, output;
    } cases[] = {{folder_ / "broken.png", folder_ / "out/x.png"},
                 {folder_ / "missing.png", folder_ / "out/x.png"},
                 {good, folder_ / "out/x.notaformat"},
                 {good, good}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input.string() + " -> " + c.output.string());
        EXPECT_THROW(applyLUTToFile(lut_, c.input, c.output, {}), CommandFailure);
        // Checked after every case: a failure must not leave anything in out.
        EXPECT_TRUE(filesIn(folder_ / "out").empty());
    }
    // The output-equals-input case must not have damaged the input.
    EXPECT_NO_THROW(LUTImage::imageWithContentsOfFile(good)); // the input survived
}

TEST_F(ApplyVerb, BatchGoesOnPastAFailureAndCountsIt) {
    std::ofstream(folder_ / "broken.png") << "no picture here";
    const std::vector<fs::path> inputs = {writeImage("one.png", 1), folder_ / "broken.png",
                                          writeImage("two.tif", 2)};
    std::ostringstream err;
    // The broken file is counted as one failure while the two good inputs are still written; false
    // means stderr is not a terminal.
    EXPECT_EQ(applyLUTToFiles(lut_, inputs, folder_ / "out", {}, err, false), 1u);
    EXPECT_EQ(filesIn(folder_ / "out"), (std::vector<std::string>{"one.png", "two.tif"}));
    EXPECT_NE(err.str().find("broken.png"), std::string::npos);
    // Without a terminal no carriage-return progress line is drawn.
    EXPECT_EQ(err.str().find('\r'), std::string::npos); // no progress bar off a terminal

    std::ostringstream bar;
    // With the terminal flag set, progress is shown as done/total, here 1/1.
    applyLUTToFiles(lut_, {inputs[0]}, folder_ / "out", {}, bar, true);
    EXPECT_NE(bar.str().find("1/1"), std::string::npos);
}

TEST_F(ApplyVerb, BatchRefusesInputsWhoseOutputsWouldCollide) {
    fs::create_directories(folder_ / "sub");
    const fs::path first = writeImage("same.png");
    fs::copy_file(first, folder_ / "sub/same.png");
    std::ostringstream err;
    // Both inputs are named same.png and would both land at out/same.png, so the batch is refused
    // as a usage error before anything is written.
    EXPECT_THROW(applyLUTToFiles(lut_, {first, folder_ / "sub/same.png"}, folder_ / "out", {}, err, false),
                 UsageFailure);
    EXPECT_TRUE(filesIn(folder_ / "out").empty());
}

// Inputs are named one at a time across plain files, ranges and frames
// found, in the order given.
TEST(ApplyInputList, NamesEachInputInOrder) {
    ApplyInputs inputs;
    inputs.addFile("a/plate.exr");
    // The range is inclusive: 998 to 1001 gives four frames, each padded to four digits.
    inputs.addFrameRange(*LUTFramePatternOf("b/shot.%04d.dpx"), 998, 1001);
    // Frames found on disk are taken as listed, not regenerated from the pattern.
    inputs.addFramesOnDisk(*LUTFramePatternOf("c/x.%d.png"), {"c/x.3.png", "c/x.7.png"});
    const std::vector<std::string> expected = {"a/plate.exr",     "b/shot.0998.dpx", "b/shot.0999.dpx",
                                               "b/shot.1000.dpx", "b/shot.1001.dpx", "c/x.3.png",
                                               "c/x.7.png"};
    ASSERT_EQ(inputs.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(inputs[i].string(), expected[i]) << i;
    // Indexing one past the end throws instead of reading out of bounds.
    EXPECT_THROW(inputs[expected.size()], std::out_of_range);
}

// Outputs go into one folder under the inputs' own names: any name two
// inputs share is found, between files, ranges and frames found alike.
TEST(ApplyInputList, FindsANameTwoInputsShare) {
    using Add = std::function<void(ApplyInputs&)>;
    const Add plate = [](ApplyInputs& in) { in.addFile("a/plate.exr"); };
    const Add otherPlate = [](ApplyInputs& in) { in.addFile("b/plate.exr"); };
    const Add frame5 = [](ApplyInputs& in) { in.addFile("b/shot.0005.exr"); };
    const Add unpadded5 = [](ApplyInputs& in) { in.addFile("b/shot.5.exr"); };
    const Add range = [](ApplyInputs& in) {
        // Frame 5 of this range formats as shot.0005.exr; frames past 9999 outgrow the padding, so
        // 900000 becomes shot.900000.exr.
        in.addFrameRange(*LUTFramePatternOf("a/shot.%04d.exr"), 1, 900000);
    };
    const Add laterRange = [](ApplyInputs& in) {
        // Starts at 900000, the last frame of range, so the two meet at shot.900000.exr.
        in.addFrameRange(*LUTFramePatternOf("c/shot.%04d.exr"), 900000, 900010);
    };
    const Add apart = [](ApplyInputs& in) {
        // Starts one frame later at 900001, so it never meets range.
        in.addFrameRange(*LUTFramePatternOf("c/shot.%04d.exr"), 900001, 900010);
    };
    const Add found = [](ApplyInputs& in) {
        // Frame 3 falls inside range as shot.0003.exr; 950000 lies beyond range's end.
        in.addFramesOnDisk(*LUTFramePatternOf("d/shot.%04d.exr"), {"d/shot.0003.exr", "d/shot.0950000.exr"});
    };
    const struct {
        const char* what;
        std::vector<Add> adds;
        std::optional<std::string> shared;
    } cases[] = {
        {"two files of one name", {plate, otherPlate}, "plate.exr"},
        {"a file and a frame of a range", {range, frame5}, "shot.0005.exr"},
        {"a file padded otherwise", {range, unpadded5}, std::nullopt},
        {"ranges that meet at one frame", {range, laterRange}, "shot.900000.exr"},
        {"ranges apart", {range, apart}, std::nullopt},
        {"frames found inside a range", {found, range}, "shot.0003.exr"},
        {"nothing shared", {plate, frame5, apart}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ApplyInputs inputs;
        for (const auto& add : c.adds)
            add(inputs);
        // The first shared name found, or nullopt when every output name is unique.
        EXPECT_EQ(inputs.sharedFileName(), c.shared);
    }
}

// Puts the program name in argv[0], runs with empty stdin, and hands back stderr through err with
// the exit status.
int run(std::vector<const char*> args, std::string& err, ApplyRunner runner = runApplyRequest) {
    args.insert(args.begin(), "tintwell");
    std::istringstream in;
    std::ostringstream out, errors;
    const int status = runTintwell(int(args.size()), args.data(), in, out, errors, std::move(runner));
    err = errors.str();
    return status;
}

TEST_F(ApplyVerb, CommandLineReportsBadCallsAndMissingLUTs) {
    const std::string input = writeImage("in.png").string(), output = (folder_ / "out/o.png").string();
    std::string err;
    EXPECT_EQ(run({"apply", "nothing.cube", input.c_str(), output.c_str()}, err), 1);
    EXPECT_NE(err.find("nothing.cube"), std::string::npos);
    // Status 2 with a LUT that does not exist shows that argument checks run before the LUT is
    // loaded.
    EXPECT_EQ(run({"apply", "nothing.cube", input.c_str()}, err), 2);
    // An unknown --render-path value is a usage error.
    EXPECT_EQ(run({"apply", "x.cube", input.c_str(), output.c_str(), "--render-path", "gpu"}, err), 2);
    // An output folder that does not exist is a runtime failure (1), not a usage error.
    EXPECT_EQ(run({"apply", "x.cube", input.c_str(), "-o", "/no/such/folder"}, err), 1);
    EXPECT_TRUE(filesIn(folder_ / "out").empty());
}

TEST_F(ApplyVerb, WithoutTheImageToolsTheVerbStillChecksItsArgumentsThenSaysWhatIsMissing) {
    const std::string input = writeImage("in.png").string(), output = (folder_ / "out/o.png").string();
    std::string err;
    // A null runner stands for absent image tools; a bad call still fails with 2 first.
    EXPECT_EQ(run({"apply", "x.cube", input.c_str()}, err, nullptr), 2);
    // A well-formed call then fails with 1 and names tintwell-apply in its message.
    EXPECT_EQ(run({"apply", "x.cube", input.c_str(), output.c_str()}, err, nullptr), 1);
    EXPECT_NE(err.find("tintwell-apply"), std::string::npos) << err;
    EXPECT_TRUE(filesIn(folder_ / "out").empty());
}

// The installed command: `tintwell apply` hands over to tintwell-apply and
// reports its outcome as its own.
TEST_F(ApplyVerb, TheTintwellProgramAppliesThroughTheImageProgram) {
    const fs::path lutFile = folder_ / "look.cube";
    // The LUT is saved as a .cube file so the separate process can load it.
    ASSERT_TRUE(lut_->writeToURL(lutFile, true, "cube", std::nullopt, true));
    const fs::path input = writeImage("in.png");
    const fs::path output = folder_ / "out/in.png";
    // Runs the built program through the shell with stderr merged into the captured text; the
    // status is -1 when popen fails or the program does not exit normally.
    auto runProgram = [](const std::string& arguments) {
        const std::string command = std::string(TINTWELL_CLI_PATH) + " " + arguments + " 2>&1";
        FILE* pipe = popen(command.c_str(), "r");
        std::string text;
        char buffer[512];
        for (size_t n; pipe && (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            text.append(buffer, n);
        const int status = pipe ? pclose(pipe) : -1;
        return std::make_pair(WIFEXITED(status) ? WEXITSTATUS(status) : -1, text);
    };
    const auto [status, text] =
        runProgram("apply '" + lutFile.string() + "' '" + input.string() + "' '" + output.string() + "'");
    ASSERT_EQ(status, 0) << text;
    // The in-process result with default options is the reference for the file the program wrote.
    const auto expected = applyLUTToImage(lut_, LUTImage::imageWithContentsOfFile(input), {});
    const auto written = LUTImage::imageWithContentsOfFile(output);
    for (size_t i = 0; i < 24 * 16 * 4; ++i)
        ASSERT_NEAR(written->pixels()[i], expected->pixels()[i], 1e-4f) << i;

    // The output argument is missing, so the program must exit with 2 and print a usage line
    // containing IN OUT.
    const auto [badStatus, badText] = runProgram("apply '" + lutFile.string() + "' '" + input.string() + "'");
    EXPECT_EQ(badStatus, 2);
    EXPECT_NE(badText.find("IN OUT"), std::string::npos) << badText;
}

} // namespace
} // namespace tintwell::cli
