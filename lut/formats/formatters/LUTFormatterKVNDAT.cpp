/*
 * Reads and writes a binary 3D LUT file made of a 128-byte header followed by one packed 32-bit
 * word per cube point. Reading goes through layoutOfData, which picks the size, scale and byte
 * order from the little-endian version word and checks the length, then latticeFromPayload and
 * readTextFields. Writing goes through fileOfLUT, which packs the lattice first, then builds a
 * header whose length and checksum fields come from that payload, and prepends it. The two
 * checksums and the length field are compared only by fileChecksOfKVNDATData; reading never checks
 * them.
 */
#include "lut/formats/formatters/LUTFormatterKVNDAT.h"

#include <cmath>
#include <fstream>

#include "lut/model/LUTException.h"

namespace tintwell {

namespace {

constexpr const char* kParserError = "KVNDATParserError";
constexpr const char* kWriterError = "KVNDATWriterError";

constexpr size_t kVersionOffset = 4;
constexpr size_t kModelOffset = 8;
constexpr size_t kVersionTextOffset = 24;
constexpr size_t kPayloadChecksumOffset = 40;
constexpr size_t kPayloadLengthOffset = 44;
constexpr size_t kCommentOffset = 48;
constexpr size_t kTitleOffset = 68;
// The header checksum is the last header byte, so its sum covers bytes 0 to 126 and never includes
// itself.
constexpr size_t kHeaderChecksumOffset = 127;
constexpr size_t kTextFieldLength = 16;

// Any little-endian version word up to this value reads as version 1. The version 1 writer's bytes
// 2, 0, 0, 1 read back as 0x01000002, inside that range, and the version 2 writer's bytes 0, 0, 0,
// 2 read back as exactly kVersion2Word.
constexpr uint32_t kLastVersion1Word = 0x01FFFFFF;
constexpr uint32_t kVersion2Word = 0x02000000;
// Each component takes ten bits: red in bits 0 to 9, green in 10 to 19, blue in 20 to 29.
constexpr uint32_t kComponentMask = 0x3FF;
// A component is its code divided by the scale, so version 2 code 1023 reads as 1.0 and so does
// version 1 code 1008; version 1 codes above 1008 read as values above 1.
constexpr double kVersion2Scale = 1023.0;
constexpr double kVersion1Scale = 1008.0;

uint32_t readLittleEndian32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint32_t readBigEndian32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

void writeLittleEndian32(uint8_t* p, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(value >> (8 * i));
}

void writeBigEndian32(uint8_t* p, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(value >> (8 * (3 - i)));
}

// The bytes added up in `Sum`, wrapping as it does.
template <class Sum> Sum byteSum(const uint8_t* bytes, size_t count) {
    Sum sum = 0;
    // For uint8_t each step wraps: adding 200 and then 100 gives 44.
    for (size_t i = 0; i < count; ++i)
        sum = static_cast<Sum>(sum + bytes[i]);
    return sum;
}

// The field's bytes up to its first zero byte; nothing when they are not
// UTF-8.
std::optional<std::string> textField(const Bytes& data, size_t offset) {
    // At most 16 bytes are read, so a field that fills all 16 needs no zero byte. Callers must
    // already know the data reaches past the field, which layoutOfData ensures for the whole
    // header.
    const auto* begin = reinterpret_cast<const char*>(data.data() + offset);
    size_t length = 0;
    while (length < kTextFieldLength && begin[length] != '\0')
        ++length;
    std::string text(begin, length);
    if (!isValidUTF8(text)) return std::nullopt;
    return text;
}

// --- reading ----------------------------------------------------------------

struct VersionLayout {
    size_t size;
    double scale;
    bool bigEndian;
    const char* variant;

