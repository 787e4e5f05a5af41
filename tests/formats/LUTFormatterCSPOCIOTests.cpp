// cineSpace files cross-checked against OpenColorIO 2.1, which reads them
// and bakes them: files ociobakelut writes (a pre-LUT onto a log shaper
// space, a domain from a uniform allocation, an uneven pre-LUT from a log2
// allocation) read here as OpenColorIO reads them, and files we write read in
// OpenColorIO as we read them.
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "../model/LUTTestSupport.h"
#include "GradeSupport.h"
#include "OCIOTestSupport.h"
#include "TextFormatTestSupport.h"
#include "lut/formats/LUTFormatter.h"
#include "lut/model/LUT1D.h"
#include "lut/model/LUT3D.h"
#include "lut/model/LUTError.h"

namespace tintwell {
namespace {

#ifdef TINTWELL_HAVE_OPENCOLORIO

namespace fs = std::filesystem;

// OpenColorIO resamples a pre-LUT at 65536 even inputs in single precision
// and looks it up linearly: in the steep start of a log curve that moves
// the lattice index by a few 1e-5.
constexpr double kPreLUTTolerance = 1e-4;
// Six decimals and single precision, without a curved pre-LUT.
constexpr double kDataTolerance = 4e-6;

const auto grade = tintwell::testing::gradeLeavingUnitRange;

std::vector<LUTColor> samplesAround(double lower, double upper) {
    auto samples = testing::cornersAndSpreadPoints(lower, upper, 300, 41, true);
    const double margin = 0.25 * (upper - lower);
    const auto beyond = testing::cornersAndSpreadPoints(lower - margin, upper + margin, 60, 43, true);
    samples.insert(samples.end(), beyond.begin(), beyond.end());
    // Along the grey axis through the shadows, where log pre-LUTs are steep.
    for (double v = lower; v < lower + 0.05 * (upper - lower); v += 0.0005 * (upper - lower))
        samples.emplace_back(float(v), float(v * 1.01), float(v * 0.99));
    return samples;
}

void expectOCIOReadsAsWeDo(const fs::path& path, const LUT& ours, const std::vector<LUTColor>& inputs,
                           double tolerance) {
    const auto theirs = testing::ocioOutputs(path, inputs, OCIO::INTERP_BEST);
    for (size_t i = 0; i < inputs.size(); ++i) {
        const LUTColor mine = ours.colorAtColor(inputs[i]);
        ASSERT_NEAR(mine.red(), theirs[i].red(), tolerance) << path << " input " << inputs[i].description();
        ASSERT_NEAR(mine.green(), theirs[i].green(), tolerance)
            << path << " input " << inputs[i].description();
        ASSERT_NEAR(mine.blue(), theirs[i].blue(), tolerance) << path << " input " << inputs[i].description();
    }
}

class CSPOCIOCrossCheck : public testing::TemporaryFolderTest {
  protected:
    // A config with a scene-linear space allocated log2 over [2^-8, 2^4]
    // offset by 2^-8, one allocated uniformly over [-0.25, 2], a log shaper
    // space, and a grade that leaves [0, 1].
    fs::path writeConfig() const {
        return write(
            "csp.ocio",
            "ocio_profile_version: 2\nroles:\n  default: lin\n  scene_linear: lin\n"
            "file_rules:\n  - !<Rule> {name: Default, colorspace: lin}\n"
            "displays:\n  sRGB:\n    - !<View> {name: Raw, colorspace: lin}\n"
            "colorspaces:\n"
            "  - !<ColorSpace>\n    name: lin\n    allocation: lg2\n"
            "    allocationvars: [-8, 4, 0.00390625]\n"
            "  - !<ColorSpace>\n    name: linu\n    allocation: uniform\n    allocationvars: [-0.25, 2]\n"
            "  - !<ColorSpace>\n    name: log\n"
            "    from_scene_reference: !<GroupTransform>\n      children:\n"
            "        - !<RangeTransform> {min_in_value: -0.0125, max_in_value: 16, min_out_value: -0.0125, "
            "max_out_value: 16}\n"
            "        - !<LogAffineTransform> {base: 2, lin_side_offset: 0.0164, log_side_slope: 0.0833, "
            "log_side_offset: 0.6667}\n"
            "  - !<ColorSpace>\n    name: graded\n"
            "    from_scene_reference: !<GroupTransform>\n      children:\n"
            "        - !<ExponentTransform> {value: [0.45, 0.5, 0.55, 1], style: mirror}\n"
            "        - !<MatrixTransform> {matrix: [1.3, 0.1, -0.2, 0, 0.05, 0.9, 0.05, 0, -0.1, 0.2, 1.1, "
            "0, 0, 0, 0, 1]}\n");
    }

