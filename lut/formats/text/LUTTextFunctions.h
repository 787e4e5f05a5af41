// Small text and number functions shared by the readers and writers.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lut/formats/LUTFormatter.h"
#include "lut/model/Dictionary.h"
#include "lut/model/LUTColor.h"

namespace tintwell {

// Returned by the line searches when no line qualifies.
inline constexpr size_t kNotFound = static_cast<size_t>(std::numeric_limits<int64_t>::max());

// True when every character is one of "e-.0123456789 " (the empty string too).
bool stringIsNumber(std::string_view text);
// One of the characters of a number field: "e-.0123456789" (no space).
bool isNumberFieldCharacter(unsigned char c);
std::vector<std::string_view> arrayWithEmptyStringsRemoved(const std::vector<std::string_view>& strings);
// Splits at tabs and Unicode space separators (category Zs), dropping empty
// pieces; line ends do not split.
std::vector<std::string_view> whitespaceComponents(std::string_view text);
// The text without a leading UTF-8 byte-order mark, which some Windows
// editors put at the head of a text file.
std::string_view withoutByteOrderMark(std::string_view text);
// The text with ASCII letters in lower case, for keywords read in any case.
std::string asciiLowercased(std::string_view text);
// Splits at every single tab or Unicode space separator, keeping the empty
// pieces between adjacent separators: "max value  7" has an empty third
// piece. Header keywords of some formats are read by position this way.
std::vector<std::string_view> componentsSeparatedByWhitespace(std::string_view text);
// Length in bytes of the separator (tab or Zs) starting at text[i], or 0.
size_t whitespaceSeparatorLength(std::string_view text, size_t i);
// True when the line splits (as whitespaceComponents) into exactly
// `componentCount` pieces that are all numbers.
bool isDataLine(std::string_view line, size_t componentCount);
size_t indexOfFirstDataLine(const Lines& lines, size_t componentCount, size_t startIndex);
size_t indexOfFirstLineSeparatedBy(const Lines& lines, std::string_view separator, size_t componentCount,
                                   size_t startIndex);
uint64_t maxIntegerForBitDepth(uint32_t bitDepth);
std::string systemVersionString();
double roundToDecimalPlaces(double value, int places);
double floorToMultipleOf(double value, double step);
LUTColor colorFromHexString(std::string_view text);
std::string firstCaptureGroupOfRegex(const std::string& text, const std::string& pattern);
// The text between `TITLE "` and the last double quote of the line, as the
// Cube-like text formats write a title (quotes inside it as they stand);
// nothing when the line holds none.
std::optional<std::string_view> titleInLine(std::string_view line);
std::string substringBetween(std::string_view text, std::string_view startMarker, std::string_view endMarker);

} // namespace tintwell
