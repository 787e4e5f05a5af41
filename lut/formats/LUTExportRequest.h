// One export as a user asks for it, by name: the format by its ID or by the
// output's extension, a variant and option labels, a size and a dimension,
// and whether the LUT may be conformed. The command line, the Python module
// and the converter window all settle their choices here, so the same
// mistake gets the same answer in every tool.
//
// Refusals are LUTExceptions with one of three names:
// - "LUTExportChoiceError": the request names a format, variant, option or
//   label that is not offered (the asker's mistake, whatever the LUT);
// - "LUTExportSizeError": a size or dimension the chosen variant can't take;
// - "LUTConformanceError": conforming is turned off and the LUT needs it.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lut/formats/LUTExportDecision.h"

namespace tintwell {

inline constexpr const char* kLUTExportChoiceError = "LUTExportChoiceError";
inline constexpr const char* kLUTExportSizeError = "LUTExportSizeError";
inline constexpr const char* kLUTConformanceError = "LUTConformanceError";

struct LUTExportRequest {
    // Without an ID the format is chosen by the output's extension.
    std::optional<std::string> formatterID;
    std::optional<std::string> variant;
    // Option name and display label, applied in this order.
    std::vector<std::pair<std::string, std::string>> options;
    std::optional<size_t> size;
    // 1 or 3; without it the LUT keeps its own kind where the format writes both.
    std::optional<int> dimension;
    bool conform = true;
};

// The writer the request names, else the one for `output`'s extension
// (".dat" is the Kelvane format's, which other writers share).
const LUTFormatter& writerForExportRequest(const LUTExportRequest& request,
                                           const std::filesystem::path& output);

// Formatter, variant and options set from the request; settled before the
// LUT is read, so that a mistake in them is reported first.
LUTExportDecision decisionForExportRequest(const LUTExportRequest& request,
                                           const std::filesystem::path& output);

// Settles dimension and size for `lut` and, when conforming is off, refuses
// a LUT that needs it. Answers the conformance plan (see actionsForLUT).
std::vector<LUTActionPtr> settleExportForLUT(LUTExportDecision& decision, const LUT& lut,
                                             const LUTExportRequest& request);

// The conformance steps' names, each with its reason or effect where the
// name alone would puzzle a user.
std::vector<std::string> explainedConformanceStepNames(const LUTExportDecision& decision,
                                                       const std::vector<std::string>& names);

// "id Name (ext, ...)" for each writable format, joined by ", ".
std::string writableFormatsText();
// The items quoted and joined by ", ", for messages that list choices.
std::string quotedList(const std::vector<std::string>& items);

} // namespace tintwell
