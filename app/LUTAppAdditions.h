// What the converter adds to LUT: the source formatter a LUT was read with,
// that formatter's options, a JSON description for usage reports and the
// DAT write shortcuts.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "lut/model/Dictionary.h"
#include "lut/model/LUT.h"

namespace kvn {

// The first key of the LUT's passthrough options; nothing when there is none.
std::optional<std::string> sourceFormatterID(const tintwell::LUT& lut);
// passthroughFileOptions[sourceFormatterID]; nothing without a source.
std::optional<tintwell::Dictionary> sourceFormatterOptionsExposed(const tintwell::LUT& lut);
// The 13 keys "lutType", "lutSize", the bounds, the minimum and maximum
// output per channel, "isIdentity", "sourceFormatterID" and
// "sourceFormatterOptions" (JSON null when absent).
tintwell::Dictionary serializableInfo(const tintwell::LUT& lut);

// One-call DAT writers: conform the LUT (3D, bounds 0 to 1, the version's
// lattice size) and replace the file atomically. False, with a log line,
// when the LUT cannot be written.
bool writeKVNDATVersion2ToURL(const tintwell::LUT& lut, const std::filesystem::path& url);
bool writeKVNDATVersion1ToURL(const tintwell::LUT& lut, const std::filesystem::path& url);

} // namespace kvn
