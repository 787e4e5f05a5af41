#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "lut/formats/io/LUTFileWriting.h"
#include "lut/model/LUTException.h"

using namespace tintwell;
namespace fs = std::filesystem;

namespace {

class AtomicWrite : public ::testing::Test {
  protected:
    void SetUp() override {
        // Parameterised names hold slashes.
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '-');
        folder = fs::temp_directory_path() / ("tintwell-atomic-" + std::to_string(::getpid()) + "-" + name);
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

// Every behaviour holds for both ways of staging the bytes: the unnamed file
// where the file system offers it, and the named file used where it does not.
class AtomicWriteEitherWay : public AtomicWrite, public ::testing::WithParamInterface<AtomicWriteStaging> {
  protected:
    void write(const fs::path& target, const Bytes& data) const {
        writeBytesAtomicallyToURL(target, data, GetParam());
    }
};

INSTANTIATE_TEST_SUITE_P(Staging, AtomicWriteEitherWay,
                         ::testing::Values(AtomicWriteStaging::UnnamedWhereSupported,
                                           AtomicWriteStaging::NamedTemporaryFile));

} // namespace

TEST_P(AtomicWriteEitherWay, WritesAndReplacesLeavingOnlyTheTarget) {
    const fs::path target = folder / "out.dat";
    write(target, bytesOf("first"));
    EXPECT_EQ(contents(target), "first");
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    write(target, bytesOf("second, longer"));
    EXPECT_EQ(contents(target), "second, longer");
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(entryCount(), 1u);
}

TEST_P(AtomicWriteEitherWay, EmptyDataGivesAnEmptyFile) {
    write(folder / "empty.cube", {});
    EXPECT_TRUE(fs::exists(folder / "empty.cube"));
    EXPECT_EQ(fs::file_size(folder / "empty.cube"), 0u);
}

TEST_P(AtomicWriteEitherWay, FailuresRaiseAndLeaveNothingBehind) {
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
            write(c.target, bytesOf("x"));
            ADD_FAILURE() << "no error for " << c.target;
        } catch (const LUTException& e) {
            EXPECT_EQ(e.name(), "FileWriteError");
            EXPECT_NE(e.reason().find(c.target.string()), std::string::npos) << e.reason();
        }
    }
    EXPECT_EQ(entryCount(), 1u);
    EXPECT_TRUE(fs::is_empty(folder / "sub"));
}

// A file handed over in pieces is their concatenation; a producer that
// fails part way leaves the existing file and no other as they were.
TEST_P(AtomicWriteEitherWay, ProducedPiecesArriveInOrderAndAFailureKeepsTheOriginal) {
    const fs::path target = folder / "out.cube";
    const auto pieces = [](const LUTByteSink& sink) {
        for (const std::string piece : {"LUT_3D_SIZE 2\n", "", "0 0 0\n", "1 1 1"})
            sink(reinterpret_cast<const uint8_t*>(piece.data()), piece.size());
    };
    writeProducedBytesAtomicallyToURL(target, pieces, GetParam());
    EXPECT_EQ(contents(target), "LUT_3D_SIZE 2\n0 0 0\n1 1 1");
    const auto failing = [](const LUTByteSink& sink) {
        sink(reinterpret_cast<const uint8_t*>("partial"), 7);
        throw std::runtime_error("the writer failed");
    };
    EXPECT_THROW(writeProducedBytesAtomicallyToURL(target, failing, GetParam()), std::runtime_error);
    EXPECT_EQ(contents(target), "LUT_3D_SIZE 2\n0 0 0\n1 1 1");
    EXPECT_EQ(entryCount(), 1u);
}

TEST_P(AtomicWriteEitherWay, UnwritableFolderKeepsTheExistingFile) {
    if (::geteuid() == 0) GTEST_SKIP() << "root ignores folder permissions";
    const fs::path target = folder / "keep.dat";
    write(target, bytesOf("original"));
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_THROW(write(target, bytesOf("replacement")), LUTException);
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add);
    EXPECT_EQ(contents(target), "original");
    EXPECT_EQ(entryCount(), 1u);
}

TEST_P(AtomicWriteEitherWay, NamesUpToTheLongestAFolderHolds) {
    // The temporary name is longer than the target's; a name of 255 bytes
    // must still be written, also one whose cut would split a character.
    struct Case {
        std::string name;
    };
    const Case cases[] = {
        {std::string(250, 'a') + ".cube"},
        {std::string(241, 'b') + ".cube"},
        {std::string(240, 'c') + "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9" + ".dat"}, // "é" four times
    };
    for (const auto& c : cases) {
        ASSERT_EQ(c.name.size() <= 255, true);
        const fs::path target = folder / c.name;
        write(target, bytesOf("first"));
        write(target, bytesOf("second"));
        EXPECT_EQ(contents(target), "second") << c.name.size();
    }
    EXPECT_EQ(entryCount(), std::size(cases));
}

