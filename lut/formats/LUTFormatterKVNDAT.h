// The Kelvane monitors' own 3D LUT file: a 128-byte header (magic, version,
// four 16-byte text fields, payload length, two checksums) followed by a
// dense cube of packed 10-bit RGB words. Version 2 holds a 17-point cube
// (big-endian words, scale 1023), version 1 a 64-point cube (little-endian
// words, scale 1008).
#pragma once

#include "lut/formats/LUTFormatter.h"
#include "lut/model/LUT3D.h"

namespace tintwell {

class LUTFormatterKVNDAT : public LUTFormatter {
  public:
    static constexpr uint32_t kMagic = 0x42340299;
    static constexpr size_t kHeaderLength = 128;
    static constexpr size_t kVersion2Size = 17;
    static constexpr size_t kVersion1Size = 64;
    static constexpr size_t kVersion2PayloadLength = kVersion2Size * kVersion2Size * kVersion2Size * 4;
    static constexpr size_t kVersion1PayloadLength = kVersion1Size * kVersion1Size * kVersion1Size * 4;
    static constexpr size_t kVersion2FileLength = kHeaderLength + kVersion2PayloadLength;
    static constexpr size_t kVersion1FileLength = kHeaderLength + kVersion1PayloadLength;
    static constexpr const char* kVariantVersion2 = "v2";
    static constexpr const char* kVariantVersion1 = "v1 (Legacy)";

    static const LUTFormatterKVNDAT& shared();

    std::string formatterID() const override { return "kvnDAT"; }
    std::string formatterName() const override { return "KVN DAT 3D LUT"; }
    std::vector<std::string> fileExtensions() const override { return {"dat"}; }
    std::string utiString() const override { return "public.dat-lut"; }
    bool canRead() const override { return true; }
    bool canWrite() const override { return true; }
    LUTFormatterOutputType outputType() const override { return LUTFormatterOutputType::LUT3D; }
    Dictionary allOptions() const override;
    Dictionary defaultOptions() const override;
    Dictionary constantConstraints() const override;
    std::string errorNamePrefix() const override { return "KVNDAT"; }

    // Beyond the extension: exactly one of the two file lengths, and the magic.
    bool isValidReaderForURL(const std::filesystem::path& url) const override;
    // Raises "KVNDATParserError".
    LUTPtr LUTFromData(const Bytes& data) const override;
    // Raises "KVNDATWriterError". `options` is the whole options dictionary.
    Bytes dataFromLUT(const LUT& lut, const Dictionary& options) const override;
    // `options` is the "kvnDAT" option dictionary.
    virtual Bytes dataFromLUTv2(const LUT& lut, const Dictionary& options) const;
    virtual Bytes dataFromLUTv1(const LUT& lut, const Dictionary& options) const;
};

} // namespace tintwell
