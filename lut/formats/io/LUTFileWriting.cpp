#include "lut/formats/io/LUTFileWriting.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <utility>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "lut/model/LUTException.h"

namespace tintwell {

namespace {

namespace fs = std::filesystem;

// Names are tried afresh this many times when another file already has one.
constexpr int kNameAttempts = 16;

[[noreturn]] void raiseWriteError(const fs::path& url, int error) {
    raisef("FileWriteError", "Couldn't write the file %s: %s.", url.string(), std::strerror(error));
}

std::string randomSuffix() {
    static thread_local std::mt19937_64 generator{std::random_device{}()};
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::uniform_int_distribution<size_t> pick(0, sizeof(alphabet) - 2);
    std::string suffix(8, 'x');
    for (char& c : suffix)
        c = alphabet[pick(generator)];
    return suffix;
}

fs::path folderOf(const fs::path& target) {
    return target.has_parent_path() ? target.parent_path() : fs::path(".");
}

// File systems refuse longer names (NAME_MAX on Linux).
constexpr size_t kLongestName = 255;
// Temporary names carry this mark and the writer's process ID, so that one
// left behind by a killed process is known as ours, and as stale, later.
constexpr char kTemporaryMark[] = ".tintwell-";
// What a temporary name adds to the target's: "." in front, the mark, the
// process ID (at most ten digits), "-" and the random suffix behind.
constexpr size_t kTemporaryNameExtra = 1 + (sizeof kTemporaryMark - 1) + 10 + 1 + 8;

std::string temporaryNameTag() {
    std::string tag = kTemporaryMark;
    tag += std::to_string(::getpid());
    tag += "-";
    tag += randomSuffix();
    return tag;
}

// The target's name cut so that the temporary name stays within the longest
// name a folder holds, and cut between characters rather than inside one
// UTF-8 sequence.
std::string temporaryNameStem(const fs::path& target, size_t kept = 0) {
    std::string stem = target.filename().string();
    const size_t room = kLongestName - kTemporaryNameExtra - std::min(kept, kLongestName / 2);
    if (stem.size() <= room) return stem;
    size_t cut = room;
    while (cut > 0 && (static_cast<unsigned char>(stem[cut]) & 0xC0) == 0x80)
        --cut;
    stem.resize(cut);
    return stem;
}

// Hidden, beside the target, so that the rename stays on one file system.
// (Built by appending: GCC 12 warns falsely about "." + std::string.)
fs::path temporaryPath(const fs::path& target) {
    std::string name = ".";
    name += temporaryNameStem(target);
    name += temporaryNameTag();
    return folderOf(target) / name;
}

// Chains of links longer than this are taken as a loop, as the system does.
constexpr int kLongestLinkChain = 40;

// Writing to a symbolic link writes through to the file it names, as editors
// do, so the link survives and whatever else points at that file sees the new
// contents. A dangling link names the file to create.
fs::path followedLinks(const fs::path& url) {
    fs::path path = url;
    for (int hops = 0; hops < kLongestLinkChain; ++hops) {
        std::error_code error;
        if (!fs::is_symlink(fs::symlink_status(path, error))) return path;
        const fs::path next = fs::read_symlink(path, error);
        if (error) raiseWriteError(url, error.value());
        path = next.is_absolute() ? next : folderOf(path) / next;
    }
    raiseWriteError(url, ELOOP);
}

// Like temporaryPath, but ending in the target's extension for writers that
// choose the format by it: ".shot.0001.tintwell-4242-k3v9x0qa.exr" for
// "shot.0001.exr".
fs::path temporaryPathKeepingExtension(const fs::path& target) {
    const std::string extension = target.extension().string();
    std::string name = ".";
    name += temporaryNameStem(target.stem(), extension.size());
    name += temporaryNameTag();
    name += target.extension().string();
    return folderOf(target) / name;
}

// The process ID in a temporary name of ours, or 0 for any other name.
pid_t writerOfTemporaryName(const std::string& name) {
    if (name.empty() || name.front() != '.') return 0;
    for (size_t mark = name.find(kTemporaryMark); mark != std::string::npos;
         mark = name.find(kTemporaryMark, mark + 1)) {
        const size_t digits = mark + sizeof kTemporaryMark - 1;
        size_t end = digits;
        while (end < name.size() && end - digits < 10 && std::isdigit(static_cast<unsigned char>(name[end])))
            ++end;
        const bool tagged = end > digits && end + 9 <= name.size() && name[end] == '-' &&
                            std::all_of(name.begin() + long(end) + 1, name.begin() + long(end) + 9,
                                        [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
        if (tagged) return static_cast<pid_t>(std::stol(name.substr(digits, end - digits)));
    }
    return 0;
}

bool processIsGone(pid_t pid) {
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

void writeAll(int fd, const uint8_t* data, size_t count, const fs::path& target) {
    size_t written = 0;
    while (written < count) {
        const ssize_t n = ::write(fd, data + written, count - written);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) raiseWriteError(target, errno);
        written += static_cast<size_t>(n);
    }
}

void writeProduced(int fd, const LUTByteProducer& produce, const fs::path& target) {
    produce([&](const uint8_t* bytes, size_t count) { writeAll(fd, bytes, count, target); });
}

// Replacing a file keeps its permissions.
void adoptModeOfExistingTarget(int fd, const fs::path& target) {
    struct stat existing {};
    if (::stat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode))
        ::fchmod(fd, existing.st_mode & 07777);
}

// A hidden file beside the target that deletes itself unless it was
// committed. A process killed before that leaves it behind.
class NamedTemporaryFile {
  public:
    using NameMaker = fs::path (*)(const fs::path& target);

    explicit NamedTemporaryFile(const fs::path& target, NameMaker nameFor = temporaryPath) : target_(target) {
        for (int attempt = 0; attempt < kNameAttempts && fd_ < 0; ++attempt) {
            path_ = nameFor(target);
            // 0666 lets the umask decide, as for any newly created file.
            fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd_ < 0 && errno != EEXIST) break;
        }
        if (fd_ < 0) raiseWriteError(target_, errno);
    }
    NamedTemporaryFile(const NamedTemporaryFile&) = delete;
    NamedTemporaryFile& operator=(const NamedTemporaryFile&) = delete;
    ~NamedTemporaryFile() {
        if (fd_ >= 0) ::close(fd_);
        if (!committed_) ::unlink(path_.c_str());
    }

    int fd() const { return fd_; }
    const fs::path& path() const { return path_; }

    // For a writer that opens the file by its name itself.
    void releaseDescriptor() { ::close(std::exchange(fd_, -1)); }

    // Syncs the file, keeping the permissions of a file it replaces, and
    // renames it over the target. A released file is reached through a
    // descriptor of its own, which sees what its writer wrote.
    void commit() {
        const int fd = fd_ >= 0 ? std::exchange(fd_, -1) : ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) raiseWriteError(target_, errno);
        adoptModeOfExistingTarget(fd, target_);
        if (::fsync(fd) != 0) {
            const int syncError = errno;
            ::close(fd);
            raiseWriteError(target_, syncError);
        }
        if (::close(fd) != 0) raiseWriteError(target_, errno);
        if (::rename(path_.c_str(), target_.c_str()) != 0) raiseWriteError(target_, errno);
        committed_ = true;
    }

