// Sony Imageworks 3D LUT text files (.spi3d): a "SPILUT 1.0" line, a "3 3"
// line (three inputs, three outputs), the lattice size three times ("33 33
// 33"), then one line per lattice point: its red, green and blue indices and
// its three output values. Every line names its point, so the lines may come
// in any order (writers put blue fastest); each point must be given exactly
// once. Inputs are 0 to 1; outputs are free.
#pragma once

#include "lut/formats/LUTFormatter.h"

namespace tintwell {

class LUTFormatterSpi3D : public LUTFormatter {
  public:
    static constexpr const char* kVariantImageworks = "Imageworks";

    static const LUTFormatterSpi3D& shared();

    LUTFormatterSpi3D()
        : LUTFormatter({.formatterID = "spi3d",
                        .formatterName = "Sony Imageworks 3D LUT",
                        .fileExtensions = {"spi3d"},
                        .utiString = "com.imageworks.spi3d",
                        .canRead = true,
                        .canWrite = true,
                        .outputType = LUTFormatterOutputType::LUT3D,
                        .errorNamePrefix = "Spi3D"}) {}

    Dictionary allOptions() const override;
    Dictionary defaultOptions() const override;
    // No input range can be stated: a LUT over other bounds is re-expressed
    // over [0, 1] before it is written. Outputs are free.
    Dictionary constantConstraints() const override;

    // All raise "Spi3DParserError".
    LUTPtr LUTFromURL(const std::filesystem::path& url) const override;
    LUTPtr LUTFromString(std::string_view text) const override;
    LUTPtr LUTFromLines(const Lines& lines) const override;

  protected:
    // Raises "Spi3DWriterError" for a LUT that is not a cube, or one over
    // input bounds other than 0 to 1.
    std::string writeString(const LUT& lut, const Dictionary& options) const override;
};

} // namespace tintwell
