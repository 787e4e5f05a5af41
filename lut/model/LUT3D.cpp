/*
 * Stores a colour cube as flat LUTLattice storage, three doubles per point with a NaN red channel
 * for points never set, and builds LUT3D on top of it. Construction checks that the lattice
 * matches the LUT's size, points are read and written through index-checked accessors, and
 * interpolation turns fractional indices into a cell and fractions for the lattice's tetrahedral
 * routine. transformPointsInPlace feeds the lattice to a pointwise operation one run of storage at
 * a time and writes each answer back. The archive packs each point as three little-endian doubles
 * under "latticeData", with the shaper and lattice domain beside it when there is one, and
 * decoding checks each part before adopting it.
 */
#include "lut/model/LUT3D.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

#include <tbb/parallel_for.h>

#include "lut/model/LUT1D.h"
#include "lut/model/LUTException.h"

namespace tintwell {

// --- lattice storage --------------------------------------------------------

LUTLattice::LUTLattice(size_t size) : size_(size) {
    // An unset point reads as zeros through pointer(): keep green and blue at
    // 0.0 so only the red channel carries the unset mark. Written in one pass:
    // for the cubes a resize makes, touching fresh memory twice cost more than
    // the interpolation itself.
    const size_t points = size * size * size;
    // Reserved up front so the push_back loop never reallocates; size 33 gives 35937 points and
    // 107811 doubles.
    values_.reserve(points * 3);
    for (size_t i = 0; i < points; ++i) {
        values_.push_back(std::numeric_limits<double>::quiet_NaN());
        values_.push_back(0.0);
        values_.push_back(0.0);
    }
}

LUTLattice::LUTLattice(size_t size, LUTSampleVector values) : size_(size), values_(std::move(values)) {
    // Checked after the move, so on a mismatch the samples are dropped with the throw. Example:
    // size 2 needs exactly 24 doubles.
    if (values_.size() != size * size * size * 3)
        throw std::length_error("lattice of size " + std::to_string(size) + " given " +
                                std::to_string(values_.size()) + " samples");
}

void LUTLattice::checkIndex(size_t r, size_t g, size_t b) const {
    if (r >= size_ || g >= size_ || b >= size_)
        throw std::out_of_range("lattice index (" + std::to_string(r) + ", " + std::to_string(g) + ", " +
                                std::to_string(b) + ") out of range for size " + std::to_string(size_));
}

std::optional<LUTColor> LUTLattice::colorAt(size_t r, size_t g, size_t b) const {
    checkIndex(r, g, b);
    const double* p = &values_[offset(r, g, b)];
    // Only the red channel is tested, since it alone carries the unset mark.
    if (std::isnan(p[0])) return std::nullopt;
    return LUTColor(p[0], p[1], p[2]);
}

LUTLattice LUTLattice::pieceAt(size_t first, size_t count, size_t size) const {
    // The piece starts fully unset, so when `count` is below its point count the trailing points
    // stay unset.
    LUTLattice piece(size);
    // The subtraction is reached only once `first <= pointCount()` holds, so it cannot wrap and
    // first + count is never formed.
    if (first > pointCount() || count > pointCount() - first || count > piece.pointCount())
        throw std::out_of_range("lattice piece past the end");
    std::memcpy(piece.values_.data(), values_.data() + first * 3, count * 3 * sizeof(double));
    return piece;
}

void LUTLattice::setPiece(size_t first, size_t count, const LUTLattice& piece) {
    // Only `count` points are copied, so a piece's unset trailing points never reach the receiver.
    if (first > pointCount() || count > pointCount() - first || count > piece.pointCount())
        throw std::out_of_range("lattice piece past the end");
    std::memcpy(values_.data() + first * 3, piece.values_.data(), count * 3 * sizeof(double));
}

void LUTLattice::setColor(const LUTColor& color, size_t r, size_t g, size_t b) {
    checkIndex(r, g, b);
    double* p = &values_[offset(r, g, b)];
    p[0] = color.red();
    p[1] = color.green();
    p[2] = color.blue();
}

// --- LUT3D ------------------------------------------------------------------

void LUT3D::checkLatticeSize(size_t size) {
    // Only the upper limit is checked here.
    if (size > kMaximumSize)
        raisef("LUTCreationError", "Lattice size %llu exceeds the maximum of %llu points per axis",
               static_cast<unsigned long long>(size), static_cast<unsigned long long>(kMaximumSize));
}

namespace {

// Interpolation and the loops address size^3 points: a smaller lattice would
// be read past its end.
void checkLatticeFits(const LUTLattice& lattice, size_t size) {
    if (lattice.size() != size)
        raisef("LUTCreationError", "A lattice of %llu points per axis cannot fill a LUT of %llu",
               static_cast<unsigned long long>(lattice.size()), static_cast<unsigned long long>(size));
}

} // namespace

LUT3D::LUT3D(size_t size, double inputLowerBound, double inputUpperBound, LUTLattice lattice)
    : LUT(size, inputLowerBound, inputUpperBound) {
    // The base is built first; a mismatched lattice then raises before it is adopted.
    checkLatticeFits(lattice, size);
    lattice_ = std::move(lattice);
}

void LUT3D::setLatticeArray(LUTLattice lattice) {
    checkLatticeFits(lattice, size());
    lattice_ = std::move(lattice);
}

std::shared_ptr<LUT3D> LUT3D::LUTOfSize(size_t size, double inputLowerBound, double inputUpperBound) {
    // Bounds are checked before the size, so a call failing both reports the bounds.
    checkInputBounds(inputLowerBound, inputUpperBound);
    checkLatticeSize(size);
    return std::make_shared<LUT3D>(size, inputLowerBound, inputUpperBound, blankLatticeArrayOfSize(size));
}

std::shared_ptr<LUT3D> LUT3D::LUTIdentityOfSize(size_t size, double inputLowerBound, double inputUpperBound) {
    return identityOfKind<LUT3D>(size, inputLowerBound, inputUpperBound);
}

LUTLattice LUT3D::blankLatticeArrayOfSize(size_t size) {
    checkLatticeSize(size);
    return LUTLattice(size);
}

LUTPtr LUT3D::LUTOfSameKind(size_t size, double inputLowerBound, double inputUpperBound) const {
    return LUTOfSize(size, inputLowerBound, inputUpperBound);
}

void LUT3D::transformPointsInPlace(const LUTPointwiseOperation& operation) {
    if (hasShaper())
        raise("InvalidInputs", "A shaped cube's lattice is not its mapping: merge the shaper first.");
    // Each piece is a run of side^3 consecutive points in storage order, not a spatial sub-cube,
    // which is why only pointwise operations fit. Example: size 100 gives side 64 and pieces of
    // 262144 points; three full pieces cover 786432 of the 1000000 points and the last holds
    // 213568. A cube of at most 64 per axis goes as one piece.
    const size_t side = std::min(size(), kInPlacePieceSize);
    const size_t piecePoints = side * side * side;
    const size_t total = lattice_.pointCount();
    for (size_t first = 0; first < total; first += piecePoints) {
        const size_t count = std::min(piecePoints, total - first);
        // The piece carries the receiver's bounds, but its point indices do not match the
        // receiver's.
        auto piece = std::make_shared<LUT3D>(side, inputLowerBound(), inputUpperBound(),
                                             lattice_.pieceAt(first, count, side));
        const LUTPtr result = operation(piece);
        const auto* cube = dynamic_cast<const LUT3D*>(result.get());
        // The size check keeps setPiece within the answer's lattice.
        if (!cube || cube->size() != side || cube->hasShaper())
            raise("LUTCreationError",
                  "An operation run in place must answer a plain cube of the size it was given.");
        lattice_.setPiece(first, count, cube->latticeArray());
    }
}

void LUT3D::LUTLoopWithBlock(const LUTPointBlock& block) const {
    const size_t n = size();
    // oneTBB cancels the remaining iterations on the first exception, lets
    // those in flight finish and rethrows it here.
    tbb::parallel_for(size_t(0), n, [&](size_t r) {
        // `block` runs concurrently for different (r, g) pairs, so it must write only state that
        // belongs to its own point.
        tbb::parallel_for(size_t(0), n, [&](size_t g) {
            for (size_t b = 0; b < n; ++b)
                block(r, g, b);
        });
    });
}

std::optional<LUTColor> LUT3D::colorAtR(size_t r, size_t g, size_t b) const {
    return lattice_.colorAt(r, g, b);
}

void LUT3D::setColor(const LUTColor& color, size_t r, size_t g, size_t b) {
    lattice_.setColor(color, r, g, b);
}

LUTColor LUT3D::colorAtInterpolatedR(double r, double g, double b) const {
    // An empty lattice has no point to read: size - 1 would wrap around.
    const double top = size() == 0 ? -1.0 : static_cast<double>(size() - 1);
    // Written so that NaN fails the test as well.
    if (!(r >= 0 && g >= 0 && r <= top && b >= 0 && g <= top && b <= top))
        raisef("InvalidInputs", "Tried to access out-of-bounds lattice point r:%f g:%f b:%f", r, g, b);

    // Example: r = 2.3 gives r0 = 2, r1 = 3, x = 0.3. At a whole index such as r = top, floor and
    // ceil agree, so r0 = r1, x = 0 and no point past the end is read.
    const double r0f = std::floor(r), g0f = std::floor(g), b0f = std::floor(b);
    const auto r0 = static_cast<size_t>(r0f), g0 = static_cast<size_t>(g0f), b0 = static_cast<size_t>(b0f);
    const auto r1 = static_cast<size_t>(std::ceil(r)), g1 = static_cast<size_t>(std::ceil(g)),
               b1 = static_cast<size_t>(std::ceil(b));
    const double x = r - r0f, y = g - g0f, z = b - b0f;

    return lattice_.tetrahedral(r0, r1, g0, g1, b0, b1, x, y, z);
}

bool LUT3D::equalsLUT(const LUT& other) const {
    const auto* cube = dynamic_cast<const LUT3D*>(&other);
    // Only kind, size, shaper and lattice points are compared.
    if (!cube || cube->size() != size()) return false;
    // A shaped cube and a plain one differ even with the same lattice: the
    // lattice stands for other inputs.
    if (hasShaper() != cube->hasShaper()) return false;
    if (shaper_ && !shaper_->equalsLUT(*cube->shaper_)) return false;
    const size_t n = size();
    for (size_t b = 0; b < n; ++b)
        for (size_t g = 0; g < n; ++g)
            for (size_t r = 0; r < n; ++r) {
                const auto mine = lattice_.colorAt(r, g, b);
                const auto theirs = cube->lattice_.colorAt(r, g, b);
                // An unset point equals only an unset point.
                if (mine.has_value() != theirs.has_value()) return false;
                if (mine && !mine->isEqualToLUTColor(theirs)) return false;
            }
    return true;
}

LUTPtr LUT3D::copy() const {
    // lattice_ is passed as an lvalue to a by-value parameter, so the copy gets storage of its
    // own.
    auto result = std::make_shared<LUT3D>(size(), inputLowerBound(), inputUpperBound(), lattice_);
    result->copyMetaPropertiesFromLUT(*this);
    // The shaper is never changed once made, so the copy may share it.
    result->shaper_ = shaper_;
    // The lattice bounds are copied even without a shaper; they are read only when one is present.
    result->latticeLowerBound_ = latticeLowerBound_;
    result->latticeUpperBound_ = latticeUpperBound_;
    return result;
}

// --- archive ----------------------------------------------------------------

namespace {

// Writes the double's bit pattern least significant byte first, so the archive's byte order does
// not depend on the host; getDouble reverses it exactly.
void putDouble(uint8_t* out, double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, 8);
    for (int i = 0; i < 8; ++i)
        out[i] = static_cast<uint8_t>(bits >> (8 * i));
}

double getDouble(const uint8_t* in) {
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i)
        bits |= static_cast<uint64_t>(in[i]) << (8 * i);
    double value;
    std::memcpy(&value, &bits, 8);
    return value;
}

} // namespace

