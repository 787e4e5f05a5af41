#include "cli/OutputFile.h"

#include <algorithm>

#include "lut/formats/LUTFormatter.h"
#include "lut/formats/io/LUTFileWriting.h"
#include "lut/formats/io/LUTStreamedWriting.h"

namespace tintwell::cli {

namespace fs = std::filesystem;

namespace {

std::string joined(const std::vector<std::string>& items) {
    std::string text;
    for (const auto& item : items)
        text += (text.empty() ? "" : ", ") + item;
    return text;
}

} // namespace

std::string quotedList(const std::vector<std::string>& items) {
    std::vector<std::string> quoted;
    for (const auto& item : items)
        quoted.push_back("\"" + item + "\"");
    return joined(quoted);
}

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
                           joined(writableFormatsText()) + ".");
}

const LUTFormatter* formatterForID(const std::string& formatterID) {
    refuseReadOnly(LUTFormatter::LUTFormatterClassWithID(formatterID));
    const LUTFormatter* formatter = LUTFormatter::LUTFormatterWithID(formatterID);
    if (!formatter || !formatter->canWrite())
        throw UsageFailure("No writable format has the ID \"" + formatterID +
                           "\". Writable formats: " + joined(writableFormatsText()) + ".");
    return formatter;
}

const LUTFormatter* formatterForOutput(const fs::path& output) {
    const std::string extension = LUTFormatter::lowercaseExtension(output);
    if (extension == "dat") return formatterForID(kDATFormatterID);
    for (const LUTFormatter* formatter : LUTFormatter::LUTFormattersForFileExtension(extension))
        if (formatter->canWrite()) return formatter;
    for (const LUTFormatter* formatter : LUTFormatter::unregisteredFormatters()) {
        const auto& extensions = formatter->fileExtensions();
        if (std::find(extensions.begin(), extensions.end(), extension) != extensions.end())
            refuseReadOnly(formatter);
    }
    throw UsageFailure("No format writes \"." + extension +
                       "\" files; choose another extension or --format. " +
                       "Writable formats: " + joined(writableFormatsText()) + ".");
}

void chooseVariant(LUTExportDecision& decision, const std::string& variant) {
    if (variant.empty()) return;
    const auto& offered = decision.allFileTypeVariants();
    if (std::find(offered.begin(), offered.end(), variant) == offered.end())
        throw UsageFailure(decision.description() + " has no variant \"" + variant +
                           "\". Variants: " + quotedList(offered) + ".");
    decision.setFileTypeVariant(variant);
}

void chooseOption(LUTExportDecision& decision, const std::string& assignment) {
    const auto equals = assignment.find('=');
    if (equals == std::string::npos)
        throw UsageFailure("--option takes KEY=LABEL, not \"" + assignment + "\".");
    const std::string key = assignment.substr(0, equals), label = assignment.substr(equals + 1);
    std::vector<std::string> names;
    for (size_t k = 0; k < LUTExportDecision::kOptionCount; ++k) {
        if (!decision.optionName(k)) continue;
        names.push_back(*decision.optionName(k));
        if (*decision.optionName(k) != key) continue;
        if (!decision.setOption(k, label))
            throw UsageFailure("Option \"" + key + "\" offers no label \"" + label +
                               "\". Offered: " + quotedList(decision.optionOptions(k)) + ".");
        return;
    }
    const std::string variant = decision.fileTypeVariant().value_or("");
    throw UsageFailure(
        "Variant \"" + variant + "\" has no option \"" + key + "\"." +
        (names.empty() ? std::string(" It has no options.") : " Options: " + quotedList(names) + "."));
}

int formatterDimension(const LUTFormatter& formatter) {
    return formatter.outputType() == LUTFormatterOutputType::LUT1D ? 1 : 3;
}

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

void chooseSize(LUTExportDecision& decision, std::optional<size_t> size) {
    if (!size) return;
    if (!decision.outputSizeIsFlexible())
        throw CommandFailure(decision.description() + " variant \"" +
                             decision.fileTypeVariant().value_or("") +
                             "\" has a fixed size; choose it with --option lutSize=LABEL (offered: " +
                             quotedList(decision.option1Options()) + ").");
    const size_t maximum = decision.outputDimension() == 1 ? LUTExportDecision::kMaximumCurveSize
                                                           : LUTExportDecision::kMaximumCubeSize;
    if (*size < 2 || *size > maximum)
        throw CommandFailure("A " + std::to_string(decision.outputDimension()) +
                             "D LUT's size must lie in [2, " + std::to_string(maximum) + "], not " +
                             std::to_string(*size) + ".");
    decision.setPreserveOutputSizeWhenPossible(false);
    decision.setOutputSize(*size);
}

bool storesIntegers(const LUTExportDecision& decision) {
    const std::optional<Dictionary> options = decision.formatterOptionsFromDecision();
    const LUTFormatter* formatter = decision.formatter();
    return formatter && options && formatter->storesIntegerOutputsWithOptions(*options);
}

// A step's name, with the reason or effect where it is not plain: an
// integer format clamps because its file cannot hold a value outside 0 to its
// maximum; new input bounds are sampled from the LUT, not a relabelling.
std::vector<std::string> explainedStepNames(const LUTExportDecision& decision,
                                            const std::vector<std::string>& names) {
    std::vector<std::string> explained;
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

// Like a file that does not read, a LUT that needs conformance is the input's
// fault: the error names the input file first.
void refuseIfConformanceNeeded(const LUTExportDecision& decision, const LUT& lut, const std::string& input) {
    const std::vector<std::string> names = decision.conformanceActionNamesForLUT(lut);
    if (names.empty()) return;
    throw CommandFailure(input + ": LUTConformanceError: The LUT needs conformance before saving (" +
                         joined(explainedStepNames(decision, names)) + "), which --no-conform forbids.");
}

} // namespace

