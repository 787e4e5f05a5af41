// Cube files cross-checked against OpenColorIO: files we write must give
// OpenColorIO our outputs, and files OpenColorIO bakes must give us its
// outputs.
#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

#include "../model/LUTTestSupport.h"
#include "OCIOTestSupport.h"
#include "TextFormatTestSupport.h"
#include "lut/formats/formatters/LUTFormatterCube.h"
#include "lut/model/LUT1D.h"
#include "lut/model/LUT3D.h"
#include "lut/model/LUTError.h"

namespace tintwell {
namespace {

using testing::cubeFrom;
using testing::twisted;

#ifdef TINTWELL_HAVE_OPENCOLORIO

// Fixture whose helpers write cube files into the temporary folder that TemporaryFolderTest
// provides. They then compare our evaluation of a LUT against OpenColorIO's evaluation of a file,
// one sample at a time.
class CubeOCIOCrossCheck : public testing::TemporaryFolderTest {
  protected:
    // Serializes the LUT with the shared cube formatter, with the variant nested under the "cube"
    // key as the formatter's options expect, and returns the path of the written file.
    std::filesystem::path writeLUT(const LUT& lut, const std::string& variant,
                                   const std::string& name) const {
        return TemporaryFolderTest::write(
            name, LUTFormatterCube::shared().dataFromLUT(
                      lut, Dictionary{{"cube", Dictionary{{"fileTypeVariant", variant}}}}));
    }

    // OpenColorIO's output for every input (tetrahedral for cubes, linear for curves).
    static std::vector<LUTColor> ocioOutputs(const std::filesystem::path& path,
                                             const std::vector<LUTColor>& inputs) {
        return testing::ocioOutputs(path, inputs, OCIO::INTERP_BEST);
    }

    // Samples inside the domain: the lattice corners plus random points.
    static std::vector<LUTColor> samplesIn(double lower, double upper) {
        return testing::cornersAndSpreadPoints(lower, upper, 200, 11, false);
    }