  private:
    fs::path target_;
    fs::path path_;
    int fd_ = -1;
    bool committed_ = false;
};

// A file without a name in the target's folder: the system discards it when
// the last descriptor closes, so a process killed while writing leaves
// nothing. It gets a name only once complete.
class UnnamedTemporaryFile {
  public:
    // Nothing where the file system has no unnamed files (or refuses one for
    // any other reason: the named file then reports what is wrong).
    static std::optional<UnnamedTemporaryFile> create(const fs::path& target) {
        const int fd = ::open(folderOf(target).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        if (fd < 0) return std::nullopt;
        return std::optional<UnnamedTemporaryFile>(std::in_place, target, fd);
    }
    UnnamedTemporaryFile(const fs::path& target, int fd) : target_(target), fd_(fd) {}
    UnnamedTemporaryFile(UnnamedTemporaryFile&& other) noexcept
        : target_(std::move(other.target_)), fd_(std::exchange(other.fd_, -1)) {}
    UnnamedTemporaryFile(const UnnamedTemporaryFile&) = delete;
    UnnamedTemporaryFile& operator=(const UnnamedTemporaryFile&) = delete;
    ~UnnamedTemporaryFile() {
        if (fd_ >= 0) ::close(fd_);
    }

    int fd() const { return fd_; }

    // The name by which a writer that opens files itself reaches the file.
    fs::path descriptorPath() const { return "/proc/self/fd/" + std::to_string(fd_); }
    // Whether that name can be opened for writing (it needs /proc).
    bool reachableByPath() const {
        const int fd = ::open(descriptorPath().c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) return false;
        ::close(fd);
        return true;
    }

    // Syncs the file, links it under a hidden temporary name and renames
    // that over the target (linking cannot replace a file). False, with the
    // target untouched, when the file can't be given a name.
    bool commit() {
        if (::fsync(fd_) != 0) raiseWriteError(target_, errno);
        const std::optional<fs::path> linked = linkUnderTemporaryName();
        if (!linked) return false;
        const int fd = std::exchange(fd_, -1);
        if (::close(fd) != 0 || ::rename(linked->c_str(), target_.c_str()) != 0) {
            const int error = errno;
            ::unlink(linked->c_str());
            raiseWriteError(target_, error);
        }
        return true;
    }

  private:
    std::optional<fs::path> linkUnderTemporaryName() const {
        for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
            const fs::path name = temporaryPath(target_);
            const int error = linkAs(name);
            if (error == 0) return name;
            if (error != EEXIST) return std::nullopt;
        }
        return std::nullopt;
    }

