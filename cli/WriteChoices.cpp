// The writing half of `tintwell convert`, shared with `tintwell make`.
#include "cli/WriteChoices.h"

#include <algorithm>
#include <filesystem>
#include <ostream>

#include "lut/formats/LUTFileWriting.h"
#include "lut/model/LUTException.h"

namespace tintwell::cli {

namespace fs = std::filesystem;

namespace {

// The product's own format owns ".dat", which other writers share.
constexpr const char* kDATFormatterID = "kvnDAT";

std::vector<std::string> writableFormatsText() {
    std::vector<std::string> lines;
    for (const LUTFormatter* formatter : LUTFormatter::allWritableFormatters())
        lines.push_back(formatter->formatterID() + " " + formatter->nameWithExtensions());
    return lines;
}

// Formatters that only read are named as such: "no format has this ID"
// would be wrong for them.
void refuseReadOnly(const LUTFormatter* formatter) {
    if (formatter && formatter->canRead() && !formatter->canWrite())
        throw UsageFailure("\"" + formatter->formatterID() + "\" (" + formatter->formatterName() +
                           ") only reads files; it can't write them. Writable formats: " +
                           joinedList(writableFormatsText()) + ".");
}

const LUTFormatter* formatterForID(const std::string& formatterID) {
    // The class lookup runs first so that an ID naming a formatter that only reads gets the
    // specific refusal; the lookup below would otherwise report it as if the ID were unknown.
    refuseReadOnly(LUTFormatter::LUTFormatterClassWithID(formatterID));
    const LUTFormatter* formatter = LUTFormatter::LUTFormatterWithID(formatterID);
    // A missing formatter and one that cannot write give the same message, which lists every
    // writable format.
    if (!formatter || !formatter->canWrite())
        throw UsageFailure("No writable format has the ID \"" + formatterID +
                           "\". Writable formats: " + joinedList(writableFormatsText()) + ".");
    return formatter;
}

// Used only when --format is absent. The order of checks is ".dat", then registered formatters for
// the extension, then unregistered ones (only to explain a refusal). Anything else ends in a
// UsageFailure, including an output with no extension, whose message then reads "\.".
const LUTFormatter* formatterForOutput(const fs::path& output) {
    const std::string extension = LUTFormatter::lowercaseExtension(output);
    // Several writers share ".dat", so the extension search is skipped and the fixed ID is
    // resolved through formatterForID, which gives it the same read-only and unknown-ID checks.
    if (extension == "dat") return formatterForID(kDATFormatterID);
    // The first formatter in the returned order that can write wins; formatters that only read are
    // passed over silently here.
    for (const LUTFormatter* formatter : LUTFormatter::LUTFormattersForFileExtension(extension))
        if (formatter->canWrite()) return formatter;
    // Unregistered formatters are never chosen; they are searched only so that one claiming this
    // extension but unable to write throws its own "only reads" message instead of the generic one
    // below.
    for (const LUTFormatter* formatter : LUTFormatter::unregisteredFormatters()) {
        const auto& extensions = formatter->fileExtensions();
        if (std::find(extensions.begin(), extensions.end(), extension) != extensions.end())
            refuseReadOnly(formatter);
    }
    throw UsageFailure("No format writes \"." + extension +
                       "\" files; choose another extension or --format. " +
                       "Writable formats: " + joinedList(writableFormatsText()) + ".");
}

// An empty --variant keeps whatever variant the decision already has; otherwise the name must
// equal one of the offered variants exactly.
void chooseVariant(LUTExportDecision& decision, const std::string& variant) {
    if (variant.empty()) return;
    const auto& offered = decision.allFileTypeVariants();
    if (std::find(offered.begin(), offered.end(), variant) == offered.end())
        throw UsageFailure(decision.description() + " has no variant \"" + variant +
                           "\". Variants: " + quotedList(offered) + ".");
    decision.setFileTypeVariant(variant);
}

// Splits at the first '=' only, so "lutSize=a=b" gives key "lutSize" and label "a=b"; an empty key
// or label is not refused here but simply fails to match below.
void chooseOption(LUTExportDecision& decision, const std::string& assignment) {
    const auto equals = assignment.find('=');
    if (equals == std::string::npos)
        throw UsageFailure("--option takes KEY=LABEL, not \"" + assignment + "\".");
    const std::string key = assignment.substr(0, equals), label = assignment.substr(equals + 1);
    std::vector<std::string> names;
    // Slots whose name is absent are skipped. The collected names are complete only when no slot
    // matches the key, which is the only case in which they are used.
    for (size_t k = 0; k < LUTExportDecision::kOptionCount; ++k) {
        if (!decision.optionName(k)) continue;
        names.push_back(*decision.optionName(k));
        if (*decision.optionName(k) != key) continue;
        // A false return means this slot offers no such label; the message lists the labels the
        // slot does offer.
        if (!decision.setOption(k, label))
            throw UsageFailure("Option \"" + key + "\" offers no label \"" + label +
                               "\". Offered: " + quotedList(decision.optionOptions(k)) + ".");
        return;
    }
    // With no variant set, the message shows empty quotes.
    const std::string variant = decision.fileTypeVariant().value_or("");
    throw UsageFailure(
        "Variant \"" + variant + "\" has no option \"" + key + "\"." +
        (names.empty() ? std::string(" It has no options.") : " Options: " + quotedList(names) + "."));
}

// Every output type other than LUT1D counts as 3D.
int formatterDimension(const LUTFormatter& formatter) {
    return formatter.outputType() == LUTFormatterOutputType::LUT1D ? 1 : 3;
}

// For a formatter with a fixed dimension, --dimension is only checked against it; an absent or
// matching value changes nothing. Only a flexible decision gets a dimension set here.
void chooseDimension(LUTExportDecision& decision, const LUT& lut, std::optional<int> dimension) {
    const LUTFormatter& formatter = *decision.formatter();
    if (!decision.outputDimensionIsFlexible()) {
        if (dimension && *dimension != formatterDimension(formatter))
            throw CommandFailure(formatter.nameWithExtensions() + " writes only " +
                                 std::to_string(formatterDimension(formatter)) + "D LUTs.");
        return;
    }
    // Without a wish the LUT keeps its own kind.
    decision.setOutputDimension(dimension.value_or(lut.archiveKind() == "LUT1D" ? 1 : 3));
}

// Must run after chooseDimension, since the size limit depends on the output dimension. An absent
// --size leaves the size to the decision.
void chooseSize(LUTExportDecision& decision, std::optional<size_t> size) {
    if (!size) return;
    if (!decision.outputSizeIsFlexible())
        throw CommandFailure(decision.description() + " variant \"" +
                             decision.fileTypeVariant().value_or("") +
                             "\" has a fixed size; choose it with --option lutSize=LABEL (offered: " +
                             quotedList(decision.option1Options()) + ").");
    const size_t maximum = decision.outputDimension() == 1 ? LUTExportDecision::kMaximumCurveSize
                                                           : LUTExportDecision::kMaximumCubeSize;
    // Both bounds are inclusive: a size of 2 is accepted, and 1 or anything above the limit for
    // the chosen dimension is refused.
    if (*size < 2 || *size > maximum)
        throw CommandFailure("A " + std::to_string(decision.outputDimension()) +
                             "D LUT's size must lie in [2, " + std::to_string(maximum) + "], not " +
                             std::to_string(*size) + ".");
    // Cleared before the size is set so that the decision keeps the requested size rather than
    // preserving the LUT's own.
    decision.setPreserveOutputSizeWhenPossible(false);
    decision.setOutputSize(*size);
}

// Like a file that does not read, a LUT that needs conformance is the input's
// fault: the error names the input file first.
void refuseIfConformanceNeeded(const LUTExportDecision& decision, const LUT& lut, const std::string& input) {
    // An empty list means the LUT can be written as it is. The check runs only with --no-conform;
    // without it, the write goes ahead with the same decision.
    const std::vector<std::string> names = decision.conformanceActionNamesForLUT(lut);
    if (names.empty()) return;
    throw CommandFailure(input + ": LUTConformanceError: The LUT needs conformance before saving (" +
                         joinedList(names) + "), which --no-conform forbids.");
}

} // namespace

// Items are separated by ", ", and an empty vector gives an empty string.
std::string joinedList(const std::vector<std::string>& items) {
    std::string text;
    for (const auto& item : items)
        text += (text.empty() ? "" : ", ") + item;
    return text;
}

// For example, {"a", "b"} becomes "a" and "b", each wrapped in double quotes and separated by a
// comma.
std::string quotedList(const std::vector<std::string>& items) {
    std::vector<std::string> quoted;
    for (const auto& item : items)
        quoted.push_back("\"" + item + "\"");
    return joinedList(quoted);
}

// The options write straight into `choices`, so it must outlive parsing. When `sizeAndDimension`
// is false, size and dimension stay unset and noConform stays false.
void addWriteOptions(CLI::App& verb, WriteChoices& choices, bool sizeAndDimension) {
    verb.add_option("--format", choices.formatID, "Formatter ID to write with (see `tintwell formats`)");
    verb.add_option("--variant", choices.variant, "File-type variant (default: the format's default)");
    verb.add_option("--option", choices.options, "KEY=LABEL: a further option of the variant, by its label");
    if (sizeAndDimension) {
        verb.add_option("--size", choices.size, "Output size where the variant does not fix it");
        // IsMember rejects every other number at parse time, so chooseDimension only ever sees 1,
        // 3 or nothing.
        verb.add_option("--dimension", choices.dimension, "1 or 3, where the format writes both kinds")
            ->check(CLI::IsMember({1, 3}));
    }
    verb.add_option("--title", choices.title, "Title to store in the file");
    verb.add_option("--comment", choices.comment, "Comment (description) to store in the file");
    if (sizeAndDimension)
        verb.add_flag("--no-conform", choices.noConform,
                      "Refuse instead of conforming a LUT the format can't take");
}

// No LUT is needed here. A non-empty --format takes precedence over the output's extension.
LUTExportDecision exportDecisionForChoices(const WriteChoices& choices) {
    const LUTFormatter* formatter =
        choices.formatID.empty() ? formatterForOutput(choices.output) : formatterForID(choices.formatID);
    LUTExportDecision decision;
    decision.setFormatter(formatter);
    // The variant is set before the options because the option slots and their labels are read
    // from the decision after its variant is chosen.
    chooseVariant(decision, choices.variant);
    for (const auto& option : choices.options)
        chooseOption(decision, option);
    return decision;
}

// The order matters: dimension before size (the size limit depends on it), and title and comment
// before the conformance check and the export, so both land in the written data. `lut` is changed
// in place.
void writeLUTWithChoices(LUTExportDecision& decision, LUT& lut, const WriteChoices& choices,
                         const std::string& sourceName, CommandContext& context) {
    chooseDimension(decision, lut, choices.dimension);
    chooseSize(decision, choices.size);
    if (choices.title) lut.setTitle(*choices.title);
    if (choices.comment) lut.setDescriptionText(*choices.comment);
    if (choices.noConform) refuseIfConformanceNeeded(decision, lut, sourceName);

    LUTPtr written;
    // `written` receives the LUT actually produced, whose kind and size feed the report below and
    // may differ from `lut`.
    const std::optional<Bytes> bytes = decision.dataFromLUTByApplyingDecision(lut, &written);
    if (!bytes) throw CommandFailure("LUTWriterError: " + decision.description() + " produced no data.");
    // Nothing is written to the output path unless the data was fully produced first.
    writeBytesAtomicallyToURL(choices.output, *bytes);
    // "default" stands in when the decision has no variant set.
    context.out << "Wrote " << choices.output << ": " << decision.formatter()->formatterName() << ", "
                << decision.fileTypeVariant().value_or("default") << ", " << written->archiveKind()
                << " of size " << written->size() << ".\n";
}

} // namespace tintwell::cli
