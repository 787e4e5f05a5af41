// tintwell apply: a LUT onto pictures.
#include <algorithm>
#include <iostream>
#include <map>
#include <mutex>
#include <ostream>
#include <stdexcept>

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

// A total of zero draws a full bar instead of dividing by zero. The label shows only the file
// name, as in "3/10 shot_0003.exr".
void drawProgress(std::ostream& err, size_t done, size_t total, const fs::path& current) {
    const double fraction = total ? static_cast<double>(done) / static_cast<double>(total) : 1.0;
    drawProgressBar(err, fraction, fmt::format("{}/{} {}", done, total, current.filename().string()));
}

} // namespace

// Library LUTExceptions become CommandFailures carrying the same reason; other exceptions pass
// through unchanged.
LUTImagePtr applyLUTToImage(const LUTPtr& lut, const LUTImagePtr& image, const ApplyOptions& options) {
    try {
        return LUTImageByApplyingLUT(lut, image, options);
    } catch (const LUTException& exception) {
        throw CommandFailure(exception.reason());
    }
}

// The batch loop catches only CommandFailure, so this translation is what lets one bad picture be
// counted as a failure instead of ending the whole batch.
void applyLUTToFile(const LUTPtr& lut, const fs::path& input, const fs::path& output,
                    const ApplyOptions& options) {
    try {
        LUTApplyToImageFile(lut, input, output, options);
    } catch (const LUTException& exception) {
        // One line that names the user's path already.
        throw CommandFailure(exception.reason());
    }
}

// --- inputs ---------------------------------------------------------------

void ApplyInputs::addFile(fs::path file) {
    // A plain file is a source with no pattern and one path; at and holdsName rely on `files`
    // being non-empty whenever the pattern is absent.
    Source source;
    source.files.push_back(std::move(file));
    source.count = 1;
    size_ += 1;
    sources_.push_back(std::move(source));
}

// A range keeps no paths: each one is built from the pattern on demand. For example, first 10 and
// last 19 give a count of 10.
void ApplyInputs::addFrameRange(const LUTFramePattern& pattern, long first, long last) {
    Source source;
    source.pattern = pattern;
    source.first = first;
    source.count = static_cast<size_t>(last - first + 1);
    size_ += source.count;
    sources_.push_back(std::move(source));
}

// Found frames are kept as paths, so at returns them directly and never rebuilds a path from
// `first`.
void ApplyInputs::addFramesOnDisk(const LUTFramePattern& pattern, std::vector<fs::path> frames) {
    Source source;
    source.pattern = pattern;
    source.count = frames.size();
    source.files = std::move(frames);
    size_ += source.count;
    sources_.push_back(std::move(source));
}

// The index is relative to this source and runs from 0 to count-1; stored paths take precedence
// over the pattern.
fs::path ApplyInputs::Source::at(size_t index) const {
    if (!files.empty()) return files[index];
    return pattern->pathOfFrame(first + static_cast<long>(index));
}

// Only file names are compared. For a range with first 10 and count 10, frame 19 is held and frame
// 20 is not; the `>= first` test stops a lower frame from wrapping to a huge unsigned difference.
bool ApplyInputs::Source::holdsName(const std::string& name) const {
    if (!pattern) return files.front().filename() == name;
    const std::optional<long> frame = pattern->frameNamed(name);
    if (!frame) return false;
    if (files.empty()) return *frame >= first && static_cast<size_t>(*frame - first) < count;
    return std::any_of(files.begin(), files.end(),
                       [&](const fs::path& file) { return file.filename() == name; });
}

// The index runs across sources in the order they were added. For example, with counts 1 and 10,
// index 3 maps to index 2 of the second source.
fs::path ApplyInputs::operator[](size_t index) const {
    for (const Source& source : sources_) {
        if (index < source.count) return source.at(index);
        index -= source.count;
    }
    throw std::out_of_range("no such input");
}