    // Four bytes per point: 17 points give 19652 bytes and 64 points give 1048576.
    size_t payloadLength() const { return size * size * size * 4; }
};

VersionLayout layoutOfVersionWord(uint32_t version) {
    if (version <= kLastVersion1Word)
        return {LUTFormatterKVNDAT::kVersion1Size, kVersion1Scale, false,
                LUTFormatterKVNDAT::kVariantVersion1};
    if (version == kVersion2Word)
        return {LUTFormatterKVNDAT::kVersion2Size, kVersion2Scale, true,
                LUTFormatterKVNDAT::kVariantVersion2};
    // Any other word is refused, including one that starts like version 2 but has nonzero low
    // bits, such as 0x02000001.
    raise(kParserError, "Incompatible Version");
}

// The layout the header announces, for data long enough to hold it. The open
// path only admits the two exact lengths; bytes handed in directly are
// checked here so a short buffer is never read past its end.
VersionLayout layoutOfData(const Bytes& data) {
    if (data.size() < LUTFormatterKVNDAT::kHeaderLength)
        raise(kParserError, "Data is shorter than the 128-byte header");
    const VersionLayout layout = layoutOfVersionWord(readLittleEndian32(&data[kVersionOffset]));
    // This check also keeps latticeFromPayload and fileChecksOfKVNDATData inside the buffer.
    // Longer data is accepted, and its extra bytes are ignored.
    if (data.size() < LUTFormatterKVNDAT::kHeaderLength + layout.payloadLength())
        raise(kParserError, "Data is shorter than its version's payload");
    return layout;
}

std::shared_ptr<LUT3D> latticeFromPayload(const Bytes& data, const VersionLayout& layout) {
    const size_t n = layout.size;
    auto lut = LUT3D::LUTOfSize(n, 0.0, 1.0);
    const uint8_t* payload = data.data() + LUTFormatterKVNDAT::kHeaderLength;
    size_t i = 0;
    // Blue is the outer loop and red the inner one, so entry i is the point r + n*g + n*n*b.
    for (size_t b = 0; b < n; ++b)
        for (size_t g = 0; g < n; ++g)
            for (size_t r = 0; r < n; ++r, ++i) {
                const uint8_t* entry = payload + 4 * i;
                const uint32_t word = layout.bigEndian ? readBigEndian32(entry) : readLittleEndian32(entry);
                // Example, version 2: word 0x000FFC00 gives red 0, green 1023/1023 = 1.0 and blue
                // 0. Bits 30 and 31 are never read.
                const LUTColor color((word & kComponentMask) / layout.scale,
                                     ((word >> 10) & kComponentMask) / layout.scale,
                                     ((word >> 20) & kComponentMask) / layout.scale);
                lut->setColor(color, r, g, b);
            }
    return lut;
}

void readTextFields(LUT3D& lut, const Bytes& data) {
    // A field that is not valid UTF-8 becomes empty text instead of failing the read.
    lut.setTitle(textField(data, kTitleOffset).value_or(""));
    lut.setDescriptionText(textField(data, kCommentOffset).value_or(""));
    // Metadata is set only when the version text is valid UTF-8; the model then falls back to
    // empty text.
    if (auto version = textField(data, kVersionTextOffset))
        lut.setMetadata(
            Dictionary{{"version", *version}, {"model", textField(data, kModelOffset).value_or("")}});
}

// --- writing ----------------------------------------------------------------

struct WriterLayout {
    size_t size;
    const char* sizeReason;
    // Copied as-is to the version offset; read back little-endian, these bytes give the words
    // layoutOfVersionWord accepts for this layout.
    uint8_t versionBytes[4];
    bool bigEndian;
};

const WriterLayout kVersion2Writer{
    LUTFormatterKVNDAT::kVersion2Size, "LUT is not size 17", {0, 0, 0, 2}, true};
const WriterLayout kVersion1Writer{
    LUTFormatterKVNDAT::kVersion1Size, "LUT is not size 64", {2, 0, 0, 1}, false};

// Both versions round to the nearest code (halves away from zero), so a file
// read and written again keeps its codes. Codes are kept inside their 10-bit
// field whatever the value.
uint32_t codeOfComponent(double value, bool version2) {
    // Example, version 2: 0.5 times 1023 is 511.5, which rounds to 512. Version 1: 1.2 times 1008
    // is 1209.6, which rounds to 1210 and is then capped at 1023.
    const double scaled = std::round(value * (version2 ? kVersion2Scale : kVersion1Scale));
    // Negative values and NaN both fail this test and give code 0.
    if (!(scaled > 0.0)) return 0;
    return scaled >= kComponentMask ? kComponentMask : static_cast<uint32_t>(scaled);
}

Bytes payloadOfLattice(const LUT3D& lut, bool version2) {
    const auto& values = lut.latticeArray().values();
    // One 4-byte word for every three stored values.
    Bytes payload(values.size() / 3 * 4);
    // Storage order is the file's entry order: red fastest, blue slowest.
    for (size_t k = 0, i = 0; k < values.size(); k += 3, ++i) {
        // A point whose red value is NaN is written as word 0, whatever its other values are.
        const bool unset = std::isnan(values[k]);
        const uint32_t word = unset ? 0
                                    : codeOfComponent(values[k], version2) |
                                          codeOfComponent(values[k + 1], version2) << 10 |
                                          codeOfComponent(values[k + 2], version2) << 20;
        if (version2)
            writeBigEndian32(&payload[4 * i], word);
        else
            writeLittleEndian32(&payload[4 * i], word);
    }
    return payload;
}

// Copies at most 16 bytes of UTF-8, never cutting a character in two: a cut
// character would make the whole field unreadable as text.
void writeTextField(Bytes& header, size_t offset, const std::optional<std::string>& text) {
    if (!text) return;
    // Example: 15 ASCII bytes followed by a two-byte character. Length 16 lands on the character's
    // second byte, a continuation byte, so the cut moves back to 15.
    size_t length = std::min(text->size(), kTextFieldLength);
    if (length < text->size())
        while (length > 0 && (static_cast<uint8_t>((*text)[length]) & 0xC0) == 0x80)
            --length;
    // The header is zero-filled beforehand, so any field shorter than 16 bytes ends in a zero
    // byte, and a missing text leaves the field all zeros.
    std::copy_n(text->begin(), length, header.begin() + static_cast<std::ptrdiff_t>(offset));
}

std::optional<std::string> metadataText(const LUT& lut, const char* key) {
    const Dictionary& metadata = lut.metadata();
    if (!metadata.is_object()) return std::nullopt;
    auto it = metadata.find(key);
    if (it == metadata.end() || it->is_null()) return std::nullopt;
    // Values that are not strings are written in their serialized form, for example a number's
    // digits.
    return it->is_string() ? it->get<std::string>() : it->dump();
}

Bytes headerFor(const LUT& lut, const WriterLayout& layout, const Bytes& payload) {
    Bytes header(LUTFormatterKVNDAT::kHeaderLength, 0);
    writeLittleEndian32(&header[0], LUTFormatterKVNDAT::kMagic);
    std::copy_n(layout.versionBytes, 4, header.begin() + kVersionOffset);
    writeLittleEndian32(&header[kPayloadLengthOffset], static_cast<uint32_t>(payload.size()));
    writeTextField(header, kModelOffset, metadataText(lut, "model"));
    writeTextField(header, kVersionTextOffset, metadataText(lut, "version"));
    writeTextField(header, kTitleOffset, lut.title());
    writeTextField(header, kCommentOffset, lut.descriptionText());
    // The payload checksum sits inside the bytes the header checksum covers, so it must be written
    // before the header checksum, which is computed last, after every other field.
    writeLittleEndian32(&header[kPayloadChecksumOffset], byteSum<uint32_t>(payload.data(), payload.size()));
    header[kHeaderChecksumOffset] = byteSum<uint8_t>(header.data(), kHeaderChecksumOffset);
    return header;
}

Bytes fileOfLUT(const LUT& lut, const WriterLayout& layout) {
    // Only LUT3D objects are written; any other kind of LUT raises.
    const auto* cube = dynamic_cast<const LUT3D*>(&lut);
    if (!cube) raise(kWriterError, "LUT is not a 3D LUT");
    if (cube->size() != layout.size) raise(kWriterError, layout.sizeReason);
    // The payload is built first because the header carries its length and checksum; the header is
    // then inserted in front of it.
    Bytes file = payloadOfLattice(*cube, layout.bigEndian);
    const Bytes header = headerFor(lut, layout, file);
    file.insert(file.begin(), header.begin(), header.end());
    return file;
}

} // namespace

const LUTFormatterKVNDAT& LUTFormatterKVNDAT::shared() {
    static const LUTFormatterKVNDAT formatter;
    return formatter;
}

Dictionary LUTFormatterKVNDAT::allOptions() const {
    return Dictionary::array({
        Dictionary{{"fileTypeVariant", kVariantVersion2}, {"lutSize", OrderedDictionary{{"17", 17}}}},
        Dictionary{{"fileTypeVariant", kVariantVersion1}, {"lutSize", OrderedDictionary{{"64", 64}}}},
    });
}

Dictionary LUTFormatterKVNDAT::defaultOptions() const {
    return Dictionary{{formatterID(), Dictionary{{"fileTypeVariant", kVariantVersion2}, {"lutSize", 17}}}};
}

Dictionary LUTFormatterKVNDAT::constantConstraints() const {
    return Dictionary{{"inputBounds", {0, 1}}, {"outputBounds", {0, 1}}};
}

bool LUTFormatterKVNDAT::isValidReaderForURL(const std::filesystem::path& url) const {
    if (!LUTFormatter::isValidReaderForURL(url)) return false;
    std::error_code error;
    const auto length = std::filesystem::file_size(url, error);
    // Only files of exactly 19780 or 1048704 bytes pass, which is 128 plus each version's payload.
    // An error reading the size also refuses the file.
    if (error || (length != kVersion1FileLength && length != kVersion2FileLength)) return false;
    std::ifstream in(url, std::ios::binary);
    uint8_t magic[4];
    if (!in.read(reinterpret_cast<char*>(magic), 4)) return false;
    return readLittleEndian32(magic) == kMagic;
}

LUTPtr LUTFormatterKVNDAT::LUTFromData(const Bytes& data) const {
    const VersionLayout layout = layoutOfData(data);
    auto lut = latticeFromPayload(data, layout);
    readTextFields(*lut, data);
    // Recording the variant and size that were read lets a later write pick the same version.
    lut->setPassthroughFileOptions(Dictionary{
        {formatterID(), Dictionary{{"fileTypeVariant", layout.variant}, {"lutSize", layout.size}}}});
    return lut;
}

Bytes LUTFormatterKVNDAT::writeData(const LUT& lut, const Dictionary& options) const {
    const Dictionary& mine = options.at(formatterID());
    const std::string variant = mine.at("fileTypeVariant").get<std::string>();
    if (variant == kVariantVersion1) return dataFromLUTv1(lut, mine);
    if (variant == kVariantVersion2) return dataFromLUTv2(lut, mine);
    // Any other variant gives empty data.
    return {};
}

Bytes LUTFormatterKVNDAT::dataFromLUTv2(const LUT& lut, const Dictionary&) const {
    return fileOfLUT(lut, kVersion2Writer);
}

Bytes LUTFormatterKVNDAT::dataFromLUTv1(const LUT& lut, const Dictionary&) const {
    return fileOfLUT(lut, kVersion1Writer);
}

KVNDATFileChecks fileChecksOfKVNDATData(const Bytes& data) {
    // layoutOfData runs first, so every read below stays inside the data. The announced version
    // decides how many payload bytes are summed, not the length field.
    const size_t payloadLength = layoutOfData(data).payloadLength();
    KVNDATFileChecks checks{};
    checks.headerChecksum = data[kHeaderChecksumOffset];
    checks.headerSum = byteSum<uint8_t>(data.data(), kHeaderChecksumOffset);
    checks.payloadChecksum = readLittleEndian32(&data[kPayloadChecksumOffset]);
    checks.payloadSum = byteSum<uint32_t>(data.data() + LUTFormatterKVNDAT::kHeaderLength, payloadLength);
    checks.payloadLength = readLittleEndian32(&data[kPayloadLengthOffset]);
    checks.versionPayloadLength = static_cast<uint32_t>(payloadLength);
    return checks;
}

} // namespace tintwell
