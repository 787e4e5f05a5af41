// Writing a LUT file must never leave a half-written file behind: the bytes
// go to a temporary file beside the target, which is renamed over the target
// only once everything is on disk.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "lut/model/LUT.h"

namespace tintwell {

// Where the bytes wait until they are complete.
enum class AtomicWriteStaging {
    // A file without a name in the target's folder, named only once it is
    // complete, so that even a process killed while writing leaves nothing
    // behind. Where the file system has no such files, a named one instead.
    UnnamedWhereSupported,
    // A hidden, named temporary file beside the target, removed on failure
    // (but left behind if the process is killed).
    NamedTemporaryFile,
};

// Writes `data` to `url` through a temporary file in the same folder and a
// rename. On failure the temporary file is removed, an existing file at `url`
// is left as it was, and "FileWriteError" is raised naming the file and the
// system's reason. A file that is replaced keeps its permissions. The folder
// must exist. A symbolic link at `url` is written through: the file it names
// gets the bytes and the link stays (a loop of links is refused as such).
void writeBytesAtomicallyToURL(const std::filesystem::path& url, const Bytes& data,
                               AtomicWriteStaging staging = AtomicWriteStaging::UnnamedWhereSupported);

// For writers that write a path themselves rather than hand over bytes (an
// image library, which also picks the file format by the extension): `write`
// fills a hidden temporary file beside `url` that keeps its extension; the
// file is then synced and renamed over `url`, keeping the permissions of a
// file it replaces. If `write` throws, or anything else fails, the temporary
// file is removed and an existing file at `url` is left as it was; `write`'s
// exception propagates, other failures raise "FileWriteError" naming `url`.
// A process killed while writing leaves the temporary file behind.
void writeFileAtomicallyThroughPath(const std::filesystem::path& url,
                                    const std::function<void(const std::filesystem::path& temporary)>& write);

// Creates `folder` and any missing parents; false when that fails.
bool createFolderWithParents(const std::filesystem::path& folder);

} // namespace tintwell
