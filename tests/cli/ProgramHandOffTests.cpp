// `tintwell apply` checks its command line in the small program and hands it
// to tintwell-apply only for the work: help and mistakes read the same from
// both programs, and are answered even where the image program is missing.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "CliTestSupport.h"

namespace tintwell::testing {
namespace {

namespace fs = std::filesystem;

struct HandOffCase {
    std::string name;
    std::vector<std::string> args;
    int status;
};

// Answered before any picture is touched; "in.png" need not exist.
const std::vector<HandOffCase> kAnsweredBeforeTheWork = {
    {"help", {"apply", "--help"}, 0},
    {"one file only", {"apply", "x.cube", "in.png"}, 2},
    {"no files", {"apply", "x.cube"}, 2},
    {"unknown render path", {"apply", "x.cube", "in.png", "out.png", "--render-path", "gpu"}, 2},
    {"unknown bit depth", {"apply", "x.cube", "in.png", "out.png", "--bit-depth", "7"}, 2},
    {"unknown option", {"apply", "x.cube", "in.png", "out.png", "--sharpen"}, 2},
    {"output folder missing", {"apply", "x.cube", "in.png", "-o", "/no/such/folder"}, 1},
};

// The usage line names the program as it was started: the same text either
// way once that name is taken out.
std::string withoutProgramName(std::string text, const std::string& program) {
    for (size_t at; (at = text.find(program)) != std::string::npos;)
        text.replace(at, program.size(), "PROGRAM");
    return text;
}

fs::path imageProgramPath() {
    return fs::path(TINTWELL_CLI_PATH).parent_path() / "tintwell-apply";
}

class ProgramHandOff : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ =
            fs::temp_directory_path() / ("tintwell-handoff-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    // A copy of `tintwell` in a folder of its own, with no image program
    // beside it.
    std::string loneProgram() {
        const fs::path copy = folder_ / "tintwell";
        fs::copy_file(TINTWELL_CLI_PATH, copy);
        return copy.string();
    }

    fs::path folder_;
};

TEST_F(ProgramHandOff, BothProgramsAnswerHelpAndMistakesAlike) {
    for (const HandOffCase& c : kAnsweredBeforeTheWork) {
        SCOPED_TRACE(c.name);
        const CliResult small = runProgram(c.args);
        const CliResult image = runProgram(c.args, imageProgramPath().string());
        EXPECT_EQ(small.status, c.status) << small.out;
        EXPECT_EQ(image.status, c.status) << image.out;
        EXPECT_EQ(withoutProgramName(small.out, TINTWELL_CLI_PATH),
                  withoutProgramName(image.out, imageProgramPath().string()));
        EXPECT_FALSE(small.out.empty());
    }
}

TEST_F(ProgramHandOff, WithoutTheImageProgramHelpAndMistakesAreStillAnswered) {
    const std::string lone = loneProgram();
    for (const HandOffCase& c : kAnsweredBeforeTheWork) {
        SCOPED_TRACE(c.name);
        const CliResult alone = runProgram(c.args, lone);
        const CliResult image = runProgram(c.args, imageProgramPath().string());
        EXPECT_EQ(alone.status, c.status) << alone.out;
        EXPECT_EQ(withoutProgramName(alone.out, lone),
                  withoutProgramName(image.out, imageProgramPath().string()));
    }
}

TEST_F(ProgramHandOff, WithoutTheImageProgramTheWorkIsRefusedNamingIt) {
    const fs::path lut = folder_ / "look.cube", input = folder_ / "in.png", output = folder_ / "out.png";
    std::ofstream(lut) << "LUT_3D_SIZE 2\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n";
    std::ofstream(input) << "not looked at";
    const CliResult alone =
        runProgram({"apply", lut.string(), input.string(), output.string()}, loneProgram());
    EXPECT_EQ(alone.status, 1) << alone.out;
    EXPECT_NE(alone.out.find("tintwell-apply"), std::string::npos) << alone.out;
    EXPECT_FALSE(fs::exists(output));
}

// Failures found while doing the work come from the image program, but read
// as the command's own.
TEST_F(ProgramHandOff, FailuresOfTheWorkReadAsFromTheImageProgram) {
    const fs::path input = folder_ / "in.png", output = folder_ / "out.png";
    std::ofstream(input) << "not a picture";
    const std::vector<std::string> args{"apply", (folder_ / "none.cube").string(), input.string(),
                                        output.string()};
    const CliResult small = runProgram(args);
    const CliResult image = runProgram(args, imageProgramPath().string());
    EXPECT_EQ(small.status, 1) << small.out;
    EXPECT_EQ(small.status, image.status);
    EXPECT_EQ(small.out, image.out);
    EXPECT_NE(small.out.find("none.cube"), std::string::npos) << small.out;
    EXPECT_FALSE(fs::exists(output));
}

} // namespace
} // namespace tintwell::testing
