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

// The bytes of a file in order, handed over piece by piece.
using LUTByteSink = std::function<void(const uint8_t* bytes, size_t count)>;
// What makes a file's bytes and hands them to a sink as it goes.
using LUTByteProducer = std::function<void(const LUTByteSink& sink)>;

// The same for a file made in pieces: `produce` hands them over as it makes
// them, so the whole file need never be in memory at once. Where the first
// temporary file can't be given a name, `produce` runs a second time for a
// named one, and must hand over the same bytes. What `produce` raises
// propagates, with nothing written.
void writeProducedBytesAtomicallyToURL(
    const std::filesystem::path& url, const LUTByteProducer& produce,
    AtomicWriteStaging staging = AtomicWriteStaging::UnnamedWhereSupported);

// For writers that write a path themselves rather than hand over bytes (an
// image library): `write` fills the file at the path it is given, which is
// then synced and renamed over `url`, keeping the permissions of a file it
// replaces. If `write` throws, or anything else fails, the temporary file is
// removed and an existing file at `url` is left as it was; `write`'s
// exception propagates, other failures raise "FileWriteError" naming `url`.
// NamedTemporaryFile: the path is a hidden file beside `url` that keeps its
// extension; a process killed while writing leaves it behind.
// UnnamedWhereSupported: where the system lets an unnamed file be reopened
// by a path (/proc), that path, which has no extension (writers that choose
// a format by it take it from `url`), and a killed process leaves nothing;
// elsewhere the named file. Stale temporary files of killed writers in the
// folder are removed first (see removeStaleTemporaryFiles), once per process.
void writeFileAtomicallyThroughPath(const std::filesystem::path& url,
                                    const std::function<void(const std::filesystem::path& temporary)>& write,
                                    AtomicWriteStaging staging = AtomicWriteStaging::NamedTemporaryFile);

// Removes the hidden temporary files in `folder` that writers of this
// program left behind when they were killed: names marked as ours whose
// writing process no longer runs. Other files, and those of writers still
// running, stay. Returns how many were removed.
size_t removeStaleTemporaryFiles(const std::filesystem::path& folder);

// Creates `folder` and any missing parents; false when that fails.
bool createFolderWithParents(const std::filesystem::path& folder);

} // namespace tintwell
