// Iridas look files made from known numbers: each sample a little-endian
// 32-bit float in eight hex digits, red varying fastest, wrapped in lines
// inside quotes as SpeedGrade writes them.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "lut/model/LUTColor.h"

namespace tintwell::testing {

struct LookLayout {
    // Hex digits per line of the data; 0: one line.
    size_t digitsPerLine = 64;
    bool quoted = true;
    bool lowerCase = false;
};

inline void appendHexFloat(std::string& text, float value, bool lowerCase) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    const char* digits = lowerCase ? "0123456789abcdef" : "0123456789ABCDEF";
    for (int byte = 0; byte < 4; ++byte) {
        const unsigned b = (bits >> (8 * byte)) & 0xFF;
        text += digits[b >> 4];
        text += digits[b & 0xF];
    }
}

// The hex text of the samples, without line breaks.
inline std::string lookHex(const std::vector<float>& samples, bool lowerCase = false) {
    std::string hex;
    hex.reserve(samples.size() * 8);
    for (float sample : samples)
        appendHexFloat(hex, sample, lowerCase);
    return hex;
}

// The samples of `function` at the nodes of a cube of `size` points over
// [0, 1], in the file's order.
inline std::vector<float> lookSamples(size_t size, const std::function<LUTColor(const LUTColor&)>& function) {
    std::vector<float> samples;
    samples.reserve(3 * size * size * size);
    const auto at = [size](size_t i) { return double(i) / double(size - 1); };
    for (size_t b = 0; b < size; ++b)
        for (size_t g = 0; g < size; ++g)
            for (size_t r = 0; r < size; ++r) {
                const LUTColor c = function(LUTColor(at(r), at(g), at(b)));
                samples.insert(samples.end(), {float(c.red()), float(c.green()), float(c.blue())});
            }
    return samples;
}

// A whole look file around the size text and the hex data.
inline std::string lookDocument(const std::string& sizeText, const std::string& hex,
                                const LookLayout& layout = {}) {
    std::string data;
    const size_t step = layout.digitsPerLine ? layout.digitsPerLine : hex.size() + 1;
    for (size_t i = 0; i < hex.size(); i += step)
        data += "\n      " + hex.substr(i, step);
    const char* quote = layout.quoted ? "\"" : "";
    return std::string(
               "<?xml version=\"1.0\" ?>\n<look>\n  <shaders>\n    <base>\n      <visible>\"1\"</visible>\n"
               "    </base>\n  </shaders>\n  <LUT>\n    <size>") +
           quote + sizeText + quote + "</size>\n    <data>" + quote + data + quote +
           "\n    </data>\n  </LUT>\n</look>\n";
}

inline std::string lookFile(size_t size, const std::function<LUTColor(const LUTColor&)>& function,
                            const LookLayout& layout = {}) {
    return lookDocument(std::to_string(size), lookHex(lookSamples(size, function), layout.lowerCase), layout);
}

} // namespace tintwell::testing
