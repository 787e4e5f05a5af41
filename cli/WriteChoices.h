// Writing a LUT the way `tintwell convert` does, shared by the verbs that
// write files (convert, make): the target formatter from --format or the
// output's extension, its variant and options, the output dimension and size,
// title and comment, then conformance and an atomic write.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "lut/formats/LUTExportDecision.h"
#include "cli/Tintwell.h"

namespace tintwell::cli {

struct WriteChoices {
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

// Adds --format, --variant, --option, --title and --comment; with
// `sizeAndDimension` also --size, --dimension and --no-conform.
void addWriteOptions(CLI::App& verb, WriteChoices& choices, bool sizeAndDimension);
// The formatter, variant and options, checked before any LUT is read so that
// a mistake in them is reported first.
LUTExportDecision exportDecisionForChoices(const WriteChoices& choices);
// Chooses dimension and size for `lut`, sets title and comment, conforms,
// writes atomically and reports the file written. `sourceName` names the
// LUT's origin in a refusal (the input file, or what a verb built).
void writeLUTWithChoices(LUTExportDecision& decision, LUT& lut, const WriteChoices& choices,
                         const std::string& sourceName, CommandContext& context);

std::string joinedList(const std::vector<std::string>& items);
std::string quotedList(const std::vector<std::string>& items);

} // namespace tintwell::cli
