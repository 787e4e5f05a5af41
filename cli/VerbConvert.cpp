// tintwell convert: read a LUT in any readable format and write it in another,
// conformed to what the target format accepts.
#include <ostream>

#include "cli/OutputFile.h"
#include "cli/Tintwell.h"
#include "lut/formats/LUTFormatter.h"

namespace tintwell::cli {

namespace {

// Filled in by command-line parsing: the input path, how to read it, and where and how to write
// the result.
struct ConvertRequest {
    std::string input;
    ReaderChoice reader;
    OutputRequest output;
};

// Both refusals come before the input is read. Naming the same file twice fails first, then an
// output the formatters cannot write, so a bad request costs no read of a large LUT.
void runConvert(const ConvertRequest& request, CommandContext& context) {
    refuseSameFile(request.input, request.output.output);
    LUTExportDecision decision = decisionForOutput(request.output);
    LUTPtr lut = openLUTOrFail(request.input, request.reader);
    writeLUTToOutput(decision, *lut, request.output, request.input, context.out);
}

void addConvertOptions(CLI::App& verb, CommandContext& context) {
    // Kept in a shared pointer because the options bind to its fields and the callback, which runs
    // after parsing, outlives this function.
    auto request = std::make_shared<ConvertRequest>();
    verb.add_option("IN", request->input, "LUT file to read")->required();
    verb.add_option("OUT", request->output.output, "File to write; its extension picks the format")
        ->required();
    addReaderOptions(verb, request->reader);
    addOutputOptions(verb, request->output);
    verb.callback([request, &context] { runConvert(*request, context); });
}

} // namespace

VerbDefinition convertVerb() {
    return {"convert", "Convert a LUT file into another format, conformed to what it accepts",
            addConvertOptions};
}

} // namespace tintwell::cli
