#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <sys/stat.h>

#include "lut/formats/LUTFileWriting.h"
#include "lut/model/LUTException.h"

using namespace tintwell;
namespace fs = std::filesystem;

namespace {

class AtomicWrite : public ::testing::Test {
  protected:
    void SetUp() override {
        folder =
            fs::temp_directory_path() / ("tintwell-atomic-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override {
        fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(folder);
    }

    static std::string contents(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    size_t entryCount() const {
        return static_cast<size_t>(std::distance(fs::directory_iterator(folder), {}));
    }

    fs::path folder;
};

Bytes bytesOf(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

} // namespace

TEST_F(AtomicWrite, WritesAndReplacesLeavingOnlyTheTarget) {
    const fs::path target = folder / "out.dat";
    writeBytesAtomicallyToURL(target, bytesOf("first"));
    EXPECT_EQ(contents(target), "first");
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    writeBytesAtomicallyToURL(target, bytesOf("second, longer"));
    EXPECT_EQ(contents(target), "second, longer");
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(entryCount(), 1u);
}

TEST_F(AtomicWrite, EmptyDataGivesAnEmptyFile) {
    writeBytesAtomicallyToURL(folder / "empty.cube", {});
    EXPECT_TRUE(fs::exists(folder / "empty.cube"));
    EXPECT_EQ(fs::file_size(folder / "empty.cube"), 0u);
}

TEST_F(AtomicWrite, FailuresRaiseAndLeaveNothingBehind) {
    fs::create_directories(folder / "sub");
    struct Case {
        fs::path target;
    };
    const Case cases[] = {
        {folder / "missing" / "out.dat"}, // folder does not exist
        {folder / "sub"},                 // target is a folder
    };
    for (const auto& c : cases) {
        try {
            writeBytesAtomicallyToURL(c.target, bytesOf("x"));
            ADD_FAILURE() << "no error for " << c.target;
        } catch (const LUTException& e) {
            EXPECT_EQ(e.name(), "FileWriteError");
            EXPECT_NE(e.reason().find(c.target.string()), std::string::npos) << e.reason();
        }
    }
    EXPECT_EQ(entryCount(), 1u);
    EXPECT_TRUE(fs::is_empty(folder / "sub"));
}

TEST_F(AtomicWrite, UnwritableFolderKeepsTheExistingFile) {
    if (::geteuid() == 0) GTEST_SKIP() << "root ignores folder permissions";
    const fs::path target = folder / "keep.dat";
    writeBytesAtomicallyToURL(target, bytesOf("original"));
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_THROW(writeBytesAtomicallyToURL(target, bytesOf("replacement")), LUTException);
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add);
    EXPECT_EQ(contents(target), "original");
    EXPECT_EQ(entryCount(), 1u);
}

TEST_F(AtomicWrite, CreatesMissingFolders) {
    const fs::path nested = folder / "a" / "b" / "c";
    EXPECT_TRUE(createFolderWithParents(nested));
    EXPECT_TRUE(fs::is_directory(nested));
    EXPECT_TRUE(createFolderWithParents(nested));
    std::ofstream(folder / "file") << "x";
    EXPECT_FALSE(createFolderWithParents(folder / "file" / "below"));
}
