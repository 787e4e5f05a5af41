// A scalar curve tabulated as cubic pieces, for re-encoding whole lattices:
// a 65-point cube asks a camera curve for 823,875 values, and a double
// exp, log or pow each time costs more than everything else in the pass.
//
// The pieces follow the binary exponent of the input: every octave of |x|
// between 2^lowestExponent and 2^highestExponent is cut into
// 2^stepsPerOctaveLog2 equal pieces, on each side of zero. The spacing is
// then relative to |x|, which suits logarithms and powers, whose curvature
// grows as x shrinks; an exponential over code values in [0, 1] is served by
// enough steps per octave. Each piece is the cubic through the curve at the
// piece's ends and thirds, kept only where it agrees with the curve at three
// check points within kTolerance * max(1, |curve|); between the check points
// the catalogue's curves stay within 2e-8, and the tests hold every curve to
// 1e-7. The value at zero is kept too. Everything else (inputs outside the
// octaves, NaN, pieces across a cut or a clamp, pieces whose curve is not
// finite) is evaluated by the curve itself.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

namespace tintwell {

class LUTCurveTable {
  public:
    using Function = std::function<double(double)>;

    struct Grid {
        int stepsPerOctaveLog2;
        int lowestExponent;
        int highestExponent;
    };
    // A cubic in the position t in [0, 1) across a piece.
    struct Piece {
        double c0, c1, c2, c3;
    };

    // For decoders: code values, where exponentials are steepest near 1.
    static constexpr Grid kCodeGrid{8, -12, 2};
    // For encoders: linear light from 6e-8 up to past the half-float maximum.
    static constexpr Grid kLightGrid{5, -24, 17};

    // Error allowed in a kept piece, absolute up to 1 and relative above.
    static constexpr double kTolerance = 1e-8;

    LUTCurveTable(Function curve, Grid grid);

    // The table's evaluation as a small value, so a loop over many samples
    // keeps its fields in registers. Valid while the table lives.
    struct Lookup {
        const Piece* pieces;
        const Function* curve;
        double atZero, atNegativeZero;
        unsigned shift;
        uint64_t firstKey, piecesPerSide, fractionMask;
        double fractionScale;

        double operator()(double x) const {
            const auto bits = std::bit_cast<uint64_t>(x);
            const uint64_t magnitude = bits & ~kSignBit;
            const uint64_t piece = (magnitude >> shift) - firstKey;
            if (piece < piecesPerSide) {
                const Piece& p = pieces[piece + (bits >> 63) * piecesPerSide];
                const double t = static_cast<double>(magnitude & fractionMask) * fractionScale;
                const double y = p.c0 + t * (p.c1 + t * (p.c2 + t * p.c3));
                // A rejected piece holds NaN.
                if (!std::isnan(y)) return y;
            } else if (magnitude == 0) {
                // Every lattice from 0 to 1 holds zeros: 1 in 65 samples of a 65-point cube.
                return bits ? atNegativeZero : atZero;
            }
            return (*curve)(x);
        }
    };
    Lookup lookup() const {
        return {pieces_.data(), &curve_,        atZero_,       atNegativeZero_, shift_,
                firstKey_,      piecesPerSide_, fractionMask_, fractionScale_};
    }
    double operator()(double x) const { return lookup()(x); }

    // How many pieces were kept and how many there are.
    size_t keptPieces() const;
    size_t pieceCount() const { return pieces_.size(); }
    // The inputs the pieces cover on the positive side: [lowest, highest).
    double lowestTabulatedMagnitude() const;
    double highestTabulatedMagnitude() const;

  private:
    static constexpr uint64_t kSignBit = uint64_t{1} << 63;

    double pieceStart(uint64_t piece) const;
    Piece fittedPiece(double start, double end, double sign, double valueAtStart, double valueAtEnd) const;

    Function curve_;
    double atZero_, atNegativeZero_;
    unsigned shift_;
    uint64_t firstKey_;
    uint64_t piecesPerSide_;
    uint64_t fractionMask_;
    double fractionScale_;
    std::vector<Piece> pieces_;
};

} // namespace tintwell
