// A LUT's samples as one flat block of native-endian numbers, no header, and
// the way back. 3D entries run red fastest, then green, then blue; 1D entry i
// holds the three curves at index i.
#pragma once

#include <memory>
#include <optional>

#include "lut/model/LUT.h"

namespace tintwell {

class LUT1D;
class LUT3D;

enum LUTDataType : int {
    LUTDataTypeFloat32RGBA = 0, // r, g, b, a as float; a is 1.0
    LUTDataTypeFloat32RGB = 1,  // r, g, b as float
    LUTDataTypeFloat64RGB = 2,  // r, g, b as double
    LUTDataTypeUInt16RGB = 3,   // r, g, b as value * 65535 truncated (write only)
};

// Bytes per entry of a type, 0 for a value outside the four types.
size_t bytesPerEntryOfType(int type);

// Nothing for a LUT kind without a flat layout or a type outside 0..3.
// Nothing is clamped, except that UInt16 samples saturate at 0 and 65535.
std::optional<Bytes> bitmapDataWithType(const LUT& lut, int type);

// Rebuilds a LUT of `Kind` from types 0, 1 and 2; nothing for any other
// type, for data too short to hold a single entry, or
// for a LUT kind without a flat layout. Trailing partial entries are ignored.
template <class Kind>
std::shared_ptr<Kind> LUTFromBitmapData(const Bytes& data, int type, double inputLowerBound,
                                        double inputUpperBound);

template <>
std::shared_ptr<LUT3D> LUTFromBitmapData<LUT3D>(const Bytes& data, int type, double inputLowerBound,
                                                double inputUpperBound);

template <>
std::shared_ptr<LUT1D> LUTFromBitmapData<LUT1D>(const Bytes& data, int type, double inputLowerBound,
                                                double inputUpperBound);

// The largest n with n^3 <= value, exactly (no floating-point cube root).
size_t integerCubeRoot(size_t value);

} // namespace tintwell
