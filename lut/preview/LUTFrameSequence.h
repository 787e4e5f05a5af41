// Numbered picture sequences as FFmpeg and oiiotool users write them: a file
// name with a printf-style frame number ("shot.%04d.exr", "shot.%d.png"),
// frame ranges ("1001-1100"), and the frames of a pattern found on disk.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tintwell {

struct LUTFramePattern {
    // The folder and the file name around the number.
    std::filesystem::path folder;
    std::string prefix, suffix;
    // The least number of digits, padded with zeros; 0: no padding.
    int digits = 0;

    // The path of one frame: "shot.%04d.exr" gives "shot.0007.exr" for 7.
    std::filesystem::path pathOfFrame(long frame) const;
    // The frame whose file name is `name` (a name only, no folder):
    // exactly what pathOfFrame gives for it; nothing for any other name.
    std::optional<long> frameNamed(const std::string& name) const;
};

// The pattern in `path`'s file name (one %d, %0Nd or %Nd); nothing when the
// name has none.
std::optional<LUTFramePattern> LUTFramePatternOf(const std::filesystem::path& path);

// The frames of the pattern that exist in its folder, (frame, path) in frame
// order. "%04d" takes numbers of at least four digits, "%d" numbers without
// leading zeros. Raises "FrameSequenceError" when the folder can't be read.
std::vector<std::pair<long, std::filesystem::path>> LUTFramesOnDisk(const LUTFramePattern& pattern);

// The most frames one range may hold: eleven hours at 24 frames a second.
inline constexpr int kLUTMaximumFrameCount = 1000000;

// "1001-1100" (both ends included) or a single frame "1001"; negative frames
// are written "-5--1". Raises "FrameRangeError" for any other text, for a
// range that ends before it starts and for one of more than
// kLUTMaximumFrameCount frames.
std::pair<long, long> LUTFrameRangeOf(const std::string& text);

} // namespace tintwell