// Only range sources are checked, since frames found on disk and plain files already exist or fail
// later one by one. The error_code form makes a failed check count as missing rather than throw.
std::optional<fs::path> ApplyInputs::firstMissingFrame() const {
    for (const Source& source : sources_) {
        if (!source.pattern || !source.files.empty()) continue;
        for (size_t i = 0; i < source.count; ++i) {
            std::error_code error;
            const fs::path frame = source.at(i);
            if (!fs::exists(frame, error)) return frame;
        }
    }
    return std::nullopt;
}

// Each pair of sources is compared by walking the smaller one: no list of
// every name is built.
std::optional<std::string> ApplyInputs::sharedFileName() const {
    // Only names in two different sources are compared; a repeat within one source is not looked
    // for here.
    for (size_t i = 0; i < sources_.size(); ++i)
        for (size_t j = i + 1; j < sources_.size(); ++j) {
            // On equal counts, the earlier source is the one walked.
            const Source& small = sources_[i].count <= sources_[j].count ? sources_[i] : sources_[j];
            const Source& large = &small == &sources_[i] ? sources_[j] : sources_[i];
            for (size_t k = 0; k < small.count; ++k) {
                const std::string name = small.at(k).filename().string();
                if (large.holdsName(name)) return name;
            }
        }
    return std::nullopt;
}

// --- the batch ------------------------------------------------------------

size_t applyLUTToFiles(const LUTPtr& lut, const ApplyInputs& inputs, const fs::path& folder,
                       const ApplyOptions& options, std::ostream& err, bool progress,
                       std::vector<fs::path>* failed) {
    // Each output is folder/filename, so equal names from two sources would write the same file;
    // this is refused before any picture is read.
    if (const auto name = inputs.sharedFileName())
        throw UsageFailure("two inputs are named " + *name + ": their outputs would collide");
    // Frames run side by side, one per core: each frame's reading, decoding
    // and writing has serial stretches that another frame fills.
    std::mutex reporting;
    // `done` and `failedIndices` are shared by all workers and touched only while `reporting` is
    // locked.
    size_t done = 0;
    std::vector<size_t> failedIndices;
    // Draws the empty bar before any worker finishes; skipped for no inputs, because inputs[0]
    // would throw.
    if (progress && inputs.size() > 0) drawProgress(err, 0, inputs.size(), inputs[0]);
    // A grain of 1 lets TBB split the work down to single frames.
    tbb::parallel_for(tbb::blocked_range<size_t>(0, inputs.size(), 1),
                      [&](const tbb::blocked_range<size_t>& range) {
                          for (size_t i = range.begin(); i < range.end(); ++i) {
                              // Each worker finds its own path through operator[], which walks the
                              // sources from the start.
                              const fs::path input = inputs[i];
                              std::string failure;
                              try {
                                  // Only CommandFailure is caught; any other exception leaves
                                  // parallel_for and ends the batch.
                                  applyLUTToFile(lut, input, folder / input.filename(), options);
                              } catch (const CommandFailure& error) {
                                  failure = error.what();
                              }
                              // Counting, the error line and the redraw share one lock so that
                              // lines from different workers never interleave.
                              std::lock_guard lock(reporting);
                              ++done;
                              if (!failure.empty()) {
                                  failedIndices.push_back(i);
                                  // The bar is cleared first so the error line does not land on
                                  // top of it.
                                  if (progress) clearProgressBar(err);
                                  err << "error: " << failure << "\n";
                              }
                              if (progress) drawProgress(err, done, inputs.size(), input);
                          }
                      });
    // Ends the bar's line so later output starts on a fresh one.
    if (progress) err << "\n";
    if (failed) {
        // Workers finish in no fixed order; sorting reports the failed paths in input order.
        std::sort(failedIndices.begin(), failedIndices.end());
        for (size_t index : failedIndices)
            failed->push_back(inputs[index]);
    }
    // The count is returned even when the caller asked for no paths.
    return failedIndices.size();
}

// Each path becomes its own source, and the failed paths are not handed back.
size_t applyLUTToFiles(const LUTPtr& lut, const std::vector<fs::path>& inputs, const fs::path& folder,
                       const ApplyOptions& options, std::ostream& err, bool progress) {
    ApplyInputs list;
    for (const auto& input : inputs)
        list.addFile(input);
    return applyLUTToFiles(lut, list, folder, options, err, progress);
}