TEST_P(AtomicWriteEitherWay, ALinkIsWrittenThroughAndStaysALink) {
    fs::create_directories(folder / "real");
    const fs::path file = folder / "real" / "grade.cube";
    write(file, bytesOf("original"));
    fs::create_symlink("real/grade.cube", folder / "link.cube");
    fs::create_symlink(folder / "link.cube", folder / "chain.cube");
    write(folder / "chain.cube", bytesOf("through two links"));
    EXPECT_TRUE(fs::is_symlink(folder / "chain.cube"));
    EXPECT_TRUE(fs::is_symlink(folder / "link.cube"));
    EXPECT_EQ(contents(file), "through two links");
    EXPECT_EQ(fs::directory_iterator(folder / "real")->path(), file);

    // A dangling link names the file to create.
    fs::create_symlink("real/new.cube", folder / "dangling.cube");
    write(folder / "dangling.cube", bytesOf("created"));
    EXPECT_TRUE(fs::is_symlink(folder / "dangling.cube"));
    EXPECT_EQ(contents(folder / "real" / "new.cube"), "created");
}

TEST_P(AtomicWriteEitherWay, ALoopOfLinksIsRefusedAsSuch) {
    fs::create_symlink("b.cube", folder / "a.cube");
    fs::create_symlink("a.cube", folder / "b.cube");
    try {
        write(folder / "a.cube", bytesOf("x"));
        ADD_FAILURE() << "a loop of links was written";
    } catch (const LUTException& e) {
        EXPECT_EQ(e.name(), "FileWriteError");
        EXPECT_NE(e.reason().find("symbolic links"), std::string::npos) << e.reason();
    }
    EXPECT_EQ(entryCount(), 2u);
}

TEST_F(AtomicWrite, CreatesMissingFolders) {
    const fs::path nested = folder / "a" / "b" / "c";
    EXPECT_TRUE(createFolderWithParents(nested));
    EXPECT_TRUE(fs::is_directory(nested));
    EXPECT_TRUE(createFolderWithParents(nested));
    std::ofstream(folder / "file") << "x";
    EXPECT_FALSE(createFolderWithParents(folder / "file" / "below"));
}

