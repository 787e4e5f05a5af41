/*
 * Turns a user's export request into a ready LUTExportDecision and conformance plan, raising an
 * error with a readable explanation at each choice that cannot be honoured.
 * decisionForExportRequest picks the writer (by ID, otherwise by the output path's extension),
 * then the variant, then the options. settleExportForLUT, called afterwards with the source LUT,
 * fixes dimension and size and returns the plan. Error messages list what would have been
 * accepted, built with quotedList and writableFormatsText.
 */
#include "lut/formats/LUTExportRequest.h"

#include <algorithm>

#include "lut/model/LUTException.h"
#include "lut/model/LUTKinds.h"

namespace tintwell {

namespace fs = std::filesystem;

namespace {

// The product's own format owns ".dat", which other writers share.
constexpr const char* kDATFormatterID = "kvnDAT";

// Puts ", " between items: {"a", "b"} gives "a, b", and no items give an empty string.
std::string joined(const std::vector<std::string>& items) {
    std::string text;
    for (const auto& item : items)
        text += (text.empty() ? "" : ", ") + item;
    return text;
}

// Every refused choice raises kLUTExportChoiceError; being [[noreturn]], it needs no return after
// it at call sites.
[[noreturn]] void refuseChoice(const std::string& reason) {
    raise(kLUTExportChoiceError, reason);
}

// Formatters that only read are named as such: "no format has this ID"
// would be wrong for them.
void refuseReadOnly(const LUTFormatter* formatter) {
    // Returns quietly for null, for a writer, and for a formatter that neither reads nor writes;
    // only a reader that cannot write raises.
    if (formatter && formatter->canRead() && !formatter->canWrite())
        refuseChoice("\"" + formatter->formatterID() + "\" (" + formatter->formatterName() +
                     ") only reads files; it can't write them. Writable formats: " + writableFormatsText() +
                     ".");
}

const LUTFormatter& writerWithID(const std::string& formatterID) {
    // The read-only check comes first and uses LUTFormatterClassWithID, so such a formatter gets
    // its specific message rather than the generic one below.
    refuseReadOnly(LUTFormatter::LUTFormatterClassWithID(formatterID));
    const LUTFormatter* formatter = LUTFormatter::LUTFormatterWithID(formatterID);
    if (!formatter || !formatter->canWrite())
        refuseChoice("No writable format has the ID \"" + formatterID +
                     "\". Writable formats: " + writableFormatsText() + ".");
    return *formatter;
}

const LUTFormatter& writerForExtension(const fs::path& output) {
    const std::string extension = LUTFormatter::lowercaseExtension(output);
    if (extension.empty())
        refuseChoice("\"" + output.string() +
                     "\" has no extension to choose a format by; add one (\".cube\") or choose a format by "
                     "ID. Writable formats: " +
                     writableFormatsText() + ".");
    // "dat" skips the extension lookup and goes straight to the DAT formatter, so writerWithID's
    // errors apply to it.
    if (extension == "dat") return writerWithID(kDATFormatterID);
    // The first formatter listed for the extension that can write wins. Failing that, unregistered
    // formatters claiming the extension are checked, so a read-only format raises its specific
    // message before the generic one.
    for (const LUTFormatter* formatter : LUTFormatter::LUTFormattersForFileExtension(extension))
        if (formatter->canWrite()) return *formatter;
    for (const LUTFormatter* formatter : LUTFormatter::unregisteredFormatters()) {
        const auto& extensions = formatter->fileExtensions();
        if (std::find(extensions.begin(), extensions.end(), extension) != extensions.end())
            refuseReadOnly(formatter);
    }
    // Reached only when no writer was found; refuseChoice does not return, so the function never
    // runs off its end.
    refuseChoice("No format writes \"." + extension +
                 "\" files; choose another extension or a format by ID. Writable formats: " +
                 writableFormatsText() + ".");
}

void chooseVariant(LUTExportDecision& decision, const std::string& variant) {
    const auto& offered = decision.allFileTypeVariants();
    // setFileTypeVariant ignores an unoffered variant silently, so the check is repeated here to
    // raise with the list of offered variants.
    if (std::find(offered.begin(), offered.end(), variant) == offered.end())
        refuseChoice(decision.description() + " has no variant \"" + variant +
                     "\". Variants: " + quotedList(offered) + ".");
    decision.setFileTypeVariant(variant);
}

void chooseOption(LUTExportDecision& decision, const std::string& name, const std::string& label) {
    std::vector<std::string> names;
    // Names are gathered while the slots are scanned. They are used only for the message when no
    // slot matches, by which point every named slot has been collected.
    for (size_t k = 0; k < LUTExportDecision::kOptionCount; ++k) {
        const auto& optionName = decision.optionName(k);
        if (!optionName) continue;
        names.push_back(*optionName);
        if (*optionName != name) continue;
        if (!decision.setOption(k, label))
            refuseChoice("Option \"" + name + "\" offers no label \"" + label +
                         "\". Offered: " + quotedList(decision.optionOptions(k)) + ".");
        // The first matching option ends the search, whether or not the label was accepted.
        return;
    }
    refuseChoice(
        "Variant \"" + decision.fileTypeVariant().value_or("") + "\" has no option \"" + name + "\"." +
        (names.empty() ? std::string(" It has no options.") : " Options: " + quotedList(names) + "."));
}

int formatterDimension(const LUTFormatter& formatter) {
    return formatter.outputType() == LUTFormatterOutputType::LUT1D ? 1 : 3;
}

// Needs decision.formatter() set, as decisionForExportRequest ensures. For a fixed formatter, a
// requested dimension must equal its own (1 for LUT1D, 3 otherwise) and nothing changes. For a
// flexible one, an absent request follows the source: a 1D LUT gives 1 and any other LUT gives 3.
void chooseDimension(LUTExportDecision& decision, const LUT& lut, std::optional<int> dimension) {
    if (dimension && *dimension != 1 && *dimension != 3)
        raise(kLUTExportSizeError, "A LUT's dimension is 1 or 3, not " + std::to_string(*dimension) + ".");
    const LUTFormatter& formatter = *decision.formatter();
    if (!decision.outputDimensionIsFlexible()) {
        if (dimension && *dimension != formatterDimension(formatter))
            raise(kLUTExportSizeError, formatter.nameWithExtensions() + " writes only " +
                                           std::to_string(formatterDimension(formatter)) + "D LUTs.");
        return;
    }
    decision.setOutputDimension(dimension.value_or(isLUT1D(lut) ? 1 : 3));
}

void chooseSize(LUTExportDecision& decision, std::optional<size_t> size) {
    if (!size) return;
    // A variant with a lutSize option fixes the size, so any requested size is refused here, even
    // one the option offers.
    if (!decision.outputSizeIsFlexible())
        raise(kLUTExportSizeError, decision.description() + " variant \"" +
                                       decision.fileTypeVariant().value_or("") +
                                       "\" has a fixed size; choose it by its lutSize option (offered: " +
                                       quotedList(decision.option1Options()) + ").");
    // The range depends on the dimension already settled, which is why settleExportForLUT chooses
    // the dimension first: 4096 is accepted for a 1D LUT but refused for a 3D one.
    const size_t maximum = decision.outputDimension() == 1 ? LUTExportDecision::kMaximumCurveSize
                                                           : LUTExportDecision::kMaximumCubeSize;
    if (*size < 2 || *size > maximum)
        raise(kLUTExportSizeError, "A " + std::to_string(decision.outputDimension()) +
                                       "D LUT's size must lie in [2, " + std::to_string(maximum) + "], not " +
                                       std::to_string(*size) + ".");
    // Turning preserve off is what makes actionsForLUT append the resize.
    decision.setPreserveOutputSizeWhenPossible(false);
    decision.setOutputSize(*size);
}

bool storesIntegers(const LUTExportDecision& decision) {
    // False without a formatter or with an incomplete decision.
    const std::optional<Dictionary> options = decision.formatterOptionsFromDecision();
    const LUTFormatter* formatter = decision.formatter();
    return formatter && options && formatter->storesIntegerOutputsWithOptions(*options);
}

void refuseIfConformanceNeeded(const LUTExportDecision& decision, const LUT& lut) {
    // Only the formatter's own conformance steps count here; the dimension and size steps that
    // actionsForLUT adds are not checked.
    const std::vector<std::string> names = decision.conformanceActionNamesForLUT(lut);
    if (names.empty()) return;
    raise(kLUTConformanceError, "The LUT needs conformance before saving (" +
                                    joined(explainedConformanceStepNames(decision, names)) +
                                    "), and conforming is turned off.");
}

} // namespace

std::string quotedList(const std::vector<std::string>& items) {
    std::vector<std::string> quoted;
    for (const auto& item : items)
        quoted.push_back("\"" + item + "\"");
    return joined(quoted);
}

// Each entry is the formatter ID, a space, and its name with extensions.
std::string writableFormatsText() {
    std::vector<std::string> entries;
    for (const LUTFormatter* formatter : LUTFormatter::allWritableFormatters())
        entries.push_back(formatter->formatterID() + " " + formatter->nameWithExtensions());
    return joined(entries);
}

const LUTFormatter& writerForExportRequest(const LUTExportRequest& request, const fs::path& output) {
    // An explicit formatter ID wins over the output path's extension.
    return request.formatterID ? writerWithID(*request.formatterID) : writerForExtension(output);
}

LUTExportDecision decisionForExportRequest(const LUTExportRequest& request, const fs::path& output) {
    LUTExportDecision decision;
    // The writer's default options are applied first. A requested variant then resets every option
    // to its first label, and only after that are the requested labels applied, in the order the
    // request lists them.
    decision.setFormatter(&writerForExportRequest(request, output));
    if (request.variant) chooseVariant(decision, *request.variant);
    for (const auto& [name, label] : request.options)
        chooseOption(decision, name, label);
    return decision;
}

std::vector<LUTActionPtr> settleExportForLUT(LUTExportDecision& decision, const LUT& lut,
                                             const LUTExportRequest& request) {
    // Order matters: the size range depends on the dimension, and the conformance check and the
    // plan both use the final choices.
    chooseDimension(decision, lut, request.dimension);
    chooseSize(decision, request.size);
    if (!request.conform) refuseIfConformanceNeeded(decision, lut);
    return decision.actionsForLUT(lut);
}

// An integer format clamps because its file cannot hold a value outside 0 to
// its maximum; new input bounds are sampled from the LUT, not a relabelling.
std::vector<std::string> explainedConformanceStepNames(const LUTExportDecision& decision,
                                                       const std::vector<std::string>& names) {
    std::vector<std::string> explained;
    // Prefixes are tested with rfind(..., 0), which matches only at the start of the name. The
    // clamp note is added only for formats that store integers, while the input-bounds note is
    // added regardless.
    const bool integers = storesIntegers(decision);
    for (const auto& name : names) {
        if (integers && name.rfind("Clamp", 0) == 0)
            explained.push_back(name + " (the format stores integers from 0 to its maximum)");
        else if (name.rfind("Change Input Bounds", 0) == 0)
            explained.push_back(name +
                                " (resampled: inputs inside keep their outputs, inputs outside clamp)");
        else
            explained.push_back(name);
    }
    return explained;
}

} // namespace tintwell
