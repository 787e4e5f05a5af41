// Kind tests and kind conversions shared by the actions and by the readers and
// writers: a format that stores only curves or only cubes converts through
// these.
#pragma once

#include <cstddef>

#include "lut/model/LUT.h"

namespace tintwell {

// Whether the LUT is a LUT1D / a LUT3D (or a kind derived from it).
bool isLUT1D(const LUT& lut);
bool isLUT3D(const LUT& lut);

// Curves become the cube of `size` points that applies them; any other LUT is
// resized to `size`.
LUTPtr LUTAsLUT3D(const LUT& lut, size_t size);
// A cube becomes its grey-axis tone curves resized to `size`; any other LUT is
// resized to `size`.
LUTPtr LUTAsLUT1D(const LUT& lut, size_t size);

} // namespace tintwell
