// The sample files of every format, in tests/files/<formatterID>/: each file
// X has beside it X.info.json, what `tintwell info --json X` must print, or,
// for a file that must be refused, {"exitStatus": 1, "error": "<errorName>:
// <reason> (<formatter name>)"}, what `tintwell info` must report. Readers
// that are not registered are reached with --reader.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "CliTestSupport.h"
#include "lut/formats/LUTFormatter.h"

using namespace tintwell;
using tintwell::testing::runCli;
namespace fs = std::filesystem;

namespace {

const fs::path kSampleRoot = fs::path(TINTWELL_TEST_DATA_DIR).parent_path() / "files";

struct SampleFile {
    fs::path file;
    fs::path expectation;
};

std::vector<SampleFile> sampleFiles() {
    std::vector<SampleFile> samples;
    if (!fs::is_directory(kSampleRoot)) return samples;
    for (const auto& entry : fs::recursive_directory_iterator(kSampleRoot)) {
        const fs::path& path = entry.path();
        if (!entry.is_regular_file() || path.string().ends_with(".info.json")) continue;
        samples.push_back({path, fs::path(path.string() + ".info.json")});
    }
    std::sort(samples.begin(), samples.end(), [](auto& a, auto& b) { return a.file < b.file; });
    return samples;
}

Dictionary readJSON(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return Dictionary::parse(text.str());
}

std::vector<std::string> infoArguments(const SampleFile& sample) {
    std::vector<std::string> args = {"info", sample.file.string(), "--json"};
    // The folder names the formatter; one the registry does not offer is
    // named on the command line.
    const std::string formatterID = sample.file.parent_path().filename().string();
    if (!LUTFormatter::LUTFormatterWithID(formatterID)) {
        args.push_back("--reader");
        args.push_back(formatterID);
    }
    return args;
}

} // namespace

TEST(SampleFiles, EveryFileHasItsExpectedInfo) {
    const auto samples = sampleFiles();
    ASSERT_FALSE(samples.empty()) << "no sample files under " << kSampleRoot;
    for (const SampleFile& sample : samples) {
        SCOPED_TRACE(sample.file.string());
        ASSERT_TRUE(fs::exists(sample.expectation)) << "missing " << sample.expectation.filename();
        const Dictionary expected = readJSON(sample.expectation);
        const auto result = runCli(infoArguments(sample));
        if (expected.contains("exitStatus")) {
            EXPECT_EQ(result.status, expected["exitStatus"].get<int>()) << result.out;
            EXPECT_NE(result.err.find(expected["error"].get<std::string>()), std::string::npos) << result.err;
            continue;
        }
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(Dictionary::parse(result.out), expected);
    }
}