    // Asks OpenColorIO once for the whole sample set, then compares channel by channel.
    // ASSERT_NEAR returns from this helper at the first mismatch, so one bad file reports one
    // sample rather than hundreds. The bounds come from the LUT itself, so a widened or shaped
    // domain is sampled across its full range.
    static void expectSameOutputs(const LUT& ours, const std::filesystem::path& path, double tolerance) {
        const auto inputs = samplesIn(ours.inputLowerBound(), ours.inputUpperBound());
        const auto theirs = ocioOutputs(path, inputs);
        for (size_t i = 0; i < inputs.size(); ++i) {
            // OpenColorIO works in single precision: round the input the same way.
            const LUTColor input(float(inputs[i].red()), float(inputs[i].green()), float(inputs[i].blue()));
            // Our LUT is evaluated at the float-rounded input, so both sides see the same point.
            // For example, 0.1 becomes 0.100000001490116..., and comparing at the double input
            // would add that rounding to the tolerance.
            const LUTColor mine = ours.colorAtColor(input);
            ASSERT_NEAR(mine.red(), theirs[i].red(), tolerance) << path << " sample " << i;
            ASSERT_NEAR(mine.green(), theirs[i].green(), tolerance) << path << " sample " << i;
            ASSERT_NEAR(mine.blue(), theirs[i].blue(), tolerance) << path << " sample " << i;
        }
    }
};

// Three distinct curves over n evenly spaced points x = i / (n - 1): a 2.2 power, a line from
// -0.05 to 1.05 that leaves the unit range, and a square root. With n = 64, entry 63 is (1, 1.05,
// 1). n must be at least 2 for x to be defined.
std::shared_ptr<LUT1D> curvedCurves(size_t n, double lower, double upper) {
    LUT1D::Curve red, green, blue;
    for (size_t i = 0; i < n; ++i) {
        const double x = double(i) / double(n - 1);
        red.push_back(std::pow(x, 2.2));
        green.push_back(x * 1.1 - 0.05);
        blue.push_back(std::sqrt(x));
    }
    return LUT1D::LUT1DWithRedCurve(red, green, blue, lower, upper);
}

// Covers each written variant, two domains, and both a cube and curves. For every file, our
// reader's LUT and the in-memory LUT must each agree with OpenColorIO's reading of that file.
TEST_F(CubeOCIOCrossCheck, EveryVariantWeWriteReadsTheSameInOpenColorIO) {
    struct Case {
        const char* variant;
        double tolerance; // half a unit of the printed precision plus single-precision noise
    };
    const Case cases[] = {
        {"Resolve", 2e-6}, {"Resolve Legacy", 4e-6}, {"Iridas/Adobe", 4e-6}, {"High Precision", 2e-6}};
    // Gives every written file its own name, so no case overwrites a file that a later check still
    // reads.
    int fileNumber = 0;
    for (const auto& c : cases)
        for (auto [lower, upper] : {std::pair{0.0, 1.0}, std::pair{-0.25, 2.0}}) {
            const std::vector<LUTPtr> luts = {cubeFrom(9, lower, upper, twisted),
                                              curvedCurves(64, lower, upper)};
            for (const LUTPtr& lut : luts) {
                const auto path = writeLUT(*lut, c.variant, "ours" + std::to_string(fileNumber++) + ".cube");
                SCOPED_TRACE(std::string(c.variant) + " " + lut->archiveKind() + " bounds " +
                             std::to_string(lower) + " " + std::to_string(upper));
                // The in-memory LUT is compared next with 1e-6 more slack than the file read,
                // because it carries full precision while the file holds rounded text.
                expectSameOutputs(*LUT::LUTFromURL(path), path, c.tolerance);
                // And the file still describes the LUT we wrote.
                expectSameOutputs(*lut, path, c.tolerance + 1e-6);
            }
        }
}

#ifdef TINTWELL_OCIOBAKELUT_PATH

// Writes a high-precision cube and a high-precision curve as sources, then bakes each with
// OpenColorIO's tool in different formats and sizes. Each baked file must read as the expected
// kind and match OpenColorIO on that same file.
TEST_F(CubeOCIOCrossCheck, FilesBakedByOpenColorIOReadTheSame) {
    const auto cubeSource = writeLUT(*cubeFrom(9, 0, 1, twisted), "High Precision", "source3d.cube");
    const auto curveSource = writeLUT(*curvedCurves(64, 0, 1), "High Precision", "source1d.cube");
    struct Case {
        std::string arguments;
        std::string kind;
    };
    const Case cases[] = {
        {"--lut '" + cubeSource.string() + "' --format iridas_cube --cubesize 17", "LUT3D"},
        {"--lut '" + cubeSource.string() + "' --format resolve_cube --cubesize 33", "LUT3D"},
        {"--lut '" + curveSource.string() + "' --format resolve_cube --shapersize 1024", "LUT1D"},
        {"--lut '" + curveSource.string() + "' --format iridas_cube --cubesize 17", "LUT3D"},
    };
    int fileNumber = 0;
    // The paths are single-quoted for the shell, and the tool's output is discarded, so a failure
    // shows only the command.
    for (const auto& c : cases) {
        const auto baked = folder_ / ("baked" + std::to_string(fileNumber++) + ".cube");
        const std::string command = std::string(TINTWELL_OCIOBAKELUT_PATH) + " " + c.arguments + " '" +
                                    baked.string() + "' > /dev/null 2>&1";
        // A nonzero status means the tool failed or could not run; the test stops because the
        // baked file cannot be relied on.
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        LUTError error;
        const LUTPtr ours = LUT::LUTFromURL(baked, &error);
        ASSERT_NE(ours, nullptr) << c.arguments << ": " << error.localizedDescription();
        // A curve baked with iridas_cube comes out as a cube, which is why the last case expects
        // LUT3D.
        EXPECT_EQ(ours->archiveKind(), c.kind) << c.arguments;
        expectSameOutputs(*ours, baked, 4e-6);
    }
}

TEST_F(CubeOCIOCrossCheck, BakedShaperPlusCubeFileKeepsItsShaper) {
    // Resolve files with a shaper carry a curve and a cube in one file. The
    // cube keeps the shaper: its domain is the shaper's (here [0, 4]) and its
    // output for any input is what OpenColorIO gives for it.
    const auto cubeSource = writeLUT(*cubeFrom(9, 0, 1, twisted), "Resolve", "source.cube");
    // Writes a minimal OpenColorIO config whose search path is the temporary folder. In it, graded
    // applies the written cube tetrahedrally, and wide maps [0, 4] linearly onto [0, 1] without
    // clamping; wide serves as the shaper space, so the baked shaper spans [0, 4].
    const auto config = folder_ / "shaper.ocio";
    std::ofstream(config)
        << "ocio_profile_version: 2\nsearch_path: " << folder_.string()
        << "\nroles:\n  default: lin\n  scene_linear: lin\n"
           "file_rules:\n  - !<Rule> {name: Default, colorspace: lin}\n"
           "displays:\n  sRGB:\n    - !<View> {name: Raw, colorspace: lin}\n"
           "colorspaces:\n  - !<ColorSpace>\n    name: lin\n"
           "  - !<ColorSpace>\n    name: graded\n"
           "    from_scene_reference: !<FileTransform> {src: source.cube, interpolation: tetrahedral}\n"
           "  - !<ColorSpace>\n    name: wide\n"
           "    from_scene_reference: !<RangeTransform> {min_in_value: 0, max_in_value: 4, "
           "min_out_value: 0, max_out_value: 1, style: noClamp}\n";
    const auto baked = folder_ / "shaped.cube";
    // Bakes lin to graded through the wide shaper space, giving a 64-point shaper and a 17-point
    // cube in one Resolve file.
    const std::string command =
        std::string(TINTWELL_OCIOBAKELUT_PATH) + " --iconfig '" + config.string() +
        "' --inputspace lin --outputspace graded --shaperspace wide --format resolve_cube "
        "--cubesize 17 --shapersize 64 '" +
        baked.string() + "' > /dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    LUTError error;
    const LUTPtr ours = LUT::LUTFromURL(baked, &error);
    ASSERT_NE(ours, nullptr) << error.localizedDescription();
    ASSERT_EQ(ours->archiveKind(), "LUT3D");
    EXPECT_TRUE(ours->hasShaper());
    EXPECT_EQ(ours->size(), 17u);
    // The upper bound is only required to exceed 3.9, not to equal 4 exactly.
    EXPECT_GT(ours->inputUpperBound(), 3.9);

    // The nodes of a 17-point lattice over the whole domain.
    std::vector<LUTColor> nodes;
    // Collects the identity input of each lattice node in the loop's order. The second loop runs
    // in the same order, so the running index i pairs each node with OpenColorIO's output for it.
    ours->LUTSerialLoopWithBlock(
        [&](size_t r, size_t g, size_t b) { nodes.push_back(ours->identityColorAtR(r, g, b)); });
    const auto theirs = ocioOutputs(baked, nodes);
    size_t i = 0;
    ours->LUTSerialLoopWithBlock([&](size_t r, size_t g, size_t b) {
        const LUTColor mine = ours->colorAtColor(nodes[i]);
        // The tolerance is 1e-5 here, looser than the 4e-6 used for files without a shaper.
        ASSERT_NEAR(mine.red(), theirs[i].red(), 1e-5) << "node " << r << " " << g << " " << b;
        ASSERT_NEAR(mine.green(), theirs[i].green(), 1e-5) << "node " << r << " " << g << " " << b;
        ASSERT_NEAR(mine.blue(), theirs[i].blue(), 1e-5) << "node " << r << " " << g << " " << b;
        ++i;
    });
}

#endif

#else

// Compiled only when OpenColorIO was not found, so a run shows a skipped test instead of none.
TEST(CubeOCIOCrossCheck, Skipped) {
    GTEST_SKIP() << "OpenColorIO was not found when building the tests";
}

#endif

} // namespace
} // namespace tintwell
