// tintwell apply: the command line of applying a LUT to pictures. The
// pictures themselves are handled by the runner (see cli/images).
#include "cli/Tintwell.h"

namespace tintwell::cli {

namespace {

void addApplyOptions(CLI::App& verb, CommandContext& context, ApplyRunner runner) {
    // One ApplyRequest is shared by every option and the callback. The options fill it during
    // parsing, and the callback then passes it to the runner.
    auto request = std::make_shared<ApplyRequest>();
    verb.add_option("LUT", request->lut, "LUT file to apply")->required();
    addReaderOption(verb, request->reader);
    // FILES takes every remaining positional, so its meaning (IN OUT, or several inputs) is
    // settled only in the callback.
    verb.add_option("FILES", request->files,
                    "IN OUT, or several inputs with -o FOLDER; an input may be a frame pattern such as "
                    "shot.%04d.exr")
        ->required();
    verb.add_option("-o,--output-folder", request->folder, "Folder for the outputs of several inputs");
    verb.add_option("--render-path", request->renderPath,
                    "filter (all cores), software (one thread) or direct")
        ->check(CLI::IsMember({"filter", "software", "direct"}));
    verb.add_option("--interpolation", request->interpolation,
                    "Cube interpolation; tetrahedral (the default) is exact and matches OpenColorIO")
        ->check(CLI::IsMember({"trilinear", "tetrahedral"}))
        ->capture_default_str();
    verb.add_flag("--preserve-colorspace", request->preserveColorSpace,
                  "Keep the image's embedded colour space label (default: device RGB)");
    verb.add_flag("--preview", request->preview, "Write the diagonal before/after picture");
    verb.add_option("--bit-depth", request->bitDepth,
                    "Sample type of the output: 8, 10, 12, 16, half or float (default: the input's)")
        ->check(CLI::IsMember({"8", "10", "12", "16", "half", "float"}));
    verb.add_option("--compression", request->compression,
                    "Compression of the output, e.g. none, zip, lzw, piz, dwaa (default: the input's)");
    verb.add_option("--frames", request->frames,
                    "Frames of the input patterns, FIRST-LAST (default: every frame found)");
    verb.add_option("--max-pixels", request->maxPixels, "Refuse pictures with more pixels than this")
        ->check(CLI::PositiveNumber)
        ->capture_default_str();
    verb.callback([request, runner = std::move(runner), &context] {
        // Without -o exactly two files are needed, so three inputs without -o are a usage mistake.
        // With -o any count is accepted, since required() already guarantees at least one.
        if (request->folder.empty() && request->files.size() != 2)
            throw UsageFailure("give IN OUT, or several inputs with -o FOLDER");
        // The folder must already exist. A folder that does not is a CommandFailure (status 1),
        // not a usage mistake.
        if (!request->folder.empty() && !std::filesystem::is_directory(request->folder))
            throw CommandFailure(request->folder + ": not a folder");
        // The runner is checked only after the arguments are validated, so a plain tintwell still
        // reports mistakes in the command line first.
        if (!runner)
            throw CommandFailure(
                "applying LUTs to images needs the tintwell-apply program, which is not installed");
        runner(*request, context);
    });
}

} // namespace

VerbDefinition applyVerb(ApplyRunner runner) {
    return {"apply", "Apply a LUT to images",
            [runner = std::move(runner)](CLI::App& verb, CommandContext& context) {
                addApplyOptions(verb, context, runner);
            }};
}

} // namespace tintwell::cli
