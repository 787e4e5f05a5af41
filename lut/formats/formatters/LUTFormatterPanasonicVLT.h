// Panasonic VLT files: a 17-point cube of 12-bit integers (4095 standing for
// 1.0) after a fixed comment header, one line of three integers per lattice
// point, red varying fastest.
#pragma once

#include "lut/formats/LUTFormatter.h"

namespace tintwell {

class LUTFormatterPanasonicVLT : public LUTFormatter {
  public:
    static constexpr const char* kVariantVersion1 = "v1.0";
    static constexpr size_t kSize = 17;
    static constexpr double kMaximumOutput = 4095.0;

    static const LUTFormatterPanasonicVLT& shared();

    // The ID's spelling is the one files and options have always carried.
    LUTFormatterPanasonicVLT()
        : LUTFormatter({.formatterID = "pansonicVLT",
                        .formatterName = "Panasonic VLT 3D LUT",
                        .fileExtensions = {"vlt"},
                        .utiString = "net.panasonic.vlt",
                        .canRead = true,
                        .canWrite = true,
                        .outputType = LUTFormatterOutputType::LUT3D,
                        .errorNamePrefix = "PanasonicVLUT"}) {}

    Dictionary allOptions() const override;
    Dictionary defaultOptions() const override;
    Dictionary constantConstraints() const override;

    // Raise "PanasonicVLUTParserError".
    LUTPtr LUTFromString(std::string_view text) const override;
    LUTPtr LUTFromLines(const Lines& lines) const override;

  protected:
    std::string writeString(const LUT& lut, const Dictionary& options) const override;
};

} // namespace tintwell