    // Through /proc where it is mounted; else by the descriptor itself, which
    // needs a privilege. 0 or the system's error.
    int linkAs(const fs::path& name) const {
        const std::string self = descriptorPath();
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
        if (errno == EEXIST) return EEXIST;
        return ::linkat(fd_, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0 ? 0 : errno;
    }

    fs::path target_;
    int fd_ = -1;
};

bool writeThroughUnnamedFile(const fs::path& url, const LUTByteProducer& produce) {
    std::optional<UnnamedTemporaryFile> file = UnnamedTemporaryFile::create(url);
    if (!file) return false;
    writeProduced(file->fd(), produce, url);
    adoptModeOfExistingTarget(file->fd(), url);
    return file->commit();
}

void writeThroughNamedFile(const fs::path& url, const LUTByteProducer& produce) {
    NamedTemporaryFile file(url);
    writeProduced(file.fd(), produce, url);
    file.commit();
}

// The path writer fills the unnamed file through its descriptor's path.
// False, with nothing written, where that is not possible.
bool writePathThroughUnnamedFile(const fs::path& url, const std::function<void(const fs::path&)>& write) {
    std::optional<UnnamedTemporaryFile> file = UnnamedTemporaryFile::create(url);
    if (!file || !file->reachableByPath()) return false;
    write(file->descriptorPath());
    adoptModeOfExistingTarget(file->fd(), url);
    if (file->commit()) return true;
    // Written but not nameable (a file system that refuses links): the
    // writer is asked once more, for a named file.
    return false;
}

void writePathThroughNamedFile(const fs::path& url, const std::function<void(const fs::path&)>& write) {
    // Claimed first, so that a folder that cannot be written to is reported
    // with the system's reason and no other writer can be using the name.
    NamedTemporaryFile file(url, temporaryPathKeepingExtension);
    file.releaseDescriptor();
    write(file.path());
    file.commit();
}

// A folder is swept once per process: later writes there find it clean.
void sweepFolderOnce(const fs::path& folder) {
    static std::mutex mutex;
    static std::set<fs::path> swept;
    std::error_code error;
    const fs::path key = fs::weakly_canonical(folder, error);
    {
        std::lock_guard lock(mutex);
        if (!swept.insert(error ? folder : key).second) return;
    }
    removeStaleTemporaryFiles(folder);
}

} // namespace

size_t removeStaleTemporaryFiles(const fs::path& folder) {
    size_t removed = 0;
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        const pid_t writer = writerOfTemporaryName(entry->path().filename().string());
        if (writer <= 0 || !processIsGone(writer)) continue;
        std::error_code ignored;
        if (entry->is_regular_file(ignored) && ::unlink(entry->path().c_str()) == 0) ++removed;
    }
    return removed;
}

void writeBytesAtomicallyToURL(const fs::path& url, const Bytes& data, AtomicWriteStaging staging) {
    writeProducedBytesAtomicallyToURL(
        url, [&](const LUTByteSink& sink) { sink(data.data(), data.size()); }, staging);
}

void writeProducedBytesAtomicallyToURL(const fs::path& url, const LUTByteProducer& produce,
                                       AtomicWriteStaging staging) {
    const fs::path target = followedLinks(url);
    std::error_code error;
    if (fs::is_directory(target, error)) raiseWriteError(url, EISDIR);
    if (staging == AtomicWriteStaging::UnnamedWhereSupported && writeThroughUnnamedFile(target, produce))
        return;
    writeThroughNamedFile(target, produce);
}

void writeFileAtomicallyThroughPath(const fs::path& link, const std::function<void(const fs::path&)>& write,
                                    AtomicWriteStaging staging) {
    const fs::path url = followedLinks(link);
    std::error_code error;
    if (fs::is_directory(url, error)) raiseWriteError(link, EISDIR);
    if (staging == AtomicWriteStaging::UnnamedWhereSupported) {
        sweepFolderOnce(folderOf(url));
        if (writePathThroughUnnamedFile(url, write)) return;
    }
    writePathThroughNamedFile(url, write);
}

bool createFolderWithParents(const fs::path& folder) {
    if (folder.empty()) return true;
    std::error_code error;
    fs::create_directories(folder, error);
    return fs::is_directory(folder, error);
}

} // namespace tintwell
