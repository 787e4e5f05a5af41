// Apple Color 3D LUT files (.mga) are Pandora files under another name: this
// formatter reads and writes them through the Pandora formatter and records
// its own identity on what it reads.
#pragma once

#include "lut/formats/LUTFormatter.h"

namespace tintwell {

class LUTFormatterAppleColor : public LUTFormatter {
  public:
    static constexpr const char* kVariantApple = "Apple";

    static const LUTFormatterAppleColor& shared();

    LUTFormatterAppleColor()
        : LUTFormatter({.formatterID = "appleColor",
                        .formatterName = "Apple Color 3D LUT",
                        .fileExtensions = {"mga"},
                        .utiString = "com.apple.mga",
                        .canRead = true,
                        .canWrite = true,
                        .outputType = LUTFormatterOutputType::LUT3D,
                        // The Pandora reader's and writer's errors are this format's.
                        .errorNamePrefix = "Pandora",
                        // Like the Pandora writer, it takes any bit depth.
                        .writerChecksOptions = false}) {}

    Dictionary allOptions() const override;
    Dictionary defaultOptions() const override;
    Dictionary constantConstraints() const override;

    // Raise "PandoraParserError".
    LUTPtr LUTFromURL(const std::filesystem::path& url) const override;
    LUTPtr LUTFromData(const Bytes& data) const override;

  protected:
    // Raises "PandoraWriterError".
    std::string writeString(const LUT& lut, const Dictionary& options) const override;
};

} // namespace tintwell
