#include "lut/preview/LUTImageFileChecks.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <fstream>

#include <fmt/format.h>

namespace tintwell {

namespace fs = std::filesystem;

namespace {

uint32_t bigEndian32(const unsigned char* bytes) {
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
}

uint32_t littleEndian32(const unsigned char* bytes) {
    return uint32_t(bytes[3]) << 24 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[1]) << 8 | bytes[0];
}

// Whether a PNG file holds every chunk through IEND. Files that do not
// start with the PNG signature are left to the image library.
std::optional<std::string> pngFault(std::ifstream& file) {
    static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    unsigned char signature[8];
    if (!file.read(reinterpret_cast<char*>(signature), 8) || std::memcmp(signature, kSignature, 8) != 0)
        return std::nullopt;
    for (;;) {
        unsigned char header[8];
        if (!file.read(reinterpret_cast<char*>(header), 8)) return "the PNG file is truncated";
        const uint32_t length = bigEndian32(header);
        if (std::memcmp(header + 4, "IEND", 4) == 0) return std::nullopt;
        // The chunk's data and its CRC must lie inside the file.
        if (!file.seekg(std::streamoff(length) + 4, std::ios::cur) || file.peek() == EOF)
            return "the PNG file is truncated";
    }
}

// The DPX header fields read here (SMPTE 268M): the generic header's image
// data offset, the image header's size and the first image element, which
// is the picture the image library reads.
constexpr size_t kDPXHeaderBytes = 836;
constexpr size_t kDataOffsetField = 4, kWidthField = 772, kHeightField = 776;
constexpr size_t kDescriptorField = 800, kBitSizeField = 803, kEncodingField = 806;
constexpr size_t kElementOffsetField = 808;

// Components per pixel of each image element descriptor the format defines
// (0 is user-defined, taken as one component as the image library does).
std::optional<int> dpxComponents(int descriptor) {
    switch (descriptor) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
    case 6:
    case 8:
    case 9:
        return 1;
    case 7:
    case 100:
        return 2;
    case 50:
    case 101:
    case 102:
        return 3;
    case 51:
    case 52:
    case 103:
        return 4;
    default:
        if (descriptor >= 150 && descriptor <= 156) return descriptor - 148;
        return std::nullopt;
    }
}

struct DPXHeader {
    bool bigEndian;
    std::array<unsigned char, kDPXHeaderBytes> bytes;

    uint32_t word(size_t at) const {
        return bigEndian ? bigEndian32(&bytes[at]) : littleEndian32(&bytes[at]);
    }
    uint16_t half(size_t at) const {
        return bigEndian ? uint16_t(bytes[at] << 8 | bytes[at + 1])
                         : uint16_t(bytes[at + 1] << 8 | bytes[at]);
    }
};

// The image data must lie inside the file: at least the bits of every
// sample, whatever the packing (lines and words may add padding, never take
// bits away). Run-length encoded data has no size to check.
std::optional<std::string> dpxFault(std::ifstream& file, uint64_t fileSize) {
    DPXHeader header{};
    if (!file.read(reinterpret_cast<char*>(header.bytes.data()), 4)) return std::nullopt;
    if (std::memcmp(header.bytes.data(), "SDPX", 4) == 0)
        header.bigEndian = true;
    else if (std::memcmp(header.bytes.data(), "XPDS", 4) == 0)
        header.bigEndian = false;
    else
        return std::nullopt;
    if (!file.read(reinterpret_cast<char*>(header.bytes.data()) + 4, kDPXHeaderBytes - 4))
        return "the DPX file is truncated inside its header";
    const int descriptor = header.bytes[kDescriptorField];
    const std::optional<int> components = dpxComponents(descriptor);
    if (!components) return fmt::format("the DPX image element has the unknown descriptor {}", descriptor);
    const uint32_t dataOffset = header.word(kDataOffsetField);
    if (dataOffset > fileSize)
        return fmt::format(
            "the DPX header puts the image data at byte {}, beyond the end of the file ({} bytes)",
            dataOffset, fileSize);
    if (header.half(kEncodingField) != 0) return std::nullopt;
    const uint32_t elementOffset = header.word(kElementOffsetField);
    const uint64_t start = elementOffset ? elementOffset : dataOffset;
    const uint64_t bits = uint64_t(header.word(kWidthField)) * header.word(kHeightField) *
                          uint64_t(*components) * header.bytes[kBitSizeField];
    const uint64_t needed = (bits + 7) / 8;
    if (start > fileSize || needed > fileSize - start)
        return fmt::format("the DPX file is cut short: its image data needs {} bytes from byte {}, the file "
                           "has {} bytes",
                           needed, start, fileSize);
    return std::nullopt;
}

} // namespace

// Each check knows its format by the file's signature, as the image library
// does when an extension misleads.
std::optional<std::string> LUTPictureFileFault(const fs::path& path) {
    std::error_code error;
    const uint64_t size = fs::file_size(path, error);
    std::ifstream file(path, std::ios::binary);
    if (error || !file) return std::nullopt; // the reader reports the system's reason
    if (auto fault = pngFault(file)) return fault;
    file.clear();
    file.seekg(0);
    return dpxFault(file, size);
}

} // namespace tintwell
