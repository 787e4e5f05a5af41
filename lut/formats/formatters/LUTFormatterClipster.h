// DVS Clipster 3D LUT files: a small XML document whose root element "LUT3D"
// carries the title, the points per axis and the bit depth as attributes,
// and whose "values" child holds one line of three integers per lattice
// point, blue varying fastest.
#pragma once

#include "lut/formats/LUTFormatter.h"

namespace tintwell {

class LUTFormatterClipster : public LUTFormatter {
  public:
    static constexpr const char* kVariantClipster = "Clipster";
    // The largest bit depth read: integers beyond 32 bits are not samples.
    static constexpr int kMaximumBitDepth = 32;

    static const LUTFormatterClipster& shared();

    LUTFormatterClipster()
        : LUTFormatter({.formatterID = "clipster",
                        .formatterName = "DVS Clipster 3D LUT",
                        .fileExtensions = {"xml", "txt"},
                        .utiString = "public.xml",
                        .canRead = true,
                        .canWrite = true,
                        .outputType = LUTFormatterOutputType::LUT3D,
                        .errorNamePrefix = "Clipster"}) {}

    Dictionary allOptions() const override;
    Dictionary defaultOptions() const override;
    bool storesIntegerOutputsWithOptions(const Dictionary& options) const override;

    // Beyond the extension: the file is XML whose root element is "LUT3D",
    // which tells it from other XML and text files sharing the extensions.
    bool isValidReaderForURL(const std::filesystem::path& url) const override;
    // Raises "ClipsterParserError".
    LUTPtr LUTFromData(const Bytes& data) const override;

  protected:
    // Raises "ClipsterWriterError".
    std::string writeString(const LUT& lut, const Dictionary& options) const override;
};

} // namespace tintwell
