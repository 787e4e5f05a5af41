// Writing a LUT file must never leave a half-written file behind: the bytes
// go to a temporary file beside the target, which is renamed over the target
// only once everything is on disk.
#pragma once

#include <filesystem>
#include <string>

#include "lut/model/LUT.h"

namespace tintwell {

// Writes `data` to `url` through a temporary file in the same folder and a
// rename. On failure the temporary file is removed, an existing file at `url`
// is left as it was, and "FileWriteError" is raised naming the file and the
// system's reason. The folder must exist.
void writeBytesAtomicallyToURL(const std::filesystem::path& url, const Bytes& data);

// Creates `folder` and any missing parents; false when that fails.
bool createFolderWithParents(const std::filesystem::path& folder);

} // namespace tintwell
