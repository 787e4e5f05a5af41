/*
 * Small text helpers: trimming spaces and tabs (not line breaks), joining lines with newlines,
 * writing shortest numbers and building the variant options.
 */
#include "lut/formats/formatters/LUTImageworksText.h"

#include <charconv>

namespace tintwell {

std::string_view withoutSurroundingBlanks(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::string textOfLines(const Lines& lines) {
    std::string text;
    for (std::string_view line : lines) {
        text += line;
        text += '\n';
    }
    return text;
}

void appendShortestNumber(std::string& text, double value) {
    char digits[32];
    // std::to_chars with no format writes the shortest text that reads back to the same double,
    // which fits in 32 characters.
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    text.append(digits, static_cast<size_t>(end - digits));
}

Dictionary imageworksFileOptions(const std::string& formatterID) {
    return Dictionary{{formatterID, Dictionary{{"fileTypeVariant", "Imageworks"}}}};
}

} // namespace tintwell
