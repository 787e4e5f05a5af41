// Number text for the text formats: reading numbers the way the readers
// always have (the longest leading number, 0 when there is none) and printing
// them exactly as C printf "%.Nf" does, only much faster.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace tintwell {

// The longest number at the start of the text, as a double; 0.0 when the text
// does not start with one ("-", "e5", ""). "1.5.2" reads as 1.5.
double numberValue(std::string_view text);
// The whole text as one finite number; nothing for text that is not wholly a
// number ("-", ". e", "1.5.2") or that overflows a double ("1e400").
std::optional<double> exactNumberValue(std::string_view text);
// An optional sign and the digits after it, saturating at the int64 limits;
// 0 when there are no digits. "33.9" reads as 33.
int64_t integerValue(std::string_view text);
// The whole text (blanks around it allowed) as an integer: an optional sign
// and at least one digit, nothing else. Nothing for "2.5", "2e1", "2-3",
// "2abc" or a value beyond the int64 limits: a size or depth field holding
// any of them is damaged, not a smaller number.
std::optional<int64_t> exactIntegerValue(std::string_view text);

// Appends the value as C printf would print it with "%.<precision>f"
// (round half to even on the exact binary value, "-0.000000" for negative
// values that round to zero). Raises "InvalidInputs" for a negative precision.
void appendFixed(std::string& out, double value, int precision);
// The values separated by single spaces, each as appendFixed writes it.
void appendFixedList(std::string& out, std::initializer_list<double> values, int precision);
// The text of appendFixed written at `out`, which has room for
// kShortFixedTextCapacity characters, for the common values (finite, below
// 10^6 in magnitude, at most 12 decimals); returns its end, or nullptr for
// any other value, which only appendFixed writes.
inline constexpr size_t kShortFixedTextCapacity = 24;
char* writeShortFixed(char* out, double value, int precision);
// `count` values separated by single spaces, as appendFixedList writes them,
// with room for count * (kShortFixedTextCapacity + 1) characters at `out`;
// nullptr when any of them is not a common value.
char* writeShortFixedList(char* out, const double* values, size_t count, int precision);
std::string fixedText(double value, int precision);

} // namespace tintwell
