/*
 * Converts a LUT to a flat block of per-entry samples and back. Writing takes the entry width from
 * bytesPerEntryOfType, then dispatches on the LUT's dynamic kind. A cube with a shaper is merged
 * first, then each lattice point is stored at ((b*n+g)*n+r) entries. A 1D LUT stores one entry per
 * index. Reading goes through the LUTFromBitmapData specialisations, which accept only the three
 * floating types and derive the size from the byte count. Both directions then call setColor once
 * per entry. Entries are moved with memcpy, so no offset needs any alignment.
 */
#include "lut/preview/LUTBitmapData.h"

#include <cstring>

#include "lut/model/LUT1D.h"
#include "lut/model/LUT3D.h"

namespace tintwell {

namespace {

// Narrows the three channels to T and writes them back to back. Through memcpy, `entry` may sit at
// any byte offset.
template <class T> void storeChannels(uint8_t* entry, const LUTColor& color) {
    const T values[3] = {static_cast<T>(color.red()), static_cast<T>(color.green()),
                         static_cast<T>(color.blue())};
    std::memcpy(entry, values, sizeof values);
}

// Value x 65535 truncated toward zero. Out-of-range values saturate instead
// of wrapping around (a float-to-integer conversion out of range is undefined).
uint16_t toUInt16(double value) {
    const double scaled = value * 65535.0;
    // The negated comparison also catches NaN, so NaN and negatives give 0. For example, 0.5
    // scales to 32767.5 and truncates to 32767.
    if (!(scaled > 0.0)) return 0;
    if (scaled >= 65535.0) return 65535;
    return static_cast<uint16_t>(scaled);
}

// Writes one entry in the layout of `type`. An unknown type writes nothing, but bitmapDataWithType
// has already rejected such types through the zero entry size.
void storeEntry(uint8_t* entry, const LUTColor& color, int type) {
    switch (type) {
    case LUTDataTypeFloat32RGBA: {
        // Alpha is always 1.0, which fills the 16 bytes of this layout.
        const float values[4] = {static_cast<float>(color.red()), static_cast<float>(color.green()),
                                 static_cast<float>(color.blue()), 1.0f};
        std::memcpy(entry, values, sizeof values);
        break;
    }
    case LUTDataTypeFloat32RGB:
        storeChannels<float>(entry, color);
        break;
    case LUTDataTypeFloat64RGB:
        storeChannels<double>(entry, color);
        break;
    case LUTDataTypeUInt16RGB: {
        const uint16_t values[3] = {toUInt16(color.red()), toUInt16(color.green()), toUInt16(color.blue())};
        std::memcpy(entry, values, sizeof values);
        break;
    }
    default:
        break;
    }
}

template <class T> LUTColor loadChannels(const uint8_t* entry) {
    T values[3];
    std::memcpy(values, entry, sizeof values);
    return LUTColor::colorWithRed(static_cast<double>(values[0]), static_cast<double>(values[1]),
                                  static_cast<double>(values[2]));
}

// Float32RGBA and Float32RGB both read the first three floats. The RGBA alpha is skipped only
// because the caller steps by entryBytes. UInt16 has no reader; isReadableType keeps it out.
LUTColor loadEntry(const uint8_t* entry, int type) {
    return type == LUTDataTypeFloat64RGB ? loadChannels<double>(entry) : loadChannels<float>(entry);
}

bool isReadableType(int type) {
    return type == LUTDataTypeFloat32RGBA || type == LUTDataTypeFloat32RGB || type == LUTDataTypeFloat64RGB;
}

} // namespace

// Three or four channels times the channel width: 4x4, 3x4, 3x8 and 3x2.
size_t bytesPerEntryOfType(int type) {
    switch (type) {
    case LUTDataTypeFloat32RGBA:
        return 16;
    case LUTDataTypeFloat32RGB:
        return 12;
    case LUTDataTypeFloat64RGB:
        return 24;
    case LUTDataTypeUInt16RGB:
        return 6;
    default:
        return 0;
    }
}

size_t integerCubeRoot(size_t value) {
    size_t root = 0;
    // Lattice sizes are small: a linear walk is exact and cheap, and stops
    // before root^3 could overflow.
    while ((root + 1) <= 2642245 && (root + 1) * (root + 1) * (root + 1) <= value)
        ++root;
    // For example, value 30 stops at root 3, because 4^3 = 64 exceeds 30.
    return root;
}

namespace {

// Red runs fastest. For n = 2, point (r,g,b) = (1,0,1) lands at entry (1*2+0)*2+1 = 5. A point for
// which colorAtR yields nothing is written as zeros.
Bytes cubeBitmapData(const LUT3D& cube, int type, size_t entryBytes) {
    const size_t n = cube.size();
    Bytes data(n * n * n * entryBytes);
    uint8_t* base = data.data();
    // Each lattice point writes only its own entry, so the loop may run in
    // parallel.
    cube.LUTLoopWithBlock([&](size_t r, size_t g, size_t b) {
        const LUTColor color = cube.colorAtR(r, g, b).value_or(LUTColor::colorWithZeroes());
        storeEntry(base + ((b * n + g) * n + r) * entryBytes, color, type);
    });
    return data;
}

Bytes curveBitmapData(const LUT1D& curves, int type, size_t entryBytes) {
    // Entry i holds colorAtR(i, i, i), the three curves at the same index.
    Bytes data(curves.size() * entryBytes);
    for (size_t i = 0; i < curves.size(); ++i)
        storeEntry(data.data() + i * entryBytes,
                   curves.colorAtR(i, i, i).value_or(LUTColor::colorWithZeroes()), type);
    return data;
}

} // namespace

// The shaper test must come before the plain cube cast, because both casts succeed on a shaped
// LUT3D.
std::optional<Bytes> bitmapDataWithType(const LUT& lut, int type) {
    const size_t entryBytes = bytesPerEntryOfType(type);
    if (entryBytes == 0) return std::nullopt;
    // Flat lattice data has no room for a shaper: it is merged in.
    if (const auto* cube = dynamic_cast<const LUT3D*>(&lut); cube && cube->hasShaper())
        return cubeBitmapData(*cube->LUT3DByMergingShaper(), type, entryBytes);
    if (const auto* cube = dynamic_cast<const LUT3D*>(&lut)) return cubeBitmapData(*cube, type, entryBytes);
    if (const auto* curves = dynamic_cast<const LUT1D*>(&lut))
        return curveBitmapData(*curves, type, entryBytes);
    // Any LUT kind other than LUT3D and LUT1D gives nothing.
    return std::nullopt;
}

template <>
std::shared_ptr<LUT3D> LUTFromBitmapData<LUT3D>(const Bytes& data, int type, double inputLowerBound,
                                                double inputUpperBound) {
    if (!isReadableType(type)) return nullptr;
    const size_t entryBytes = bytesPerEntryOfType(type);
    // Only whole cubes are read. For example, 30 entries give n = 3, so 27 are read and 3 are
    // ignored. Data shorter than one entry gives n = 0.
    const size_t n = integerCubeRoot(data.size() / entryBytes);
    if (n == 0) return nullptr;
    auto lut = LUT3D::LUTOfSize(n, inputLowerBound, inputUpperBound);
    const size_t square = n * n;
    // Entry i splits into r = i % n, g = (i % n^2) / n and b = i / n^2. For n = 3 and i = 14, that
    // gives r = 2, g = 1, b = 1.
    for (size_t i = 0; i < n * square; ++i)
        lut->setColor(loadEntry(data.data() + i * entryBytes, type), i % n, (i % square) / n, i / square);
    return lut;
}

template <>
std::shared_ptr<LUT1D> LUTFromBitmapData<LUT1D>(const Bytes& data, int type, double inputLowerBound,
                                                double inputUpperBound) {
    if (!isReadableType(type)) return nullptr;
    const size_t entryBytes = bytesPerEntryOfType(type);
    // Every whole entry becomes one index, and any trailing bytes are dropped by the integer
    // division.
    const size_t n = data.size() / entryBytes;
    if (n == 0) return nullptr;
    auto lut = LUT1D::LUTOfSize(n, inputLowerBound, inputUpperBound);
    for (size_t i = 0; i < n; ++i)
        lut->setColor(loadEntry(data.data() + i * entryBytes, type), i, i, i);
    return lut;
}

} // namespace tintwell
