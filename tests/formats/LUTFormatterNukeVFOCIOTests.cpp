// Nuke VF samples (made by scripts/make_nukevf_samples.py from known
// numbers) read here as OpenColorIO reads them: every kind of global
// transform, and the lattice blue fastest.
#include <algorithm>
#include <cmath>
#include <filesystem>

#include <gtest/gtest.h>

#include "../model/LUTTestSupport.h"
#include "OCIOBakeSupport.h"
#include "TextFormatTestSupport.h"
#include "lut/model/LUT3D.h"

namespace tintwell {
namespace {

#ifdef TINTWELL_HAVE_OPENCOLORIO

namespace fs = std::filesystem;

// The lattice's points, where a matrix with cross terms folded into it
// holds OpenColorIO's values exactly.
std::vector<LUTColor> latticePoints(size_t size) {
    std::vector<LUTColor> points;
    testing::forEachPoint(size, [&](size_t r, size_t g, size_t b) {
        const auto at = [&](size_t i) { return float(double(i) / double(size - 1)); };
        points.emplace_back(at(r), at(g), at(b));
    });
    return points;
}

TEST(NukeVFOCIOSamples, SampleFilesReadHereAsInOpenColorIO) {
    size_t checked = 0;
    for (const auto& entry : fs::directory_iterator(testing::sampleFilesFolder("nukeVF"))) {
        const fs::path& path = entry.path();
        if (path.string().ends_with(".info.json")) continue;
        LUTError error;
        const LUTPtr ours = LUT::LUTFromURL(path, &error);
        if (!ours) continue; // a damaged sample
        SCOPED_TRACE(path.filename().string());
        const bool folded = path.filename().string().starts_with("cross-terms");
        // Six significant digits of a pre-scaled identity (0.999999 for 1)
        // and single precision.
        testing::expectOCIOReadsAs(path, *ours, latticePoints(ours->size()), 4e-6);
        if (!folded) {
            // Within the cube: beyond it a scaled input is clamped before the
            // scale here and after it in OpenColorIO.
            testing::expectOCIOReadsAs(path, *ours, testing::cornersAndSpreadPoints(0, 1, 200, 29, true),
                                       4e-6);
        }
        ++checked;
    }
    EXPECT_GE(checked, 4u);
}

// A matrix with cross terms is folded into a lattice of 65 points: between
// its points the cube interpolates the folded values where OpenColorIO
// interpolates the file's lattice at the matrix's image. On the 3-point
// sample, whose cells the matrix bends most, that is a bounded difference,
// not a match.
TEST(NukeVFOCIOSamples, AFoldedMatrixFollowsOpenColorIOWithinAFewThousandths) {
    const fs::path path = testing::sampleFilesFolder("nukeVF") / "cross-terms-3.vf";
    const LUTPtr ours = testing::readOurs(path);
    ASSERT_NE(ours, nullptr);
    const auto inputs = testing::cornersAndSpreadPoints(0, 1, 200, 31, true);
    const auto theirs = testing::ocioOutputs(path, inputs, OCIO::INTERP_BEST);
    double largest = 0;
    for (size_t i = 0; i < inputs.size(); ++i) {
        const LUTColor mine = ours->colorAtColor(inputs[i]);
        largest =
            std::max({largest, std::abs(mine.red() - theirs[i].red()),
                      std::abs(mine.green() - theirs[i].green()), std::abs(mine.blue() - theirs[i].blue())});
    }
    // 0.0021 on these 200 points; the 3-point lattice itself, folded at its
    // own size, was 0.12 off.
    EXPECT_LT(largest, 0.003);
}

#endif

} // namespace
} // namespace tintwell
