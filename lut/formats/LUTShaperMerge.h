// Conformance of a cube that carries a 1D input shaper (LUT3D::shaper) for a
// writer that cannot hold one: the shaper and the lattice are merged into one
// plain cube, at a size chosen to keep the merge's error small, and the step
// is named with that error so the export can report what the merge cost.
#pragma once

#include <cstddef>

#include "lut/formats/LUTFormatter.h"
#include "lut/model/LUTAction.h"

namespace tintwell {

class LUT3D;

inline constexpr const char* kMergeShaperActionID = "MergeShaper";
// Merges are judged against this: the colour tolerance of LUT equality.
inline constexpr double kShaperMergeErrorThreshold = 0.0005;
// Without a size fixed by the format, merges are tried up to this size (the
// largest cube an export offers).
inline constexpr size_t kMaximumMergedShaperSize = 64;

// The merge of a shaped cube at `size` points per axis over [lower, upper]
// ("MergeShaper"), its name giving `maximumError`. On a LUT without a shaper
// the step resamples the same way.
LUTActionPtr actionWithLUTByMergingShaper(size_t size, double lower, double upper, double maximumError);

// The smallest of a few sizes up to `maximum` whose merge stays within
// kShaperMergeErrorThreshold of the shaped cube, else `maximum`; `error`
// receives the chosen merge's maximum error.
size_t mergedShaperSizeForLUT(const LUT3D& lut, double lower, double upper, size_t maximum, double& error);

// The merge step conformance runs first, or nothing when the LUT has no
// shaper or the formatter keeps it with these options. A size the format
// fixes (its "lutSize" option or largest allowed size) is merged to directly,
// and so is the format's input domain, so the cube is sampled only once.
LUTActionPtr shaperMergeStepForLUT(const LUTFormatter& formatter, const LUT& lut, const Dictionary& options);

// True for the step made above.
bool isShaperMergeStep(const LUTAction& step);

} // namespace tintwell