void LUT3D::encodeWithCoder(Dictionary& record) const {
    LUT::encodeWithCoder(record);
    const size_t n = size();
    // 24 bytes per point, three channels of 8 bytes: size 2 gives 8 points and 192 bytes.
    std::vector<uint8_t> buffer(n * n * n * 24);
    // k = r + g*size + b*size^2, the same order as the flat storage.
    for (size_t k = 0; k < n * n * n; ++k) {
        const double* p = lattice_.values().data() + 3 * k;
        // Unset points are written as zeros, so they decode as set points of zeros.
        const bool unset = std::isnan(p[0]);
        for (int c = 0; c < 3; ++c)
            putDouble(&buffer[24 * k + 8 * c], unset ? 0.0 : p[c]);
    }
    record["latticeData"] = Dictionary::binary(std::move(buffer));
    if (shaper_) {
        // The shaper as a record of its own; the base bounds are its domain.
        Dictionary shaperRecord = Dictionary::object();
        shaper_->encodeWithCoder(shaperRecord);
        record["shaper"] = std::move(shaperRecord);
        // The lattice bounds are written only with a shaper, and decoding demands them whenever a
        // shaper is present.
        record["latticeInputLowerBound"] = latticeLowerBound_;
        record["latticeInputUpperBound"] = latticeUpperBound_;
    }
}

