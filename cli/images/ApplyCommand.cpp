// tintwell apply: a LUT onto pictures.
#include <atomic>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <ostream>
#include <random>
#include <regex>
#include <set>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <fmt/format.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <unistd.h>

#include "cli/ProgressBar.h"
#include "cli/Tintwell.h"
#include "cli/images/ApplyCommand.h"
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

// The user never sees the temporary name: messages about it speak of the
// output.
std::string withOutputPath(std::string message, const fs::path& temporary, const fs::path& output) {
    const std::string hidden = temporary.string();
    if (message.rfind(hidden + ": ", 0) == 0) message.erase(0, hidden.size() + 2);
    for (size_t at; (at = message.find(hidden)) != std::string::npos;)
        message.replace(at, hidden.size(), output.string());
    return output.string() + ": " + message;
}

// Claims the temporary name first, so that a folder the user cannot write
// to is reported with the system's reason, and no other process can be
// writing the same name.
void claimTemporary(const fs::path& temporary, const fs::path& output) {
    const int descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (descriptor < 0) throw CommandFailure(output.string() + ": " + std::strerror(errno));
    ::close(descriptor);
}

void writeAtomically(const LUTImage& image, const fs::path& output, const LUTImageWriteOptions& options) {
    const fs::path temporary = temporaryPathFor(output);
    claimTemporary(temporary, output);
    try {
        image.writeToFile(temporary, options);
        fs::rename(temporary, output);
    } catch (const LUTException& exception) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        throw CommandFailure(withOutputPath(exception.reason(), temporary, output));
    } catch (const fs::filesystem_error& error) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        throw CommandFailure(output.string() + ": " + error.code().message());
    } catch (...) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        throw;
    }
}

void drawProgress(std::ostream& err, size_t done, size_t total, const fs::path& current) {
    const double fraction = total ? static_cast<double>(done) / static_cast<double>(total) : 1.0;
    drawProgressBar(err, fraction, fmt::format("{}/{} {}", done, total, current.filename().string()));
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
    LUTImagePtr result;
    try {
        // Read errors name the input and carry the reason already.
        const LUTImagePtr image = LUTImage::imageWithContentsOfFile(input, options.read);
        // The source is not needed afterwards: the LUT goes over its own
        // pixels rather than into a second picture.
        const bool inPlace = !options.preview && processNSImageInPlace(lut, image, options.preserveColorSpace,
                                                                       options.renderPath, options.interpolation);
        result = inPlace ? image : applyLUTToImage(lut, image, options);
        result->setFileInfo(image->fileInfo());
    } catch (const CommandFailure& failure) {
        throw CommandFailure(input.string() + ": " + failure.what());
    } catch (const LUTException& exception) {
        const std::string& reason = exception.reason();
        if (reason.rfind(input.string() + ": ", 0) == 0) throw CommandFailure(reason);
        throw CommandFailure(input.string() + ": " + reason);
    }
    LUTImageWriteOptions write = options.write;
    write.keepColorSpaceAttributes = options.preserveColorSpace;
    writeAtomically(*result, output, write);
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

struct FramePattern {
    std::string prefix, suffix;
    int digits = 0; // 0: numbers without padding
};

// "shot.%04d.exr" or "shot.%d.exr" in the file name, as FFmpeg and
// oiiotool's printf-style patterns write it; nothing when there is none.
std::optional<FramePattern> framePatternOf(const fs::path& path) {
    static const std::regex pattern(R"(^(.*)%(0?([1-9]))?d(.*)$)");
    const std::string name = path.filename().string();
    std::smatch match;
    if (!std::regex_match(name, match, pattern)) return std::nullopt;
    return FramePattern{match[1], match[4], match[3].matched ? std::stoi(match[3]) : 0};
}

std::string frameName(const FramePattern& pattern, long frame) {
    const std::string number =
        pattern.digits ? fmt::format("{:0{}d}", frame, pattern.digits) : std::to_string(frame);
    return pattern.prefix + number + pattern.suffix;
}

// The frames of a pattern that exist in its folder, in frame order.
std::vector<fs::path> framesInFolder(const fs::path& folder, const FramePattern& pattern) {
    // %04d: at least four digits; %d: a number without leading zeros.
    const std::string digits = pattern.digits ? fmt::format("\\d{{{},}}", pattern.digits) : "0|[1-9]\\d*";
    auto quoted = [](const std::string& text) {
        return std::regex_replace(text, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
    };
    const std::regex name("^" + quoted(pattern.prefix) + "(" + digits + ")" + quoted(pattern.suffix) + "$");
    std::vector<std::pair<long, fs::path>> frames;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder.empty() ? "." : folder, error)) {
        const std::string file = entry.path().filename().string();
        std::smatch match;
        if (std::regex_match(file, match, name)) frames.emplace_back(std::stol(match[1]), folder / file);
    }
    if (error) throw CommandFailure(folder.string() + ": " + error.message());
    std::sort(frames.begin(), frames.end());
    std::vector<fs::path> paths;
    for (auto& frame : frames)
        paths.push_back(std::move(frame.second));
    return paths;
}

// "1001-1100" or a single frame "1001".
std::pair<long, long> frameRangeOf(const std::string& text) {
    static const std::regex range(R"(^\s*(-?\d+)\s*(?:-\s*(-?\d+)\s*)?$)");
    std::smatch match;
    if (!std::regex_match(text, match, range))
        throw UsageFailure("frame range " + text + " is not FIRST-LAST");
    const long first = std::stol(match[1]), last = match[2].matched ? std::stol(match[2]) : first;
    if (last < first) throw UsageFailure("frame range " + text + " ends before it starts");
    return {first, last};
}

// Inputs with frame patterns become their frames: those of the range when
// one is given (each must exist), else every frame found in the folder.
std::vector<fs::path> expandFrames(const std::vector<std::string>& files, const std::string& frames) {
    std::vector<fs::path> inputs;
    for (const auto& file : files) {
        const auto pattern = framePatternOf(file);
        if (!pattern) {
            inputs.emplace_back(file);
            continue;
        }
        const fs::path folder = fs::path(file).parent_path();
        if (frames.empty()) {
            auto found = framesInFolder(folder, *pattern);
            if (found.empty()) throw CommandFailure(file + ": no frames match");
            inputs.insert(inputs.end(), found.begin(), found.end());
            continue;
        }
        const auto [first, last] = frameRangeOf(frames);
        for (long frame = first; frame <= last; ++frame)
            inputs.push_back(folder / frameName(*pattern, frame));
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
        if (!request.frames.empty() || framePatternOf(request.files.at(0)))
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
