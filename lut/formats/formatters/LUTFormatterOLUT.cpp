/*
 * Keeps one shared OLUT formatter, built on first call and kept for the program's life.
 */
#include "lut/formats/formatters/LUTFormatterOLUT.h"

namespace tintwell {

const LUTFormatterOLUT& LUTFormatterOLUT::shared() {
    static const LUTFormatterOLUT formatter;
    return formatter;
}

} // namespace tintwell
