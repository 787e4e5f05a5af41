/*
 * Hands out one shared ILUT formatter, built on first use.
 */
#include "lut/formats/formatters/LUTFormatterILUT.h"

namespace tintwell {

const LUTFormatterILUT& LUTFormatterILUT::shared() {
    static const LUTFormatterILUT formatter;
    return formatter;
}

} // namespace tintwell
