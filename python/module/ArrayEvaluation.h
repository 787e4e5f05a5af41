// A LUT evaluated over arrays of colours, in parallel, without Python.
#pragma once

#include <cstddef>

#include "lut/model/LUT.h"

namespace tintwell::python {

enum class Interpolation { Tetrahedral, Trilinear };

// Reads `count` pixels of `channels` (3 or 4) values from `in` and writes the
// LUT's output to `out`; a fourth channel is copied through. Inputs are
// clamped to the LUT's domain exactly as LUT::colorAtColor does (NaN and
// infinities read as 0). Cubes interpolate as asked; curves are always
// linear, so both choices give the same result for them.
//
// float64 arrays get exactly the per-colour results (LUT::colorAtColor,
// LUT3DTrilinearColorAtColor). Large float32 arrays through plain cubes are
// looked up in single precision, as the cube filter does: within a few units
// in the last place of float32 of the exact results.
template <class Sample>
void evaluatePixels(const LUT& lut, Interpolation interpolation, const Sample* in, Sample* out, size_t count,
                    size_t channels);

} // namespace tintwell::python
