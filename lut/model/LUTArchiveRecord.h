// Archive records read back from bytes that may be damaged or made to do
// harm. LUT archives and export decisions share these checks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "lut/model/Dictionary.h"

namespace tintwell {

// No record this system writes nests more than a few levels deep; user info
// gets room to spare. Deeper input is refused before it is parsed, because
// the CBOR parser recurses once per level and would run out of stack.
inline constexpr size_t kMaximumArchiveDepth = 64;

// The CBOR map that makes up `data`, or nothing when the bytes are anything
// else: not exactly one map, nested deeper than kMaximumArchiveDepth, a
// length running past the end of the bytes, a tag, or text (keys included)
// that is not UTF-8 and so could not be printed or written out later.
// Never throws.
std::optional<Dictionary> archiveRecordFromBytes(std::span<const uint8_t> data);

} // namespace tintwell
