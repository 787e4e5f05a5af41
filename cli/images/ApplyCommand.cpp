// tintwell apply: a LUT onto pictures.
#include <atomic>
#include <iostream>
#include <map>
#include <ostream>
#include <random>
#include <set>

#include <fmt/format.h>
#include <unistd.h>

#include "cli/images/ApplyCommand.h"
#include "cli/Tintwell.h"
#include "lut/model/LUTException.h"
#include "lut/preview/LUTPreviewImageGenerator.h"

namespace tintwell::cli {

namespace fs = std::filesystem;

namespace {

// A name in the output's own folder, so the final rename stays on one file
// system; the extension is kept because it chooses the file format.
fs::path temporaryPathFor(const fs::path& output) {
    static std::atomic<unsigned> counter{0};
    std::random_device seed;
    const std::string name = fmt::format(".{}.tintwell-{:x}-{}{}", output.stem().string(), seed(), counter++,
                                         output.extension().string());
    return output.parent_path() / name;
}

bool sameFile(const fs::path& a, const fs::path& b) {
    std::error_code ignored;
    return fs::exists(b, ignored) && fs::equivalent(a, b, ignored);
}

void writeAtomically(const LUTImage& image, const fs::path& output) {
    const fs::path temporary = temporaryPathFor(output);
    try {
        image.writeToFile(temporary);
        fs::rename(temporary, output);
    } catch (...) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        throw;
    }
}

void drawProgress(std::ostream& err, size_t done, size_t total, const fs::path& current) {
    constexpr size_t kWidth = 30;
    const size_t filled = total ? done * kWidth / total : kWidth;
    err << "\r[" << std::string(filled, '#') << std::string(kWidth - filled, '-') << "] " << done << "/"
        << total << " " << current.filename().string() << "\x1b[K" << std::flush;
}

} // namespace

LUTImagePtr applyLUTToImage(const LUTPtr& lut, const LUTImagePtr& image, const ApplyOptions& options) {
    if (options.preview) {
        LUTPreviewImageGenerator generator(lut);
        const LUTImageSize size{double(image->width()), double(image->height())};
        if (auto preview = generator.renderPreviewImageFromImage(image, size)) return preview;
    } else if (auto output = processNSImage(lut, image, options.preserveColorSpace, options.renderPath,
                                            options.interpolation)) {
        return output;
    }
    throw CommandFailure("the LUT cannot be applied to this image");
}

void applyLUTToFile(const LUTPtr& lut, const fs::path& input, const fs::path& output,
                    const ApplyOptions& options) {
    if (sameFile(input, output)) throw CommandFailure(output.string() + ": would overwrite its input");
    try {
        const LUTImagePtr image = LUTImage::imageWithContentsOfFile(input);
        writeAtomically(*applyLUTToImage(lut, image, options), output);
    } catch (const CommandFailure& failure) {
        throw CommandFailure(input.string() + ": " + failure.what());
    } catch (const LUTException& exception) {
        throw CommandFailure(exception.name() + ": " + exception.reason());
    } catch (const fs::filesystem_error& error) {
        throw CommandFailure(output.string() + ": " + error.code().message());
    }
}

size_t applyLUTToFiles(const LUTPtr& lut, const std::vector<fs::path>& inputs, const fs::path& folder,
                       const ApplyOptions& options, std::ostream& err, bool progress) {
    std::set<fs::path> names;
    for (const auto& input : inputs)
        if (!names.insert(input.filename()).second)
            throw UsageFailure("two inputs are named " + input.filename().string() +
                               ": their outputs would collide");
    size_t failures = 0;
    for (size_t i = 0; i < inputs.size(); ++i) {
        if (progress) drawProgress(err, i, inputs.size(), inputs[i]);
        try {
            applyLUTToFile(lut, inputs[i], folder / inputs[i].filename(), options);
        } catch (const CommandFailure& failure) {
            ++failures;
            if (progress) err << "\r\x1b[K";
            err << "error: " << failure.what() << "\n";
        }
    }
    if (progress) drawProgress(err, inputs.size(), inputs.size(), {}), err << "\n";
    return failures;
}

void runApplyRequest(const ApplyRequest& request, CommandContext& context) {
    static const std::map<std::string, int> paths{{"filter", LUTImageRenderPathCoreImage},
                                                  {"software", LUTImageRenderPathCoreImageSoftware},
                                                  {"direct", LUTImageRenderPathDirect}};
    static const std::map<std::string, LUTInterpolation> interpolations{
        {"trilinear", LUTInterpolation::Trilinear}, {"tetrahedral", LUTInterpolation::Tetrahedral}};
    const auto path = paths.find(request.renderPath);
    const auto interpolation = interpolations.find(request.interpolation);
    if (path == paths.end()) throw UsageFailure("unknown render path " + request.renderPath);
    if (interpolation == interpolations.end()) throw UsageFailure("unknown interpolation " + request.interpolation);
    const ApplyOptions options{path->second, interpolation->second, request.preserveColorSpace, request.preview};

    const std::vector<fs::path> files(request.files.begin(), request.files.end());
    const LUTPtr lut = openLUTOrFail(request.lut);
    if (request.folder.empty()) return applyLUTToFile(lut, files.at(0), files.at(1), options);
    const bool terminal = &context.err == &std::cerr && isatty(STDERR_FILENO);
    const size_t failures = applyLUTToFiles(lut, files, request.folder, options, context.err, terminal);
    if (failures) throw CommandFailure(fmt::format("{} of {} images failed", failures, files.size()));
}

} // namespace tintwell::cli
