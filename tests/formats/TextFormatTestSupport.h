// Small helpers for the text format tests: files in a folder of their own,
// text as bytes, and what the open entry reports.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "lut/model/LUT.h"
#include "lut/model/LUTError.h"

namespace tintwell::testing {

inline Bytes bytesOf(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

// What LUT::LUTFromData reports for `text` read by the formatter `formatterID`:
// the error name and reason, or "(read)" when it reads.
inline std::string openingReport(std::string_view text, const std::string& formatterID) {
    LUTError error;
    if (LUT::LUTFromData(bytesOf(text), formatterID, &error)) return "(read)";
    return error.errorName() + ": " + error.localizedDescription();
}

// A test with a fresh folder of its own, removed afterwards.
class TemporaryFolderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ = std::filesystem::path(::testing::TempDir()) /
                  ("tintwell-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name() + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    std::filesystem::path write(const std::string& name, std::string_view content) const {
        const auto path = folder_ / name;
        std::ofstream(path, std::ios::binary)
            .write(content.data(), static_cast<std::streamsize>(content.size()));
        return path;
    }
    std::filesystem::path write(const std::string& name, const Bytes& content) const {
        return write(name, std::string_view(reinterpret_cast<const char*>(content.data()), content.size()));
    }

    std::filesystem::path folder_;
};

// The folder of sample files of one formatter: tests/files/<formatterID>.
inline std::filesystem::path sampleFilesFolder(const std::string& formatterID) {
    return std::filesystem::path(TINTWELL_TEST_DATA_DIR).parent_path() / "files" / formatterID;
}

} // namespace tintwell::testing
