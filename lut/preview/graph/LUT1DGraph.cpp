// The curve graph model: scales, grid, identity line, curves, cross-hair and
// read-out of a 1D LUT in a view of a given size.
#include "lut/preview/graph/LUT1DGraph.h"

#include <algorithm>
#include <cmath>

#include "lut/model/LUTException.h"

namespace tintwell {

// Refuses a null LUT or one with fewer than 2 entries, because every x scale divides by size - 1.
// LUTs longer than kMaximumEntries are resampled first. The output extremes and the identity test
// are then cached once, since the scales and identityLine read them on every call.
LUT1DGraph::LUT1DGraph(std::shared_ptr<const LUT1D> lut) {
    if (!lut || lut->size() < 2) raise("LUTCreationError", "A curve graph needs at least two entries.");
    if (lut->size() > kMaximumEntries)
        lut = std::dynamic_pointer_cast<const LUT1D>(lut->LUTByResizingToSize(kMaximumEntries));
    lut_ = std::move(lut);
    minimumOutputValue_ = lut_->minimumOutputValue();
    maximumOutputValue_ = lut_->maximumOutputValue();
    isIdentity_ = lut_->equalsIdentityLUT();
}

// The plotted range is widened to include 0 and 1. For example, outputs from -0.2 to 0.8 plot from
// -0.2 to 1.0.
double LUT1DGraph::lowestPlotted() const {
    return std::min(minimumOutputValue_, 0.0);
}
double LUT1DGraph::highestPlotted() const {
    return std::max(maximumOutputValue_, 1.0);
}

// Index 0 maps to the left edge and the last index to `width`. With 5 entries and width 400, index
// 2 maps to 2 * 400 / 4 = 200.
double LUT1DGraph::xForIndex(double index, double width) const {
    return index * width / lastIndex();
}

// With outputs from -0.2 to 1.0 and height 120, value 0 maps to (0 + 0.2) * 120 / 1.2 = 20 above
// the bottom edge.
double LUT1DGraph::yForValue(double value, double height) const {
    const double lo = lowestPlotted();
    return (value - lo) * height / (highestPlotted() - lo);
}

// The count is at least 2 because the constructor refuses shorter LUTs, so count - 1 is never
// zero. The min keeps rounding from pushing the last line past `length`. With 5 entries and length
// 400 the lines sit at 0, 100, 200, 300 and 400.
std::vector<double> LUT1DGraph::gridPositions(double length) const {
    const size_t count = std::min(lut_->size(), kMaximumGridLines);
    std::vector<double> positions;
    positions.reserve(count);
    for (size_t k = 0; k < count; ++k)
        positions.push_back(
            std::min(static_cast<double>(k) * length / static_cast<double>(count - 1), length));
    return positions;
}

std::optional<LUTGraphSegment> LUT1DGraph::identityLine(double width, double height) const {
    if (isIdentity_) return std::nullopt;
    // While the outputs stay inside the input domain the plotted range is the
    // domain's, and the identity is the diagonal; otherwise it runs from
    // value 0 to value 1 on the stretched vertical scale.
    const bool outputsInsideDomain =
        maximumOutputValue_ <= lut_->inputUpperBound() && lut_->inputLowerBound() <= minimumOutputValue_;
    if (outputsInsideDomain) return LUTGraphSegment{{0.0, 0.0}, {width, height}};
    return LUTGraphSegment{{0.0, yForValue(0.0, height)}, {width, yForValue(1.0, height)}};
}

// Every y lies inside the view, because the plotted range always contains the cached output
// extremes.
std::array<std::vector<LUTGraphPoint>, 3> LUT1DGraph::curves(double width, double height) const {
    const auto channels = lut_->rgbCurveArray();
    std::array<std::vector<LUTGraphPoint>, 3> paths;
    for (size_t c = 0; c < 3; ++c) {
        paths[c].reserve(channels[c].size());
        for (size_t i = 0; i < channels[c].size(); ++i)
            paths[c].push_back({xForIndex(static_cast<double>(i), width), yForValue(channels[c][i], height)});
    }
    return paths;
}

// The pointer is rounded before the bounds test. A NaN pointer or a width of zero or less fails
// the negated test and gets no overlay. With width 400 and 5 entries, x = 100 gives the fractional
// index 1, which is read with interpolation. Each channel's y is rounded to a whole pixel.
std::optional<LUTGraphOverlay> LUT1DGraph::overlayAt(double pointerX, double width, double height) const {
    const double x = std::round(pointerX);
    if (!(width > 0.0 && x >= 0.0 && x <= width)) return std::nullopt;
    const double index = x / width * lastIndex();
    const LUTColor color = lut_->colorAtInterpolatedR(index, index, index);
    return LUTGraphOverlay{x,
                           {std::round(yForValue(color.red(), height)),
                            std::round(yForValue(color.green(), height)),
                            std::round(yForValue(color.blue(), height))}};
}

LUTGraphReadOut LUT1DGraph::readOutAt(double pointerX, double width) const {
    // A NaN pointer reads the first entry rather than an undefined index.
    const double x = std::isnan(pointerX) ? 0.0 : std::clamp(pointerX, 0.0, width);
    // A width of zero reads index 0 instead of dividing by zero. The output and the identity input
    // are both read at the same fractional index.
    const double index = width > 0.0 ? x / width * lastIndex() : 0.0;
    return {index, lut_->colorAtInterpolatedR(index, index, index),
            lut_->identityColorAtR(index, index, index)};
}

LUTStyledText LUT1DGraph::colorizedColorTransformationString(const LUTColor& start, const LUTColor& end) {
    // The separator run carries no colour. Both colours print six decimals per channel.
    LUTStyledText text = start.colorizedAttributedStringWithFormat("%.6f");
    text.runs.push_back({" \u2023 ", std::nullopt});
    for (auto& run : end.colorizedAttributedStringWithFormat("%.6f").runs)
        text.runs.push_back(std::move(run));
    return text;
}

} // namespace tintwell
