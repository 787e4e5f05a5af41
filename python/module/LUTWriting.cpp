/*
 * Builds the export choices behind Python's write calls and turns a LUT into file bytes. A
 * WriteRequest is copied into the library's LUTExportRequest. writerFor uses that request, and the
 * path when one is given, to pick a formatter. bytesForLUT then binds the request to that
 * formatter, gets an export decision, settles the decision against the LUT and applies it. Every
 * library refusal on the way passes through translatingExportRefusals, so Python sees a ValueError
 * or a LUTError.
 */
#include "python/module/LUTWriting.h"

#include <pybind11/pybind11.h>

#include "lut/formats/LUTExportRequest.h"
#include "lut/model/LUTException.h"
#include "python/module/Bindings.h"

namespace tintwell::python {

namespace {

// Copies the request field by field; the options are copied in the map's key order, which is
// sorted by option name.
LUTExportRequest exportRequest(const WriteRequest& request) {
    LUTExportRequest exportRequest;
    exportRequest.formatterID = request.formatID;
    exportRequest.variant = request.variant;
    exportRequest.options.assign(request.options.begin(), request.options.end());
    exportRequest.conform = request.conform;
    return exportRequest;
}

// A choice that names nothing offered is a ValueError, as Python callers
// expect of a bad argument; a refused LUT stays a LUTError with its name.
template <typename Step> auto translatingExportRefusals(Step step) {
    try {
        return step();
    } catch (const LUTException& refusal) {
        if (refusal.name() == kLUTExportChoiceError) throw py::value_error(refusal.reason());
        // Any other refusal keeps its name. A conformance reason that ends in a period gets the
        // argument inserted before it: "The LUT needs conformance." becomes "The LUT needs
        // conformance by conform=False.", and a reason without a final period is left unchanged.
        std::string reason = refusal.reason();
        // The caller learns which of its arguments refused the LUT.
        if (refusal.name() == kLUTConformanceError && !reason.empty() && reason.back() == '.')
            reason.insert(reason.size() - 1, " by conform=False");
        throw LUTErrorRaised{refusal.name(), reason, std::nullopt};
    }
}

} // namespace

const LUTFormatter& writerFor(const WriteRequest& request, const std::string& path) {
    if (!request.formatID && path.empty())
        throw py::value_error("format_id is needed to make bytes; writable formats: " +
                              writableFormatsText());
    // The lambda returns a pointer because the template's `auto` return would copy a returned
    // reference; the pointer keeps the caller on the formatter the library handed back.
    return *translatingExportRefusals([&] { return &writerForExportRequest(exportRequest(request), path); });
}

Bytes bytesForLUT(const LUT& lut, const LUTFormatter& formatter, const WriteRequest& request) {
    LUTExportRequest asked = exportRequest(request);
    // Overrides any format_id with the formatter actually chosen, so a writer picked from the
    // path's extension is the one the decision is made for.
    asked.formatterID = formatter.formatterID();
    LUTExportDecision decision =
        translatingExportRefusals([&] { return decisionForExportRequest(asked, {}); });
    // The result is discarded; the call is made only so that a LUT the decision cannot accept is
    // refused here.
    translatingExportRefusals([&] { return settleExportForLUT(decision, lut, asked); });
    std::optional<Bytes> bytes;
    {
        // Only the encoding runs without the GIL; the refusals above are raised while Python is
        // still held.
        py::gil_scoped_release released;
        bytes = decision.dataFromLUTByApplyingDecision(lut);
    }
    if (!bytes)
        throw LUTErrorRaised{"LUTWriterError", decision.description() + " produced no data.", std::nullopt};
    return *bytes;
}

} // namespace tintwell::python
