/*
 * Turns text into numbers and numbers into fixed-point text. Parsing stops at the first character
 * that cannot continue the number and ignores the rest. appendFixed writes finite values below 1e6
 * at 0 to 12 decimals by exact integer arithmetic, rounding ties to even, and passes everything
 * else to fmt's printf-style "%.*f".
 */
#include "lut/formats/LUTNumberText.h"

#include <cmath>
#include <cstring>
#include <limits>

#include <fast_float/fast_float.h>
#include <fmt/printf.h>

namespace tintwell {

double numberValue(std::string_view text) {
    double value = 0.0;
    const auto result = fast_float::from_chars(text.data(), text.data() + text.size(), value);
    // Only unparsable text maps to 0; "2.5abc" gives 2.5.
    if (result.ec == std::errc::invalid_argument) return 0.0;
    return value;
}

// Skips spaces and tabs, takes one optional sign, and reads digits up to the first non-digit. No
// digits give 0, and overflow saturates to the int64_t limit of that sign. Example: "  -42x" gives
// −42.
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
        // value·10 + digit exceeds the limit exactly when value > (limit − digit) / 10, so the
        // test runs before the multiply could overflow.
        if (value > (kLimit - digit) / 10) return negative ? std::numeric_limits<int64_t>::min() : kLimit;
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

namespace {

constexpr uint64_t kPowersOfTen[] = {1,           10,           100,          1000,      10000,
                                     100000,      1000000,      10000000,     100000000, 1000000000,
                                     10000000000, 100000000000, 1000000000000};
constexpr int kFastPrecisionLimit = 12;
// Below this magnitude the scaled, rounded value fits in 64 bits at any
// precision up to the limit.
constexpr double kFastMagnitudeLimit = 1e6;

// Digits come out lowest first and are emitted reversed, padded on the left with zeros to
// minimumDigits: 5 with 3 gives "005", and 0 gives "0".
char* writeDigits(char* out, uint64_t value, int minimumDigits) {
    char digits[24];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (count < minimumDigits)
        digits[count++] = '0';
    while (count > 0)
        *out++ = digits[--count];
    return out;
}

// |value| * 10^precision rounded half to even, computed exactly: a double
// is mantissa * 2^exponent, so the scaled value is an integer product shifted
// right, and the bits shifted out decide the rounding.
uint64_t scaledAndRounded(double value, int precision) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    // The shift and mask drop the sign bit, so the magnitude is what gets scaled; subnormals keep
    // exponent −1074 without the implicit bit.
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
    // Example: 1.5 at precision 0 is 3·2^51 shifted right by 52, giving quotient 1 and a remainder
    // of exactly half, so it rounds to the even 2; 0.5 rounds to 0 the same way.
    if (remainder > half || (remainder == half && (quotient & 1))) ++quotient;
    return quotient;
}

} // namespace

void appendFixed(std::string& out, double value, int precision) {
    if (!std::isfinite(value) || precision < 0 || precision > kFastPrecisionLimit ||
        std::fabs(value) >= kFastMagnitudeLimit) {
        out += fmt::sprintf("%.*f", precision, value);
        return;
    }
    const uint64_t scaled = scaledAndRounded(value, precision);
    const uint64_t unit = kPowersOfTen[precision];
    char buffer[48];
    char* end = buffer;
    // The sign comes from signbit rather than from the rounded value, so −0.0 and small negatives
    // that round to zero print as "-0.000000" at six decimals.
    if (std::signbit(value)) *end++ = '-';
    // Example: 3.14159265 at precision 4 scales to 31416, written as 3, a point, then 1416 padded
    // to four digits.
    end = writeDigits(end, scaled / unit, 1);
    if (precision > 0) {
        *end++ = '.';
        end = writeDigits(end, scaled % unit, precision);
    }
    out.append(buffer, static_cast<size_t>(end - buffer));
}

std::string fixedText(double value, int precision) {
    std::string text;
    appendFixed(text, value, precision);
    return text;
}

} // namespace tintwell
