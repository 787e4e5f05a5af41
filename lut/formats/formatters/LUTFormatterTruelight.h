// Truelight cube files (.cub), as OpenColorIO reads and bakes them: a first
// line starting "# Truelight Cube", comment tags ("# width r g b" the
// lattice size, equal on every axis; "# lutLength n" the input curve's
// length; "# iDims 3" and "# oDims 3"), then sections opened by tags:
// "# InputLUT" with n lines of three numbers, one curve per channel in
// cube-index units (0 to size - 1), and "# Cube" with size^3 lines of three
// numbers, red fastest. "# end" ends the file; what follows is not read.
//
// Inputs are 0 to 1. The input curves are kept as the cube's shaper
// (LUT3D::shaper), their outputs divided by size - 1 to index a lattice over
// 0 to 1; curves that are the identity within the printed precision (as
// OpenColorIO bakes them) are folded away, so the file reads as the plain
// cube. A file with input curves and no cube is a 1D LUT of those curves.
// The writer gives a plain cube a two-entry identity input curve and a shaped
// cube its shaper, six decimals throughout.
#pragma once

#include "lut/formats/LUTFormatter.h"

namespace tintwell {

class LUTFormatterTruelight : public LUTFormatter {
  public:
    static constexpr const char* kVariantTruelight = "Truelight";

    static const LUTFormatterTruelight& shared();

    LUTFormatterTruelight()
        : LUTFormatter({.formatterID = "truelight",
                        .formatterName = "Truelight",
                        .fileExtensions = {"cub"},
                        .utiString = "com.filmlight.cub",
                        .canRead = true,
                        .canWrite = true,
                        .outputType = LUTFormatterOutputType::LUT3D,
                        .errorNamePrefix = "Truelight"}) {}

    Dictionary allOptions() const override;
    Dictionary defaultOptions() const override;
    // Inputs 0 to 1 (the file states no domain); outputs free.
    Dictionary constantConstraints() const override;
    // The input curves hold a cube's shaper.
    bool holdsShaperWithOptions(const Dictionary& options) const override;

    // All raise "TruelightParserError".
    LUTPtr LUTFromURL(const std::filesystem::path& url) const override;
    LUTPtr LUTFromString(std::string_view text) const override;
    LUTPtr LUTFromLines(const Lines& lines) const override;

  protected:
    // Raises "TruelightWriterError" for a LUT that is not a cube over 0 to 1.
    std::string writeString(const LUT& lut, const Dictionary& options) const override;
};

} // namespace tintwell