std::shared_ptr<LUT3D> LUT3D::decodeFromRecord(const Dictionary& record) {
    // The private default constructor; initWithCoder fills size, bounds and base fields and
    // refuses sizes above kMaximumSize.
    auto lut = std::shared_ptr<LUT3D>(new LUT3D());
    if (!lut->initWithCoder(record, kMaximumSize)) return nullptr;
    const size_t n = lut->size();
    auto data = record.find("latticeData");
    if (data == record.end() || !data->is_binary()) return nullptr;
    const auto& bytes = data->get_binary();
    // A length mismatch answers nothing rather than reading past the bytes.
    if (bytes.size() != n * n * n * 24) return nullptr;
    LUTLattice lattice(n);
    for (size_t k = 0; k < n * n * n; ++k) {
        const uint8_t* entry = &bytes[24 * k];
        const LUTColor color(getDouble(entry), getDouble(entry + 8), getDouble(entry + 16));
        // Inverts k = r + g*n + b*n^2. Example: n = 4, k = 27 gives r = 3, g = 11 / 4 = 2, b = 1.
        lattice.setColor(color, k % n, (k % (n * n)) / n, k / (n * n));
    }
    // Assigned directly: the lattice was built at n points per axis, so it matches the size.
    lut->lattice_ = std::move(lattice);
    // Records written before cubes kept their shaper have none.
    auto shaper = record.find("shaper");
    if (shaper == record.end()) return lut;
    // A shaper entry that is present but not a record answers nothing; only an absent one means no
    // shaper.
    if (!shaper->is_object()) return nullptr;
    LUT1DPtr curves = tintwell::LUT1D::decodeFromRecord(*shaper);
    auto lower = record.find("latticeInputLowerBound"), upper = record.find("latticeInputUpperBound");
    if (!curves || lower == record.end() || upper == record.end() || !lower->is_number() ||
        !upper->is_number())
        return nullptr;
    const double latticeLower = lower->get<double>(), latticeUpper = upper->get<double>();
    // Non-finite lattice bounds answer nothing; the order of finite bounds is left to
    // checkInputBounds.
    if (!std::isfinite(latticeLower) || !std::isfinite(latticeUpper)) return nullptr;
    checkInputBounds(latticeLower, latticeUpper);
    // The shaper's domain is the cube's: a record where they differ is damaged.
    if (curves->inputLowerBound() != lut->inputLowerBound() ||
        curves->inputUpperBound() != lut->inputUpperBound())
        return nullptr;
    lut->shaper_ = std::move(curves);
    lut->latticeLowerBound_ = latticeLower;
    lut->latticeUpperBound_ = latticeUpper;
    return lut;
}

} // namespace tintwell
