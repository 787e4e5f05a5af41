/*
 * Writes scaled values as their nearest integer in decimal and reads integer options from a
 * formatter's option dictionary, accepting whole floats too.
 */
#include "lut/formats/text/LUTIntegerText.h"

#include <charconv>
#include <cmath>

namespace tintwell {

void appendRoundedInteger(std::string& out, double value) {
    // 2^63 is exact in a double; anything at or beyond it would overflow.
    constexpr double kLimit = 9223372036854775808.0;
    const double rounded = std::round(value);
    // A NaN matches none of the branches and is written as 0.
    int64_t integer = 0;
    if (rounded >= kLimit)
        integer = INT64_MAX;
    else if (rounded <= -kLimit)
        integer = INT64_MIN;
    else if (!std::isnan(rounded))
        integer = static_cast<int64_t>(rounded);
    // 24 bytes hold the longest result, the 20 characters of INT64_MIN.
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, integer);
    out.append(buffer, result.ptr);
}

std::optional<int64_t> integerOption(const Dictionary& options, const char* key) {
    const auto it = options.find(key);
    if (it == options.end()) return std::nullopt;
    if (it->is_number_integer()) return it->get<int64_t>();
    if (it->is_number_unsigned()) {
        const uint64_t value = it->get<uint64_t>();
        // Unsigned values above INT64_MAX give nothing rather than wrapping to a negative number.
        return value <= uint64_t(INT64_MAX) ? std::optional<int64_t>(int64_t(value)) : std::nullopt;
    }
    if (it->is_number_float()) {
        const double value = it->get<double>();
        // A float counts only when it is whole and below 9e15 in magnitude: 3.0 gives 3, and 2.5
        // gives nothing.
        if (value == std::trunc(value) && std::abs(value) < 9e15) return static_cast<int64_t>(value);
    }
    return std::nullopt;
}

} // namespace tintwell
