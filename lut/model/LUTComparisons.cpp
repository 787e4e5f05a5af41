// Queries over a LUT's samples: extremes, comparisons and error metrics.
#include <algorithm>
#include <cmath>

#include <tbb/combinable.h>

#include "lut/model/LUT.h"

namespace tintwell {

void LUT::LUTSerialLoopWithBlock(const LUTPointBlock& block) const {
    const size_t n = size();
    for (size_t r = 0; r < n; ++r)
        for (size_t g = 0; g < n; ++g)
            for (size_t b = 0; b < n; ++b)
                block(r, g, b);
}

// --- extremes -------------------------------------------------------------------

namespace {

struct OutputExtremes {
    LUTColor minimum;
    LUTColor maximum;
    bool empty = true;

    void add(const LUTColor& c) {
        if (empty) {
            minimum = maximum = c;
            empty = false;
            return;
        }
        minimum = {std::min(minimum.red(), c.red()), std::min(minimum.green(), c.green()),
                   std::min(minimum.blue(), c.blue())};
        maximum = {std::max(maximum.red(), c.red()), std::max(maximum.green(), c.green()),
                   std::max(maximum.blue(), c.blue())};
    }

    void merge(const OutputExtremes& other) {
        if (other.empty) return;
        add(other.minimum);
        add(other.maximum);
    }
};

// Each worker thread keeps its own running extremes; merging them at the end
// gives the exact result whatever order the loop visits the samples in.
OutputExtremes outputExtremes(const LUT& lut) {
    tbb::combinable<OutputExtremes> partials;
    lut.LUTLoopWithBlock([&lut, &partials](size_t r, size_t g, size_t b) {
        if (const auto color = lut.colorAtR(r, g, b)) partials.local().add(*color);
    });
    OutputExtremes total;
    partials.combine_each([&total](const OutputExtremes& partial) { total.merge(partial); });
    return total;
}

} // namespace

LUTColor LUT::maximumOutputColor() const {
    return outputExtremes(*this).maximum;
}

LUTColor LUT::minimumOutputColor() const {
    return outputExtremes(*this).minimum;
}

double LUT::maximumOutputValue() const {
    return maximumOutputColor().maximumValue();
}

double LUT::minimumOutputValue() const {
    return minimumOutputColor().minimumValue();
}

// --- comparisons ----------------------------------------------------------------

bool LUT::equalsIdentityLUT() const {
    if (hasShaper()) return LUTByMergingShaper()->equalsIdentityLUT();
    LUTPtr identity = LUTOfSameKind(size(), inputLowerBound(), inputUpperBound());
    LUT& target = *identity;
    target.LUTLoopWithBlock([&target](size_t r, size_t g, size_t b) {
        target.setColor(target.identityColorAtR(r, g, b), r, g, b);
    });
    return equalsLUT(target);
}

bool LUT::equalsLUTEssence(const LUT& other, bool compareType, bool compareSize,
                           bool compareInputBounds) const {
    if (compareType && archiveKind() != other.archiveKind()) return false;
    if (compareSize && size() != other.size()) return false;
    if (!compareInputBounds) return true;
    return inputLowerBound() == other.inputLowerBound() && inputUpperBound() == other.inputUpperBound();
}

// --- error metrics --------------------------------------------------------------

namespace {

const LUTColor kIncomparable(1000000.0, 1000000.0, 1000000.0);

struct ChannelTotals {
    double red = 0.0, green = 0.0, blue = 0.0;
    size_t samples = 0;
};

// Folds combine(total, p, q) over every pair of corresponding samples, visited
// serially in the kind's fixed order; `samples` counts the visits.
template <class Combine> ChannelTotals foldSamplePairs(const LUT& a, const LUT& b, Combine combine) {
    ChannelTotals totals;
    a.LUTSerialLoopWithBlock([&](size_t r, size_t g, size_t bIndex) {
        const LUTColor p = a.colorAtR(r, g, bIndex).value_or(LUTColor());
        const LUTColor q = b.colorAtR(r, g, bIndex).value_or(LUTColor());
        totals.red = combine(totals.red, p.red(), q.red());
        totals.green = combine(totals.green, p.green(), q.green());
        totals.blue = combine(totals.blue, p.blue(), q.blue());
        ++totals.samples;
    });
    return totals;
}

double finiteOrZero(double value) {
    return std::isfinite(value) ? value : 0.0;
}

// The sums are divided by the number of samples visited per channel, so a
// mean over curves is a mean over their entries, as it is over a lattice.
LUTColor meanOf(const ChannelTotals& totals) {
    if (totals.samples == 0) return {};
    const auto n = static_cast<double>(totals.samples);
    return {totals.red / n, totals.green / n, totals.blue / n};
}

// A shaped cube's samples stand for other inputs than a plain lattice's: it
// is compared through its merge, at the other LUT's size when that one is
// plain.
template <class Metric> LUTColor throughMergedShapers(const LUT& a, const LUT& b, Metric metric) {
    // Two shaped cubes meet at the first one's own merge size.
    const LUTPtr mergedA = !a.hasShaper()  ? nullptr
                           : b.hasShaper() ? a.LUTByMergingShaper()
                                           : a.LUTByResizingToSize(b.size());
    const size_t n = mergedA ? mergedA->size() : a.size();
    const LUTPtr mergedB = b.hasShaper() ? b.LUTByResizingToSize(n) : nullptr;
    return metric(mergedA ? *mergedA : a, mergedB ? *mergedB : b);
}

} // namespace

LUTColor LUT::maximumAbsoluteError(const LUT& other) const {
    if (hasShaper() || other.hasShaper())
        return throughMergedShapers(*this, other,
                                    [](const LUT& a, const LUT& b) { return a.maximumAbsoluteError(b); });
    if (!equalsLUTEssence(other, true, true, true)) return kIncomparable;
    const ChannelTotals totals = foldSamplePairs(
        *this, other, [](double largest, double p, double q) { return std::max(largest, std::fabs(p - q)); });
    return {totals.red, totals.green, totals.blue};
}

LUTColor LUT::averageAbsoluteError(const LUT& other) const {
    if (hasShaper() || other.hasShaper())
        return throughMergedShapers(*this, other,
                                    [](const LUT& a, const LUT& b) { return a.averageAbsoluteError(b); });
    if (!equalsLUTEssence(other, true, true, true)) return kIncomparable;
    return meanOf(foldSamplePairs(
        *this, other, [](double sum, double p, double q) { return sum + finiteOrZero(std::fabs(p - q)); }));
}

LUTColor LUT::symetricalMeanAbsolutePercentageError(const LUT& other) const {
    if (hasShaper() || other.hasShaper())
        return throughMergedShapers(*this, other, [](const LUT& a, const LUT& b) {
            return a.symetricalMeanAbsolutePercentageError(b);
        });
    if (!equalsLUTEssence(other, true, true, true)) return kIncomparable;
    // 0/0 where both samples are 0 is no error at all.
    return meanOf(foldSamplePairs(*this, other, [](double sum, double p, double q) {
        return sum + finiteOrZero(std::fabs(p - q) / (q + p));
    }));
}

} // namespace tintwell
