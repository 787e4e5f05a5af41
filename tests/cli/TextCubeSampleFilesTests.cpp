// The sample files of the 3DL, Nucoda CMS, Quantel, Pandora and Apple Color
// formats against their expected `tintwell info --json`. A valid file's
// <name>.info.json holds what the command prints; a hostile file's holds
// { "exitStatus": 1, "error": "<errorName>: <reason> (<formatter name>)" }.
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "lut/model/Dictionary.h"
#include "tests/cli/CliTestSupport.h"

namespace tintwell {
namespace {

namespace fs = std::filesystem;

fs::path sampleFolder() {
    return fs::path(TINTWELL_TEST_DATA_DIR).parent_path() / "files";
}

std::string contentsOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(TextCubeSampleFiles, InfoOfEverySampleIsAsExpected) {
    size_t checked = 0;
    for (const char* formatterID : {"3dl", "nucoda", "quantel", "pandora", "appleColor"}) {
        for (const auto& entry : fs::directory_iterator(sampleFolder() / formatterID)) {
            const fs::path file = entry.path();
            if (file.string().ends_with(".info.json")) continue;
            SCOPED_TRACE(file.string());
            const fs::path expectedFile = file.string() + ".info.json";
            ASSERT_TRUE(fs::exists(expectedFile)) << "every sample has its expected info";
            const Dictionary expected = Dictionary::parse(contentsOf(expectedFile));
            const auto result = testing::runCli({"info", "--json", file.string()});
            if (expected.contains("exitStatus")) {
                EXPECT_EQ(result.status, expected["exitStatus"].get<int>());
                EXPECT_NE(result.err.find(expected["error"].get<std::string>()), std::string::npos) << result.err;
            } else {
                ASSERT_EQ(result.status, 0) << result.err;
                EXPECT_EQ(Dictionary::parse(result.out), expected) << result.out;
            }
            ++checked;
        }
    }
    EXPECT_GE(checked, 15u);
}

} // namespace
} // namespace tintwell
