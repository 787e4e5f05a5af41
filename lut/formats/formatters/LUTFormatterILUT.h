// Blackmagic Design input LUT (.ilut): 16384 entries of 14-bit integers, four
// fields per line (red, green, blue and a zero).
#pragma once

#include "lut/formats/formatters/LUTFormatterBlackmagic1D.h"

namespace tintwell {

class LUTFormatterILUT : public LUTFormatterBlackmagic1D {
  public:
    // Returns a function-local static, so every caller gets the same instance, constructed once on
    // the first call.
    static const LUTFormatterILUT& shared();

    // The counts fit 14-bit integers: 16384 entries is 2^14, and 16383, the largest output, is
    // 2^14 − 1; four fields per line where the header lists red, green, blue and a zero.
    LUTFormatterILUT()
        : LUTFormatterBlackmagic1D({.formatterID = "ilut",
                                    .formatterName = "Blackmagic Design 1D LUT",
                                    .fileExtensions = {"ilut"},
                                    .utiString = "com.blackmagicdesign.ilut",
                                    .canRead = true,
                                    .canWrite = true,
                                    .outputType = LUTFormatterOutputType::LUT1D,
                                    .errorNamePrefix = "ILUT"},
                                   {.variant = "ILUT",
                                    .entries = 16384,
                                    .maximumOutput = 16383,
                                    .fieldCount = 4,
                                    .repeatsColor = false,
                                    .skippedMarkers = {"#", "TITLE"}}) {}
};

} // namespace tintwell
