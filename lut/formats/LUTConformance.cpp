// Conformance turns any LUT into one a formatter accepts: the formatter's
// fixed constraints and the chosen options become an ordered list of actions,
// which run on a copy. The writing entry points then ask the formatter for
// the bytes. The LUT itself is never changed.
#include <algorithm>

#include "lut/formats/LUTFormatter.h"
#include "lut/formats/LUTShaperMerge.h"
#include "lut/formats/io/LUTFileWriting.h"
#include "lut/formats/io/LUTStreamedWriting.h"
#include "lut/model/LUTAction.h"
#include "lut/model/LUTException.h"
#include "lut/model/LUTKinds.h"
#include "lut/model/LUTLog.h"

namespace tintwell {

namespace {

bool isCurves(const LUT& lut) {
    return lut.archiveKind() == "LUT1D";
}
bool isCube(const LUT& lut) {
    return lut.archiveKind() == "LUT3D";
}

// A [low, high] pair of a constraints dictionary; a side that is not a number
// is free.
struct Range {
    std::optional<double> low;
    std::optional<double> high;
};

std::optional<Range> rangeFor(const Dictionary& constraints, const char* key) {
    auto it = constraints.find(key);
    if (it == constraints.end() || !it->is_array() || it->size() != 2) return std::nullopt;
    auto side = [](const Dictionary& value) -> std::optional<double> {
        return value.is_number() ? std::optional<double>(value.get<double>()) : std::nullopt;
    };
    return Range{side((*it)[0]), side((*it)[1])};
}

// The output range a file can hold: the formatter's constraint, narrowed to
// [0, 1] when the options make it store integers.
std::optional<Range> outputRangeFor(const LUTFormatter& formatter, const Dictionary& constraints,
                                    const Dictionary& options) {
    std::optional<Range> bounds = rangeFor(constraints, "outputBounds");
    if (!formatter.storesIntegerOutputsWithOptions(options)) return bounds;
    Range range = bounds.value_or(Range{});
    range.low = std::max(range.low.value_or(0.0), 0.0);
    range.high = std::min(range.high.value_or(1.0), 1.0);
    return range;
}

void addKindSteps(const LUTFormatter& formatter, const LUT& lut, std::vector<LUTActionPtr>& steps) {
    const auto type = formatter.outputType();
    if (isCurves(lut) && type == LUTFormatterOutputType::LUT3D)
        steps.push_back(LUTAction::actionWithLUTByConvertingToLUT3D());
    else if (isCube(lut) && type == LUTFormatterOutputType::LUT1D)
        steps.push_back(LUTAction::actionWithLUTByConvertingToLUT1D());
}

// Exact comparisons on purpose: any difference in the domain changes which
// input each sample stands for.
void addInputBoundsStep(const Range& bounds, const LUT& lut, std::vector<LUTActionPtr>& steps) {
    const double lower = lut.inputLowerBound(), upper = lut.inputUpperBound();
    const double wantedLower = bounds.low.value_or(lower), wantedUpper = bounds.high.value_or(upper);
    if (wantedLower != lower || wantedUpper != upper)
        steps.push_back(LUTAction::actionWithLUTByChangingInputLowerBound(wantedLower, wantedUpper));
}

void addOutputBoundsStep(const Range& bounds, const LUT& lut, std::vector<LUTActionPtr>& steps) {
    if (!bounds.low && !bounds.high) return;
    const double minimum = lut.minimumOutputValue(), maximum = lut.maximumOutputValue();
    const bool belowLow = bounds.low && minimum < *bounds.low;
    const bool aboveHigh = bounds.high && maximum > *bounds.high;
    if (belowLow || aboveHigh)
        steps.push_back(LUTAction::actionWithLUTByClampingLowerBound(bounds.low.value_or(minimum),
                                                                     bounds.high.value_or(maximum)));
}

std::optional<size_t> sizeFromNumber(const Dictionary& value) {
    if (value.is_number_unsigned()) return value.get<size_t>();
    if (value.is_number_integer()) {
        const int64_t number = value.get<int64_t>();
        return number >= 0 ? std::optional<size_t>(static_cast<size_t>(number)) : std::nullopt;
    }
    if (value.is_number_float()) {
        const double number = value.get<double>();
        return number >= 0 && number < 1e15 ? std::optional<size_t>(static_cast<size_t>(number))
                                            : std::nullopt;
    }
    return std::nullopt;
}

void addSizeLimitStep(const Range& limits, const LUT& lut, std::vector<LUTActionPtr>& steps) {
    const double size = static_cast<double>(lut.size());
    // When a maximum is given the minimum is not consulted.
    if (limits.high) {
        if (size > *limits.high)
            steps.push_back(LUTAction::actionWithLUTByResizingToSize(static_cast<size_t>(*limits.high)));
    } else if (limits.low && size < *limits.low) {
        steps.push_back(LUTAction::actionWithLUTByResizingToSize(static_cast<size_t>(*limits.low)));
    }
}

void addSizeOptionStep(const Dictionary& formatterOptions, const LUT& lut, std::vector<LUTActionPtr>& steps) {
    if (!formatterOptions.is_object()) return;
    auto wanted = formatterOptions.find("lutSize");
    if (wanted == formatterOptions.end()) return;
    const std::optional<size_t> size = sizeFromNumber(*wanted);
    if (!size) raisef("LUTActionsForLUTError", "The option lutSize is not a size: %s", wanted->dump());
    if (*size != lut.size()) steps.push_back(LUTAction::actionWithLUTByResizingToSize(*size));
}

std::string describeLUT(const LUT& lut) {
    return fmt::sprintf("%s of size %zu over [%g, %g]", lut.archiveKind(), lut.size(), lut.inputLowerBound(),
                        lut.inputUpperBound());
}

void logNotAValidWriter(const LUTFormatter& formatter, const LUT& lut, const Dictionary& options) {
    LUTLog(fmt::sprintf("%s is not a valid writer for LUT (%s) with options: %s.", formatter.formatterName(),
                        describeLUT(lut), options.dump()));
}

std::string joinedActionNames(const std::vector<LUTActionPtr>& steps) {
    std::string names;
    for (const auto& step : steps)
        names += (names.empty() ? "" : "\n") + step->actionName();
    return names;
}

LUTPtr applyStepsInOrder(LUTPtr lut, const std::vector<LUTActionPtr>& steps) {
    for (const auto& step : steps)
        lut = step->LUTByUsingActionBlockOnLUT(lut);
    return lut;
}

// What the derived conformance steps ask for as a whole. Run one after the
// other they would interpolate twice (re-bounding at the source's size, then
// resizing) and clamp before resampling, so the target's nodes would no
// longer hold the source's outputs at their inputs. Executed as a plan, the
// source is sampled once at the target lattice over the target bounds and
// clamped last.
// A formatter's own steps (averaging the curves of a mono file...) come after
// the derived ones and run after the plan, in their order.
struct ConformancePlan {
    LUTActionPtr kindChange;
    std::optional<std::pair<double, double>> inputBounds;
    std::optional<std::pair<double, double>> clamp;
    std::optional<size_t> size;
    std::vector<LUTActionPtr> trailingSteps;
};

std::optional<ConformancePlan> planFor(const std::vector<LUTActionPtr>& steps) {
    ConformancePlan plan;
    for (const auto& step : steps) {
        const std::string id = step->actionID();
        const Dictionary& parameters = step->actionMetadata();
        const bool derived = id == "ConvertTo3D" || id == "ConvertTo1D" || id == "ChangeInputBounds" ||
                             id == "Clamp" || id == "Resize";
        // A derived step after a formatter's own one: keep every step's place.
        if (derived && !plan.trailingSteps.empty()) return std::nullopt;
        if (id == "ConvertTo3D" || id == "ConvertTo1D")
            plan.kindChange = step;
        else if (id == "ChangeInputBounds")
            plan.inputBounds = {parameters.at("inputLowerBound").get<double>(),
                                parameters.at("inputUpperBound").get<double>()};
        else if (id == "Clamp")
            plan.clamp = {parameters.at("lowerBound").get<double>(),
                          parameters.at("upperBound").get<double>()};
        else if (id == "Resize")
            plan.size = parameters.at("size").get<size_t>();
        else
            plan.trailingSteps.push_back(step);
    }
    return plan;
}

LUTPtr resampled(const LUTPtr& lut, const ConformancePlan& plan) {
    const auto [lower, upper] =
        plan.inputBounds.value_or(std::make_pair(lut->inputLowerBound(), lut->inputUpperBound()));
    return lut->LUTByResamplingToSize(plan.size.value_or(lut->size()), lower, upper);
}

LUTPtr applyPlan(const LUTPtr& source, const ConformancePlan& plan) {
    LUTPtr lut = source;
    const bool curvesToCube = plan.kindChange && plan.kindChange->actionID() == "ConvertTo3D";
    // A cube becomes curves at its own size first; curves are resampled as
    // curves (exact at any node) and expanded to a cube of the final size.
    if (plan.kindChange && !curvesToCube) lut = plan.kindChange->LUTByUsingActionBlockOnLUT(lut);
    lut = resampled(lut, plan);
    if (curvesToCube)
        lut = plan.size ? LUTAsLUT3D(*lut, lut->size()) : plan.kindChange->LUTByUsingActionBlockOnLUT(lut);
    if (plan.clamp) lut = lut->LUTByClampingLowerBound(plan.clamp->first, plan.clamp->second);
    lut->copyMetaPropertiesFromLUT(*source);
    return applyStepsInOrder(lut, plan.trailingSteps);
}

} // namespace

LUTPtr LUTByApplyingConformanceActions(const LUTPtr& lut, const std::vector<LUTActionPtr>& steps) {
    if (steps.empty()) return lut;
    // A shaper merge comes first and already samples at the target's size
    // and domain; the rest runs on its plain cube as usual.
    if (isShaperMergeStep(*steps.front())) {
        LUTPtr merged = steps.front()->LUTByUsingActionBlockOnLUT(lut);
        return LUTByApplyingConformanceActions(merged, {steps.begin() + 1, steps.end()});
    }
    if (auto plan = planFor(steps)) return applyPlan(lut, *plan);
    return applyStepsInOrder(lut, steps);
}

std::vector<LUTActionPtr> LUTFormatter::conformanceLUTActionsForLUT(const LUT& lut,
                                                                    const Dictionary& options) const {
    if (!optionsAreValid(options))
        raisef("LUTActionsForLUTError", "Provided options don't pass the spec: %s", options.dump());
    const Dictionary formatterOptions = options.at(formatterID());
    const Dictionary constraints = constraintsWithOptions(options);

    std::vector<LUTActionPtr> steps;
    if (LUTActionPtr merge = shaperMergeStepForLUT(*this, lut, options)) steps.push_back(std::move(merge));
    addKindSteps(*this, lut, steps);
    if (auto bounds = rangeFor(constraints, "inputBounds")) addInputBoundsStep(*bounds, lut, steps);
    if (auto bounds = outputRangeFor(*this, constraints, options)) addOutputBoundsStep(*bounds, lut, steps);
    if (auto limits = rangeFor(constraints, "lutSize")) addSizeLimitStep(*limits, lut, steps);
    addSizeOptionStep(formatterOptions, lut, steps);
    return steps;
}

LUTPtr LUT::LUTByConformingLUTWithOptions(const Dictionary& options) const {
    LUTPtr result = copy();
    if (!options.is_object() || options.empty()) return result;
    const LUTFormatter* formatter = LUTFormatter::LUTFormatterWithID(options.begin().key());
    if (!formatter) return result;
    return LUTByApplyingConformanceActions(result, formatter->conformanceLUTActionsForLUT(*this, options));
}

std::optional<Bytes> LUT::dataFromLUTWithFormatterID(const std::string& formatterID,
                                                     const std::optional<Dictionary>& options) const {
    if (!options || options->is_null()) {
        LUTLog("Options can't be nil.");
        return std::nullopt;
    }
    const LUTFormatter* formatter = LUTFormatter::LUTFormatterWithID(formatterID);
    if (!formatter) {
        LUTLog("Formatter can't be nil.");
        return std::nullopt;
    }
    if (!formatter->isValidWriterForLUTType(*this)) {
        logNotAValidWriter(*formatter, *this, *options);
        return std::nullopt;
    }
    return formatter->dataFromLUT(*this, *options);
}

bool LUT::writeToURL(const std::filesystem::path& url, bool /*atomically*/, const std::string& formatterID,
                     const std::optional<Dictionary>& options, bool conformLUT) const {
    const LUTFormatter* formatter = LUTFormatter::LUTFormatterWithID(formatterID);
    if (!formatter) {
        LUTLog(fmt::sprintf("Formatter not found for ID \"%s\".", formatterID));
        return false;
    }
    LUTPtr working = copy();
    const Dictionary chosen = options && !options->is_null() ? *options : formatter->defaultOptions();
    if (!formatter->canWrite() || formatter->outputType() == LUTFormatterOutputType::None) {
        logNotAValidWriter(*formatter, *working, chosen);
        return false;
    }
    const std::vector<LUTActionPtr> steps = formatter->conformanceLUTActionsForLUT(*working, chosen);
    if (!conformLUT && !steps.empty()) {
        LUTLog("LUT requires conformance before saving. Info:\n" + joinedActionNames(steps));
        return false;
    }
    working = LUTByApplyingConformanceActions(working, steps);
    if (!formatter->isValidWriterForLUTType(*working)) {
        logNotAValidWriter(*formatter, *working, chosen);
        LUTLog("Formatter couldn't create data from LUT.");
        return false;
    }
    createFolderWithParents(url.parent_path());
    try {
        writeLUTFileAtomically(*formatter, *working, chosen, url);
    } catch (const LUTException& failure) {
        // A file that can't be written is an answer; the writer's own
        // errors reach the caller as they always have.
        if (failure.name() != "FileWriteError") throw;
        LUTLog(failure.reason());
        return false;
    }
    return true;
}

} // namespace tintwell
