// The 3D cube filter of the engine ("CIColorCube" and
// "CIColorCubeWithColorSpace"): red, green and blue are taken relative to the
// cube's input domain (0 to 1 unless given), clamped to it, scaled to lattice
// coordinates and interpolated between the surrounding
// lattice points of float cube data (red index fastest); alpha passes
// through. Trilinear by default, tetrahedral on request.
#pragma once

#include <vector>

#include "lut/model/LUT3D.h"
#include "lut/preview/LUTFilterEngine.h"

namespace tintwell {

enum class LUTInterpolation { Trilinear = 0, Tetrahedral = 1 };

// The per-pixel arithmetic of the cube filter, kept in single precision. The
// vectorised and the plain loop perform the same operations in the same
// order, so they give identical pixels.
class LUTCubeKernel {
  public:
    // The filter engine's limit on points per side.
    static constexpr size_t kMaximumSize = 64;

    // `entries`: size^3 RGBA floats, red index fastest; the first lattice
    // point stands for the input `lower`, the last for `upper`. Raises
    // "FilterInputError" for a size outside 1..64, too little data or an
    // empty domain.
    LUTCubeKernel(size_t size, const Bytes& entries, LUTInterpolation interpolation, double lower = 0.0,
                  double upper = 1.0);

    // The same arithmetic on a cube's own lattice (any size, no shaper
    // taken) over the lattice's domain, for arrays of colours looked up as
    // LUT3D::colorAtColor reads them: NaN and infinite inputs count as 0
    // rather than as the low and high ends, and unset points read as 0.
    static LUTCubeKernel latticeKernel(const LUT3D& cube, LUTInterpolation interpolation);

    // In place on `count` RGBA float pixels; uses AVX2 when the processor has it.
    void apply(const float* in, float* out, size_t count) const;
    void apply(float* rgba, size_t count) const { apply(rgba, rgba, count); }
    // The same arithmetic one pixel at a time.
    void applyScalar(const float* in, float* out, size_t count) const;
    void applyScalar(float* rgba, size_t count) const { applyScalar(rgba, rgba, count); }

    size_t size() const { return size_; }
    LUTInterpolation interpolation() const { return interpolation_; }

  private:
    LUTCubeKernel(size_t size, LUTInterpolation interpolation, double lower, double upper);
    // Fills the tables from `point(index, rgb)`, which writes the colour of
    // lattice point `index` (red fastest) of a cube of size_ points.
    template <class PointReader> void fillTables(const PointReader& point);

    void applyAVX2(const float* in, float* out, size_t count) const;
    template <bool NonFiniteAsZero>
    void applyTetrahedralAVX2(const float* in, float* out, size_t count) const;
    template <bool NonFiniteAsZero> void applyTrilinearAVX2(const float* in, float* out, size_t count) const;
    void samplePixel(float* pixel) const;

    size_t size_ = 0;
    // Lattice points per side of the tables: at least 2, so that every pixel
    // has a whole cell around it.
    int tableSize_ = 0;
    LUTInterpolation interpolation_;
    // Inputs become (value - lower) * inverseRange before clamping to [0, 1];
    // for the domain 0 to 1 that changes no bit.
    float lower_ = 0.0f;
    float inverseRange_ = 1.0f;
    bool nonFiniteAsZero_ = false;
    std::vector<float> red_, green_, blue_;
    // For the vectorised trilinear lookup: per point, its red, green, blue
    // and 0, then the same of the next point along red. One load fetches
    // both ends of a red step, so a pixel needs four loads, as many as a
    // tetrahedral one.
    std::vector<float> redPairs_;
};

class LUTCubeFilter : public LUTFilter {
  public:
    explicit LUTCubeFilter(bool withColorSpace) : withColorSpace_(withColorSpace) {}

    std::string filterName() const override {
        return withColorSpace_ ? "CIColorCubeWithColorSpace" : "CIColorCube";
    }
    // "inputCubeDimension" 2 with the identity cube, trilinear, domain 0 to 1.
    void setDefaults() override;
    // Inputs: "inputImage", "inputCubeDimension", "inputCubeData" and, in the
    // colour-space variant, "inputColorSpace"; also "inputInterpolation"
    // (0 trilinear, 1 tetrahedral) and the cube's input domain
    // "inputDomainLowerBound" to "inputDomainUpperBound".
    LUTFilterImagePtr outputImage() const override;

  private:
    bool withColorSpace_;
};

} // namespace tintwell
