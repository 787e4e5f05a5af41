/*
 * Reads a PNG file's signature and IHDR header when the image is opened. On readRows it checks the
 * pixel format, walks every chunk through IEND checking its bounds and CRC, then hands the whole
 * file to the decoder from the PNG module. The header comes either from bytes the caller owns or
 * from the first 33 bytes of a file, and a file's full contents are read only in readRows. Every
 * failure raises under the image's error name, with the module's error text turned into a
 * sentence.
 */
#include "lut/formats/image/LUTPNGImage.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <fstream>

#include "lut/formats/LUTFormatter.h"
#include "lut/formats/image/LUTLoadableModules.h"
#include "lut/formats/image/LUTPNGDecoderModule.h"
#include "lut/model/LUTException.h"

namespace tintwell {

namespace fs = std::filesystem;

namespace {

constexpr uint8_t kPNGSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// Signature, then the first chunk: length, "IHDR", 13 bytes, CRC.
constexpr size_t kHeaderEnd = 8 + 8 + 13 + 4;
// PNG caps a chunk's length at 2^31 - 1, so a larger length field marks the chunk as damaged.
constexpr uint32_t kLargestChunk = 0x7FFFFFFF;

enum ColorType : uint8_t { Grey = 0, RGB = 2, Palette = 3, GreyAlpha = 4, RGBAlpha = 6 };

// Chunk lengths, IHDR fields and CRCs are all stored with the most significant byte first.
uint32_t bigEndian32(const uint8_t* bytes) {
    return uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3];
}

// Built at compile time: entry n is n put through eight shift-and-xor steps, giving the
// byte-at-a-time table for the CRC that PNG chunks carry.
constexpr std::array<uint32_t, 256> crcTable() {
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

// The CRC of a chunk covers its type and its data.
uint32_t chunkCRC(const uint8_t* typeAndData, size_t count) {
    static constexpr auto table = crcTable();
    // Starts from all ones and is inverted at the end, as PNG's CRC is defined; each byte folds in
    // through one table lookup.
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < count; ++i)
        c = table[(c ^ typeAndData[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// A chunk type is four ASCII letters; anything else where a chunk should start means the walk has
// met damaged data.
bool isChunkType(const uint8_t* type) {
    return std::all_of(type, type + 4, [](uint8_t c) { return std::isalpha(c); });
}

std::string chunkName(const uint8_t* type) {
    return std::string(reinterpret_cast<const char*>(type), 4);
}

// Returns 0 for a colour type PNG does not define, which readHeader then refuses.
int samplesOfColorType(uint8_t colorType) {
    switch (colorType) {
    case Grey:
    case Palette:
        return 1;
    case GreyAlpha:
        return 2;
    case RGB:
        return 3;
    case RGBAlpha:
        return 4;
    default:
        return 0;
    }
}

} // namespace

// Fewer than eight bytes can never match, so a short or empty buffer is simply not PNG.
bool startsAsPNG(const uint8_t* bytes, size_t count) {
    return count >= sizeof kPNGSignature && std::equal(kPNGSignature, kPNGSignature + 8, bytes);
}

// --- header ----------------------------------------------------------------------

LUTPNGImage::LUTPNGImage(const Bytes& data, std::string errorName)
    : errorName_(std::move(errorName)), data_(&data) {
    // Only the header is checked here; the bytes are kept by pointer for readRows.
    readHeader(data.data(), data.size());
}

LUTPNGImage::LUTPNGImage(const fs::path& file, std::string errorName)
    : errorName_(std::move(errorName)), file_(file) {
    // Zeroed, and the count comes from gcount, so a file shorter than 33 bytes (or one that cannot
    // be opened and reads nothing) fails the checks in readHeader.
    uint8_t head[kHeaderEnd] = {};
    std::ifstream stream(file, std::ios::binary);
    stream.read(reinterpret_cast<char*>(head), sizeof head);
    readHeader(head, static_cast<size_t>(stream.gcount()));
}

void LUTPNGImage::readHeader(const uint8_t* bytes, size_t count) {
    auto refuse = [&](const std::string& why) {
        raise(errorName_, "The file is not a PNG image that can be read (" + why + ").");
    };
    if (!startsAsPNG(bytes, count)) refuse("it does not start with the PNG signature");
    // The first chunk must be IHDR with exactly 13 data bytes: its length is at byte 8 and its
    // type at byte 12.
    if (count < kHeaderEnd || bigEndian32(bytes + 8) != 13 || chunkName(bytes + 12) != "IHDR")
        refuse("its image header is missing");
    const uint8_t* fields = bytes + 16;
    // The CRC covers the 4 type bytes and the 13 data bytes and is stored right after them, at
    // fields + 13, which is byte 29.
    if (chunkCRC(bytes + 12, 4 + 13) != bigEndian32(fields + 13))
        refuse("its image header fails its CRC check");
    header_.width = bigEndian32(fields);
    header_.height = bigEndian32(fields + 4);
    // The bit depth is stored as found; checkPixelFormat refuses it only when pixels are asked
    // for.
    header_.bitsPerSample = fields[8];
    colorType_ = fields[9];
    header_.samplesPerPixel = static_cast<uint16_t>(samplesOfColorType(colorType_));
    if (header_.samplesPerPixel == 0)
        refuse("its image header names colour type " + std::to_string(colorType_));
    // Compression and filter method must both be 0; interlace may be 0 or 1.
    if (fields[10] != 0 || fields[11] != 0 || fields[12] > 1)
        refuse("its image header names an unknown compression, filter or interlace method");
}

// --- pixels -----------------------------------------------------------------------

void LUTPNGImage::checkPixelFormat() const {
    // Palette is tested before depth, so a palette image is named as such whatever its depth.
    if (colorType_ == Palette)
        raise(errorName_,
              "The image is a palette (indexed-colour) PNG; a LUT image holds its colours as red, "
              "green and blue samples. Save it as an RGB PNG or TIFF.");
    if (header_.bitsPerSample != 8 && header_.bitsPerSample != 16)
        raisef(errorName_, "The image has %d bits per sample; a LUT image has 8 or 16.",
               header_.bitsPerSample);
    if (colorType_ == Grey || colorType_ == GreyAlpha)
        raise(errorName_, "The image is a greyscale PNG; a LUT image has red, green and blue channels.");
}

// Every chunk through IEND lies inside the file and passes its CRC check:
// damage found here is named exactly, and the decoder never meets it.
void LUTPNGImage::checkChunks(const Bytes& data) const {
    size_t at = sizeof kPNGSignature;
    for (;;) {
        // With fewer than the 8 bytes of a length and type left, the file ended before IEND.
        if (data.size() - at < 8)
            raisef(errorName_, "The PNG image is cut short: the file ends at byte %d, before its IEND chunk.",
                   data.size());
        const uint32_t length = bigEndian32(&data[at]);
        const uint8_t* type = &data[at + 4];
        if (!isChunkType(type) || length > kLargestChunk)
            raisef(errorName_, "The PNG image is damaged: the chunk at byte %d is not a PNG chunk.", at);
        // After its length and type, a chunk needs its data plus a 4-byte CRC; widening to 64 bits
        // keeps length + 4 from wrapping.
        if (data.size() - at - 8 < uint64_t{length} + 4)
            raisef(
                errorName_,
                "The PNG image is cut short: its %s chunk at byte %d needs %d bytes, the file has %d more.",
                chunkName(type), at, uint64_t{length} + 12, data.size() - at);
        if (chunkCRC(type, 4 + size_t{length}) != bigEndian32(type + 4 + length))
            raisef(errorName_, "The PNG image is damaged: its %s chunk at byte %d fails its CRC check.",
                   chunkName(type), at);
        // IEND ends the walk; bytes after it go unchecked.
        if (chunkName(type) == "IEND") return;
        // For example, IHDR at byte 8 with 13 data bytes moves the walk to 8 + 12 + 13 = 33.
        at += 12 + size_t{length};
    }
}

void LUTPNGImage::readRows(const LUTImageRowSink& sink) const {
    // The format is refused first, so a palette or greyscale image reads no file and loads no
    // module.
    checkPixelFormat();
    Bytes fromFile;
    // A file-backed image reads its whole file only now; those bytes live just for this call.
    if (!data_) fromFile = readFileBytes(*file_);
    const Bytes& data = data_ ? *data_ : fromFile;
    checkChunks(data);
    // The module is loaded only after the chunks pass, so a damaged file is reported without it.
    const LUTPNGDecoder& decoder = PNGDecoderModule(errorName_);
    const LUTPNGExpectedImage expected{header_.width, header_.height, header_.bitsPerSample,
                                       header_.samplesPerPixel};
    LUTRowsToFunction rows(sink);
    // Zeroed so that the reason is empty when the decoder fails without writing one.
    char error[1024] = {};
    if (!decoder.decode(data.data(), data.size(), expected, rows, error, sizeof error)) {
        std::string reason = error;
        // A reason such as "row 3 is short" becomes "Row 3 is short." under the error name.
        if (!reason.empty())
            reason[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(reason[0])));
        raise(errorName_, reason + ".");
    }
}

// --- the module -----------------------------------------------------------------------

namespace {

// The PNG module's description for the shared loader: its file name, exported symbol, boundary
// version and the texts used when it cannot be loaded.
const LUTLoadableModule kPNGModule{
    kPNGDecoderModuleName,
    kPNGDecoderFactorySymbol,
    kPNGDecoderModuleVersion,
    "PNG images cannot be decoded here",
    "decoder",
    "PNG decoder",
    "Save the image as a TIFF file (16 bits per sample keep its precision) and "
    "open that, or set "};

} // namespace

// Goes through moduleEntryIn with the given folders, unlike PNGDecoderModule's loadedModuleEntry.
const LUTPNGDecoder& PNGDecoderModuleIn(const std::vector<fs::path>& folders, const std::string& errorName) {
    return moduleEntryIn<LUTPNGDecoder>(kPNGModule, folders, errorName);
}

const LUTPNGDecoder& PNGDecoderModule(const std::string& errorName) {
    return loadedModuleEntry<LUTPNGDecoder>(kPNGModule, errorName);
}

} // namespace tintwell
