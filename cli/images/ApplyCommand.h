// The work behind `tintwell apply`, callable with a LUT already in hand.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <vector>

#include "cli/Tintwell.h"
#include "lut/model/LUT.h"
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

// Every input into `folder` under its own file name, as many at a time as
// there are cores. Failures are reported on `err` one line each and the
// others still run; returns the failure count. `progress` draws a bar on
// `err` (for a terminal).
size_t applyLUTToFiles(const LUTPtr& lut, const std::vector<std::filesystem::path>& inputs,
                       const std::filesystem::path& folder, const ApplyOptions& options, std::ostream& err,
                       bool progress);

// The runner of `tintwell apply` (see ApplyRequest).
void runApplyRequest(const ApplyRequest& request, CommandContext& context);

} // namespace tintwell::cli
