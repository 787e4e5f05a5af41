// Writing a LUT file from the command line, shared by `convert` and
// `transform`: the output's format, variant and options, the conformance of
// the LUT to them, and the atomic write.
#pragma once

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "cli/Tintwell.h"
#include "lut/formats/LUTExportRequest.h"

namespace tintwell::cli {

struct OutputRequest {
    std::string output;
    std::string formatID;
    std::string variant;
    std::vector<std::string> options;
    std::optional<size_t> size;
    std::optional<int> dimension;
    std::optional<std::string> title;
    std::optional<std::string> comment;
    bool noConform = false;
};

// The options that choose the format and what goes into the file (all but
// OUT itself, which the verb adds among its positionals). Without
// `sizeAndDimension`, for verbs that choose those themselves, --size,
// --dimension and --no-conform are left out.
void addOutputOptions(CLI::App& verb, OutputRequest& request, bool sizeAndDimension = true);

// Refuses an OUT that names the input file.
void refuseSameFile(const std::filesystem::path& input, const std::filesystem::path& output);

// The format, variant and options chosen: settled before the input is read,
// so that a mistake in them is reported first.
LUTExportDecision decisionForOutput(const OutputRequest& request);

// Settles the kind and size for `lut`, sets its title and comment, and
// answers the conformance plan. With --no-conform, a LUT that needs
// conformance is refused, naming `inputName`.
std::vector<LUTActionPtr> prepareOutput(LUTExportDecision& decision, LUT& lut, const OutputRequest& request,
                                        const std::string& inputName);

// The file's bytes for a LUT conformed by that plan.
Bytes outputBytes(const LUTExportDecision& decision, const LUT& conformed);

// Writes the bytes atomically and reports the file on `out`.
void writeOutput(const OutputRequest& request, const LUTExportDecision& decision, const Bytes& bytes,
                 const LUT& written, std::ostream& out);

// The same for the LUT itself: the file is made as it is written, for a
// format that allows it (a large cube's text is never whole in memory).
void writeConformedOutput(const OutputRequest& request, const LUTExportDecision& decision, const LUT& conformed,
                          std::ostream& out);

// All of the above for one LUT: prepares, conforms, writes and reports.
// `sourceName` names the LUT's origin in a refusal.
void writeLUTToOutput(LUTExportDecision& decision, LUT& lut, const OutputRequest& request,
                      const std::string& sourceName, std::ostream& out);
// The same for a LUT the caller hands over: written without a copy when it
// needs no conformance.
void writeLUTToOutput(LUTExportDecision& decision, const LUTPtr& lut, const OutputRequest& request,
                      const std::string& sourceName, std::ostream& out);

} // namespace tintwell::cli
