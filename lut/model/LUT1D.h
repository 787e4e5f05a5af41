// Three independent curves, one per channel, each with `size` entries over
// the input domain: the red output depends only on the red input, and so on.
// Lookups interpolate linearly between entries and, when a caller allows it,
// extrapolate along the first or last segment.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "lut/model/LUT.h"

namespace tintwell {

class LUT3D;
class LUT1D;
using LUT1DPtr = std::shared_ptr<LUT1D>;

// The strictness of a reversibility test and the reversibility of a curve set
// share one scale.
enum LUT1DReverseStrictness : int {
    LUT1DReverseStrictnessStrict = 0,     // every entry rises above the one before
    LUT1DReverseStrictnessAllowEqual = 1, // flat steps allowed
    LUT1DReverseStrictnessForce = 2,      // no condition
};

class LUT1D : public LUT {
  public:
    // Blank curves of more entries than this (3 x 8 MB of samples) are refused
    // with "LUT1DCreationError" rather than exhausting memory on a size read
    // from a damaged file or archive. The largest real curves (16-bit tables)
    // have 65536 entries.
    static constexpr size_t kMaximumSize = size_t(1) << 20;
    // Inversion works on at least this many entries so short curves keep detail.
    static constexpr size_t kReversalSize = 2048;

    using Curve = std::vector<double>;

    // Raises "LUTCreationError" for unordered bounds, then "LUT1DCreationError"
    // for curves of different lengths. Non-finite entries are stored as 0.0.
    LUT1D(Curve redCurve, Curve greenCurve, Curve blueCurve, double lowerBound, double upperBound);

    static LUT1DPtr LUT1DWithRedCurve(Curve redCurve, Curve greenCurve, Curve blueCurve, double lowerBound,
                                      double upperBound);
    static LUT1DPtr LUT1DWith1DCurve(const Curve& curve, double lowerBound, double upperBound);
    // Every entry unset; raises "LUT1DCreationError" above kMaximumSize.
    static LUT1DPtr LUTOfSize(size_t size, double inputLowerBound, double inputUpperBound);
    static LUT1DPtr LUTIdentityOfSize(size_t size, double inputLowerBound, double inputUpperBound);

    bool allowsExtrapolation() const { return allowsExtrapolation_; }
    void setAllowsExtrapolation(bool allows) { allowsExtrapolation_ = allows; }

    LUTPtr LUTOfSameKind(size_t size, double inputLowerBound, double inputUpperBound) const override;
    // Visits (i, i, i) for i = 0 ... size - 1, serially on the calling thread.
    void LUTLoopWithBlock(const LUTPointBlock& block) const override;
    // The comparisons walk the same diagonal.
    void LUTSerialLoopWithBlock(const LUTPointBlock& block) const override { LUTLoopWithBlock(block); }
    // Nothing when any of the three entries is unset; std::out_of_range for an
    // index at or beyond size.
    std::optional<LUTColor> colorAtR(size_t r, size_t g, size_t b) const override;
    // Writes red entry r, green entry g and blue entry b; std::out_of_range
    // (and nothing written) for an index at or beyond size.
    void setColor(const LUTColor& color, size_t r, size_t g, size_t b) override;
    // Linear per curve; outside [0, size - 1] extrapolates when allowed and
    // raises "InvalidInputs" otherwise.
    LUTColor colorAtInterpolatedR(double r, double g, double b) const override;
    // Continues the first and last segments linearly; needs two entries.
    LUTColor colorAtExtrapolatedR(double r, double g, double b) const;
    LUTColor colorAtColor(const LUTColor& color) const override;

    // Single entries; an unset entry reads as 0.0.
    double valueAtR(size_t index) const;
    double valueAtG(size_t index) const;
    double valueAtB(size_t index) const;
    std::vector<LUTColor> colorCurve() const;
    // Independent copies of the red, green and blue curves (unset entries 0.0).
    std::array<Curve, 3> rgbCurveArray() const;

    bool equalsLUT(const LUT& other) const override;
    LUTPtr copy() const override;

    // --- two-LUT operations (LUT1DOperations.cpp) -----------------------------
    // With another LUT1D the result is a LUT1D over the union of the domains
    // (at most 65536 entries); with a cube it is a LUT3D over their
    // intersection (at most 64 points per axis, "LUTCreationError" when the
    // domains do not overlap). Amounts outside [0, 1] raise "Invalid Lerp".
    LUTPtr LUTByCombiningWithLUT(const LUT& other) const override;
    LUTPtr LUTByLerpingToLUT(const LUT& other, double lerpAmount) const override;
    LUTPtr LUTByMixingWithLUT(const LUT& other, double mixAmount) const override;

    // --- collapsing channels ----------------------------------------------------
    // { name: method number } in display order; number 2 is not used.
    static OrderedDictionary LUT1DSwizzleChannelsMethods();
    static bool isValidSwizzleMethod(int method);
    // All three curves become one grey curve; raises "InvalidSwizzleMethod"
    // for a number not in LUT1DSwizzleChannelsMethods.
    LUT1DPtr LUT1DBySwizzling1DChannelsWithMethod(int method) const;

    // --- reversibility and inversion --------------------------------------------
    // Strict: every entry rises; AllowEqual: none falls; Force: always true.
    bool isReversibleWithStrictnessType(int strictness) const;
    // The strictest type under which the curves are reversible.
    int reversibility() const;
    // Curves nudged (strict) or held (allow equal) so that they pass the test
    // of that reversibility.
    LUT1DPtr LUT1DByMakingReversibleWithReversibility(int reversibility) const;
    // The inverse curves over the receiver's output range, or nothing when the
    // curves fail the reversibility test. "LUTCreationError" for constant
    // curves, which have no inverse.
    LUT1DPtr LUT1DByReversingWithStrictnessType(int strictness, bool autoAdjustInputBounds) const;

    // --- expansion ----------------------------------------------------------------
    // A cube of `size` points applying the three curves.
    std::shared_ptr<LUT3D> LUT3DOfSize(size_t size) const;

    std::string archiveKind() const override { return "LUT1D"; }
    void encodeWithCoder(Dictionary& record) const override;
    // Nothing for a damaged base record (see LUT::initWithCoder), a flag that
    // is not a boolean, or a curve blob that is missing, not bytes or of the
    // wrong length.
    static LUT1DPtr decodeFromRecord(const Dictionary& record);

  private:
    LUT1D() = default;
    // Curves of `size` unset entries.
    LUT1D(size_t size, double inputLowerBound, double inputUpperBound);
    static void checkCurveSize(size_t size);
    void checkIndex(size_t r, size_t g, size_t b) const;
    double interpolatedValue(const Curve& curve, double index) const;
    // The inverse of one curve of `working` with n entries over [outLow, outHigh].
    static Curve reversedCurve(const Curve& curve, const LUT1D& working, double outLow, double outHigh);
    // Shared set-up of combining and blending: an empty result of the kind,
    // size and domain that `other` calls for, with the receiver's meta fields.
    LUTPtr blankResultForLUT(const LUT& other) const;

    bool allowsExtrapolation_ = false;
    // A NaN entry marks one that was never set; stored values are finite.
    Curve redCurve_;
    Curve greenCurve_;
    Curve blueCurve_;
};

} // namespace tintwell
