#include "lut/formats/text/LUTNumberText.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include <fast_float/fast_float.h>
#include <fmt/printf.h>

#include "lut/model/LUTException.h"

namespace tintwell {

double numberValue(std::string_view text) {
    double value = 0.0;
    const auto result = fast_float::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec == std::errc::invalid_argument) return 0.0;
    return value;
}

std::optional<double> exactNumberValue(std::string_view text) {
    double value = 0.0;
    const char* end = text.data() + text.size();
    const auto result = fast_float::from_chars(text.data(), end, value);
    if (result.ec != std::errc() || result.ptr != end || !std::isfinite(value)) return std::nullopt;
    return value;
}

int64_t integerValue(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    constexpr int64_t kLimit = std::numeric_limits<int64_t>::max();
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const int digit = text[i] - '0';
        if (value > (kLimit - digit) / 10) return negative ? std::numeric_limits<int64_t>::min() : kLimit;
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

std::optional<int64_t> exactIntegerValue(std::string_view text) {
    const auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    // from_chars takes a minus sign only; a plus sign is allowed before digits.
    if (text.size() > 1 && text.front() == '+' && text[1] >= '0' && text[1] <= '9') text.remove_prefix(1);
    int64_t value = 0;
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    if (result.ec != std::errc() || result.ptr != end) return std::nullopt;
    return value;
}

namespace {

constexpr uint64_t kPowersOfTen[] = {1,           10,           100,          1000,      10000,
                                     100000,      1000000,      10000000,     100000000, 1000000000,
                                     10000000000, 100000000000, 1000000000000};
constexpr int kFastPrecisionLimit = 12;
// Below this magnitude the scaled, rounded value fits in 64 bits at any
// precision up to the limit.
constexpr double kFastMagnitudeLimit = 1e6;

// The eight digits of `value` (< 10^8, zero-padded) as ASCII, most
// significant first in memory, worked out in one 64-bit word: the number is
// split into 4-digit halves in 32-bit lanes, then into 2-digit and 1-digit
// lanes, dividing every lane at once by multiplying with a reciprocal
// (10486 / 2^20 for 100, 103 / 2^10 for 10, both exact in their ranges).
[[gnu::always_inline]] inline uint64_t eightDigits(uint64_t value) {
    static_assert(std::endian::native == std::endian::little, "digit lanes assume a little-endian word");
    const uint64_t high = value / 10000, low = value - high * 10000;
    uint64_t lanes = high | (low << 32);
    const uint64_t hundreds = ((lanes * 10486) >> 20) & 0x0000007F0000007Full;
    lanes = hundreds | ((lanes - hundreds * 100) << 16);
    const uint64_t tens = ((lanes * 103) >> 10) & 0x000F000F000F000Full;
    lanes = tens | ((lanes - tens * 10) << 8);
    return lanes + 0x3030303030303030ull;
}

// Writes exactly `Count` digits of `value` (zero-padded; value < 10^Count) so
// that they end at `end`; returns where they start.
template <int Count> [[gnu::always_inline]] inline char* writeDigitsBefore(char* end, uint64_t value) {
    if constexpr (Count >= 8) {
        const uint64_t high = value / 100000000, text = eightDigits(value - high * 100000000);
        std::memcpy(end - 8, &text, 8);
        return writeDigitsBefore<Count - 8>(end - 8, high);
    } else if constexpr (Count > 0) {
        const uint64_t text = eightDigits(value) >> (8 * (8 - Count));
        std::memcpy(end - Count, &text, Count);
        return end - Count;
    }
    return end;
}

// All digits of `value`, at least one, ending at `end`.
char* writeNumberBefore(char* end, uint64_t value) {
    do {
        *--end = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    return end;
}

// Number of decimal digits of `value`, at least one; values stay below 10^7.
int digitCount(uint64_t value) {
    int count = 1;
    while (value >= 10 && count < 20)
        value /= 10, ++count;
    return count;
}

// The whole-number and fraction digits of a scaled value, written from
// `out`; the divisor is a constant for each precision, so no division
// instruction is needed.
template <int Precision> [[gnu::always_inline]] inline char* writeScaled(char* out, uint64_t scaled) {
    constexpr uint64_t unit = kPowersOfTen[Precision];
    const uint64_t whole = scaled / unit;
    char* const end = out + digitCount(whole) + (Precision > 0 ? Precision + 1 : 0);
    char* p = end;
    if constexpr (Precision > 0) {
        p = writeDigitsBefore<Precision>(p, scaled - whole * unit);
        *--p = '.';
    }
    writeNumberBefore(p, whole);
    return end;
}

// |value| * 10^precision rounded half to even, computed exactly: a double
// is mantissa * 2^exponent, so the scaled value is an integer product shifted
// right, and the bits shifted out decide the rounding.
[[gnu::always_inline]] inline uint64_t scaledAndRounded(double value, int precision) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    const int exponentBits = static_cast<int>((bits >> 52) & 0x7FF);
    uint64_t mantissa = bits & ((uint64_t(1) << 52) - 1);
    int exponent = -1074;
    if (exponentBits != 0) {
        mantissa |= uint64_t(1) << 52;
        exponent = exponentBits - 1075;
    }
    // |value| < 1e6 < 2^52, so the exponent is always negative.
    const int shift = -exponent;
    if (shift >= 128) return 0; // far below half a unit in the last place
    const unsigned __int128 scaled = static_cast<unsigned __int128>(mantissa) * kPowersOfTen[precision];
    uint64_t quotient = static_cast<uint64_t>(scaled >> shift);
    const unsigned __int128 remainder = scaled - (static_cast<unsigned __int128>(quotient) << shift);
    const unsigned __int128 half = static_cast<unsigned __int128>(1) << (shift - 1);
    if (remainder > half || (remainder == half && (quotient & 1))) ++quotient;
    return quotient;
}

template <int Precision> [[gnu::always_inline]] inline char* writeShortFixedAt(char* out, double value) {
    if (!std::isfinite(value) || std::fabs(value) >= kFastMagnitudeLimit) return nullptr;
    if (std::signbit(value)) *out++ = '-';
    return writeScaled<Precision>(out, scaledAndRounded(value, Precision));
}

// `body(std::integral_constant<int, precision>())` for a precision known
// only at run time: the writers are compiled once per precision so that
// every power of ten is a constant. Nothing for precisions over the limit.
template <class Body, int... Precisions>
char* withPrecision(int precision, Body body, std::integer_sequence<int, Precisions...>) {
    char* result = nullptr;
    ((precision == Precisions ? (result = body(std::integral_constant<int, Precisions>()), true) : false) ||
     ...);
    return result;
}

} // namespace

char* writeShortFixedList(char* out, const double* values, size_t count, int precision) {
    return withPrecision(
        precision,
        [&](auto constant) -> char* {
            for (size_t i = 0; i < count && out; ++i) {
                if (i != 0) *out++ = ' ';
                out = writeShortFixedAt<decltype(constant)::value>(out, values[i]);
            }
            return out;
        },
        std::make_integer_sequence<int, kFastPrecisionLimit + 1>());
}

char* writeShortFixed(char* out, double value, int precision) {
    return writeShortFixedList(out, &value, 1, precision);
}

void appendFixed(std::string& out, double value, int precision) {
    // Only a writer with a bug asks for a negative precision; printf would
    // quietly print six decimals for it and the fallback below something else.
    if (precision < 0) raisef("InvalidInputs", "Precision %d is negative", precision);
    char buffer[kShortFixedTextCapacity];
    if (const char* end = writeShortFixed(buffer, value, precision))
        out.append(buffer, static_cast<size_t>(end - buffer));
    else
        out += fmt::sprintf("%.*f", precision, value);
}

void appendFixedList(std::string& out, std::initializer_list<double> values, int precision) {
    // One append for the whole list when every value is a common one.
    char buffer[4 * (kShortFixedTextCapacity + 1)];
    if (values.size() <= 4)
        if (const char* end = writeShortFixedList(buffer, values.begin(), values.size(), precision))
            return out.append(buffer, static_cast<size_t>(end - buffer)), void();
    bool first = true;
    for (double value : values) {
        if (!first) out += ' ';
        appendFixed(out, value, precision);
        first = false;
    }
}

std::string fixedText(double value, int precision) {
    std::string text;
    appendFixed(text, value, precision);
    return text;
}

} // namespace tintwell
