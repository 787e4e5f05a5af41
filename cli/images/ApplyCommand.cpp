// tintwell apply: a LUT onto pictures.
#include <iostream>
#include <map>
#include <mutex>
#include <ostream>
#include <set>

#include <fmt/format.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <unistd.h>

#include "cli/ProgressBar.h"
#include "cli/Tintwell.h"
#include "cli/images/ApplyCommand.h"
#include "lut/model/LUTException.h"
#include "lut/preview/LUTFrameSequence.h"

namespace tintwell::cli {

namespace fs = std::filesystem;

namespace {

void drawProgress(std::ostream& err, size_t done, size_t total, const fs::path& current) {
    const double fraction = total ? static_cast<double>(done) / static_cast<double>(total) : 1.0;
    drawProgressBar(err, fraction, fmt::format("{}/{} {}", done, total, current.filename().string()));
}

} // namespace

LUTImagePtr applyLUTToImage(const LUTPtr& lut, const LUTImagePtr& image, const ApplyOptions& options) {
    try {
        return LUTImageByApplyingLUT(lut, image, options);
    } catch (const LUTException& exception) {
        throw CommandFailure(exception.reason());
    }
}

void applyLUTToFile(const LUTPtr& lut, const fs::path& input, const fs::path& output,
                    const ApplyOptions& options) {
    try {
        LUTApplyToImageFile(lut, input, output, options);
    } catch (const LUTException& exception) {
        // One line that names the user's path already.
        throw CommandFailure(exception.reason());
    }
}

size_t applyLUTToFiles(const LUTPtr& lut, const std::vector<fs::path>& inputs, const fs::path& folder,
                       const ApplyOptions& options, std::ostream& err, bool progress) {
    std::set<fs::path> names;
    for (const auto& input : inputs)
        if (!names.insert(input.filename()).second)
            throw UsageFailure("two inputs are named " + input.filename().string() +
                               ": their outputs would collide");
    // Frames run side by side, one per core: each frame's reading, decoding
    // and writing has serial stretches that another frame fills.
    std::mutex reporting;
    size_t failures = 0, done = 0;
    if (progress && !inputs.empty()) drawProgress(err, 0, inputs.size(), inputs.front());
    tbb::parallel_for(tbb::blocked_range<size_t>(0, inputs.size(), 1),
                      [&](const tbb::blocked_range<size_t>& range) {
                          for (size_t i = range.begin(); i < range.end(); ++i) {
                              std::string failure;
                              try {
                                  applyLUTToFile(lut, inputs[i], folder / inputs[i].filename(), options);
                              } catch (const CommandFailure& error) {
                                  failure = error.what();
                              }
                              std::lock_guard lock(reporting);
                              ++done;
                              if (!failure.empty()) {
                                  ++failures;
                                  if (progress) clearProgressBar(err);
                                  err << "error: " << failure << "\n";
                              }
                              if (progress) drawProgress(err, done, inputs.size(), inputs[i]);
                          }
                      });
    if (progress) err << "\n";
    return failures;
}

namespace {

// Inputs with frame patterns become their frames: those of the range when
// one is given (each must exist), else every frame found in the folder.
std::vector<fs::path> expandFrames(const std::vector<std::string>& files, const std::string& frames) {
    std::vector<fs::path> inputs;
    for (const auto& file : files) {
        const auto pattern = LUTFramePatternOf(file);
        if (!pattern) {
            inputs.emplace_back(file);
            continue;
        }
        if (frames.empty()) {
            std::vector<std::pair<long, fs::path>> found;
            try {
                found = LUTFramesOnDisk(*pattern);
            } catch (const LUTException& exception) {
                throw CommandFailure(exception.reason());
            }
            if (found.empty()) throw CommandFailure(file + ": no frames match");
            for (auto& frame : found)
                inputs.push_back(std::move(frame.second));
            continue;
        }
        std::pair<long, long> range;
        try {
            range = LUTFrameRangeOf(frames);
        } catch (const LUTException& exception) {
            throw UsageFailure(exception.reason());
        }
        for (long frame = range.first; frame <= range.second; ++frame)
            inputs.push_back(pattern->pathOfFrame(frame));
    }
    return inputs;
}

} // namespace

void runApplyRequest(const ApplyRequest& request, CommandContext& context) {
    static const std::map<std::string, int> paths{{"filter", LUTImageRenderPathCoreImage},
                                                  {"software", LUTImageRenderPathCoreImageSoftware},
                                                  {"direct", LUTImageRenderPathDirect}};
    static const std::map<std::string, LUTInterpolation> interpolations{
        {"trilinear", LUTInterpolation::Trilinear}, {"tetrahedral", LUTInterpolation::Tetrahedral}};
    const auto path = paths.find(request.renderPath);
    const auto interpolation = interpolations.find(request.interpolation);
    if (path == paths.end()) throw UsageFailure("unknown render path " + request.renderPath);
    if (interpolation == interpolations.end())
        throw UsageFailure("unknown interpolation " + request.interpolation);
    ApplyOptions options{path->second, interpolation->second, request.preserveColorSpace, request.preview};
    if (!request.bitDepth.empty()) {
        options.write.sampleType = LUTSampleTypeNamed(request.bitDepth);
        if (!options.write.sampleType) throw UsageFailure("unknown bit depth " + request.bitDepth);
    }
    if (!request.compression.empty()) options.write.compression = request.compression;
    options.read.maximumPixels = request.maxPixels;

    if (request.folder.empty()) {
        if (!request.frames.empty() || LUTFramePatternOf(request.files.at(0)))
            throw UsageFailure("frame sequences need an output folder: -o FOLDER");
        return applyLUTToFile(openLUTOrFail(request.lut, request.reader), request.files.at(0),
                              request.files.at(1), options);
    }
    const std::vector<fs::path> files = expandFrames(request.files, request.frames);
    const LUTPtr lut = openLUTOrFail(request.lut, request.reader);
    const bool terminal = &context.err == &std::cerr && isatty(STDERR_FILENO);
    const size_t failures = applyLUTToFiles(lut, files, request.folder, options, context.err, terminal);
    if (failures) throw CommandFailure(fmt::format("{} of {} images failed", failures, files.size()));
}

} // namespace tintwell::cli
