// TIFF and PNG files made byte by byte, for the image formats' tests: a
// header can claim what no image library would write (a 100000-pixel side,
// two channels, 12 bits), and the pixel data can be cut short.
#pragma once

#include <algorithm>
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

// --- PNG -------------------------------------------------------------------------

// A PNG made byte by byte: any header (palette, greyscale, depths the format
// never has), pixel data stored in uncompressed deflate blocks, so that no
// compression library is needed to make one.
struct HandMadePNG {
    uint32_t width = 1;
    uint32_t height = 1;
    uint8_t bitDepth = 8;
    uint8_t colorType = 2; // RGB; 6 RGB with alpha, 0 grey, 4 grey with alpha, 3 palette
    // The rows as stored, without the filter byte each row gets (0, none);
    // when empty, every byte is `fill`.
    Bytes rows = {};
    uint8_t fill = 0x80;
    // Only the signature and the header, as a file claiming a large image.
    bool headerOnly = false;
};

namespace detail {

inline void putBig32(Bytes& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}

inline uint32_t crc32(const uint8_t* bytes, size_t count) {
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < count; ++i) {
        c ^= bytes[i];
        for (int k = 0; k < 8; ++k)
            c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    return c ^ 0xFFFFFFFFu;
}

inline void putChunk(Bytes& out, const char* type, const Bytes& data) {
    putBig32(out, static_cast<uint32_t>(data.size()));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    putBig32(out, crc32(out.data() + start, out.size() - start));
}

// A zlib stream of stored (uncompressed) deflate blocks.
inline Bytes storedZlib(const Bytes& data) {
    Bytes out = {0x78, 0x01};
    size_t at = 0;
    do {
        const size_t count = std::min<size_t>(65535, data.size() - at);
        out.push_back(at + count == data.size() ? 1 : 0);
        out.push_back(static_cast<uint8_t>(count)), out.push_back(static_cast<uint8_t>(count >> 8));
        out.push_back(static_cast<uint8_t>(~count)), out.push_back(static_cast<uint8_t>(~count >> 8));
        out.insert(out.end(), data.begin() + at, data.begin() + at + count);
        at += count;
    } while (at < data.size());
    uint32_t a = 1, b = 0;
    for (uint8_t byte : data)
        a = (a + byte) % 65521, b = (b + a) % 65521;
    putBig32(out, b << 16 | a);
    return out;
}

inline int pngChannels(uint8_t colorType) {
    return colorType == 2 ? 3 : colorType == 6 ? 4 : colorType == 4 ? 2 : 1;
}

} // namespace detail

inline Bytes handMadePNGData(const HandMadePNG& spec) {
    using detail::putBig32, detail::putChunk;
    Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes header;
    putBig32(header, spec.width), putBig32(header, spec.height);
    header.insert(header.end(), {spec.bitDepth, spec.colorType, 0, 0, 0});
    putChunk(out, "IHDR", header);
    if (spec.headerOnly) return out;
    if (spec.colorType == 3) {
        Bytes palette;
        for (int i = 0; i < 256; ++i)
            palette.insert(palette.end(), {uint8_t(i), uint8_t(255 - i), uint8_t(i / 2)});
        putChunk(out, "PLTE", palette);
    }
    const size_t rowBytes =
        (size_t{spec.width} * detail::pngChannels(spec.colorType) * spec.bitDepth + 7) / 8;
    Bytes raw;
    for (uint32_t y = 0; y < spec.height; ++y) {
        raw.push_back(0);
        for (size_t i = 0; i < rowBytes; ++i)
            raw.push_back(spec.rows.empty() ? spec.fill : spec.rows[y * rowBytes + i]);
    }
    putChunk(out, "IDAT", detail::storedZlib(raw));
    putChunk(out, "IEND", {});
    return out;
}

// The samples of a bitmap as PNG rows (big-endian), with an alpha channel
// of any values when asked.
inline Bytes pngRowsOf(const std::vector<uint16_t>& rgb, int bitsPerSample, bool alpha) {
    Bytes rows;
    auto put = [&](uint16_t sample) {
        if (bitsPerSample == 16) rows.push_back(static_cast<uint8_t>(sample >> 8));
        rows.push_back(static_cast<uint8_t>(sample));
    };
    for (size_t i = 0; i < rgb.size(); ++i) {
        put(rgb[i]);
        if (alpha && i % 3 == 2) put(static_cast<uint16_t>(i * 37 % 251));
    }
    return rows;
}

// The first chunk of `type` in a PNG: where it starts (its length field).
inline size_t pngChunkAt(const Bytes& png, const char* type) {
    for (size_t at = 8; at + 8 <= png.size();) {
        const uint32_t length =
            uint32_t{png[at]} << 24 | uint32_t{png[at + 1]} << 16 | uint32_t{png[at + 2]} << 8 | png[at + 3];
        if (std::equal(type, type + 4, png.begin() + static_cast<std::ptrdiff_t>(at) + 4)) return at;
        at += 12 + size_t{length};
    }
    return png.size();
}

inline void writeFile(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

} // namespace tintwell::testing
