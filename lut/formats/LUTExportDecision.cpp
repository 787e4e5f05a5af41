/*
 * Holds one export's choices and keeps them consistent with the chosen writer. Picking a formatter
 * reads its option specs into file-type variants. Picking a variant turns that variant's spec into
 * up to three named options, each a list of labels with one chosen. Dimension and size are clamped
 * to the output kind's range. The labels are then mapped back to spec values to build the
 * formatter's options dictionary, which drives both the conformance plan and the writer. Formatter
 * goes before variant, and variant before options, because each step clears what follows it; every
 * setter reports its change to the optional observer, and the choices round-trip through a CBOR
 * record.
 */
#include "lut/formats/LUTExportDecision.h"

#include "lut/formats/LUTShaperMerge.h"
#include "lut/model/LUT3D.h"

#include <algorithm>
#include <limits>

#include "lut/model/LUT1D.h"
#include "lut/model/LUTArchiveRecord.h"
#include "lut/model/LUTException.h"
#include "lut/model/LUTKinds.h"
#include "lut/model/LUTLog.h"

namespace tintwell {

namespace {

// Names reported after a change of formatter or variant, because each of these values may change
// with them; an observer that mirrors the decision must re-read all of them.
const char* const kDependentProperties[] = {"allFileTypeVariants",
                                            "option1Name",
                                            "option2Name",
                                            "option3Name",
                                            "option1Options",
                                            "option2Options",
                                            "option3Options",
                                            "option1",
                                            "option2",
                                            "option3",
                                            "outputDimension",
                                            "outputDimensionIsFlexible",
                                            "outputSize",
                                            "outputSizeIsFlexible",
                                            "preserveOutputSizeWhenPossible"};

// Collects the string "fileTypeVariant" of each option spec, in spec order. Specs lacking one are
// skipped, and a formatter whose allOptions is not an array offers no variants.
std::vector<std::string> variantsOf(const LUTFormatter& formatter) {
    std::vector<std::string> variants;
    const Dictionary specs = formatter.allOptions();
    if (!specs.is_array()) return variants;
    for (const auto& spec : specs) {
        auto variant = spec.find("fileTypeVariant");
        if (variant != spec.end() && variant->is_string()) variants.push_back(variant->get<std::string>());
    }
    return variants;
}

// True only for a non-empty array of specs; formatterOptionsFromDecision treats any other answer
// as a writer that takes no options.
bool formatterHasOptionSpecs(const LUTFormatter& formatter) {
    const Dictionary specs = formatter.allOptions();
    return specs.is_array() && !specs.empty();
}

} // namespace

// Copies every choice field but leaves observer_ empty, so a copy reports no changes until it is
// given its own observer.
LUTExportDecision::LUTExportDecision(const LUTExportDecision& other)
    : formatter_(other.formatter_), allFileTypeVariants_(other.allFileTypeVariants_),
      fileTypeVariant_(other.fileTypeVariant_), options_(other.options_),
      outputDimension_(other.outputDimension_), outputDimensionIsFlexible_(other.outputDimensionIsFlexible_),
      outputSize_(other.outputSize_), outputSizeIsFlexible_(other.outputSizeIsFlexible_),
      preserveOutputSizeWhenPossible_(other.preserveOutputSizeWhenPossible_) {}

LUTExportDecision& LUTExportDecision::operator=(const LUTExportDecision& other) {
    if (this == &other) return *this;
    ChangeObserver observer = std::move(observer_);
    *this = LUTExportDecision(other);
    observer_ = std::move(observer);
    return *this;
}

// Without an observer, changes simply go unreported.
void LUTExportDecision::notify(const std::string& property) const {
    if (observer_) observer_(property);
}

void LUTExportDecision::notifyDependents() const {
    for (const char* property : kDependentProperties)
        notify(property);
}

// --- formatter and variant --------------------------------------------------

void LUTExportDecision::setFormatterID(const std::string& formatterID) {
    // An unknown ID leaves the decision as it was; a known one goes through setFormatter with the
    // formatter's default options.
    if (const LUTFormatter* formatter = LUTFormatter::LUTFormatterWithID(formatterID))
        setFormatter(formatter);
}

// A refused formatter (null, unable to write, or of output type None) returns before any field is
// touched, so the previous choices stay whole. Otherwise variant and options are rebuilt from
// scratch: either from the formatter's default options dictionary or, when useDefaultOptions is
// false, by picking the first offered variant. setWithFormatterOptions passes false when it
// switches formatter, so it does not recurse into the defaults again.
void LUTExportDecision::setFormatter(const LUTFormatter* formatter, bool useDefaultOptions) {
    if (!formatter || !formatter->canWrite() || formatter->outputType() == LUTFormatterOutputType::None)
        return;
    formatter_ = formatter;
    allFileTypeVariants_ = variantsOf(*formatter);
    // Nothing of the previous formatter's choices may leak into this one.
    fileTypeVariant_.reset();
    clearOptions();
    if (useDefaultOptions)
        setWithFormatterOptions(formatter->defaultOptions());
    else if (!allFileTypeVariants_.empty())
        setFileTypeVariant(allFileTypeVariants_.front());

    // Only an Either formatter lets the user pick the dimension. LUT1D starts at 1 with 65536
    // entries and the remaining writable types at 3 with a 64-point cube, the largest size of each
    // kind.
    const LUTFormatterOutputType type = formatter->outputType();
    outputDimensionIsFlexible_ = type == LUTFormatterOutputType::Either;
    // The dimension goes first so that the size is clamped to its range.
    if (type == LUTFormatterOutputType::LUT1D) {
        setOutputDimension(1);
        setOutputSize(kMaximumCurveSize);
    } else {
        setOutputDimension(3);
        setOutputSize(kMaximumCubeSize);
    }
    // A new formatter goes back to keeping the source's size, so a size chosen for the previous
    // formatter is not applied unless it is chosen again.
    preserveOutputSizeWhenPossible_ = true;
    notify("formatter");
    notifyDependents();
}

// Compares each spec's "fileTypeVariant" value with the name. Specs without that key never match,
// and without a formatter or an array of specs there is no spec.
std::optional<Dictionary> LUTExportDecision::specForVariant(const std::string& variant) const {
    if (!formatter_) return std::nullopt;
    const Dictionary specs = formatter_->allOptions();
    if (!specs.is_array()) return std::nullopt;
    for (const auto& spec : specs) {
        auto name = spec.find("fileTypeVariant");
        if (name != spec.end() && *name == variant) return spec;
    }
    return std::nullopt;
}

// Resets the name, labels and choice of all three slots.
void LUTExportDecision::clearOptions() {
    options_ = {};
}

// An unoffered variant returns before anything changes. For an offered one, each field of its spec
// whose value is an object becomes an option, in the spec's iteration order. The field's key
// becomes the option name and the object's keys its labels, with the first label chosen by
// default. For example, "lutSize": {"17": 17, "33": 33} yields an option lutSize with labels "17"
// and "33". Fields beyond the third are dropped.
void LUTExportDecision::setFileTypeVariant(const std::string& variant) {
    if (std::find(allFileTypeVariants_.begin(), allFileTypeVariants_.end(), variant) ==
        allFileTypeVariants_.end())
        return;
    fileTypeVariant_ = variant;
    clearOptions();
    const std::optional<Dictionary> spec = specForVariant(variant);
    size_t index = 0;
    if (spec && spec->is_object()) {
        for (const auto& [key, labels] : spec->items()) {
            // Skips the variant's own name and any scalar field, since neither carries a choice.
            if (key == "fileTypeVariant" || !labels.is_object()) continue;
            if (index == kOptionCount) break;
            Option& option = options_[index++];
            option.name = key;
            for (const auto& entry : labels.items())
                option.labels.push_back(entry.key());
            if (!option.labels.empty()) option.chosen = option.labels.front();
        }
    }
    // A variant with a lutSize option fixes the size through that option, so a free output size is
    // allowed only when no option has that name. options_ was just cleared, so unused slots have
    // no name and cannot match.
    outputSizeIsFlexible_ =
        std::none_of(options_.begin(), options_.end(), [](const Option& o) { return o.name == "lutSize"; });
    notify("fileTypeVariant");
    notifyDependents();
}

// options_.at throws std::out_of_range for an index above 2. A label not in the option's list
// leaves the choice as it was and answers false. The reported property is 1-based, so index 0
// reports "option1".
bool LUTExportDecision::setOption(size_t index, const std::string& label) {
    Option& option = options_.at(index);
    if (std::find(option.labels.begin(), option.labels.end(), label) == option.labels.end()) return false;
    option.chosen = label;
    notify("option" + std::to_string(index + 1));
    return true;
}

// --- dimension and size -----------------------------------------------------

void LUTExportDecision::setOutputDimension(int dimension) {
    // The size is re-applied through setOutputSize so that it fits the new range: going from
    // dimension 1 with 4096 entries to dimension 3 cuts it to 64.
    outputDimension_ = dimension;
    notify("outputDimension");
    setOutputSize(outputSize_);
}

void LUTExportDecision::setOutputSize(size_t size) {
    // Any dimension other than 1 uses the cube limit. For a cube, 100 becomes 64, and 0 or 1
    // becomes 2.
    const size_t maximum = outputDimension_ == 1 ? kMaximumCurveSize : kMaximumCubeSize;
    outputSize_ = std::clamp<size_t>(size, 2, maximum);
    notify("outputSize");
}

void LUTExportDecision::setPreserveOutputSizeWhenPossible(bool preserve) {
    preserveOutputSizeWhenPossible_ = preserve;
    notify("preserveOutputSizeWhenPossible");
}

// --- options dictionary -----------------------------------------------------

bool LUTExportDecision::setWithFormatterOptions(const Dictionary& options) {
    // The first key is tried as a formatter ID. If it names a different formatter, that one is
    // installed first, without its defaults, so the options are read against its variants. A first
    // key that names no formatter keeps the current one, whose own ID is then looked up.
    if (!options.is_object() || options.empty()) return false;
    const LUTFormatter* requested = LUTFormatter::LUTFormatterWithID(options.begin().key());
    if (requested && requested != formatter_) setFormatter(requested, false);
    if (!formatter_) return false;

    auto given = options.find(formatter_->formatterID());
    // Requires both the inner object and a string variant the formatter offers. On failure the
    // variant and labels are untouched, though a formatter switch made above stands.
    if (given == options.end() || !given->is_object()) return false;
    auto variant = given->find("fileTypeVariant");
    if (variant == given->end() || !variant->is_string()) return false;
    const std::string variantName = variant->get<std::string>();
    if (std::find(allFileTypeVariants_.begin(), allFileTypeVariants_.end(), variantName) ==
        allFileTypeVariants_.end())
        return false;
    setFileTypeVariant(variantName);
    const std::optional<Dictionary> spec = specForVariant(variantName);
    if (!spec) return false;

    // Maps each given value back to its label: the option's spec object is searched for an entry
    // with an equal value, and that entry's key becomes the choice. Every named option is cleared
    // first, so an option the dictionary omits, or whose value no label carries, ends with no
    // choice and is left out by formatterOptionsFromDecision. Only options whose key appears are
    // reported.
    for (size_t k = 0; k < kOptionCount; ++k) {
        Option& option = options_[k];
        if (!option.name) continue;
        option.chosen.reset();
        auto value = given->find(*option.name);
        if (value == given->end()) continue;
        // Option names came from this same spec, so at finds the field.
        for (const auto& entry : spec->at(*option.name).items()) {
            if (entry.value() == *value) {
                option.chosen = entry.key();
                break;
            }
        }
        notify("option" + std::to_string(k + 1));
    }
    return true;
}

void LUTExportDecision::resetOptions() {
    // Without a formatter there are no defaults to return to, and nothing changes.
    if (formatter_) setWithFormatterOptions(formatter_->defaultOptions());
}

// Reverses setWithFormatterOptions: each chosen label is replaced by the value its spec maps it
// to, stored under the option's name, and the inner object is keyed by the formatter ID. Options
// with no name or no choice are left out.
std::optional<Dictionary> LUTExportDecision::formatterOptionsFromDecision() const {
    if (!formatter_) return std::nullopt;
    Dictionary result = Dictionary::object();
    // A writer without any option spec takes an empty options dictionary.
    if (!formatterHasOptionSpecs(*formatter_)) {
        result[formatter_->formatterID()] = Dictionary::object();
        return result;
    }
    // A formatter with specs needs a chosen variant whose spec exists; otherwise the decision is
    // incomplete and every caller gets no options.
    if (!fileTypeVariant_) return std::nullopt;
    const std::optional<Dictionary> spec = specForVariant(*fileTypeVariant_);
    if (!spec) return std::nullopt;
    Dictionary inner = Dictionary::object();
    inner["fileTypeVariant"] = *fileTypeVariant_;
    for (const Option& option : options_) {
        if (!option.name || !option.chosen) continue;
        inner[*option.name] = spec->at(*option.name).at(*option.chosen);
    }
    result[formatter_->formatterID()] = std::move(inner);
    return result;
}

std::vector<std::string> LUTExportDecision::conformanceActionNamesForLUT(const LUT& lut) const {
    std::vector<std::string> names;
    const std::optional<Dictionary> options = formatterOptionsFromDecision();
    if (!options) return names;
    // Only the action names are kept, for display.
    for (const auto& step : formatter_->conformanceLUTActionsForLUT(lut, *options))
        names.push_back(step->actionName());
    return names;
}

// With a size chosen, a shaper merge samples straight at it (the resize that
// follows then has nothing to do), and names the error of that merge.
void LUTExportDecision::mergeShaperAtChosenSize(const LUT& lut, std::vector<LUTActionPtr>& steps) const {
    // Applies only when a 3D source's plan begins with a shaper merge and the output stays 3D. The
    // merge's input bounds are read back from the step's metadata. The merge is then run once at
    // the chosen size to measure its maximum error, and the first step is replaced by a merge at
    // that size carrying that error.
    const auto* cube = dynamic_cast<const LUT3D*>(&lut);
    if (!cube || steps.empty() || !isShaperMergeStep(*steps.front()) || outputDimension_ != 3) return;
    const OrderedDictionary& merge = steps.front()->actionMetadata();
    const double lower = merge.at("inputLowerBound").get<double>(),
                 upper = merge.at("inputUpperBound").get<double>();
    const double error =
        cube->maximumShaperMergeError(*cube->LUT3DByMergingShaper(outputSize_, lower, upper));
    steps.front() = actionWithLUTByMergingShaper(outputSize_, lower, upper, error);
}

std::vector<LUTActionPtr> LUTExportDecision::actionsForLUT(const LUT& lut) const {
    const std::optional<Dictionary> options = formatterOptionsFromDecision();
    if (!options) return {};
    // The chosen kind and size join the formatter's own steps, so that the
    // whole conversion samples the source once.
    std::vector<LUTActionPtr> steps = formatter_->conformanceLUTActionsForLUT(lut, *options);
    // A conversion step is appended only when the formatter allows either kind and the source's
    // kind differs from the chosen dimension.
    if (outputDimensionIsFlexible_) {
        if (isLUT1D(lut) && outputDimension_ == 3)
            steps.push_back(LUTAction::actionWithLUTByConvertingToLUT3D());
        else if (isLUT3D(lut) && outputDimension_ == 1)
            steps.push_back(LUTAction::actionWithLUTByConvertingToLUT1D());
    }
    // While preserve is set, the source keeps whatever size the formatter's steps leave. A chosen
    // size is applied only when the variant has no lutSize option and preserve is off; the resize
    // then comes last, after any conversion.
    if (outputSizeIsFlexible_ && !preserveOutputSizeWhenPossible_) {
        mergeShaperAtChosenSize(lut, steps);
        steps.push_back(LUTAction::actionWithLUTByResizingToSize(outputSize_));
    }
    return steps;
}

std::optional<Bytes> LUTExportDecision::dataFromConformedLUT(const LUT& conformed) const {
    const std::optional<Dictionary> options = formatterOptionsFromDecision();
    if (!options) {
        LUTLog("Options can't be nil.");
        return std::nullopt;
    }
    return conformed.dataFromLUTWithFormatterID(formatter_->formatterID(), options);
}

std::optional<Bytes> LUTExportDecision::dataFromLUTByApplyingDecision(const LUT& lut,
                                                                      LUTPtr* conformedLUT) const {
    // Checked before copying, so an incomplete decision costs no conformance work. A copy of lut
    // is conformed, never lut itself. conformedLUT receives the result even when the writer yields
    // no bytes, but is left as it was if conforming or writing throws.
    if (!formatterOptionsFromDecision()) {
        LUTLog("Options can't be nil.");
        return std::nullopt;
    }
    const LUTPtr conformed = LUTByApplyingConformanceActions(lut.copy(), actionsForLUT(lut));
    std::optional<Bytes> bytes = dataFromConformedLUT(*conformed);
    if (conformedLUT) *conformedLUT = conformed;
    return bytes;
}

std::string LUTExportDecision::description() const {
    return formatter_ ? formatter_->nameWithExtensions() : "None";
}

// --- archive ----------------------------------------------------------------

Bytes LUTExportDecision::dataRepresentation() const {
    // Absent text is stored as null, so every key is present in each record.
    auto optionalText = [](const std::optional<std::string>& text) -> Dictionary {
        return text ? Dictionary(*text) : Dictionary(nullptr);
    };
    Dictionary record = Dictionary::object();
    record["formatterID"] = formatter_ ? Dictionary(formatter_->formatterID()) : Dictionary(nullptr);
    record["fileTypeVariant"] = optionalText(fileTypeVariant_);
    for (size_t k = 0; k < kOptionCount; ++k)
        record["option" + std::to_string(k + 1)] = optionalText(options_[k].chosen);
    record["preserveOutputSizeWhenPossible"] = preserveOutputSizeWhenPossible_;
    // These integer kinds match the checks in fieldsHaveTheirTypes: a value within 32-bit signed
    // range for the dimension and an unsigned one for the size.
    record["outputDimension"] = static_cast<int32_t>(outputDimension_);
    record["outputSize"] = static_cast<uint64_t>(outputSize_);
    return Dictionary::to_cbor(record);
}

namespace {

bool isTextOrNull(const Dictionary& value) {
    return value.is_string() || value.is_null();
}

bool isInt32(const Dictionary& value) {
    constexpr int64_t lowest = std::numeric_limits<int32_t>::min(),
                      highest = std::numeric_limits<int32_t>::max();
    // An unsigned value is range-checked on its own because it may exceed what int64_t holds. For
    // example, 4294967296 fails, as does -2147483649 on the signed path, while 3 passes.
    if (value.is_number_unsigned()) return value.get<uint64_t>() <= static_cast<uint64_t>(highest);
    return value.is_number_integer() && value.get<int64_t>() >= lowest && value.get<int64_t>() <= highest;
}

// Each field may be absent (the choice keeps its default) but not of another
// type: that is a damaged record.
bool fieldsHaveTheirTypes(const Dictionary& record) {
    // A missing key passes, while a present one must satisfy its check; null is accepted only for
    // the text fields.
    auto absentOr = [&record](const std::string& key, bool (*hasType)(const Dictionary&)) {
        auto it = record.find(key);
        return it == record.end() || hasType(*it);
    };
    for (const char* key : {"formatterID", "fileTypeVariant", "option1", "option2", "option3"})
        if (!absentOr(key, isTextOrNull)) return false;
    // outputSize must be unsigned, so a negative integer is refused rather than wrapped.
    return absentOr("preserveOutputSizeWhenPossible", [](const Dictionary& v) { return v.is_boolean(); }) &&
           absentOr("outputDimension", isInt32) &&
           absentOr("outputSize", [](const Dictionary& v) { return v.is_number_unsigned(); });
}

} // namespace

// Restores through the public setters, so each stored choice is validated as if a user made it. An
// unknown formatter, an unoffered variant or an unoffered label is skipped rather than failing the
// whole record. The new decision has no observer, so these steps report nothing.
std::optional<LUTExportDecision> LUTExportDecision::decisionFromDataRepresentation(const Bytes& data) {
    const std::optional<Dictionary> archived = archiveRecordFromBytes(data);
    if (!archived || !fieldsHaveTheirTypes(*archived)) return std::nullopt;
    const Dictionary& record = *archived;
    // Null and absent both read as no value.
    auto text = [&](const char* key) -> std::optional<std::string> {
        auto it = record.find(key);
        if (it == record.end() || !it->is_string()) return std::nullopt;
        return it->get<std::string>();
    };
    LUTExportDecision decision;
    // Applied in this order so that each step sees the one before it.
    if (auto formatterID = text("formatterID")) decision.setFormatterID(*formatterID);
    if (auto variant = text("fileTypeVariant")) decision.setFileTypeVariant(*variant);
    // Labels are matched against the options of the restored variant. A label the option no longer
    // offers leaves that option at its first label.
    for (size_t k = 0; k < kOptionCount; ++k)
        if (auto label = text(("option" + std::to_string(k + 1)).c_str())) decision.setOption(k, *label);
    auto preserve = record.find("preserveOutputSizeWhenPossible");
    if (preserve != record.end()) decision.setPreserveOutputSizeWhenPossible(preserve->get<bool>());
    auto dimension = record.find("outputDimension");
    // The stored dimension is clamped to 1–3 before use, so 0 becomes 1 and 7 becomes 3. It is set
    // before the size, so a stored curve size such as 4096 survives instead of being cut to the
    // cube limit of 64.
    if (dimension != record.end())
        decision.setOutputDimension(static_cast<int>(std::clamp<int64_t>(dimension->get<int64_t>(), 1, 3)));
    auto size = record.find("outputSize");
    if (size != record.end()) decision.setOutputSize(size->get<uint64_t>());
    return decision;
}

} // namespace tintwell
