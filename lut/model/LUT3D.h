// A cube of size^3 colours addressed (r, g, b) by the red, green and blue input
// indices, interpolated tetrahedrally.
#pragma once

#include <functional>
#include <limits>
#include <vector>

#include "lut/model/LUT.h"
#include "lut/model/LUTLargeAllocator.h"

namespace tintwell {

class LUT1D;
using LUT1DPtr = std::shared_ptr<LUT1D>;
using LUT1DConstPtr = std::shared_ptr<const LUT1D>;

// Flat lattice storage: point (r, g, b) lives at k = r + g*size + b*size^2,
// three doubles each. Stored colours are always finite, so a NaN red channel
// marks a point that was never set.
class LUTLattice {
  public:
    LUTLattice() = default;
    // Every point unset.
    explicit LUTLattice(size_t size);
    // Adopts samples already in storage order; raises std::length_error unless
    // there are exactly 3 * size^3 of them.
    LUTLattice(size_t size, LUTSampleVector values);

    size_t size() const { return size_; }
    size_t pointCount() const { return size_ * size_ * size_; }
    bool isSet(size_t r, size_t g, size_t b) const { return !std::isnan(values_[offset(r, g, b)]); }
    std::optional<LUTColor> colorAt(size_t r, size_t g, size_t b) const;
    void setColor(const LUTColor& color, size_t r, size_t g, size_t b);
    // Raw channels; an unset point reads as zeros.
    const double* pointer(size_t r, size_t g, size_t b) const { return &values_[offset(r, g, b)]; }
    const LUTSampleVector& values() const { return values_; }
    // The `count` points from flat index `first` (storage order) as a lattice
    // of `size` points per axis; its points past `count` are unset.
    LUTLattice pieceAt(size_t first, size_t count, size_t size) const;
    // Writes the first `count` points of `piece` over the points from flat
    // index `first`.
    void setPiece(size_t first, size_t count, const LUTLattice& piece);

    // Raises std::out_of_range for an index at or beyond size.
    void checkIndex(size_t r, size_t g, size_t b) const;

    // Tetrahedral interpolation inside the cell with lower corner (r0, g0, b0)
    // and upper corner (r1, g1, b1) at fractions (x, y, z). Corners are summed
    // in the fixed order c000, c001, c010, c011, c100, c101, c110, c111 so that
    // every caller gets bit-identical results; unset points read as 0.0.
    LUTColor tetrahedral(size_t r0, size_t r1, size_t g0, size_t g1, size_t b0, size_t b1, double x, double y,
                         double z) const {
        auto corner = [this](size_t ri, size_t gi, size_t bi) { return pointer(ri, gi, bi); };
        const double* c000 = corner(r0, g0, b0);
        const double* c111 = corner(r1, g1, b1);
        // The two middle corners of the chosen tetrahedron, already in the
        // fixed order, and the four weights.
        const double *ca, *cb;
        double w0, wa, wb, w3;
        if (x > y) {
            if (y > z) {
                ca = corner(r1, g0, b0), cb = corner(r1, g1, b0);
                w0 = 1 - x, wa = x - y, wb = y - z, w3 = z;
            } else if (x > z) {
                ca = corner(r1, g0, b0), cb = corner(r1, g0, b1);
                w0 = 1 - x, wa = x - z, wb = z - y, w3 = y;
            } else {
                ca = corner(r0, g0, b1), cb = corner(r1, g0, b1);
                w0 = 1 - z, wa = z - x, wb = x - y, w3 = y;
            }
        } else if (z > y) {
            ca = corner(r0, g0, b1), cb = corner(r0, g1, b1);
            w0 = 1 - z, wa = z - y, wb = y - x, w3 = x;
        } else if (z > x) {
            ca = corner(r0, g1, b0), cb = corner(r0, g1, b1);
            w0 = 1 - y, wa = y - z, wb = z - x, w3 = x;
        } else {
            ca = corner(r0, g1, b0), cb = corner(r1, g1, b0);
            w0 = 1 - y, wa = y - x, wb = x - z, w3 = z;
        }
        auto channel = [&](int c) {
            auto value = [c](const double* p) { return std::isnan(p[c]) ? 0.0 : p[c]; };
            double sum = w0 * value(c000);
            sum += wa * value(ca);
            sum += wb * value(cb);
            sum += w3 * value(c111);
            return sum;
        };
        return {channel(0), channel(1), channel(2)};
    }

  private:
    size_t offset(size_t r, size_t g, size_t b) const { return ((b * size_ + g) * size_ + r) * 3; }

    size_t size_ = 0;
    LUTSampleVector values_;
};

struct LUTAxisStep;

class LUT3D : public LUT {
  public:
    // Lattices above this many points per axis (about 400 MB of samples) are
    // refused with "LUTCreationError" rather than exhausting memory.
    static constexpr size_t kMaximumSize = 256;

