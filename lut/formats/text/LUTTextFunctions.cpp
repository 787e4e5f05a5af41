/*
 * Text helpers for the LUT readers and writers: classifying number characters through a
 * compile-time table, splitting lines at tabs and Unicode space separators, finding the first line
 * whose pieces are all numbers, and small conversions for bit depths, rounding, hex colours, OS
 * version text and titles. The line searches combine splitting with stringIsNumber and return
 * kNotFound when no line qualifies. The only shared state is the constant table.
 */
#include "lut/formats/text/LUTTextFunctions.h"

#include <cmath>
#include <cstdio>
#include <regex>

#include <fmt/printf.h>
#include <sys/utsname.h>

#include "lut/model/LUTException.h"

namespace tintwell {

namespace {

// One flag per byte value for the characters of a number field; built once,
// shared and never changed. A table lookup per character keeps the data walk
// of the text readers fast.
struct NumberCharacterTable {
    bool allowed[256] = {};
    // The constexpr constructor fills the table at compile time; every byte outside the listed
    // characters stays false.
    constexpr NumberCharacterTable() {
        for (char c : std::string_view("e-.0123456789"))
            allowed[static_cast<unsigned char>(c)] = true;
    }
};
constexpr NumberCharacterTable kNumberCharacters;

} // namespace

bool isNumberFieldCharacter(unsigned char c) {
    return kNumberCharacters.allowed[c];
}

bool stringIsNumber(std::string_view text) {
    for (unsigned char c : text)
        if (!kNumberCharacters.allowed[c] && c != ' ') return false;
    return true;
}

std::vector<std::string_view> arrayWithEmptyStringsRemoved(const std::vector<std::string_view>& strings) {
    std::vector<std::string_view> result;
    result.reserve(strings.size());
    for (auto s : strings)
        if (!s.empty()) result.push_back(s);
    return result;
}

size_t whitespaceSeparatorLength(std::string_view text, size_t i) {
    // Returns 1 for a space or tab and 0 for any other ASCII byte, line ends included. Otherwise
    // it returns the byte length of a matched multibyte UTF-8 separator.
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == ' ' || c == '\t') return 1;
    if (c < 0x80) return 0;
    // Reads past the end as 0, so a separator cut off at the end of the text is not matched.
    auto byte = [&](size_t k) { return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0; };
    if (c == 0xC2 && byte(1) == 0xA0) return 2;                                         // U+00A0
    if (c == 0xE1 && byte(1) == 0x9A && byte(2) == 0x80) return 3;                      // U+1680
    if (c == 0xE2 && byte(1) == 0x80 && (byte(2) <= 0x8A || byte(2) == 0xAF)) return 3; // U+2000-200A, U+202F
    if (c == 0xE2 && byte(1) == 0x81 && byte(2) == 0x9F) return 3;                      // U+205F
    if (c == 0xE3 && byte(1) == 0x80 && byte(2) == 0x80) return 3;                      // U+3000
    return 0;
}

std::vector<std::string_view> whitespaceComponents(std::string_view text) {
    std::vector<std::string_view> pieces;
    size_t start = 0;
    for (size_t i = 0; i < text.size();) {
        const size_t length = whitespaceSeparatorLength(text, i);
        if (length == 0) {
            ++i;
            continue;
        }
        // Skipping empty runs drops the pieces between adjacent separators and at either end: "
        // 1\t 2 " gives "1" and "2".
        if (i > start) pieces.push_back(text.substr(start, i - start));
        i += length;
        start = i;
    }
    if (start < text.size()) pieces.push_back(text.substr(start));
    return pieces;
}

std::string_view withoutByteOrderMark(std::string_view text) {
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    return text.substr(0, kByteOrderMark.size()) == kByteOrderMark ? text.substr(kByteOrderMark.size())
                                                                   : text;
}

