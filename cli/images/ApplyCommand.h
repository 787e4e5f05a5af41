// The work behind `tintwell apply`, callable with a LUT already in hand.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <optional>
#include <vector>

#include "cli/Tintwell.h"
#include "lut/model/LUT.h"
#include "lut/preview/LUTFrameSequence.h"
#include "lut/preview/LUTImageFiles.h"

namespace tintwell::cli {

// Render path, interpolation, colour-space label, preview, and the sample
// type and compression of the outputs (by default the input's).
using ApplyOptions = LUTImageFileApplyOptions;

// The processed (or preview) picture; raises a CommandFailure when the LUT
// cannot be applied.
LUTImagePtr applyLUTToImage(const LUTPtr& lut, const LUTImagePtr& image, const ApplyOptions& options);

// Reads `input`, applies the LUT and writes `output` in the format of its
// extension, keeping the input's sample type, compression and metadata
// unless the options change them. The file appears whole or not at all (see
// LUTWriteImageAtomically).
// Failures are one line naming the user's path and the reason.
void applyLUTToFile(const LUTPtr& lut, const std::filesystem::path& input,
                    const std::filesystem::path& output, const ApplyOptions& options);

// The inputs of a batch, in order: plain files, and frame patterns with
// their frames, which are named one at a time when asked for rather than
// spelt out as a list of paths.
class ApplyInputs {
  public:
    void addFile(std::filesystem::path file);
    // The frames first..last of `pattern`, both included.
    void addFrameRange(const LUTFramePattern& pattern, long first, long last);
    // The frames of `pattern` found on disk.
    void addFramesOnDisk(const LUTFramePattern& pattern, std::vector<std::filesystem::path> frames);

    size_t size() const { return size_; }
    std::filesystem::path operator[](size_t index) const;
    // The first frame of a range that does not exist, in order.
    std::optional<std::filesystem::path> firstMissingFrame() const;
    // A file name two inputs share (their outputs in one folder would
    // collide), or nothing.
    std::optional<std::string> sharedFileName() const;

  private:
    struct Source {
        std::optional<LUTFramePattern> pattern;
        long first = 0;                           // of a range
        std::vector<std::filesystem::path> files; // plain file, or frames found
        size_t count = 0;

        std::filesystem::path at(size_t index) const;
        bool holdsName(const std::string& name) const;
    };
    std::vector<Source> sources_;
    size_t size_ = 0;
};

// Every input into `folder` under its own file name, as many at a time as
// there are cores. Failures are reported on `err` one line each and the
// others still run; returns the failure count, and the failed inputs in
// input order in `failed` when given. `progress` draws a bar on `err` (for
// a terminal).
size_t applyLUTToFiles(const LUTPtr& lut, const ApplyInputs& inputs, const std::filesystem::path& folder,
                       const ApplyOptions& options, std::ostream& err, bool progress,
                       std::vector<std::filesystem::path>* failed = nullptr);
size_t applyLUTToFiles(const LUTPtr& lut, const std::vector<std::filesystem::path>& inputs,
                       const std::filesystem::path& folder, const ApplyOptions& options, std::ostream& err,
                       bool progress);

// The runner of `tintwell apply` (see ApplyRequest).
void runApplyRequest(const ApplyRequest& request, CommandContext& context);

} // namespace tintwell::cli
