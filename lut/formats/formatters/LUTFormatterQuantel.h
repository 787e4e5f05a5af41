// Quantel 3D LUT text files: a short plain-language header ("max value",
// "vertices", "blue is fastest changing") and one line of three integers per
// lattice point, blue fastest, scaled by the maximum value.
#pragma once

#include "lut/formats/LUTFormatter.h"

namespace tintwell {

class LUTFormatterQuantel : public LUTFormatter {
  public:
    static constexpr const char* kVariantQuantel = "Quantel";

    static const LUTFormatterQuantel& shared();

    LUTFormatterQuantel()
        : LUTFormatter({.formatterID = "quantel",
                        .formatterName = "Quantel 3D LUT",
                        .fileExtensions = {"txt"},
                        .utiString = "public.text",
                        .canRead = true,
                        .canWrite = true,
                        .outputType = LUTFormatterOutputType::LUT3D,
                        .errorNamePrefix = "Quantel"}) {}

    Dictionary allOptions() const override;
    Dictionary defaultOptions() const override;
    bool storesIntegerOutputsWithOptions(const Dictionary& options) const override;

    // Beyond the extension: UTF-8 text that says "blue is fastest changing",
    // which keeps ordinary text files away from this reader.
    bool isValidReaderForURL(const std::filesystem::path& url) const override;
    // All raise "QuantelParserError".
    LUTPtr LUTFromURL(const std::filesystem::path& url) const override;
    LUTPtr LUTFromString(std::string_view text) const override;
    LUTPtr LUTFromLines(const Lines& lines) const override;

  protected:
    // Raises "QuantelWriterError".
    std::string writeString(const LUT& lut, const Dictionary& options) const override;
};

} // namespace tintwell