    static std::shared_ptr<LUT3D> LUTOfSize(size_t size, double inputLowerBound, double inputUpperBound);
    static std::shared_ptr<LUT3D> LUTIdentityOfSize(size_t size, double inputLowerBound,
                                                    double inputUpperBound);
    static LUTLattice blankLatticeArrayOfSize(size_t size);
    // Adopts `lattice` as its own storage. Raises "LUTCreationError" unless
    // the lattice has `size` points per axis.
    LUT3D(size_t size, double inputLowerBound, double inputUpperBound, LUTLattice lattice);

    const LUTLattice& latticeArray() const { return lattice_; }
    // Raises "LUTCreationError", keeping the current storage, unless the
    // lattice has size() points per axis.
    void setLatticeArray(LUTLattice lattice);
    LUTLattice latticeArrayCopy() const { return lattice_; }

    LUTPtr LUTOfSameKind(size_t size, double inputLowerBound, double inputUpperBound) const override;

    // An operation whose every output point is a function of the colour of the
    // same input point alone: transfer curves, matrices, colour conversions.
    using LUTPointwiseOperation = std::function<LUTPtr(const std::shared_ptr<LUT3D>&)>;
    // Runs `operation` on pieces of the lattice, kInPlacePieceSize points per
    // axis each, and writes every piece's results back over it: a lattice of
    // hundreds of megabytes is transformed in place, and the operation's own
    // results never hold more than a piece. Points the operation leaves unset
    // come back unset. "InvalidInputs" for a shaped cube (its lattice is not
    // its mapping) and "LUTCreationError" when the operation answers anything
    // but an unshaped cube of the piece's size.
    void transformPointsInPlace(const LUTPointwiseOperation& operation);
    static constexpr size_t kInPlacePieceSize = 64;

    // Parallel over the red and green indices; each (r, g) column runs in
    // increasing b on one thread. The first error raised by the block is
    // raised again on the calling thread once the loop has wound down.
    void LUTLoopWithBlock(const LUTPointBlock& block) const override;
    std::optional<LUTColor> colorAtR(size_t r, size_t g, size_t b) const override;
    void setColor(const LUTColor& color, size_t r, size_t g, size_t b) override;
    // Tetrahedral interpolation at fractional lattice indices; raises
    // "InvalidInputs" outside [0, size - 1].
    LUTColor colorAtInterpolatedR(double r, double g, double b) const override;
    bool equalsLUT(const LUT& other) const override;
    LUTPtr copy() const override;

    // --- input shaper (LUT3DShaper.cpp) -----------------------------------------
    // Resolve writes log and HDR cubes as a 1D table (LUT_1D_SIZE with its
    // own LUT_1D_INPUT_RANGE) applied per channel ahead of the cube: a
    // uniform lattice over a scene-linear range would have almost no points in
    // the shadows. Such a cube keeps the shaper. Its inputLowerBound and
    // inputUpperBound are then the shaper's domain (the domain of the whole
    // mapping), and the lattice has a domain of its own, which the shaper's
    // outputs index. Without a shaper both domains are the LUT's bounds.
    //
    // A shaped cube over the shaper's domain holding `cube`'s lattice, size,
    // lattice domain and meta fields. "LUTCreationError" when `cube` already
    // has a shaper.
    static std::shared_ptr<LUT3D> LUT3DWithShaper(LUT1DConstPtr shaper, const LUT3D& cube);
    // The same, taking over `cube`'s lattice instead of copying it: readers
    // hand over the lattice they just read.
    static std::shared_ptr<LUT3D> LUT3DWithShaper(LUT1DConstPtr shaper, LUT3D&& cube);
    bool hasShaper() const override { return shaper_ != nullptr; }
    const LUT1DConstPtr& shaper() const { return shaper_; }
    double latticeInputLowerBound() const { return shaper_ ? latticeLowerBound_ : inputLowerBound(); }
    double latticeInputUpperBound() const { return shaper_ ? latticeUpperBound_ : inputUpperBound(); }
    // The lattice alone over its own domain, with the receiver's meta fields.
    std::shared_ptr<LUT3D> LUT3DWithoutShaper() const;
    // Shaper followed by lattice; the shaper clamps to its domain and the
    // lattice to its own, as Resolve and OpenColorIO evaluate these files.
    LUTColor colorAtColor(const LUTColor& color) const override;
    // The one way a shaped cube becomes a plain one: the whole mapping sampled
    // once at `size` points per axis over [lower, upper] (inputs outside the
    // shaper's domain take its boundary output). Without a shaper this is the
    // plain resample.
    std::shared_ptr<LUT3D> LUT3DByMergingShaper(size_t size, double lower, double upper) const;
    // At kMergedShaperSize points (or the lattice's size if larger) over the
    // receiver's bounds.
    std::shared_ptr<LUT3D> LUT3DByMergingShaper() const;
    LUTPtr LUTByMergingShaper() const override { return LUT3DByMergingShaper(); }
    static constexpr size_t kMergedShaperSize = 64;
    // The largest difference on any channel between the receiver's mapping and
    // `other`'s at sample points spread over `other`'s domain: evenly in the
    // input, and where the receiver's shaper changes fastest (the shadows
    // of a log curve), along the grey axis and across the cube.
    double maximumShaperMergeError(const LUT& other) const;