    LUTPtr readOurs(const fs::path& path) const {
        LUTError error;
        LUTPtr lut = LUT::LUTFromURL(path, &error);
        EXPECT_NE(lut, nullptr) << error.errorName() << ": " << error.localizedDescription();
        return lut;
    }
};

TEST_F(CSPOCIOCrossCheck, FilesBakedByOpenColorIOReadHereAsItReadsThem) {
#ifndef TINTWELL_OCIOBAKELUT_PATH
    GTEST_SKIP() << "ociobakelut not found (Debian package opencolorio-tools)";
#else
    struct Case {
        const char* what;
        const char* arguments;
        bool shaped;
        double lower, upper;
    };
    const Case cases[] = {
        {"a 1024-point pre-LUT onto a log shaper space",
         "--inputspace lin --shaperspace log --shapersize 1024", true, -0.0125, 16},
        {"a uniform allocation as a two-point domain", "--inputspace linu", false, -0.25, 2},
        {"a log2 allocation as an uneven 64-point pre-LUT", "--inputspace lin --shapersize 64", true, 0, 16},
    };
    const fs::path config = writeConfig();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A name of its own: OpenColorIO caches files by path.
        const fs::path baked = folder_ / ("baked" + std::to_string(&c - cases) + ".csp");
        const std::string command = std::string(TINTWELL_OCIOBAKELUT_PATH) + " --iconfig '" +
                                    config.string() + "' " + c.arguments +
                                    " --outputspace graded --format cinespace --cubesize 33 '" +
                                    baked.string() + "' > /dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        const auto ours = std::dynamic_pointer_cast<LUT3D>(readOurs(baked));
        ASSERT_NE(ours, nullptr);
        EXPECT_EQ(ours->size(), 33u);
        EXPECT_EQ(ours->hasShaper(), c.shaped);
        // The baker writes the pre-LUT's inputs to six decimals.
        EXPECT_NEAR(ours->inputLowerBound(), c.lower, 1e-6);
        EXPECT_NEAR(ours->inputUpperBound(), c.upper, 0.01);
        expectOCIOReadsAsWeDo(baked, *ours, samplesAround(ours->inputLowerBound(), ours->inputUpperBound()),
                              c.shaped ? kPreLUTTolerance : kDataTolerance);
    }
#endif
}

// A log-like shaper over a scene-linear domain, onto a lattice over [0, 1].
std::shared_ptr<LUT3D> shapedGrade(size_t shaperSize) {
    LUT1D::Curve red(shaperSize), green(shaperSize), blue(shaperSize);
    for (size_t i = 0; i < shaperSize; ++i) {
        const double x = -0.0125 + 16.0125 * double(i) / double(shaperSize - 1);
        red[i] = std::log2(x + 0.0164 + 1) / std::log2(17.0164);
        green[i] = 0.95 * red[i], blue[i] = std::log2(x + 1.1) / std::log2(17.1);
    }
    const auto shaper = LUT1D::LUT1DWithRedCurve(red, green, blue, -0.0125, 16);
    return LUT3D::LUT3DWithShaper(shaper, *testing::cubeFrom(17, 0, 1, grade));
}

TEST_F(CSPOCIOCrossCheck, FilesWeWriteReadTheSameInOpenColorIO) {
    struct Case {
        const char* what;
        LUTPtr lut;
        double tolerance;
    };
    LUT1D::Curve red(2048), green(2048), blue(2048);
    for (size_t i = 0; i < 2048; ++i) {
        const double x = -0.125 + 2.125 * double(i) / 2047.0;
        const LUTColor y = grade(LUTColor(x, x, x));
        red[i] = y.red(), green[i] = y.green(), blue[i] = y.blue();
    }
    const Case cases[] = {
        {"cube leaving [0, 1]", testing::cubeFrom(17, 0, 1, grade), kDataTolerance},
        {"cube over [-0.5, 2]", testing::cubeFrom(17, -0.5, 2, grade), kDataTolerance},
        {"curves over [-0.125, 2]", LUT1D::LUT1DWithRedCurve(red, green, blue, -0.125, 2), kDataTolerance},
        {"cube with a 4096-entry shaper", shapedGrade(4096), kPreLUTTolerance},
    };
    const LUTFormatter& csp = *LUTFormatter::LUTFormatterWithID("csp");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A name of its own: OpenColorIO caches files by path.
        const fs::path path = write("ours" + std::to_string(&c - cases) + ".csp",
                                    csp.dataFromLUT(*c.lut, csp.defaultOptions()));
        const LUTPtr ours = readOurs(path);
        ASSERT_NE(ours, nullptr);
        EXPECT_EQ(ours->hasShaper(), c.lut->hasShaper());
        EXPECT_EQ(ours->inputLowerBound(), c.lut->inputLowerBound());
        EXPECT_EQ(ours->inputUpperBound(), c.lut->inputUpperBound());
        const auto inputs = samplesAround(c.lut->inputLowerBound(), c.lut->inputUpperBound());
        // What we read is the LUT we wrote, and OpenColorIO reads the same.
        for (const LUTColor& input : inputs) {
            const LUTColor a = ours->colorAtColor(input), b = c.lut->colorAtColor(input);
            ASSERT_NEAR(a.red(), b.red(), c.tolerance) << input.description();
            ASSERT_NEAR(a.green(), b.green(), c.tolerance) << input.description();
            ASSERT_NEAR(a.blue(), b.blue(), c.tolerance) << input.description();
        }
        expectOCIOReadsAsWeDo(path, *ours, inputs, c.tolerance);
    }
}

// Every sample file we read reads here as in OpenColorIO.
TEST(CSPOCIOSamples, SampleFilesReadHereAsInOpenColorIO) {
    size_t checked = 0;
    for (const auto& entry : fs::directory_iterator(testing::sampleFilesFolder("csp"))) {
        const fs::path& path = entry.path();
        if (path.string().ends_with(".info.json")) continue;
        LUTError error;
        const LUTPtr ours = LUT::LUTFromURL(path, &error);
        if (!ours) continue; // a damaged sample
        SCOPED_TRACE(path.filename().string());
        expectOCIOReadsAsWeDo(path, *ours, samplesAround(ours->inputLowerBound(), ours->inputUpperBound()),
                              ours->hasShaper() ? kPreLUTTolerance : kDataTolerance);
        ++checked;
    }
    EXPECT_GE(checked, 3u);
}

#endif

} // namespace
} // namespace tintwell
