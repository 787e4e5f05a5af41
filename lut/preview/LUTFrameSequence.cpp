/*
 * Turns printf-style frame patterns into file names and back, finds a pattern's frames in a folder
 * and parses frame-range text. LUTFramePatternOf splits a name into folder, prefix, digit count
 * and suffix. pathOfFrame formats a number with that padding, and frameNamed accepts a name only
 * when pathOfFrame rebuilds it exactly. LUTFramesOnDisk scans the folder with an escaped regular
 * expression built from the same pattern. LUTFrameRangeOf bounds a range by kLUTMaximumFrameCount.
 */
#include "lut/preview/LUTFrameSequence.h"

#include <algorithm>
#include <regex>

#include <fmt/format.h>

#include "lut/model/LUTException.h"

namespace tintwell {

namespace fs = std::filesystem;

fs::path LUTFramePattern::pathOfFrame(long frame) const {
    // With digits 4 the width is a minimum: 7 gives "0007", 12345 stays "12345", and -7 gives
    // "-007" because the sign counts toward the width.
    const std::string number = digits ? fmt::format("{:0{}d}", frame, digits) : std::to_string(frame);
    return folder / (prefix + number + suffix);
}

std::optional<long> LUTFramePattern::frameNamed(const std::string& name) const {
    // At least one character must remain between prefix and suffix for the number.
    if (name.size() <= prefix.size() + suffix.size() || name.rfind(prefix, 0) != 0 ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
        return std::nullopt;
    const std::string number = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    // The number is not empty here, so its first character can be tested; a lone "-" is refused
    // below.
    const size_t digitsFrom = number[0] == '-' ? 1 : 0;
    if (number.size() == digitsFrom || number.size() - digitsFrom > 18 ||
        !std::all_of(number.begin() + long(digitsFrom), number.end(),
                     [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    const long frame = std::stol(number);
    // Refuses names padded differently: with "%04d", "shot.07.exr" parses to 7, but pathOfFrame(7)
    // is "shot.0007.exr"; with "%d", "shot.007.exr" fails the same way.
    if (pathOfFrame(frame).filename() != name) return std::nullopt; // another padding
    return frame;
}

std::optional<LUTFramePattern> LUTFramePatternOf(const fs::path& path) {
    // Group 1 is the prefix, group 3 the single digit count 1 to 9, and group 4 the suffix. "%04d"
    // and "%4d" both give 4, and "%d" gives none. The greedy prefix means the last %d of a name is
    // taken.
    static const std::regex pattern(R"(^(.*)%(0?([1-9]))?d(.*)$)");
    const std::string name = path.filename().string();
    std::smatch match;
    if (!std::regex_match(name, match, pattern)) return std::nullopt;
    // Without a count, digits is 0: no padding.
    return LUTFramePattern{path.parent_path(), match[1], match[4],
                           match[3].matched ? std::stoi(match[3]) : 0};
}

std::vector<std::pair<long, fs::path>> LUTFramesOnDisk(const LUTFramePattern& pattern) {
    // With digits 4 this is "\d{4,}", at least four digits; unpadded, it is "0|[1-9]\d*". Neither
    // form takes a minus sign, so negative frames are never found on disk.
    const std::string digits = pattern.digits ? fmt::format("\\d{{{},}}", pattern.digits) : "0|[1-9]\\d*";
    auto quoted = [](const std::string& text) {
        // Prefixes each regex metacharacter with a backslash ($& is the whole match), so
        // "shot.v1(a)" is matched literally.
        return std::regex_replace(text, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
    };
    // Built by appending: GCC 12 warns falsely about "^" + std::string.
    std::string expression = "^";
    expression += quoted(pattern.prefix);
    expression += "(" + digits + ")";
    expression += quoted(pattern.suffix);
    expression += "$";
    const std::regex name(expression);
    std::vector<std::pair<long, fs::path>> frames;
    std::error_code error;
    // The error_code form reports a folder that cannot be opened instead of throwing; an empty
    // folder means the current directory.
    for (const auto& entry : fs::directory_iterator(pattern.folder.empty() ? "." : pattern.folder, error)) {
        const std::string file = entry.path().filename().string();
        std::smatch match;
        // Numbers too long for a frame are not frames.
        if (std::regex_match(file, match, name) && match[1].length() < 19)
            frames.emplace_back(std::stol(match[1]), pattern.folder / file);
    }
    if (error) raisef("FrameSequenceError", "%s: %s", pattern.folder.string(), error.message());
    // Pairs sort by frame first, so frame 9 comes before frame 10, unlike name order.
    std::sort(frames.begin(), frames.end());
    return frames;
}

std::pair<long, long> LUTFrameRangeOf(const std::string& text) {
    // Spaces are allowed around the numbers; "-5--1" gives -5 and -1, and a single number gives a
    // range of one frame.
    static const std::regex range(R"(^\s*(-?\d{1,15})\s*(?:-\s*(-?\d{1,15})\s*)?$)");
    std::smatch match;
    if (!std::regex_match(text, match, range))
        raisef("FrameRangeError", "frame range %s is not FIRST-LAST", text);
    const long first = std::stol(match[1]), last = match[2].matched ? std::stol(match[2]) : first;
    if (last < first) raisef("FrameRangeError", "frame range %s ends before it starts", text);
    // Every frame of a range becomes a path: a typing slip must not ask for
    // billions of them.
    if (last - first >= long(kLUTMaximumFrameCount))
        raisef("FrameRangeError", "frame range %s holds more than %d frames", text, kLUTMaximumFrameCount);
    return {first, last};
}

} // namespace tintwell
