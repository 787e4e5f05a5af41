/*
 * Gives one shared CTF formatter, built on first use and reused.
 */
#include "lut/formats/formatters/LUTFormatterCTF.h"

namespace tintwell {

const LUTFormatterCTF& LUTFormatterCTF::shared() {
    static const LUTFormatterCTF formatter;
    return formatter;
}

} // namespace tintwell
