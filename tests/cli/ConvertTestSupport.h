// Files for the convert tests: Cube text written straight from a function and
// the raw codes of a Kelvane DAT payload, read without the library.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <fmt/format.h>

namespace tintwell::testing {

using RGB = std::array<double, 3>;

// A 3D Cube file of `size` points, red varying fastest.
inline void writeCubeFile(const std::filesystem::path& path, size_t size,
                          const std::function<RGB(RGB)>& grade, const std::string& title = "Test") {
    std::ofstream out(path);
    out << "TITLE \"" << title << "\"\nLUT_3D_SIZE " << size << "\n";
    const double top = static_cast<double>(size - 1);
    for (size_t b = 0; b < size; ++b)
        for (size_t g = 0; g < size; ++g)
            for (size_t r = 0; r < size; ++r) {
                const RGB c = grade({r / top, g / top, b / top});
                out << fmt::format("{:.6f} {:.6f} {:.6f}\n", c[0], c[1], c[2]);
            }
}

inline void write1DCubeFile(const std::filesystem::path& path, size_t size) {
    std::ofstream out(path);
    out << "LUT_1D_SIZE " << size << "\n";
    for (size_t i = 0; i < size; ++i) {
        const double v = static_cast<double>(i) / static_cast<double>(size - 1);
        out << fmt::format("{:.6f} {:.6f} {:.6f}\n", v * v, v, v);
    }
}

inline std::vector<uint8_t> readBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The 10-bit codes of every entry of a DAT payload, in file order.
inline std::vector<std::array<uint32_t, 3>> datCodes(const std::vector<uint8_t>& file, bool bigEndian) {
    std::vector<std::array<uint32_t, 3>> codes;
    for (size_t offset = 128; offset + 4 <= file.size(); offset += 4) {
        uint32_t word = 0;
        for (int k = 0; k < 4; ++k) {
            const uint32_t byte = file[offset + static_cast<size_t>(k)];
            word |= bigEndian ? byte << (8 * (3 - k)) : byte << (8 * k);
        }
        codes.push_back({word & 0x3FF, (word >> 10) & 0x3FF, (word >> 20) & 0x3FF});
    }
    return codes;
}

// A 16-byte text field of a DAT header, up to its first zero byte.
inline std::string datTextField(const std::vector<uint8_t>& file, size_t offset) {
    std::string text;
    for (size_t i = offset; i < offset + 16 && file[i] != 0; ++i)
        text.push_back(static_cast<char>(file[i]));
    return text;
}

} // namespace tintwell::testing
