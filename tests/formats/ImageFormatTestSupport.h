// TIFF files made byte by byte, for the image formats' tests: a header can
// claim what no image library would write (a 100000-pixel side, two
// channels, 12 bits), and the pixel data can be cut short.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>

#include "lut/model/LUT.h"

namespace tintwell::testing {

struct HandMadeTIFF {
    uint32_t width = 1;
    uint32_t height = 1;
    uint16_t channels = 3;
    uint16_t bitsPerSample = 8;
    uint16_t photometric = 2; // RGB
    // Bytes of pixel data actually stored; the strip's byte count still
    // claims the whole image.
    uint64_t storedPixelBytes = UINT64_MAX;
    uint8_t fill = 0x80;
    // The pixel data itself, interleaved; when empty, every byte is `fill`.
    Bytes pixels = {};
};

namespace detail {

inline void put16(Bytes& out, uint16_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

inline void put32(Bytes& out, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

} // namespace detail

// A little-endian, uncompressed, single-strip TIFF with its directory before
// the pixel data.
inline Bytes handMadeTIFFData(const HandMadeTIFF& spec) {
    using detail::put16, detail::put32;
    constexpr uint16_t kShort = 3, kLong = 4;
    constexpr uint16_t kEntries = 10;
    const uint32_t directoryEnd = 8 + 2 + kEntries * 12 + 4;
    const bool bitsInline = spec.channels <= 2;
    const uint32_t bitsOffset = directoryEnd;
    const uint32_t dataOffset = directoryEnd + (bitsInline ? 0 : 2u * spec.channels);
    const uint64_t claimed = uint64_t{spec.width} * spec.height * spec.channels * spec.bitsPerSample / 8;
    const auto claimedLength = static_cast<uint32_t>(std::min<uint64_t>(claimed, UINT32_MAX));

    Bytes out = {'I', 'I', 42, 0};
    put32(out, 8);
    put16(out, kEntries);
    auto entry = [&](uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
        put16(out, tag), put16(out, type), put32(out, count);
        if (type == kShort && count <= 2) {
            put16(out, static_cast<uint16_t>(value)),
                put16(out, count == 2 ? static_cast<uint16_t>(value) : 0);
        } else {
            put32(out, value);
        }
    };
    entry(256, kLong, 1, spec.width);
    entry(257, kLong, 1, spec.height);
    entry(258, kShort, spec.channels, bitsInline ? spec.bitsPerSample : bitsOffset);
    entry(259, kShort, 1, 1);
    entry(262, kShort, 1, spec.photometric);
    entry(273, kLong, 1, dataOffset);
    entry(277, kShort, 1, spec.channels);
    entry(278, kLong, 1, spec.height);
    entry(279, kLong, 1, claimedLength);
    entry(284, kShort, 1, 1);
    put32(out, 0);
    if (!bitsInline)
        for (int i = 0; i < spec.channels; ++i)
            put16(out, spec.bitsPerSample);
    if (!spec.pixels.empty())
        out.insert(out.end(), spec.pixels.begin(), spec.pixels.end());
    else
        out.resize(out.size() + std::min(claimed, spec.storedPixelBytes), spec.fill);
    return out;
}

inline void writeFile(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

} // namespace tintwell::testing