namespace {

// Inputs with frame patterns become their frames: those of the range when
// one is given, else every frame found in the folder.
ApplyInputs expandFrames(const std::vector<std::string>& files, const std::string& frames) {
    ApplyInputs inputs;
    for (const auto& file : files) {
        // An input without a frame pattern is taken as it stands, even when --frames is given.
        const auto pattern = LUTFramePatternOf(file);
        if (!pattern) {
            inputs.addFile(file);
            continue;
        }
        if (frames.empty()) {
            std::vector<fs::path> found;
            try {
                for (auto& frame : LUTFramesOnDisk(*pattern))
                    found.push_back(std::move(frame.second));
            } catch (const LUTException& exception) {
                throw CommandFailure(exception.reason());
            }
            // A pattern matching no frames is an error rather than an empty batch.
            if (found.empty()) throw CommandFailure(file + ": no frames match");
            inputs.addFramesOnDisk(*pattern, std::move(found));
            continue;
        }
        // The same --frames range applies to every pattern input. The frames are not checked here;
        // firstMissingFrame does that next.
        std::pair<long, long> range;
        try {
            range = LUTFrameRangeOf(frames);
        } catch (const LUTException& exception) {
            throw UsageFailure(exception.reason());
        }
        inputs.addFrameRange(*pattern, range.first, range.second);
    }
    return inputs;
}

} // namespace

void runApplyRequest(const ApplyRequest& request, CommandContext& context) {
    // User words map to render paths and interpolations; the maps are built once and an unknown
    // word is a usage error.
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
    // Every option is validated before any LUT or picture is opened, so a bad word fails first.
    ApplyOptions options{path->second, interpolation->second, request.preserveColorSpace, request.preview};
    if (!request.bitDepth.empty()) {
        // An empty result from LUTSampleTypeNamed is treated as an unknown name.
        options.write.sampleType = LUTSampleTypeNamed(request.bitDepth);
        if (!options.write.sampleType) throw UsageFailure("unknown bit depth " + request.bitDepth);
    }
    // An empty --compression leaves the writer's own setting.
    if (!request.compression.empty()) options.write.compression = request.compression;
    options.read.maximumPixels = request.maxPixels;

    // Without a folder the command handles exactly one picture: the first file is the input and
    // the second the output. A frame pattern or --frames is refused here.
    if (request.folder.empty()) {
        if (!request.frames.empty() || LUTFramePatternOf(request.files.at(0)))
            throw UsageFailure("frame sequences need an output folder: -o FOLDER");
        return applyLUTToFile(openLUTOrFail(request.lut, request.reader), request.files.at(0),
                              request.files.at(1), options);
    }
    // Frames are expanded and checked before the LUT is opened, so a missing frame is reported
    // without reading the LUT.
    const ApplyInputs files = expandFrames(request.files, request.frames);
    // A range is every frame of it: one that is missing stops the command
    // before anything is written.
    if (const auto missing = files.firstMissingFrame())
        throw CommandFailure(
            fmt::format("{}: no such frame, and --frames {} asks for every frame of the range",
                        missing->string(), request.frames));
    const LUTPtr lut = openLUTOrFail(request.lut, request.reader);
    // The progress bar is drawn only when errors go to the real stderr and that is a terminal;
    // captured or redirected output gets plain error lines.
    const bool terminal = &context.err == &std::cerr && isatty(STDERR_FILENO);
    std::vector<fs::path> failed;
    // The returned count is not needed because `failed` holds the same paths.
    applyLUTToFiles(lut, files, request.folder, options, context.err, terminal, &failed);
    if (failed.empty()) return;
    // The summary names the failed pictures again, after any progress.
    constexpr size_t kNamed = 10;
    std::string names;
    for (size_t i = 0; i < std::min(failed.size(), kNamed); ++i)
        names += (i ? ", " : "") + failed[i].string();
    if (failed.size() > kNamed) names += fmt::format(" and {} more", failed.size() - kNamed);
    throw CommandFailure(fmt::format("{} of {} images failed: {}", failed.size(), files.size(), names));
}

} // namespace tintwell::cli