std::string asciiLowercased(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

std::vector<std::string_view> componentsSeparatedByWhitespace(std::string_view text) {
    std::vector<std::string_view> pieces;
    size_t start = 0;
    for (size_t i = 0; i < text.size();) {
        const size_t length = whitespaceSeparatorLength(text, i);
        if (length == 0) {
            ++i;
            continue;
        }
        // Unlike whitespaceComponents, every piece is kept, even an empty one. The final push
        // means an empty text gives one empty piece.
        pieces.push_back(text.substr(start, i - start));
        i += length;
        start = i;
    }
    pieces.push_back(text.substr(start));
    return pieces;
}

namespace {
bool piecesAreData(const std::vector<std::string_view>& pieces, size_t componentCount) {
    // The count must match exactly, so a line with an extra column is not data.
    if (pieces.size() != componentCount) return false;
    for (auto piece : pieces)
        if (!stringIsNumber(piece)) return false;
    return true;
}
} // namespace

bool isDataLine(std::string_view line, size_t componentCount) {
    return piecesAreData(whitespaceComponents(line), componentCount);
}

size_t indexOfFirstDataLine(const Lines& lines, size_t componentCount, size_t startIndex) {
    for (size_t i = startIndex; i < lines.size(); ++i)
        if (isDataLine(lines[i], componentCount)) return i;
    return kNotFound;
}

size_t indexOfFirstLineSeparatedBy(const Lines& lines, std::string_view separator, size_t componentCount,
                                   size_t startIndex) {
    for (size_t i = startIndex; i < lines.size(); ++i) {
        std::vector<std::string_view> pieces;
        std::string_view line = lines[i];
        size_t start = 0;
        // An empty separator leaves the whole line as a single piece. Empty pieces are dropped
        // before the check, so "1,,2" split at "," counts as two pieces.
        while (!separator.empty()) {
            const size_t at = line.find(separator, start);
            if (at == std::string_view::npos) break;
            pieces.push_back(line.substr(start, at - start));
            start = at + separator.size();
        }
        pieces.push_back(line.substr(start));
        if (piecesAreData(arrayWithEmptyStringsRemoved(pieces), componentCount)) return i;
    }
    return kNotFound;
}

uint64_t maxIntegerForBitDepth(uint32_t bitDepth) {
    // Computes 2^bitDepth - 1 in double: a depth of 10 gives 1023.
    return static_cast<uint64_t>(std::pow(2.0, bitDepth) - 1.0);
}

std::string systemVersionString() {
    utsname info{};
    if (uname(&info) != 0) return "Unknown";
    long major = 0, minor = 0, patch = 0;
    // Parts that are missing stay 0, so a release of "6.1" reads as "6.1.0". Text after the third
    // number is dropped, so "5.15.0-91" gives "5.15.0".
    if (std::sscanf(info.release, "%ld.%ld.%ld", &major, &minor, &patch) < 1) return "Unknown";
    return fmt::sprintf("%li.%li.%li", major, minor, patch);
}

double roundToDecimalPlaces(double value, int places) {
    const double scale = std::pow(10.0, places);
    // Halves round away from zero on the scaled value: 2.346 at 2 places becomes 234.6, then 235,
    // then 2.35.
    return std::round(value * scale) / scale;
}

double floorToMultipleOf(double value, double step) {
    // Floors the quotient, then scales it back: 7.3 with a step of 2 gives floor(3.65) = 3, so the
    // result is 6.
    return static_cast<double>(static_cast<int64_t>(std::floor(value / step))) * step;
}

LUTColor colorFromHexString(std::string_view text) {
    std::string digits;
    for (char c : text)
        if (c != '#') digits += c;
    unsigned long long value = 0;
    if (std::sscanf(digits.c_str(), "%llx", &value) != 1) value = 0;
    // Only the low 24 bits are used: "#FF8000" gives 0xFF8000, so red is 1, green is 128/255 and
    // blue is 0. Text that fails to parse gives black.
    return {((value >> 16) & 0xFF) / 255.0, ((value >> 8) & 0xFF) / 255.0, (value & 0xFF) / 255.0};
}

std::string firstCaptureGroupOfRegex(const std::string& text, const std::string& pattern) {
    std::smatch match;
    // Gives the first group of the first match, or empty text when there is no match or the
    // pattern has no group.
    if (std::regex_search(text, match, std::regex(pattern)) && match.size() > 1) return match[1].str();
    return {};
}

std::string substringBetween(std::string_view text, std::string_view startMarker,
                             std::string_view endMarker) {
    const size_t start = text.find(startMarker);
    if (start == std::string_view::npos) return {};
    const size_t from = start + startMarker.size();
    // A missing end marker takes the text to its end; a missing start marker gives empty text.
    const size_t end = text.find(endMarker, from);
    return std::string(
        text.substr(from, end == std::string_view::npos ? std::string_view::npos : end - from));
}

std::optional<std::string_view> titleInLine(std::string_view line) {
    static constexpr std::string_view kOpening = "TITLE \"";
    const size_t start = line.find(kOpening);
    if (start == std::string_view::npos) return std::nullopt;
    const size_t from = start + kOpening.size();
    // The title runs to the last quote of the line, so a title holding
    // quotes, written between quotes as it stands, reads back whole.
    // OpenColorIO skips a TITLE line whatever it holds.
    const size_t end = line.rfind('"');
    // A line holding only the opening quote finds that quote as its last one, which lies before
    // `from`, so it gives nothing. `TITLE "a "b" c"` gives `a "b" c`.
    if (end == std::string_view::npos || end < from) return std::nullopt;
    return line.substr(from, end - from);
}

} // namespace tintwell