    // Results are always LUT3D over the intersection of the two domains, with
    // max(own size, min(max(own size, other size), 64)) points per axis.
    // "LUTCreationError" when the domains do not overlap, "Invalid Lerp" for an
    // amount outside [0, 1].
    LUTPtr LUTByCombiningWithLUT(const LUT& other) const override;
    LUTPtr LUTByLerpingToLUT(const LUT& other, double lerpAmount) const override;
    LUTPtr LUTByMixingWithLUT(const LUT& other, double mixAmount) const override;
    // The same samples as the generic resize, bit for bit, with the source
    // positions of each axis worked out once instead of once per point.
    LUTPtr LUTByResizingToSize(size_t size) const override;
    // The same samples as the generic resample, with the same per-axis shortcut.
    LUTPtr LUTByResamplingToSize(size_t size, double inputLowerBound, double inputUpperBound) const override;

    std::string archiveKind() const override { return "LUT3D"; }
    void encodeWithCoder(Dictionary& record) const override;
    // Nothing for a damaged base record (see LUT::initWithCoder) or when
    // "latticeData" is missing, not bytes or of the wrong length.
    static std::shared_ptr<LUT3D> decodeFromRecord(const Dictionary& record);

    // Refuses sizes above kMaximumSize with "LUTCreationError".
    static void checkLatticeSize(size_t size);

    // --- cube operations (LUT3DOperations.cpp) --------------------------------
    // Every result is a LUT3D with the receiver's size, bounds and meta fields.

    // True when the cube separates into three curves: resized to
    // min(size, 17) points it equals its grey-axis curves expanded to that
    // size. A cube of fewer than 2 points is trivially separable.
    bool is1DLUT() const;
    // The tone curves: entry i of each curve is read from point (i, i, i).
    LUT1DPtr LUT1D() const;
    // The tone curves expanded back into a cube.
    std::shared_ptr<LUT3D> LUT3DByExtractingContrastOnly() const;
    // The cube followed by its inverse tone curves, so the grey axis maps to
    // itself and only the colour shift remains. Nothing when the grey axis is
    // not reversible under `strictness`.
    std::shared_ptr<LUT3D> LUT3DByExtractingColorShiftWithReverseStrictnessType(int strictness) const;
    // The inverse tone curves followed by the cube: the shift expressed for
    // inputs before the tone curve. Nothing when not reversible.
    std::shared_ptr<LUT3D>
    LUT3DByExtractingColorShiftContrastReferredWithReverseStrictnessType(int strictness) const;
    // The colour shift followed by one common tone curve collapsed with a 1D
    // swizzle method. Nothing when not reversible; "InvalidSwizzleMethod" for
    // an unknown method.
    std::shared_ptr<LUT3D> LUT3DBySwizzling1DChannelsWithMethod(int method, int strictness) const;
    // { name: method number } in display order. The numbers differ from the
    // 1D swizzle numbers.
    static OrderedDictionary LUTMonoConversionMethods();
    // Every point becomes grey; "InvalidMonoConversionMethod" for an unknown
    // method.
    std::shared_ptr<LUT3D> LUT3DByConvertingToMonoWithConversionMethod(int method) const;
    // Every point multiplied by the matrix in single precision; mXY weighs
    // input channel X into output channel Y.
    std::shared_ptr<LUT3D> LUT3DByApplyingColorMatrixColumnMajorM00(double m00, double m01, double m02,
                                                                    double m10, double m11, double m12,
                                                                    double m20, double m21, double m22) const;
    // Point (r, g, b) of the result is the receiver's point (b, g, r).
    std::shared_ptr<LUT3D> LUT3DBySwappingReadOrder() const;
    // An exposure guide over [0, 1]: bands of luminance painted in fixed colours.
    static std::shared_ptr<LUT3D> LUT3DFromFalseColorWithSize(size_t size);
    // The receiver followed by the false-colour cube of its size.
    std::shared_ptr<LUT3D> LUT3DByApplyingFalseColor() const;

  private:
    LUT3D() = default;
    // The shaped cube of LUT3DWithShaper holding `lattice`.
    static std::shared_ptr<LUT3D> shapedCube(LUT1DConstPtr shaper, const LUT3D& cube, LUTLattice lattice);
    // A cube over [lower, upper] whose point (r, g, b) interpolates the
    // receiver at the source positions steps[r], steps[g], steps[b].
    std::shared_ptr<LUT3D> filledBySampling(const std::vector<LUTAxisStep>& steps, double lower,
                                            double upper) const;

    // A new domain at the same size moves the shaper's domain and keeps the
    // lattice; any other resample merges.
    LUTPtr resampledShapedCube(size_t size, double lower, double upper) const;

    LUTLattice lattice_;
    LUT1DConstPtr shaper_;
    double latticeLowerBound_ = 0.0;
    double latticeUpperBound_ = 1.0;
};

} // namespace tintwell
