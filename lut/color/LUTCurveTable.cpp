#include "lut/color/LUTCurveTable.h"

#include <algorithm>
#include <limits>

namespace tintwell {

namespace {

// Where a kept piece is checked: near the two largest swings of the error of
// a cubic through four equally spaced points (t = 0.113 and 0.887), and
// between its middle points.
constexpr double kCheckPoints[] = {0.1, 0.5, 0.9};

bool agrees(double approximation, double exact) {
    return std::isfinite(exact) &&
           std::fabs(approximation - exact) <= LUTCurveTable::kTolerance * std::max(1.0, std::fabs(exact));
}

} // namespace

LUTCurveTable::LUTCurveTable(Function curve, Grid grid)
    : curve_(std::move(curve)), atZero_(curve_(0.0)), atNegativeZero_(curve_(-0.0)),
      shift_(static_cast<unsigned>(52 - grid.stepsPerOctaveLog2)) {
    firstKey_ = std::bit_cast<uint64_t>(std::ldexp(1.0, grid.lowestExponent)) >> shift_;
    piecesPerSide_ = (std::bit_cast<uint64_t>(std::ldexp(1.0, grid.highestExponent)) >> shift_) - firstKey_;
    fractionMask_ = (uint64_t{1} << shift_) - 1;
    fractionScale_ = std::ldexp(1.0, -static_cast<int>(shift_));
    pieces_.resize(2 * piecesPerSide_);
    for (const double sign : {1.0, -1.0}) {
        Piece* side = pieces_.data() + (sign > 0 ? 0 : piecesPerSide_);
        // Neighbouring pieces share their end values, so they meet exactly.
        double valueAtStart = curve_(sign * pieceStart(0));
        for (uint64_t k = 0; k < piecesPerSide_; ++k) {
            const double start = pieceStart(k), end = pieceStart(k + 1);
            const double valueAtEnd = curve_(sign * end);
            side[k] = fittedPiece(start, end, sign, valueAtStart, valueAtEnd);
            valueAtStart = valueAtEnd;
        }
    }
}

double LUTCurveTable::pieceStart(uint64_t piece) const {
    return std::bit_cast<double>((firstKey_ + piece) << shift_);
}

LUTCurveTable::Piece LUTCurveTable::fittedPiece(double start, double end, double sign, double y0,
                                                double y3) const {
    const double width = end - start;
    const double y1 = curve_(sign * (start + width / 3.0));
    const double y2 = curve_(sign * (start + width * (2.0 / 3.0)));
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    const Piece rejected{nan, nan, nan, nan};
    if (!std::isfinite(y0) || !std::isfinite(y1) || !std::isfinite(y2) || !std::isfinite(y3)) return rejected;
    // The cubic through s = 0, 1, 2, 3 from its forward differences, then
    // rewritten in t = s / 3, the position in the piece the lookup computes.
    const double d1 = y1 - y0, d2 = y2 - 2.0 * y1 + y0, d3 = y3 - 3.0 * y2 + 3.0 * y1 - y0;
    const Piece piece{y0, 3.0 * (d1 - d2 / 2.0 + d3 / 3.0), 9.0 * (d2 - d3) / 2.0, 4.5 * d3};
    for (const double t : kCheckPoints) {
        const double x = start + width * t;
        // The position as the lookup finds it from x (the width is a power of two).
        const double u = (x - start) / width;
        const double approximation = piece.c0 + u * (piece.c1 + u * (piece.c2 + u * piece.c3));
        if (!agrees(approximation, curve_(sign * x))) return rejected;
    }
    return piece;
}

size_t LUTCurveTable::keptPieces() const {
    return static_cast<size_t>(
        std::count_if(pieces_.begin(), pieces_.end(), [](const Piece& p) { return !std::isnan(p.c0); }));
}

double LUTCurveTable::lowestTabulatedMagnitude() const {
    return pieceStart(0);
}

double LUTCurveTable::highestTabulatedMagnitude() const {
    return pieceStart(piecesPerSide_);
}

} // namespace tintwell
