// The `tintwell` command line: one function per verb adds it to the app.
#pragma once

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <stdexcept>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "lut/model/LUT.h"

namespace tintwell::cli {

struct CommandContext {
    std::istream& in;
    std::ostream& out;
    std::ostream& err;
};

// A failure the user should see as one "error: ..." line; exit status 1.
class CommandFailure : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A mistake in how the command was called; exit status 2.
class UsageFailure : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The user cancelled the command (Ctrl-C) and nothing was written; exit
// status 130, as for a program the interrupt stopped.
class CancelledFailure : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};
inline constexpr int kCancelledExitStatus = 130;

// How a verb opens its LUT file: --reader ID and any --reader-option
// KEY=VALUE (a correction of a CDL collection, "id=shot_010").
struct ReaderChoice {
    std::string readerID;
    std::vector<std::string> options;
};

// Opens a LUT through the registry, or with the reader of the formatter ID
// `readerID` when one is given (--reader), or raises a CommandFailure naming
// the file, the error and the formatter. An ID that names no reader is a
// UsageFailure.
LUTPtr openLUTOrFail(const std::filesystem::path& path, const std::string& readerID = {});
// The same with reader options; an option that is not KEY=VALUE is a
// UsageFailure, one the reader does not take its error.
LUTPtr openLUTOrFail(const std::filesystem::path& path, const ReaderChoice& reader);
// Adds --reader ID to a verb that opens a LUT file.
void addReaderOption(CLI::App& verb, std::string& readerID);
// Adds --reader ID and --reader-option KEY=VALUE.
void addReaderOptions(CLI::App& verb, ReaderChoice& reader);
// JSON-ish text for colours in listings.
std::string colorText(const LUTColor& color);

// What `tintwell info` reports about a LUT: kind, size, domain, descriptive
// fields, source format and the output extremes ("minimumOutputColor",
// "maximumOutputColor", each [red, green, blue]).
Dictionary infoOfLUT(const LUT& lut);
// The same as JSON, or as "Label: value" lines with colours as colour text.
void printLUTInfo(const LUT& lut, bool json, std::ostream& out);

// `tintwell apply` as parsed. Pictures need the image library, which is
// heavy to load, so the work is done by a runner: the `tintwell-apply`
// program, or the tests, supply it; the plain `tintwell` checks the command
// line and then hands it whole to that program.
struct ApplyRequest {
    std::string lut;
    // Formatter ID of the reader for `lut`; empty: detected.
    std::string reader;
    std::vector<std::string> files;
    std::string folder;
    std::string renderPath = "filter";
    // Tetrahedral is exact on the cube's diagonal and what OpenColorIO users
    // compare with.
    std::string interpolation = "tetrahedral";
    bool preserveColorSpace = false;
    bool preview = false;
    // Empty: as the source file has it.
    std::string bitDepth;
    std::string compression;
    // 16384 x 8192: the buffers of one such picture take about 4 GB.
    size_t maxPixels = size_t(1) << 27;
    // "FIRST-LAST" for inputs written as frame patterns (shot.%04d.exr).
    std::string frames;
};
using ApplyRunner = std::function<void(const ApplyRequest&, CommandContext&)>;

// A verb of the command line: its name and one-line description, known
// without building anything, and what adds its options and callback to its
// subcommand. Building every verb's options costs more than the work of a
// small command, so only the verb being run (or every verb, for
// --help-all) gets them.
struct VerbDefinition {
    const char* name;
    const char* description;
    std::function<void(CLI::App& verb, CommandContext& context)> addOptions;
};

VerbDefinition formatsVerb();
VerbDefinition infoVerb();
VerbDefinition evalVerb();
VerbDefinition convertVerb();
VerbDefinition makeVerb();
VerbDefinition colorspacesVerb();
VerbDefinition curvesVerb();
VerbDefinition actionsVerb();
VerbDefinition transformVerb();
// Without a runner the verb parses its arguments and then fails, saying the
// image tools are missing.
VerbDefinition applyVerb(ApplyRunner runner);

// Runs the command line; returns the process exit status.
int runTintwell(int argc, const char* const* argv, std::istream& in, std::ostream& out, std::ostream& err,
                ApplyRunner applyRunner = {});

} // namespace tintwell::cli
