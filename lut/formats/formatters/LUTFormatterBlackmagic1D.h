// The 1D LUT text files of Blackmagic Design hardware: comma-separated
// integer lines without any header. The input LUT (.ilut) and the output LUT
// (.olut) are twins that differ only in the constants below.
#pragma once

#include <string>
#include <vector>

#include "lut/formats/LUTFormatter.h"

namespace tintwell {

struct LUTBlackmagic1DConstants {
    std::string variant;
    // Entries written; a file read may hold any number.
    size_t entries;
    // The integer that stands for 1.0.
    double maximumOutput;
    // Fields of a data line; lines with another count are skipped.
    size_t fieldCount;
    // What follows red, green and blue on a written line: a zero (ILUT) or
    // the three again (OLUT).
    bool repeatsColor;
    // Lines holding any of these are not data.
    std::vector<std::string> skippedMarkers;
};

class LUTFormatterBlackmagic1D : public LUTFormatter {
  public:
    LUTFormatterBlackmagic1D(LUTFormatterDescription description, LUTBlackmagic1DConstants constants)
        : LUTFormatter(std::move(description)), constants_(std::move(constants)) {}

    const LUTBlackmagic1DConstants& constants() const { return constants_; }

    Dictionary allOptions() const override;
    Dictionary defaultOptions() const override;
    bool storesIntegerOutputsWithOptions(const Dictionary& options) const override;

    // Raises the formatter's parser error ("ILUTParserError", "OLUTParserError").
    LUTPtr LUTFromLines(const Lines& lines) const override;

  protected:
    std::string writeString(const LUT& lut, const Dictionary& options) const override;

  private:
    const LUTBlackmagic1DConstants constants_;
};

} // namespace tintwell
