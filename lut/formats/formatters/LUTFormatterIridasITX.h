// Iridas ITX files: Cube text under the Iridas name and extension. Reading
// and writing are the Cube formatter's, under this formatter's identity; the
// writer always produces the "Resolve Legacy" Cube layout, over inputs 0 to
// 1 only, since no ITX reader takes a range line.
#pragma once

#include "lut/formats/LUTFormatter.h"

namespace tintwell {

class LUTFormatterIridasITX : public LUTFormatter {
  public:
    static constexpr const char* kVariantIridas = "Iridas";

    static const LUTFormatterIridasITX& shared();

    LUTFormatterIridasITX()
        : LUTFormatter({.formatterID = "iridasITX",
                        .formatterName = "Iridas ITX LUT",
                        .fileExtensions = {"itx"},
                        .utiString = "com.iridas.itx",
                        .canRead = true,
                        .canWrite = true,
                        .outputType = LUTFormatterOutputType::Either,
                        // Failures are the Cube formatter's, named as it names them.
                        .errorNamePrefix = "Cube",
                        // One layout, whatever the options say.
                        .writerChecksOptions = false}) {}

    Dictionary allOptions() const override;
    Dictionary defaultOptions() const override;
    Dictionary constantConstraints() const override;

    // All raise "CubeParserError".
    LUTPtr LUTFromURL(const std::filesystem::path& url) const override;
    LUTPtr LUTFromString(std::string_view text) const override;
    LUTPtr LUTFromLines(const Lines& lines) const override;

  protected:
    // Both raise "CubeWriterError", also for input bounds other than 0 to 1.
    std::string writeString(const LUT& lut, const Dictionary& options) const override;
    Bytes writeData(const LUT& lut, const Dictionary& options) const override;

  private:
    LUTPtr asReadFromITX(LUTPtr lut) const;
    void refuseInputBoundsOtherThanUnit(const LUT& lut) const;
};

} // namespace tintwell
