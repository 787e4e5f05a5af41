// Little-endian IEEE 754 doubles, the sample encoding of every LUT archive,
// written byte by byte so the archive reads the same on any host.
#pragma once

#include <cstdint>
#include <cstring>

namespace tintwell {

inline void putLittleEndianDouble(uint8_t* out, double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, 8);
    for (int i = 0; i < 8; ++i)
        out[i] = static_cast<uint8_t>(bits >> (8 * i));
}

inline double getLittleEndianDouble(const uint8_t* in) {
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i)
        bits |= static_cast<uint64_t>(in[i]) << (8 * i);
    double value;
    std::memcpy(&value, &bits, 8);
    return value;
}

} // namespace tintwell
