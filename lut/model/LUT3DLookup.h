// A cube looked up over many pixels at once. The results are bit for bit the
// ones the per-colour definitions give (LUT3D::colorAtColor for tetrahedral,
// LUT3DTrilinearColorAtColor for trilinear), so callers may pick either path
// without changing a single output; the batch path only spends less time on
// each pixel.
#pragma once

#include <cstddef>

#include "lut/model/LUT3D.h"

namespace tintwell {

enum class LUT3DInterpolation { Tetrahedral, Trilinear };

// Trilinear interpolation of a cube over its whole input domain: the shaper
// first when there is one, then the input clamped to the lattice's domain
// (NaN and infinities read as 0) and interpolated along red, then green, then
// blue between the eight surrounding points. Unset points read as 0. A cube
// of fewer than two points has no cell to interpolate in and answers
// colorAtColor.
LUTColor LUT3DTrilinearColorAtColor(const LUT3D& cube, const LUTColor& color);

class LUT3DLookup {
  public:
    // Keeps a reference to `cube`, which must outlive the lookup.
    // `pixelCount`, the number of pixels about to be looked up, lets a large
    // job skip the per-corner check for unset points when the lattice has
    // none.
    LUT3DLookup(const LUT3D& cube, LUT3DInterpolation interpolation, size_t pixelCount = 0);

    // Reads `count` pixels of `channels` (3 or 4) samples from `in` and
    // writes the looked-up red, green and blue to `out`; a fourth sample
    // (alpha) is copied. `in` and `out` may be the same buffer. Runs on the
    // calling thread.
    template <class Sample> void apply(const Sample* in, Sample* out, size_t count, size_t channels) const;

    // The same results one colour at a time through the per-colour
    // definitions.
    LUTColor colorAtColor(const LUTColor& color) const;

  private:
    const LUT3D& cube_;
    LUT3DInterpolation interpolation_;
    // The vector path needs a whole cell (two points per side) and AVX2.
    bool vectorised_ = false;
    bool checkUnset_ = true;
};

} // namespace tintwell