void addOutputOptions(CLI::App& verb, OutputRequest& request, bool sizeAndDimension) {
    verb.add_option("--format", request.formatID, "Formatter ID to write with (see `tintwell formats`)");
    verb.add_option("--variant", request.variant, "File-type variant (default: the format's default)");
    verb.add_option("--option", request.options, "KEY=LABEL: a further option of the variant, by its label");
    if (sizeAndDimension) {
        verb.add_option("--size", request.size, "Output size where the variant does not fix it");
        verb.add_option("--dimension", request.dimension, "1 or 3, where the format writes both kinds")
            ->check(CLI::IsMember({1, 3}));
    }
    verb.add_option("--title", request.title, "Title to store in the file");
    verb.add_option("--comment", request.comment, "Comment (description) to store in the file");
    if (sizeAndDimension)
        verb.add_flag("--no-conform", request.noConform,
                      "Refuse instead of conforming a LUT the format can't take");
}

void refuseSameFile(const fs::path& input, const fs::path& output) {
    std::error_code error;
    bool same = fs::equivalent(input, output, error);
    // Neither may exist yet (a typo in IN, a new OUT): compare the spelled-out
    // paths too.
    std::error_code inputError, outputError;
    const fs::path a = fs::weakly_canonical(input, inputError), b = fs::weakly_canonical(output, outputError);
    if (!inputError && !outputError && a == b) same = true;
    if (same)
        throw UsageFailure("OUT names the same file as IN (" + input.string() + "); choose another output.");
}

LUTExportDecision decisionForOutput(const OutputRequest& request) {
    const LUTFormatter* formatter =
        request.formatID.empty() ? formatterForOutput(request.output) : formatterForID(request.formatID);
    LUTExportDecision decision;
    decision.setFormatter(formatter);
    chooseVariant(decision, request.variant);
    for (const auto& option : request.options)
        chooseOption(decision, option);
    return decision;
}

std::vector<LUTActionPtr> prepareOutput(LUTExportDecision& decision, LUT& lut, const OutputRequest& request,
                                        const std::string& inputName) {
    chooseDimension(decision, lut, request.dimension);
    chooseSize(decision, request.size);
    if (request.title) lut.setTitle(*request.title);
    if (request.comment) lut.setDescriptionText(*request.comment);
    if (request.noConform) refuseIfConformanceNeeded(decision, lut, inputName);
    return decision.actionsForLUT(lut);
}

Bytes outputBytes(const LUTExportDecision& decision, const LUT& conformed) {
    std::optional<Bytes> bytes = decision.dataFromConformedLUT(conformed);
    if (!bytes) throw CommandFailure("LUTWriterError: " + decision.description() + " produced no data.");
    return std::move(*bytes);
}

namespace {

void reportWrittenFile(const OutputRequest& request, const LUTExportDecision& decision, const LUT& written,
                       std::ostream& out) {
    out << "Wrote " << request.output << ": " << decision.formatter()->formatterName() << ", "
        << decision.fileTypeVariant().value_or("default") << ", " << written.archiveKind() << " of size "
        << written.size() << ".\n";
}

} // namespace

void writeOutput(const OutputRequest& request, const LUTExportDecision& decision, const Bytes& bytes,
                 const LUT& written, std::ostream& out) {
    writeBytesAtomicallyToURL(request.output, bytes);
    reportWrittenFile(request, decision, written, out);
}

void writeConformedOutput(const OutputRequest& request, const LUTExportDecision& decision, const LUT& conformed,
                          std::ostream& out) {
    const std::optional<Dictionary> options = decision.formatterOptionsFromDecision();
    if (!options || !decision.formatter()->isValidWriterForLUTType(conformed))
        throw CommandFailure("LUTWriterError: " + decision.description() + " produced no data.");
    writeLUTFileAtomically(*decision.formatter(), conformed, *options, request.output);
    reportWrittenFile(request, decision, conformed, out);
}

namespace {

// The conformance steps that changed the LUT on the way to the file.
void reportConformance(const LUTExportDecision& decision, const std::vector<LUTActionPtr>& steps,
                       std::ostream& out) {
    if (steps.empty()) return;
    std::vector<std::string> names;
    for (const auto& step : steps)
        names.push_back(step->actionName());
    out << "Conformed: " << joined(explainedStepNames(decision, names)) << ".\n";
}

} // namespace

void writeLUTToOutput(LUTExportDecision& decision, LUT& lut, const OutputRequest& request,
                      const std::string& sourceName, std::ostream& out) {
    const std::vector<LUTActionPtr> steps = prepareOutput(decision, lut, request, sourceName);
    const LUTPtr conformed = LUTByApplyingConformanceActions(lut.copy(), steps);
    writeConformedOutput(request, decision, *conformed, out);
    reportConformance(decision, steps, out);
}

void writeLUTToOutput(LUTExportDecision& decision, const LUTPtr& lut, const OutputRequest& request,
                      const std::string& sourceName, std::ostream& out) {
    const std::vector<LUTActionPtr> steps = prepareOutput(decision, *lut, request, sourceName);
    const LUTPtr conformed = LUTByApplyingConformanceActions(lut, steps);
    writeConformedOutput(request, decision, *conformed, out);
    reportConformance(decision, steps, out);
}

} // namespace tintwell::cli
