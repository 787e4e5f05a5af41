/*
 * Connects the command line's output flags to the export machinery. addOutputOptions fills an
 * OutputRequest, and exportRequest turns that into a LUTExportRequest. decisionForOutput picks the
 * formatter and variant from the request. prepareOutput then stores the title and comment on the
 * LUT and settles the decision for that LUT, returning the conformance steps it needs.
 * writeLUTToOutput applies those steps, writes the file atomically and reports both the file and
 * the steps. translatingExportRefusals maps the exporter's named refusals to UsageFailure or
 * CommandFailure, so callers must run decision, preparation and writing in that order.
 */
#include "cli/OutputFile.h"

#include "lut/formats/LUTExportRequest.h"
#include "lut/formats/LUTFormatter.h"
#include "lut/formats/io/LUTFileWriting.h"
#include "lut/formats/io/LUTStreamedWriting.h"
#include "lut/model/LUTException.h"

namespace tintwell::cli {

namespace fs = std::filesystem;

namespace {

std::string joined(const std::vector<std::string>& items) {
    std::string text;
    for (const auto& item : items)
        text += (text.empty() ? "" : ", ") + item;
    return text;
}

// "--option KEY=LABEL" as the name and label it assigns.
std::pair<std::string, std::string> optionAssignment(const std::string& assignment) {
    const auto equals = assignment.find('=');
    if (equals == std::string::npos)
        throw UsageFailure("--option takes KEY=LABEL, not \"" + assignment + "\".");
    return {assignment.substr(0, equals), assignment.substr(equals + 1)};
}

// An empty --format or --variant leaves the LUTExportRequest's own defaults in place. Size and
// dimension are copied as they are, and conform is true unless --no-conform was given.
LUTExportRequest exportRequest(const OutputRequest& request) {
    LUTExportRequest exportRequest;
    if (!request.formatID.empty()) exportRequest.formatterID = request.formatID;
    if (!request.variant.empty()) exportRequest.variant = request.variant;
    for (const auto& option : request.options)
        exportRequest.options.push_back(optionAssignment(option));
    exportRequest.size = request.size;
    exportRequest.dimension = request.dimension;
    exportRequest.conform = !request.noConform;
    return exportRequest;
}

// "... turned off." as "... turned off by --no-conform.": the user learns
// which of their switches refused the LUT.
std::string withSwitchNamed(std::string reason, const std::string& bySwitch) {
    if (!reason.empty() && reason.back() == '.') reason.insert(reason.size() - 1, " " + bySwitch);
    return reason;
}

// A choice that names nothing offered is a usage mistake (exit 2); a LUT that
// can't be written as asked fails the command (exit 1), and a LUT refused
// for conformance is the input's fault, so the message names it first.
template <typename Step> auto translatingExportRefusals(const std::string& inputName, Step step) {
    try {
        return step();
    } catch (const LUTException& refusal) {
        if (refusal.name() == kLUTExportChoiceError) throw UsageFailure(refusal.reason());
        if (refusal.name() == kLUTConformanceError)
            throw CommandFailure(inputName + ": " + refusal.name() + ": " +
                                 withSwitchNamed(refusal.reason(), "by --no-conform"));
        if (refusal.name() == kLUTExportSizeError) throw CommandFailure(refusal.reason());
        throw;
    }
}

} // namespace

void addOutputOptions(CLI::App& verb, OutputRequest& request, bool sizeAndDimension) {
    verb.add_option("--format", request.formatID, "Formatter ID to write with (see `tintwell formats`)");
    verb.add_option("--variant", request.variant, "File-type variant (default: the format's default)");
    verb.add_option("--option", request.options, "KEY=LABEL: a further option of the variant, by its label");
    // When sizeAndDimension is false, --size, --dimension and --no-conform are not registered, so
    // a verb without them rejects those flags.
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
    // fs::equivalent reports an error, leaving same false, when either path does not exist, so it
    // only catches existing files, including links to one file.
    bool same = fs::equivalent(input, output, error);
    // Neither may exist yet (a typo in IN, a new OUT): compare the spelled-out
    // paths too.
    std::error_code inputError, outputError;
    const fs::path a = fs::weakly_canonical(input, inputError), b = fs::weakly_canonical(output, outputError);
    // weakly_canonical resolves "." and ".." and the existing part of the path, so "./lut.cube"
    // and "lut.cube" compare equal even before OUT exists.
    if (!inputError && !outputError && a == b) same = true;
    if (same)
        throw UsageFailure("OUT names the same file as IN (" + input.string() + "); choose another output.");
}

LUTExportDecision decisionForOutput(const OutputRequest& request) {
    const LUTExportRequest asked = exportRequest(request);
    // No input has been read at this point, so the conformance message would have no file name in
    // front of it.
    return translatingExportRefusals("", [&] { return decisionForExportRequest(asked, request.output); });
}

std::vector<LUTActionPtr> prepareOutput(LUTExportDecision& decision, LUT& lut, const OutputRequest& request,
                                        const std::string& inputName) {
    // The title and comment are set on the caller's LUT before settling, so the decision sees them
    // and they reach the written file.
    if (request.title) lut.setTitle(*request.title);
    if (request.comment) lut.setDescriptionText(*request.comment);
    const LUTExportRequest asked = exportRequest(request);
    return translatingExportRefusals(inputName, [&] { return settleExportForLUT(decision, lut, asked); });
}

Bytes outputBytes(const LUTExportDecision& decision, const LUT& conformed) {
    // An empty optional is turned into a CommandFailure; otherwise the bytes are moved out rather
    // than copied.
    std::optional<Bytes> bytes = decision.dataFromConformedLUT(conformed);
    if (!bytes) throw CommandFailure("LUTWriterError: " + decision.description() + " produced no data.");
    return std::move(*bytes);
}

namespace {

void reportWrittenFile(const OutputRequest& request, const LUTExportDecision& decision, const LUT& written,
                       std::ostream& out) {
    // A decision with no chosen variant is reported as "default".
    out << "Wrote " << request.output << ": " << decision.formatter()->formatterName() << ", "
        << decision.fileTypeVariant().value_or("default") << ", " << written.archiveKind() << " of size "
        << written.size() << ".\n";
}

} // namespace

void writeOutput(const OutputRequest& request, const LUTExportDecision& decision, const Bytes& bytes,
                 const LUT& written, std::ostream& out) {
    // The report is printed only after the write returns, so a failed write prints no "Wrote"
    // line.
    writeBytesAtomicallyToURL(request.output, bytes);
    reportWrittenFile(request, decision, written, out);
}

void writeConformedOutput(const OutputRequest& request, const LUTExportDecision& decision,
                          const LUT& conformed, std::ostream& out) {
    // Both the formatter options and the formatter's acceptance of this LUT are checked before any
    // file is opened, and either failure gives the same message as outputBytes.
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
    out << "Conformed: " << joined(explainedConformanceStepNames(decision, names)) << ".\n";
}

} // namespace

void writeLUTToOutput(LUTExportDecision& decision, LUT& lut, const OutputRequest& request,
                      const std::string& sourceName, std::ostream& out) {
    const std::vector<LUTActionPtr> steps = prepareOutput(decision, lut, request, sourceName);
    // The steps are applied to a copy, so apart from the title and comment the caller's LUT keeps
    // its data.
    const LUTPtr conformed = LUTByApplyingConformanceActions(lut.copy(), steps);
    writeConformedOutput(request, decision, *conformed, out);
    // Conformance is reported after the file, so "Wrote" comes before "Conformed".
    reportConformance(decision, steps, out);
}

void writeLUTToOutput(LUTExportDecision& decision, const LUTPtr& lut, const OutputRequest& request,
                      const std::string& sourceName, std::ostream& out) {
    const std::vector<LUTActionPtr> steps = prepareOutput(decision, *lut, request, sourceName);
    // This overload passes the shared pointer itself to the conformance steps instead of copying
    // the LUT first.
    const LUTPtr conformed = LUTByApplyingConformanceActions(lut, steps);
    writeConformedOutput(request, decision, *conformed, out);
    reportConformance(decision, steps, out);
}

} // namespace tintwell::cli
