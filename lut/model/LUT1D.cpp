/*
 * Per-channel curves, stored as three vectors of doubles in which NaN marks an entry never set.
 * Building from curves stores non-finite entries as 0.0, while LUTOfSize makes unset curves that a
 * caller then fills with setColor. Reads go through entryOrZero, so unset entries look like 0.0
 * everywhere except colorAtR, which reports them as missing. Lookups interpolate between
 * neighbouring entries and, with allowsExtrapolation set, continue the end segments. The archive
 * stores each curve as little-endian doubles beside the extrapolation flag.
 */
#include "lut/model/LUT1D.h"

#include <cmath>
#include <limits>
#include <stdexcept>

#include "lut/model/LUTByteOrder.h"
#include "lut/model/LUTException.h"
#include "lut/model/LUTHelpers.h"

namespace tintwell {

namespace {

// NaN marks an entry never written; entryOrZero and colorAtR test for it.
constexpr double kUnset = std::numeric_limits<double>::quiet_NaN();

double entryOrZero(double entry) {
    return std::isnan(entry) ? 0.0 : entry;
}

// The constructor's curves pass through here, which is why they never contain unset entries.
LUT1D::Curve finiteCurve(LUT1D::Curve curve) {
    for (double& entry : curve)
        entry = LUTColor::finiteOrZero(entry);
    return curve;
}

[[noreturn]] void raiseOutOfBounds(double r, double g, double b) {
    raisef("InvalidInputs", "Tried to access out-of-bounds lattice point r:%f g:%f b:%f", r, g, b);
}

} // namespace

// --- construction -------------------------------------------------------------

LUT1D::LUT1D(Curve redCurve, Curve greenCurve, Curve blueCurve, double lowerBound, double upperBound)
    : LUT(redCurve.size(), lowerBound, upperBound) {
    // The base constructor has already checked the bounds, so unordered bounds raise before
    // mismatched lengths. The size recorded is the red curve's.
    if (redCurve.size() != greenCurve.size() || redCurve.size() != blueCurve.size())
        raisef("LUT1DCreationError", "Curves must be the same length. R:%d G:%d B:%d", redCurve.size(),
               greenCurve.size(), blueCurve.size());
    redCurve_ = finiteCurve(std::move(redCurve));
    greenCurve_ = finiteCurve(std::move(greenCurve));
    blueCurve_ = finiteCurve(std::move(blueCurve));
}

LUT1DPtr LUT1D::LUT1DWithRedCurve(Curve redCurve, Curve greenCurve, Curve blueCurve, double lowerBound,
                                  double upperBound) {
    return std::make_shared<LUT1D>(std::move(redCurve), std::move(greenCurve), std::move(blueCurve),
                                   lowerBound, upperBound);
}

LUT1DPtr LUT1D::LUT1DWith1DCurve(const Curve& curve, double lowerBound, double upperBound) {
    return LUT1DWithRedCurve(curve, curve, curve, lowerBound, upperBound);
}

void LUT1D::checkCurveSize(size_t size) {
    if (size > kMaximumSize)
        raisef("LUT1DCreationError", "Curve size %llu exceeds the maximum of %llu entries",
               static_cast<unsigned long long>(size), static_cast<unsigned long long>(kMaximumSize));
}

// The checks run before any allocation, so a huge size from a damaged file fails without reserving
// memory.
LUT1DPtr LUT1D::LUTOfSize(size_t size, double inputLowerBound, double inputUpperBound) {
    checkInputBounds(inputLowerBound, inputUpperBound);
    checkCurveSize(size);
    return std::shared_ptr<LUT1D>(new LUT1D(size, inputLowerBound, inputUpperBound));
}

LUT1D::LUT1D(size_t size, double inputLowerBound, double inputUpperBound)
    : LUT(size, inputLowerBound, inputUpperBound), redCurve_(size, kUnset), greenCurve_(size, kUnset),
      blueCurve_(size, kUnset) {}

LUT1DPtr LUT1D::LUTIdentityOfSize(size_t size, double inputLowerBound, double inputUpperBound) {
    return identityOfKind<LUT1D>(size, inputLowerBound, inputUpperBound);
}

LUTPtr LUT1D::LUTOfSameKind(size_t size, double inputLowerBound, double inputUpperBound) const {
    return LUTOfSize(size, inputLowerBound, inputUpperBound);
}

// --- samples ------------------------------------------------------------------

void LUT1D::LUTLoopWithBlock(const LUTPointBlock& block) const {
    // Only the diagonal is visited: entry i of every curve at once, since the channels are
    // independent.
    for (size_t i = 0; i < size(); ++i)
        block(i, i, i);
}

void LUT1D::checkIndex(size_t r, size_t g, size_t b) const {
    const size_t n = size();
    if (r >= n || g >= n || b >= n)
        throw std::out_of_range("curve index (" + std::to_string(r) + ", " + std::to_string(g) + ", " +
                                std::to_string(b) + ") out of range for size " + std::to_string(n));
}

std::optional<LUTColor> LUT1D::colorAtR(size_t r, size_t g, size_t b) const {
    checkIndex(r, g, b);
    // The raw entries are read without entryOrZero, so an unset one is reported as nothing rather
    // than 0.0.
    const double red = redCurve_[r], green = greenCurve_[g], blue = blueCurve_[b];
    if (std::isnan(red) || std::isnan(green) || std::isnan(blue)) return std::nullopt;
    return LUTColor(red, green, blue);
}

void LUT1D::setColor(const LUTColor& color, size_t r, size_t g, size_t b) {
    checkIndex(r, g, b);
    redCurve_[r] = color.red();
    greenCurve_[g] = color.green();
    blueCurve_[b] = color.blue();
}

double LUT1D::valueAtR(size_t index) const {
    // at raises std::out_of_range for an index at or beyond size.
    return entryOrZero(redCurve_.at(index));
}
double LUT1D::valueAtG(size_t index) const {
    return entryOrZero(greenCurve_.at(index));
}
double LUT1D::valueAtB(size_t index) const {
    return entryOrZero(blueCurve_.at(index));
}

std::vector<LUTColor> LUT1D::colorCurve() const {
    std::vector<LUTColor> colors;
    colors.reserve(size());
    for (size_t i = 0; i < size(); ++i)
        colors.emplace_back(valueAtR(i), valueAtG(i), valueAtB(i));
    return colors;
}

std::array<LUT1D::Curve, 3> LUT1D::rgbCurveArray() const {
    std::array<Curve, 3> curves{redCurve_, greenCurve_, blueCurve_};
    for (Curve& curve : curves)
        for (double& entry : curve)
            entry = entryOrZero(entry);
    return curves;
}

// --- lookup -------------------------------------------------------------------

double LUT1D::interpolatedValue(const Curve& curve, double index) const {
    // The entries at floor(index) and ceil(index) are blended by the fraction: index 2.25 gives
    // 0.75 × entry 2 + 0.25 × entry 3, and a whole index reads a single entry. The caller keeps
    // index within [0, size - 1].
    const double lowIndex = std::floor(index);
    const double low = entryOrZero(curve[static_cast<size_t>(lowIndex)]);
    const double high = entryOrZero(curve[static_cast<size_t>(std::ceil(index))]);
    return lerpValue(low, high, index - lowIndex);
}

LUTColor LUT1D::colorAtInterpolatedR(double r, double g, double b) const {
    // A LUT of size 0 has no position at all; its top index must not wrap.
    const double top = size() == 0 ? -1.0 : static_cast<double>(size() - 1);
    // NaN fails both comparisons, so a NaN position is never inside.
    auto inside = [top](double x) { return x >= 0 && x <= top; };
    if (inside(r) && inside(g) && inside(b))
        return {interpolatedValue(redCurve_, r), interpolatedValue(greenCurve_, g),
                interpolatedValue(blueCurve_, b)};
    // Without extrapolation, control leaves through raiseOutOfBounds, which never returns.
    if (allowsExtrapolation_) return colorAtExtrapolatedR(r, g, b);
    raiseOutOfBounds(r, g, b);
}

LUTColor LUT1D::colorAtExtrapolatedR(double r, double g, double b) const {
    const size_t n = size();
    // The line through the end samples needs two of them, and a NaN position
    // lies on no side of the curve.
    if (n < 2 || std::isnan(r) || std::isnan(g) || std::isnan(b)) raiseOutOfBounds(r, g, b);
    const double top = static_cast<double>(n - 1);
    // Past the last entry, the slope of the final segment continues. With 5 entries, top is 4, and
    // x = 5 gives last + (last - previous). Below 0 the first segment continues backwards, and
    // positions inside interpolate as usual.
    auto channel = [&](const Curve& curve, double x) {
        if (x > top) {
            const double last = entryOrZero(curve[n - 1]);
            return (last - entryOrZero(curve[n - 2])) * (x - top) + last;
        }
        if (x < 0) {
            const double first = entryOrZero(curve[0]);
            return (entryOrZero(curve[1]) - first) * x + first;
        }
        return interpolatedValue(curve, x);
    };
    return {channel(redCurve_, r), channel(greenCurve_, g), channel(blueCurve_, b)};
}

LUTColor LUT1D::colorAtColor(const LUTColor& color) const {
    // Without extrapolation, the base clamps the colour into the domain. With it, nothing is
    // clamped: with bounds [0, 1] and size 5, an input of 1.5 gives index 6, two steps beyond the
    // last entry, so the end segment is extended.
    if (!allowsExtrapolation_) return LUT::colorAtColor(color);
    const LUTColor index = indexForColor(color);
    return colorAtInterpolatedR(index.red(), index.green(), index.blue());
}

// --- equality and copy ----------------------------------------------------------

bool LUT1D::equalsLUT(const LUT& other) const {
    // Only another LUT1D of the same size can be equal; bounds and the extrapolation flag are not
    // compared.
    const auto* curves = dynamic_cast<const LUT1D*>(&other);
    if (!curves || curves->size() != size()) return false;
    for (size_t i = 0; i < size(); ++i) {
        const auto mine = colorAtR(i, i, i);
        const auto theirs = curves->colorAtR(i, i, i);
        // An entry unset in one LUT must be unset in the other, and set entries compare through
        // isEqualToLUTColor.
        if (mine.has_value() != theirs.has_value()) return false;
        if (mine && !mine->isEqualToLUTColor(theirs)) return false;
    }
    return true;
}

LUTPtr LUT1D::copy() const {
    // The implicit copy duplicates the curves and every field, and the copy then has extrapolation
    // off whatever the receiver's setting.
    auto result = std::shared_ptr<LUT1D>(new LUT1D(*this));
    result->allowsExtrapolation_ = false;
    return result;
}

// --- archive --------------------------------------------------------------------

namespace {

Bytes curveData(const LUT1D::Curve& curve) {
    // Each entry takes eight little-endian bytes. Unset entries are written as 0.0, so a decoded
    // archive has none.
    Bytes bytes(curve.size() * 8);
    for (size_t i = 0; i < curve.size(); ++i)
        putLittleEndianDouble(&bytes[8 * i], entryOrZero(curve[i]));
    return bytes;
}

// The blob's entries, or nothing when it is missing or not size * 8 bytes.
std::optional<LUT1D::Curve> curveFromRecord(const Dictionary& record, const char* key, size_t size) {
    auto data = record.find(key);
    if (data == record.end() || !data->is_binary()) return std::nullopt;
    const auto& bytes = data->get_binary();
    // A blob of any other length rejects the whole record.
    if (bytes.size() != size * 8) return std::nullopt;
    LUT1D::Curve curve(size);
    for (size_t i = 0; i < size; ++i)
        curve[i] = LUTColor::finiteOrZero(getLittleEndianDouble(&bytes[8 * i]));
    return curve;
}

} // namespace

void LUT1D::encodeWithCoder(Dictionary& record) const {
    // The base fields go first, and decodeFromRecord reads them back through initWithCoder before
    // the curves.
    LUT::encodeWithCoder(record);
    record["redCurveData"] = Dictionary::binary(curveData(redCurve_));
    record["greenCurveData"] = Dictionary::binary(curveData(greenCurve_));
    record["blueCurveData"] = Dictionary::binary(curveData(blueCurve_));
    record["allowsExtrapolation"] = allowsExtrapolation_;
}

LUT1DPtr LUT1D::decodeFromRecord(const Dictionary& record) {
    auto lut = std::shared_ptr<LUT1D>(new LUT1D());
    // The base record caps the size, which keeps size * 8 from wrapping around.
    if (!lut->initWithCoder(record, kMaximumSize)) return nullptr;
    auto flag = record.find("allowsExtrapolation");
    // A missing or non-boolean flag rejects the archive even when the curves are valid.
    if (flag == record.end() || !flag->is_boolean()) return nullptr;
    const bool allowsExtrapolation = flag->get<bool>();
    const size_t n = lut->size();
    auto red = curveFromRecord(record, "redCurveData", n);
    auto green = curveFromRecord(record, "greenCurveData", n);
    auto blue = curveFromRecord(record, "blueCurveData", n);
    if (!red || !green || !blue) return nullptr;
    lut->allowsExtrapolation_ = allowsExtrapolation;
    lut->redCurve_ = std::move(*red);
    lut->greenCurve_ = std::move(*green);
    lut->blueCurve_ = std::move(*blue);
    return lut;
}

} // namespace tintwell
