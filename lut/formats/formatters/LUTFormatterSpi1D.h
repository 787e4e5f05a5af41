// Sony Imageworks 1D LUT text files (.spi1d), as OpenColorIO reads them: a
// keyword header ("Version 1", "From <min> <max>" for the input domain,
// "Length <n>", "Components <1|2|3>"), then the n entries between a "{" line
// and a "}" line, one entry of 1 to 3 numbers per line.
//
// One component is one curve for all channels. Two components are the red
// and green curves with a blue curve of 0, which is what OpenColorIO makes of
// such a file. "From" may be left out (0 to 1), lines the header does not
// know are ignored, and a missing "}" costs nothing, as in OpenColorIO; a
// domain that does not rise, or an entry that is not a finite number, is
// refused.
//
// The writer gives one component when the three curves are equal, three
// otherwise, and "From" the LUT's input bounds.
#pragma once

#include "lut/formats/LUTFormatter.h"

namespace tintwell {

class LUTFormatterSpi1D : public LUTFormatter {
  public:
    static constexpr const char* kVariantImageworks = "Imageworks";

    static const LUTFormatterSpi1D& shared();

    LUTFormatterSpi1D()
        : LUTFormatter({.formatterID = "spi1d",
                        .formatterName = "Sony Imageworks 1D LUT",
                        .fileExtensions = {"spi1d"},
                        .utiString = "com.imageworks.spi1d",
                        .canRead = true,
                        .canWrite = true,
                        .outputType = LUTFormatterOutputType::LUT1D,
                        .errorNamePrefix = "Spi1D"}) {}

    Dictionary allOptions() const override;
    Dictionary defaultOptions() const override;
    // Any input domain (the "From" line) and any outputs.
    Dictionary constantConstraints() const override;

    // All raise "Spi1DParserError".
    LUTPtr LUTFromURL(const std::filesystem::path& url) const override;
    LUTPtr LUTFromString(std::string_view text) const override;
    LUTPtr LUTFromLines(const Lines& lines) const override;

  protected:
    // Raises "Spi1DWriterError" for a LUT that is not curves.
    std::string writeString(const LUT& lut, const Dictionary& options) const override;
};

} // namespace tintwell
