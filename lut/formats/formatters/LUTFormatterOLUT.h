// Blackmagic Design output LUT (.olut): 4096 entries of 12-bit integers, six
// fields per line (red, green and blue, twice).
#pragma once

#include "lut/formats/formatters/LUTFormatterBlackmagic1D.h"

namespace tintwell {

// All reading and writing comes from LUTFormatterBlackmagic1D; this class only supplies its
// identity and layout settings.
class LUTFormatterOLUT : public LUTFormatterBlackmagic1D {
  public:
    static const LUTFormatterOLUT& shared();

    // The layout follows the file: 4096 entries, with 4095 as the top integer. Each line has six
    // fields with the color repeated, and lines marked "#", "TITLE" or "LUT_" are skipped.
    LUTFormatterOLUT()
        : LUTFormatterBlackmagic1D({.formatterID = "olut",
                                    .formatterName = "Blackmagic Design 1D LUT",
                                    .fileExtensions = {"olut"},
                                    .utiString = "com.blackmagicdesign.olut",
                                    .canRead = true,
                                    .canWrite = true,
                                    .outputType = LUTFormatterOutputType::LUT1D,
                                    .errorNamePrefix = "OLUT"},
                                   {.variant = "OLUT",
                                    .entries = 4096,
                                    .maximumOutput = 4095,
                                    .fieldCount = 6,
                                    .repeatsColor = true,
                                    .skippedMarkers = {"#", "TITLE", "LUT_"}}) {}
};

} // namespace tintwell
