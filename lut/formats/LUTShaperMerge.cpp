/*
 * Plans how a 3D LUT's 1D shaper is folded into its cube when the target formatter cannot hold a
 * shaper. shaperMergeStepForLUT decides whether a merge is needed and takes the input bounds from
 * the formatter's constraints. It gets a cube size either fixed by options or constraints or found
 * by mergedShaperSizeForLUT, and returns the merge as a LUTAction. isShaperMergeStep later
 * recognises such an action by its ID.
 */
#include "lut/formats/LUTShaperMerge.h"

#include <algorithm>

#include "lut/formats/text/LUTIntegerText.h"
#include "lut/model/LUT3D.h"
#include "lut/model/LUTException.h"

namespace tintwell {

namespace {

// A bound of a constraints dictionary as a lattice size.
std::optional<size_t> sizeValue(const Dictionary& value) {
    // Floats are truncated, and only those from 0 up to below 1e15 convert, which keeps the cast
    // defined: 33.7 gives 33, while −1 or a string gives none.
    if (value.is_number_unsigned()) return value.get<size_t>();
    if (value.is_number_integer() && value.get<int64_t>() >= 0)
        return static_cast<size_t>(value.get<int64_t>());
    if (value.is_number_float() && value.get<double>() >= 0 && value.get<double>() < 1e15)
        return static_cast<size_t>(value.get<double>());
    return std::nullopt;
}

std::optional<size_t> fixedSize(const LUTFormatter& formatter, const Dictionary& options) {
    // A lutSize in the per-formatter options object wins over the constraints. From the
    // constraints the upper end is used, so [2, 65] gives 65. The range check is left to the
    // caller.
    auto inner = options.find(formatter.formatterID());
    if (inner != options.end() && inner->is_object())
        if (const auto size = integerOption(*inner, "lutSize"); size && *size >= 0)
            return static_cast<size_t>(*size);
    const Dictionary constraints = formatter.constraintsWithOptions(options);
    auto limits = constraints.find("lutSize");
    if (limits != constraints.end() && limits->is_array() && limits->size() == 2)
        return sizeValue((*limits)[1]);
    return std::nullopt;
}

std::pair<double, double> targetBounds(const LUTFormatter& formatter, const LUT& lut,
                                       const Dictionary& options) {
    double lower = lut.inputLowerBound(), upper = lut.inputUpperBound();
    const Dictionary constraints = formatter.constraintsWithOptions(options);
    auto bounds = constraints.find("inputBounds");
    // A bound that is not a number, such as null, keeps the LUT's own bound on that end.
    if (bounds != constraints.end() && bounds->is_array() && bounds->size() == 2) {
        if ((*bounds)[0].is_number()) lower = (*bounds)[0].get<double>();
        if ((*bounds)[1].is_number()) upper = (*bounds)[1].get<double>();
    }
    return {lower, upper};
}

} // namespace

LUTActionPtr actionWithLUTByMergingShaper(size_t size, double lower, double upper, double maximumError) {
    // Size and bounds are captured by value; a LUT that is not 3D is resampled to the size instead
    // of merged.
    auto block = [size, lower, upper](const LUTPtr& lut) -> LUTPtr {
        if (const auto* cube = dynamic_cast<const LUT3D*>(lut.get()))
            return cube->LUT3DByMergingShaper(size, lower, upper);
        return lut->LUTByResamplingToSize(size, lower, upper);
    };
    OrderedDictionary metadata = {{"id", kMergeShaperActionID},
                                  {"size", static_cast<uint64_t>(size)},
                                  {"inputLowerBound", lower},
                                  {"inputUpperBound", upper},
                                  {"maximumError", maximumError}};
    return LUTAction::actionWithBlock(
        block, fmt::sprintf("Merge 1D shaper into %zu-point cube (max error %.6f)", size, maximumError),
        std::move(metadata));
}

size_t mergedShaperSizeForLUT(const LUT3D& lut, double lower, double upper, size_t maximum, double& error) {
    // Candidates are 17, 33 and 49 where they fall below the clamped maximum, then the maximum
    // itself: with a maximum of 40, the sizes tried are 17, 33 and 40. error is always set, ending
    // as the error of the last size tried. Each try builds a full merged cube.
    maximum = std::clamp<size_t>(maximum, 2, LUT3D::kMaximumSize);
    std::vector<size_t> candidates;
    for (size_t size : {size_t(17), size_t(33), size_t(49)})
        if (size < maximum) candidates.push_back(size);
    candidates.push_back(maximum);
    for (size_t size : candidates) {
        error = lut.maximumShaperMergeError(*lut.LUT3DByMergingShaper(size, lower, upper));
        if (error <= kShaperMergeErrorThreshold) return size;
    }
    return maximum;
}

LUTActionPtr shaperMergeStepForLUT(const LUTFormatter& formatter, const LUT& lut, const Dictionary& options) {
    const auto* cube = dynamic_cast<const LUT3D*>(&lut);
    // Null means no merge step: the LUT is not 3D, it has no shaper, or the formatter can hold the
    // shaper.
    if (!cube || !cube->hasShaper() || formatter.holdsShaperWithOptions(options)) return nullptr;
    const auto [lower, upper] = targetBounds(formatter, lut, options);
    double error = 0.0;
    size_t size = 0;
    // A fixed size outside 2 to the maximum is ignored and the search runs instead; a valid fixed
    // size still has its error measured for the action's metadata.
    if (const auto fixed = fixedSize(formatter, options);
        fixed && *fixed >= 2 && *fixed <= LUT3D::kMaximumSize) {
        size = *fixed;
        error = cube->maximumShaperMergeError(*cube->LUT3DByMergingShaper(size, lower, upper));
    } else {
        size = mergedShaperSizeForLUT(*cube, lower, upper, kMaximumMergedShaperSize, error);
    }
    return actionWithLUTByMergingShaper(size, lower, upper, error);
}

bool isShaperMergeStep(const LUTAction& step) {
    return step.actionID() == kMergeShaperActionID;
}

} // namespace tintwell
