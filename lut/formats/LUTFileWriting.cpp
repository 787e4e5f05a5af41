/*
 * Writes bytes to a path through a hidden file opened exclusively in the target's folder: all
 * bytes are written, the mode of an existing regular file at the target is copied, and the file is
 * synced, closed and renamed over the target. TemporaryFile holds the descriptor and the temporary
 * path. Its destructor unlinks the file unless commit got through the rename, so an exception at
 * any step leaves the target as it was. The steps must run as write, then adopt the mode, then
 * commit.
 */
#include "lut/formats/LUTFileWriting.h"

#include <cerrno>
#include <cstring>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "lut/model/LUTException.h"

namespace tintwell {

namespace {

[[noreturn]] void raiseWriteError(const std::filesystem::path& url, int error) {
    raisef("FileWriteError", "Couldn't write the file %s: %s.", url.string(), std::strerror(error));
}

std::string randomSuffix() {
    // One generator per thread, seeded once, so threads never share its state.
    static thread_local std::mt19937_64 generator{std::random_device{}()};
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    // sizeof counts the terminating NUL (37 bytes), so the range 0..35 never picks it.
    std::uniform_int_distribution<size_t> pick(0, sizeof(alphabet) - 2);
    std::string suffix(8, 'x');
    for (char& c : suffix)
        c = alphabet[pick(generator)];
    return suffix;
}

// Hidden, beside the target, so that the rename stays on one file system.
std::string temporaryName(const std::filesystem::path& target) {
    // A target "luts/a.cube" gives "luts/.a.cube.tmp-" followed by 8 random characters.
    std::string name = ".";
    name += target.filename().string();
    name += ".tmp-";
    name += randomSuffix();
    return name;
}

// A temporary file that deletes itself unless it was committed.
class TemporaryFile {
  public:
    explicit TemporaryFile(const std::filesystem::path& target) : target_(target) {
        const auto folder = target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
        // O_EXCL makes a name already taken fail with EEXIST, which tries a fresh name, up to 16
        // times; any other error stops at once.
        for (int attempt = 0; attempt < 16 && fd_ < 0; ++attempt) {
            path_ = folder / temporaryName(target);
            // 0666 lets the umask decide, as for any newly created file.
            fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd_ < 0 && errno != EEXIST) break;
        }
        // errno is the last open's failure, EEXIST when all 16 names were taken.
        if (fd_ < 0) raiseWriteError(target_, errno);
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile() {
        // commit sets fd_ to -1 before closing, so the descriptor is never closed twice.
        if (fd_ >= 0) ::close(fd_);
        if (!committed_) ::unlink(path_.c_str());
    }

    void write(const Bytes& data) {
        size_t written = 0;
        while (written < data.size()) {
            // write may take fewer bytes than asked, so the loop resumes at the first unwritten
            // byte.
            const ssize_t n = ::write(fd_, data.data() + written, data.size() - written);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) raiseWriteError(target_, errno);
            written += static_cast<size_t>(n);
        }
    }

    // Replacing a file keeps its permissions.
    void adoptModeOfExistingTarget() {
        struct stat existing {};
        // stat follows links, and only a regular file's mode is copied; 07777 keeps the
        // permission, setuid, setgid and sticky bits and drops the file-type bits.
        if (::stat(target_.c_str(), &existing) == 0 && S_ISREG(existing.st_mode))
            ::fchmod(fd_, existing.st_mode & 07777);
    }

    void commit() {
        // The contents reach the disk before the rename makes them visible under the target's
        // name.
        if (::fsync(fd_) != 0) raiseWriteError(target_, errno);
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0) raiseWriteError(target_, errno);
        if (::rename(path_.c_str(), target_.c_str()) != 0) raiseWriteError(target_, errno);
        // Set only after the rename succeeds, so a failure in fsync, close or rename leaves the
        // destructor to unlink the temporary file.
        committed_ = true;
    }

  private:
    std::filesystem::path target_;
    std::filesystem::path path_;
    int fd_ = -1;
    bool committed_ = false;
};

} // namespace

void writeBytesAtomicallyToURL(const std::filesystem::path& url, const Bytes& data) {
    std::error_code error;
    // The error_code form makes a missing target count as "not a directory" instead of throwing; a
    // directory is refused before any temporary file is made.
    if (std::filesystem::is_directory(url, error)) raiseWriteError(url, EISDIR);
    TemporaryFile temporary(url);
    temporary.write(data);
    temporary.adoptModeOfExistingTarget();
    temporary.commit();
}

bool createFolderWithParents(const std::filesystem::path& folder) {
    if (folder.empty()) return true;
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    // The creation error is ignored and the result is whether a directory exists afterwards, so a
    // folder that already exists gives true.
    return std::filesystem::is_directory(folder, error);
}

} // namespace tintwell
