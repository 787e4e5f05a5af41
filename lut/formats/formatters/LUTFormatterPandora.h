// Pandora 3D LUT text files (.m3d): a keyword header ("channel 3d", "in"
// with the entry count, "out" with the output range) and one line per
// lattice point of an index and three values, separated by tabs or spaces
// (runs of them too, for aligned columns), blue fastest.
#pragma once

#include "lut/formats/LUTFormatter.h"

namespace tintwell {

class LUTFormatterPandora : public LUTFormatter {
  public:
    static constexpr const char* kVariantPandora = "Pandora";

    static const LUTFormatterPandora& shared();

    LUTFormatterPandora()
        : LUTFormatter({.formatterID = "pandora",
                        .formatterName = "Pandora 3D LUT",
                        .fileExtensions = {"m3d"},
                        .utiString = "com.pandora-int.m3d",
                        .canRead = true,
                        .canWrite = true,
                        .outputType = LUTFormatterOutputType::LUT3D,
                        .errorNamePrefix = "Pandora",
                        // The writer takes any bit depth it is given.
                        .writerChecksOptions = false}) {}

    Dictionary allOptions() const override;
    Dictionary defaultOptions() const override;
    Dictionary constantConstraints() const override;

    // All raise "PandoraParserError".
    LUTPtr LUTFromURL(const std::filesystem::path& url) const override;
    LUTPtr LUTFromString(std::string_view text) const override;
    LUTPtr LUTFromLines(const Lines& lines) const override;

  protected:
    // Raises "PandoraWriterError" when the options hold no positive
    // "integerMaxOutput".
    std::string writeString(const LUT& lut, const Dictionary& options) const override;
};

} // namespace tintwell
