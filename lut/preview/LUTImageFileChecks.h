// Checks of a picture file's own structure, made before the image library
// reads it, for damage the library would decode without a word: a DPX cut
// short or with image data placed beyond its end reads as a picture whose
// lower part is one flat value; a truncated PNG makes the library's reader
// leak and print the codec's text.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace tintwell {

// What is wrong with the file at `path`, or nothing when the checks find no
// fault (or the file is not of a format checked here, PNG or DPX, which is
// then left to the image library). The reason is one line without the path.
std::optional<std::string> LUTPictureFileFault(const std::filesystem::path& path);

} // namespace tintwell
