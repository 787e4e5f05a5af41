// The curve graph as plain data, free of any widget toolkit: for a view of a
// given width and height (y growing upward from the bottom edge) it says
// where the grid lines, the identity line, the three curves, the sample dots
// and the pointer's cross-hair go, and what the read-out under the pointer
// is. A view only strokes what this computes, so the drawing rules are tested
// without a display.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <vector>

#include "lut/model/LUT1D.h"
#include "lut/model/LUTStyledText.h"

namespace tintwell {

struct LUTGraphPoint {
    double x = 0.0;
    double y = 0.0;
};

struct LUTGraphSegment {
    LUTGraphPoint from;
    LUTGraphPoint to;
};

// The cross-hair at the pointer: a vertical line at `x` and one horizontal
// line per channel at the curve's height there.
struct LUTGraphOverlay {
    double x = 0.0;
    std::array<double, 3> channelY{};
};

// What the pointer is over: the fractional entry index, the LUT's output
// there and the input it stands for.
struct LUTGraphReadOut {
    double index = 0.0;
    LUTColor output;
    LUTColor input;
};

class LUT1DGraph {
  public:
    // Longer LUTs are resampled: a curve never has more vertices than a
    // screen has pixels to show them.
    static constexpr size_t kMaximumEntries = 4096;
    static constexpr size_t kMaximumGridLines = 64;
    // Dots on every sample only while they stay apart.
    static constexpr size_t kMaximumDottedEntries = 64;

    // Raises "LUTCreationError" for a LUT of fewer than 2 entries, which has
    // no width to plot.
    explicit LUT1DGraph(std::shared_ptr<const LUT1D> lut);

    const LUT1D& lut() const { return *lut_; }
    double minimumOutputValue() const { return minimumOutputValue_; }
    double maximumOutputValue() const { return maximumOutputValue_; }

    // The scales: entry index to x, LUT value to y. The plotted value range
    // always contains [0, 1].
    double xForIndex(double index, double width) const;
    double yForValue(double value, double height) const;

    // Positions of the grid's lines along one side of `length`:
    // min(size, kMaximumGridLines) of them, from 0 to `length`.
    std::vector<double> gridPositions(double length) const;
    // Nothing for an identity LUT, whose curves lie on it.
    std::optional<LUTGraphSegment> identityLine(double width, double height) const;
    // Red, green and blue polylines, one vertex per entry.
    std::array<std::vector<LUTGraphPoint>, 3> curves(double width, double height) const;
    bool showsSampleDots() const { return lut_->size() <= kMaximumDottedEntries; }

    // Nothing when the pointer, rounded to a whole pixel, is left or right of
    // the view.
    std::optional<LUTGraphOverlay> overlayAt(double pointerX, double width, double height) const;
    // The pointer is held inside the view: at or past the right edge it reads
    // the last entry.
    LUTGraphReadOut readOutAt(double pointerX, double width) const;
    // The read-out as text: input, " ‣ ", output, each channel in its colour.
    static LUTStyledText colorizedColorTransformationString(const LUTColor& start, const LUTColor& end);

  private:
    double lastIndex() const { return static_cast<double>(lut_->size() - 1); }
    double lowestPlotted() const;
    double highestPlotted() const;

    std::shared_ptr<const LUT1D> lut_;
    double minimumOutputValue_ = 0.0;
    double maximumOutputValue_ = 0.0;
    bool isIdentity_ = false;
};

} // namespace tintwell
