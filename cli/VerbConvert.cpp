// tintwell convert: read a LUT in any readable format and write it in another,
// conformed to what the target format accepts.
#include <filesystem>
#include <ostream>

#include "cli/Tintwell.h"
#include "cli/WriteChoices.h"

namespace tintwell::cli {

namespace fs = std::filesystem;

namespace {

struct ConvertRequest {
    std::string input;
    std::string reader;
    WriteChoices write;
};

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

void runConvert(const ConvertRequest& request, CommandContext& context) {
    refuseSameFile(request.input, request.write.output);
    LUTExportDecision decision = exportDecisionForChoices(request.write);
    LUTPtr lut = openLUTOrFail(request.input, request.reader);
    writeLUTWithChoices(decision, *lut, request.write, request.input, context);
}

} // namespace

void addConvertVerb(CLI::App& app, CommandContext& context) {
    auto* verb =
        app.add_subcommand("convert", "Convert a LUT file into another format, conformed to what it accepts");
    auto request = std::make_shared<ConvertRequest>();
    verb->add_option("IN", request->input, "LUT file to read")->required();
    verb->add_option("OUT", request->write.output, "File to write; its extension picks the format")
        ->required();
    addReaderOption(*verb, request->reader);
    addWriteOptions(*verb, request->write, true);
    verb->callback([request, &context] { runConvert(*request, context); });
}

} // namespace tintwell::cli
