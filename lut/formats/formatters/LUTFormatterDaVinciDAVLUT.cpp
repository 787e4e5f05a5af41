/*
 * Returns one shared DAVLUT formatter, built on first call and reused after.
 */
#include "lut/formats/formatters/LUTFormatterDaVinciDAVLUT.h"

namespace tintwell {

const LUTFormatterDaVinciDAVLUT& LUTFormatterDaVinciDAVLUT::shared() {
    static const LUTFormatterDaVinciDAVLUT formatter;
    return formatter;
}

} // namespace tintwell