namespace {

bool folderTakesUnnamedFiles(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

// Runs in a child process: the file size limit stops the writer's own write
// part-way through the file, and the signal that reports it kills the process
// there, before any clean-up can run.
[[noreturn]] void writeUntilKilled(const fs::path& target) {
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    const rlimit oneMegabyte{1 << 20, 1 << 20};
    ::setrlimit(RLIMIT_FSIZE, &oneMegabyte);
    ::signal(SIGXFSZ, [](int) { ::kill(::getpid(), SIGKILL); });
    try {
        writeBytesAtomicallyToURL(target, Bytes(8 << 20, 0x5A));
    } catch (...) {
    }
    ::_exit(0);
}

} // namespace

TEST_F(AtomicWrite, AWriteKilledPartWayLeavesOnlyTheOriginal) {
    if (!folderTakesUnnamedFiles(folder)) GTEST_SKIP() << "the file system offers no unnamed files";
    const fs::path target = folder / "out.dat";
    writeBytesAtomicallyToURL(target, bytesOf("original"));
    const pid_t child = ::fork();
    if (child == 0) writeUntilKilled(target);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
    EXPECT_EQ(contents(target), "original");
    EXPECT_EQ(entryCount(), 1u);
}

// Writers that take a path (the image library) get a hidden name in the
// target's folder ending in the target's extension, which chooses their
// format; the result appears under the target's name only when complete.
TEST_F(AtomicWrite, ThroughPathWritesUnderAHiddenNameWithTheExtension) {
    const fs::path target = folder / "shot.0001.exr";
    std::ofstream(target) << "old";
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
    fs::path seen;
    writeFileAtomicallyThroughPath(target, [&](const fs::path& temporary) {
        seen = temporary;
        EXPECT_EQ(contents(target), "old"); // untouched while the new file is written
        std::ofstream(temporary, std::ios::trunc) << "new picture";
    });
    EXPECT_EQ(seen.parent_path(), folder);
    EXPECT_EQ(seen.extension(), ".exr");
    EXPECT_EQ(seen.filename().string().front(), '.');
    EXPECT_EQ(contents(target), "new picture");
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
    EXPECT_EQ(entryCount(), 1u);
}

TEST_F(AtomicWrite, ThroughPathFailuresLeaveTheTargetAndNoTemporaryFile) {
    const fs::path target = folder / "keep.png";
    std::ofstream(target) << "original";
    struct Failing : std::runtime_error {
        using std::runtime_error::runtime_error;
    };
    // The writer's own failure, after it wrote half a file, passes through.
    EXPECT_THROW(writeFileAtomicallyThroughPath(target,
                                                [](const fs::path& temporary) {
                                                    std::ofstream(temporary) << "half";
                                                    throw Failing("disk full");
                                                }),
                 Failing);
    // Failures of the write itself name the target.
    const fs::path cases[] = {folder / "missing" / "out.png", folder};
    for (const auto& where : cases) {
        bool called = false;
        try {
            writeFileAtomicallyThroughPath(where, [&](const fs::path&) { called = true; });
            ADD_FAILURE() << "no error for " << where;
        } catch (const LUTException& e) {
            EXPECT_EQ(e.name(), "FileWriteError");
            EXPECT_NE(e.reason().find(where.string()), std::string::npos) << e.reason();
        }
        EXPECT_FALSE(called) << where;
    }
    EXPECT_EQ(contents(target), "original");
    EXPECT_EQ(entryCount(), 1u);
}

// Staged without a name, a path writer is handed the unnamed file's own
// path: nothing appears in the folder until the file is complete, and a
// failed write leaves nothing at all.
TEST_F(AtomicWrite, ThroughPathUnnamedLeavesNoNameInTheFolderWhileWriting) {
    if (!folderTakesUnnamedFiles(folder)) GTEST_SKIP() << "the file system offers no unnamed files";
    const fs::path target = folder / "shot.0001.exr";
    std::ofstream(target) << "old";
    writeFileAtomicallyThroughPath(
        target,
        [&](const fs::path& path) {
            EXPECT_NE(path.parent_path(), folder);
            EXPECT_EQ(entryCount(), 1u); // the old file only
            std::ofstream(path, std::ios::trunc) << "new picture";
        },
        AtomicWriteStaging::UnnamedWhereSupported);
    EXPECT_EQ(contents(target), "new picture");
    EXPECT_EQ(entryCount(), 1u);
    EXPECT_THROW(writeFileAtomicallyThroughPath(
                     target,
                     [](const fs::path& path) {
                         std::ofstream(path) << "half";
                         throw std::runtime_error("disk full");
                     },
                     AtomicWriteStaging::UnnamedWhereSupported),
                 std::runtime_error);
    EXPECT_EQ(contents(target), "new picture");
    EXPECT_EQ(entryCount(), 1u);
}

// Only hidden files named as this program names its temporaries, whose
// writing process is gone, are removed.
TEST_F(AtomicWrite, StaleTemporaryFilesOfGoneWritersAreRemoved) {
    const pid_t gone = ::fork();
    if (gone == 0) ::_exit(0);
    ::waitpid(gone, nullptr, 0);
    const std::string dead = std::to_string(gone), alive = std::to_string(::getpid());
    const struct {
        std::string name;
        bool removed;
    } cases[] = {
        {".out.tintwell-" + dead + "-k3v9x0qa.exr", true},
        {".look.cube.tintwell-" + dead + "-a1b2c3d4", true},
        {".out.tintwell-" + alive + "-k3v9x0qa.exr", false}, // still being written
        {"out.tintwell-" + dead + "-k3v9x0qa.exr", false},   // not hidden
        {".out.tintwell-" + dead + "-k3v9.exr", false},      // not our tag
        {".out.tintwell-x" + dead + "-k3v9x0qa.exr", false},
        {".out.tmp-k3v9x0qa.exr", false},
        {".profile", false},
    };
    for (const auto& c : cases)
        std::ofstream(folder / c.name) << "partial";
    fs::create_directories(folder / (".dir.tintwell-" + dead + "-k3v9x0qa")); // a folder is never ours
    EXPECT_EQ(removeStaleTemporaryFiles(folder), 2u);
    for (const auto& c : cases)
        EXPECT_EQ(fs::exists(folder / c.name), !c.removed) << c.name;
    EXPECT_TRUE(fs::is_directory(folder / (".dir.tintwell-" + dead + "-k3v9x0qa")));
}
