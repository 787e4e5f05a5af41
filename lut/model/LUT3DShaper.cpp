// A cube with a 1D input shaper: per-channel curves applied to the input
// before the lattice, as Resolve writes log and HDR LUTs. The shaper spends
// the lattice's points where the picture needs them (the shadows of a log
// curve), so the pair is kept as read and merged into one plain cube only
// where something cannot take it, through LUT3DByMergingShaper.
#include <algorithm>
#include <atomic>
#include <cmath>

#include <tbb/parallel_for.h>

#include "lut/model/LUT1D.h"
#include "lut/model/LUT3D.h"
#include "lut/model/LUTException.h"
#include "lut/model/LUTHelpers.h"

namespace tintwell {

// Builds the shaped cube: its public input bounds become the shaper's, while the lattice bounds
// keep the cube's own input bounds, because the lattice is indexed by shaper outputs. It refuses a
// null shaper or a cube that is already shaped, so a shaper never stacks on another.
std::shared_ptr<LUT3D> LUT3D::shapedCube(LUT1DConstPtr shaper, const LUT3D& cube, LUTLattice lattice) {
    if (!shaper) raise("LUTCreationError", "A shaped cube needs a shaper");
    if (cube.hasShaper()) raise("LUTCreationError", "The cube already has a shaper");
    auto result = std::make_shared<LUT3D>(cube.size(), shaper->inputLowerBound(), shaper->inputUpperBound(),
                                          std::move(lattice));
    result->copyMetaPropertiesFromLUT(cube);
    // colorAtColor maps each shaped value through these bounds to a lattice index, so they must be
    // the bounds the lattice points were made for.
    result->latticeLowerBound_ = cube.inputLowerBound();
    result->latticeUpperBound_ = cube.inputUpperBound();
    result->shaper_ = std::move(shaper);
    return result;
}

std::shared_ptr<LUT3D> LUT3D::LUT3DWithShaper(LUT1DConstPtr shaper, const LUT3D& cube) {
    return shapedCube(std::move(shaper), cube, cube.lattice_);
}

std::shared_ptr<LUT3D> LUT3D::LUT3DWithShaper(LUT1DConstPtr shaper, LUT3D&& cube) {
    // The points are moved out of `cube` rather than copied; shapedCube still reads the cube's
    // size, bounds and meta fields afterwards.
    LUTLattice lattice = std::move(cube.lattice_);
    return shapedCube(std::move(shaper), cube, std::move(lattice));
}

std::shared_ptr<LUT3D> LUT3D::LUT3DWithoutShaper() const {
    // The lattice on its own, answering over the range the shaper's outputs map into rather than
    // the shaper's input domain.
    auto result =
        std::make_shared<LUT3D>(size(), latticeInputLowerBound(), latticeInputUpperBound(), lattice_);
    result->copyMetaPropertiesFromLUT(*this);
    return result;
}

LUTColor LUT3D::colorAtColor(const LUTColor& color) const {
    // Shaper first, then each shaped channel is clamped to the lattice bounds and scaled to an
    // index in 0..size-1. For example, with lattice bounds 0..1 and 33 points, a shaped 0.5 reads
    // index 16 and a shaped 1.2 clamps to index 32.
    if (!shaper_) return LUT::colorAtColor(color);
    const LUTColor shaped = shaper_->colorAtColor(color);
    const double lower = latticeLowerBound_, upper = latticeUpperBound_;
    const double top = static_cast<double>(size() - 1);
    auto index = [&](double value) {
        return clampValue(remapValue(clampValue(value, lower, upper), lower, upper, 0.0, top), 0.0, top);
    };
    return colorAtInterpolatedR(index(shaped.red()), index(shaped.green()), index(shaped.blue()));
}

std::shared_ptr<LUT3D> LUT3D::LUT3DByMergingShaper(size_t newSize, double lower, double upper) const {
    // Samples the whole mapping into a plain cube: each node over [lower, upper] takes its
    // identity colour through colorAtColor. For example, at 65 points over 0..1, node (64, 0, 0)
    // holds colorAtColor(1, 0, 0).
    if (!shaper_) return std::dynamic_pointer_cast<LUT3D>(LUTByResamplingToSize(newSize, lower, upper));
    if (newSize < 2)
        raisef("LUTResizeError", "Cannot resize a LUT to %llu points: at least 2 are needed",
               static_cast<unsigned long long>(newSize));
    auto result = LUTOfSize(newSize, lower, upper);
    result->copyMetaPropertiesFromLUT(*this);
    LUT3D& target = *result;
    result->LUTLoopWithBlock([this, &target](size_t r, size_t g, size_t b) {
        target.setColor(colorAtColor(target.identityColorAtR(r, g, b)), r, g, b);
    });
    return result;
}

std::shared_ptr<LUT3D> LUT3D::LUT3DByMergingShaper() const {
    // The merged cube has at least kMergedShaperSize points per side, or the receiver's size when
    // that is larger, and keeps the receiver's input bounds.
    return LUT3DByMergingShaper(std::max(size(), kMergedShaperSize), inputLowerBound(), inputUpperBound());
}

LUTPtr LUT3D::resampledShapedCube(size_t newSize, double lower, double upper) const {
    const bool sameBounds = lower == inputLowerBound() && upper == inputUpperBound();
    // The shaper is kept only when the size stays the same and the bounds change; every other
    // case, including the same size and bounds, merges into a plain cube.
    if (newSize != size() || sameBounds) return LUT3DByMergingShaper(newSize, lower, upper);
    checkInputBounds(lower, upper);
    // Only the shaper sees the input: moving its domain moves the cube's.
    auto moved = std::dynamic_pointer_cast<tintwell::LUT1D>(
        shaper_->LUTByResamplingToSize(shaper_->size(), lower, upper));
    // The lattice keeps its own bounds, so only the domain of the resampled shaper differs from
    // the receiver.
    return LUT3DWithShaper(std::move(moved), *LUT3DWithoutShaper());
}

namespace {

// 25 even positions per axis give 25³ = 15625 colours across the cube before any shaper positions
// are added.
constexpr size_t kEvenPositions = 25;
constexpr size_t kShaperSteps = 32;
constexpr size_t kGreyPositions = 1024;

std::vector<double> evenPositions(size_t count, double lower, double upper) {
    // For example, a count of 5 over 0..1 gives 0, 0.25, 0.5, 0.75 and 1.
    std::vector<double> positions;
    for (size_t i = 0; i < count; ++i)
        positions.push_back(lower +
                            (upper - lower) * static_cast<double>(i) / static_cast<double>(count - 1));
    return positions;
}

// Inputs at which the shaper's mean output has moved on by a further
// 1/kShaperSteps of its range: dense where the curve is steep.
std::vector<double> shaperPositions(const LUT1D& shaper, double lower, double upper) {
    std::vector<double> positions;
    const size_t n = shaper.size();
    // A shaper with fewer than two entries adds no positions.
    if (n < 2) return positions;
    auto mean = [&shaper](size_t i) {
        return (shaper.valueAtR(i) + shaper.valueAtG(i) + shaper.valueAtB(i)) / 3.0;
    };
    double low = mean(0), high = mean(0);
    for (size_t i = 1; i < n; ++i) {
        low = std::min(low, mean(i));
        high = std::max(high, mean(i));
    }
    // A mean output range of 0..1 gives a step of 1/32. A flat shaper gives a step of 0, so every
    // entry passes the test below.
    const double step = (high - low) / static_cast<double>(kShaperSteps);
    double last = mean(0);
    for (size_t i = 0; i < n; ++i) {
        // The first entry is always kept; later entries are kept only once their mean has moved at
        // least one step from the last kept entry.
        if (i != 0 && std::abs(mean(i) - last) < step) continue;
        last = mean(i);
        // The input value that shaper entry i stands for; entries outside the compared domain are
        // dropped.
        const double input = shaper.identityColorAtR(static_cast<double>(i), 0, 0).red();
        if (input >= lower && input <= upper) positions.push_back(input);
    }
    return positions;
}

} // namespace

// Returns the largest per-channel absolute difference between this cube's colorAtColor and the
// other LUT's. It checks a grid inside the other LUT's bounds (the even positions plus the
// shaper-dense ones, taken on all three axes) and a grey line of 1024 even values plus the
// shaper's entries.
double LUT3D::maximumShaperMergeError(const LUT& other) const {
    const double lower = other.inputLowerBound(), upper = other.inputUpperBound();
    std::vector<double> axis = evenPositions(kEvenPositions, lower, upper);
    std::vector<double> grey = evenPositions(kGreyPositions, lower, upper);
    if (shaper_) {
        const std::vector<double> dense = shaperPositions(*shaper_, lower, upper);
        axis.insert(axis.end(), dense.begin(), dense.end());
        // Every shaper entry along the grey axis, a few thousand at most.
        const size_t n = shaper_->size(), stride = std::max<size_t>(1, n / 4096);
        for (size_t i = 0; i < n; i += stride) {
            const double input = shaper_->identityColorAtR(static_cast<double>(i), 0, 0).red();
            if (input >= lower && input <= upper) grey.push_back(input);
        }
    }
    auto difference = [this, &other](const LUTColor& input) {
        const LUTColor a = colorAtColor(input), b = other.colorAtColor(input);
        return std::max(
            {std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
    };
    double worst = 0.0;
    for (double value : grey)
        worst = std::max(worst, difference(LUTColor(value, value, value)));
    // Across the cube: one slab per red position, in parallel.
    std::vector<double> slabs(axis.size(), 0.0);
    // Each red position writes only its own slab, so no two threads write the same value; both
    // LUTs' colorAtColor are called from several threads at once.
    tbb::parallel_for(size_t(0), axis.size(), [&](size_t r) {
        double slab = 0.0;
        for (double g : axis)
            for (double b : axis)
                slab = std::max(slab, difference(LUTColor(axis[r], g, b)));
        slabs[r] = slab;
    });
    for (double slab : slabs)
        worst = std::max(worst, slab);
    return worst;
}

} // namespace tintwell
