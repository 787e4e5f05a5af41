// What the converter adds to LUT: the source formatter a LUT was read with,
// that formatter's options, and a JSON description for usage reports.
#pragma once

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

// Per-channel extremes over every sample, and the identity test with the
// colour tolerance. The LUT model's own comparisons replace these once they
// are part of the library.
struct LUTOutputExtremes {
    tintwell::LUTColor minimum;
    tintwell::LUTColor maximum;
};
LUTOutputExtremes outputExtremes(const tintwell::LUT& lut);
bool equalsIdentity(const tintwell::LUT& lut);

} // namespace kvn
