#include "python/module/LUTWriting.h"

#include <algorithm>

#include <pybind11/pybind11.h>

#include "lut/formats/LUTExportDecision.h"
#include "python/module/Bindings.h"

namespace tintwell::python {

namespace {

// The product's own format owns ".dat", which other writers share.
constexpr const char* kDATFormatterID = "kvnDAT";

std::string joinedQuoted(const std::vector<std::string>& items) {
    std::string text;
    for (const auto& item : items)
        text += (text.empty() ? "\"" : ", \"") + item + "\"";
    return text;
}

std::string writableIDs() {
    std::vector<std::string> ids;
    for (const LUTFormatter* formatter : LUTFormatter::allWritableFormatters())
        ids.push_back(formatter->formatterID());
    return joinedQuoted(ids);
}

void chooseVariant(LUTExportDecision& decision, const std::string& variant) {
    const auto& offered = decision.allFileTypeVariants();
    if (std::find(offered.begin(), offered.end(), variant) == offered.end())
        throw py::value_error(decision.description() + " has no variant \"" + variant +
                              "\"; variants: " + joinedQuoted(offered));
    decision.setFileTypeVariant(variant);
}

void chooseOption(LUTExportDecision& decision, const std::string& name, const std::string& label) {
    std::vector<std::string> names;
    for (size_t k = 0; k < LUTExportDecision::kOptionCount; ++k) {
        const auto& optionName = decision.optionName(k);
        if (!optionName) continue;
        names.push_back(*optionName);
        if (*optionName != name) continue;
        if (!decision.setOption(k, label))
            throw py::value_error("option \"" + name + "\" offers no label \"" + label +
                                  "\"; labels: " + joinedQuoted(decision.optionOptions(k)));
        return;
    }
    throw py::value_error("variant \"" + decision.fileTypeVariant().value_or("") + "\" has no option \"" +
                          name + "\"; options: " + joinedQuoted(names));
}

void refuseIfConformanceNeeded(const LUTExportDecision& decision, const LUT& lut) {
    const std::vector<std::string> names = decision.conformanceActionNamesForLUT(lut);
    if (names.empty()) return;
    throw LUTErrorRaised{"LUTConformanceError",
                         "The LUT needs conformance before saving (" + joinedQuoted(names) +
                             "), which conform=False forbids.",
                         std::nullopt};
}

} // namespace

const LUTFormatter& writerFor(const WriteRequest& request, const std::string& path) {
    if (request.formatID) {
        const LUTFormatter* formatter = LUTFormatter::LUTFormatterWithID(*request.formatID);
        if (!formatter || !formatter->canWrite())
            throw py::value_error("no writable format has the ID \"" + *request.formatID +
                                  "\"; writable formats: " + writableIDs());
        return *formatter;
    }
    if (path.empty())
        throw py::value_error("format_id is needed to make bytes; writable formats: " + writableIDs());
    const std::string extension = LUTFormatter::lowercaseExtension(path);
    if (extension.empty())
        throw py::value_error("the path \"" + path +
                              "\" has no extension to choose a format by; add one (\".cube\") or pass "
                              "format_id, one of " +
                              writableIDs());
    if (extension == "dat") return *LUTFormatter::LUTFormatterWithID(kDATFormatterID);
    for (const LUTFormatter* formatter : LUTFormatter::LUTFormattersForFileExtension(extension))
        if (formatter->canWrite()) return *formatter;
    throw py::value_error("no format writes \"." + extension + "\" files; pass format_id, one of " +
                          writableIDs());
}

Bytes bytesForLUT(const LUT& lut, const LUTFormatter& formatter, const WriteRequest& request) {
    LUTExportDecision decision;
    decision.setFormatter(&formatter);
    if (request.variant) chooseVariant(decision, *request.variant);
    for (const auto& [name, label] : request.options)
        chooseOption(decision, name, label);
    // Where the format writes both kinds the LUT keeps its own.
    if (decision.outputDimensionIsFlexible())
        decision.setOutputDimension(lut.archiveKind() == "LUT1D" ? 1 : 3);
    if (!request.conform) refuseIfConformanceNeeded(decision, lut);
    std::optional<Bytes> bytes;
    {
        py::gil_scoped_release released;
        bytes = decision.dataFromLUTByApplyingDecision(lut);
    }
    if (!bytes)
        throw LUTErrorRaised{"LUTWriterError", decision.description() + " produced no data.", std::nullopt};
    return *bytes;
}

} // namespace tintwell::python
