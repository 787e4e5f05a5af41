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

    LUTFormatterKVNDAT()
        : LUTFormatter({.formatterID = "kvnDAT",
                        .formatterName = "KVN DAT 3D LUT",
                        .fileExtensions = {"dat"},
                        .utiString = "public.dat-lut",
                        .canRead = true,
                        .canWrite = true,
                        .outputType = LUTFormatterOutputType::LUT3D,
                        .errorNamePrefix = "KVNDAT"}) {}

    Dictionary allOptions() const override;
    Dictionary defaultOptions() const override;
    Dictionary constantConstraints() const override;

    // Beyond the extension: exactly one of the two file lengths, and the magic.
    bool isValidReaderForURL(const std::filesystem::path& url) const override;
    // Raises "KVNDATParserError".
    LUTPtr LUTFromData(const Bytes& data) const override;
    // `options` is the "kvnDAT" option dictionary.
    virtual Bytes dataFromLUTv2(const LUT& lut, const Dictionary& options) const;
    virtual Bytes dataFromLUTv1(const LUT& lut, const Dictionary& options) const;

  protected:
    // Raises "KVNDATWriterError". `options` is the whole options dictionary.
    Bytes writeData(const LUT& lut, const Dictionary& options) const override;
};

// What a DAT file's header claims about the file, beside what it holds. The
// reader ignores all three claims; they tell a damaged file, or one from a
// careless writer, from a sound one.
struct KVNDATFileChecks {
    uint8_t headerChecksum;        // byte 127
    uint8_t headerSum;             // bytes 0 to 126 summed, modulo 256
    uint32_t payloadChecksum;      // offset 40
    uint32_t payloadSum;           // every payload byte summed, modulo 2^32
    uint32_t payloadLength;        // offset 44
    uint32_t versionPayloadLength; // the payload length of the version the header announces

    bool headerChecksumHolds() const { return headerChecksum == headerSum; }
    bool payloadChecksumHolds() const { return payloadChecksum == payloadSum; }
    bool payloadLengthHolds() const { return payloadLength == versionPayloadLength; }
    bool allHold() const { return headerChecksumHolds() && payloadChecksumHolds() && payloadLengthHolds(); }
};

// The checks of a whole DAT file. Raises "KVNDATParserError" for data the
// reader refuses too: an unknown version, or too short for its version.
KVNDATFileChecks fileChecksOfKVNDATData(const Bytes& data);

} // namespace tintwell
