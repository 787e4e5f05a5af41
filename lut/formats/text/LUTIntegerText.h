// Shared pieces of the formats that store outputs as integers scaled to a
// maximum ("4095" standing for 1.0): writing a scaled value as its nearest
// integer, and reading integer options.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "lut/model/Dictionary.h"

namespace tintwell {

// Appends the integer nearest to `value` (halves away from zero) in decimal,
// as printf "%d" would print it. Rounding rather than truncating means a
// value read from such a file and written again keeps its integer, so a
// round trip through decimals costs nothing. Never "-0"; values beyond the
// 64-bit range saturate rather than overflow.
void appendRoundedInteger(std::string& out, double value);

// The integer option `key` of a formatter's option dictionary; nothing when
// it is absent or not a whole number.
std::optional<int64_t> integerOption(const Dictionary& options, const char* key);

} // namespace tintwell
