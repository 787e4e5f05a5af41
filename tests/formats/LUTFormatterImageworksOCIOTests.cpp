// Sony Imageworks files cross-checked against OpenColorIO, whose own formats
// they are: files we write must give it our outputs, and files written
// elsewhere (the sample files, in every layout its reader takes) must give
// us its outputs. OpenColorIO 2.1 writes none of the three formats, so no
// file of its own making can be read here.
#include <filesystem>

#include <gtest/gtest.h>

#include "../model/LUTTestSupport.h"
#include "GradeSupport.h"
#include "OCIOTestSupport.h"
#include "TextFormatTestSupport.h"
#include "lut/formats/LUTFormatter.h"
#include "lut/formats/formatters/LUTFormatterSpiMtx.h"
#include "lut/model/LUT1D.h"
#include "lut/model/LUT3D.h"
#include "lut/model/LUTError.h"

namespace tintwell {
namespace {

#ifdef TINTWELL_HAVE_OPENCOLORIO

namespace fs = std::filesystem;
using testing::cubeFrom;

// Six decimals (half a unit of the last), then OpenColorIO's single
// precision on outputs of up to a few units.
constexpr double kTolerance = 4e-6;

// A grade whose outputs leave [0, 1] on both sides, channels mixed.
const auto grade = tintwell::testing::gradeLeavingUnitRange;

LUTColor affineGrade(const LUTColor& c) {
    return {1.3 * c.red() - 0.15 + 0.1 * c.green(), 0.5 * c.green() + 0.75 * c.blue() - 0.1,
            1.1 * c.blue() + 0.3 * c.red() - 0.05};
}

// Curves over [lower, upper] of the grade along the grey axis, per channel.
std::shared_ptr<LUT1D> curvesFrom(size_t size, double lower, double upper,
                                  LUTColor (*function)(const LUTColor&)) {
    LUT1D::Curve red(size), green(size), blue(size);
    for (size_t i = 0; i < size; ++i) {
        const double x = lower + (upper - lower) * double(i) / double(size - 1);
        const LUTColor y = function(LUTColor(x, x, x));
        red[i] = y.red(), green[i] = y.green(), blue[i] = y.blue();
    }
    return LUT1D::LUT1DWithRedCurve(red, green, blue, lower, upper);
}

// The domain's corners and spread points, then points beyond the domain on
// both sides, where both readers hold the end values.
std::vector<LUTColor> samplesAround(double lower, double upper) {
    auto samples = testing::cornersAndSpreadPoints(lower, upper, 200, 17, true);
    const double margin = 0.5 * (upper - lower);
    const auto beyond = testing::cornersAndSpreadPoints(lower - margin, upper + margin, 100, 19, true);
    samples.insert(samples.end(), beyond.begin(), beyond.end());
    return samples;
}

void expectOCIOReadsAs(const fs::path& path, const std::vector<LUTColor>& inputs,
                       const std::function<LUTColor(const LUTColor&)>& expected, double tolerance) {
    const auto theirs = testing::ocioOutputs(path, inputs, OCIO::INTERP_BEST);
    for (size_t i = 0; i < inputs.size(); ++i) {
        SCOPED_TRACE("sample " + std::to_string(i) + " (" + std::to_string(inputs[i].red()) + ", " +
                     std::to_string(inputs[i].green()) + ", " + std::to_string(inputs[i].blue()) + ")");
        const LUTColor wanted = expected(inputs[i]);
        ASSERT_NEAR(theirs[i].red(), wanted.red(), tolerance);
        ASSERT_NEAR(theirs[i].green(), wanted.green(), tolerance);
        ASSERT_NEAR(theirs[i].blue(), wanted.blue(), tolerance);
    }
}

class ImageworksOCIOCrossCheck : public testing::TemporaryFolderTest {
  protected:
    // The LUT through the export path's conformance, written and read back.
    fs::path writeConformed(const LUT& lut, const std::string& formatterID, LUTPtr& ours) {
        const LUTFormatter& formatter = *LUTFormatter::LUTFormatterWithID(formatterID);
        const LUTPtr conformed = lut.LUTByConformingLUTWithOptions(formatter.defaultOptions());
        const fs::path path = write("ours" + std::to_string(fileNumber_++) + "." + formatterID,
                                    formatter.dataFromLUT(*conformed, formatter.defaultOptions()));
        LUTError error;
        ours = LUT::LUTFromURL(path, &error);
        EXPECT_NE(ours, nullptr) << error.errorName() << ": " << error.localizedDescription();
        return path;
    }

  private:
    int fileNumber_ = 0;
};

TEST_F(ImageworksOCIOCrossCheck, FilesWeWriteReadTheSameInOpenColorIO) {
    struct Case {
        const char* what;
        const char* formatterID;
        LUTPtr lut;
    };
    const LUTPtr mono =
        LUT1D::LUT1DWith1DCurve(curvesFrom(512, -0.125, 2, grade)->rgbCurveArray()[1], -0.125, 2);
    const Case cases[] = {
        {"three curves leaving [0, 1]", "spi1d", curvesFrom(1024, 0, 1, grade)},
        {"three curves over [-0.125, 2]", "spi1d", curvesFrom(1024, -0.125, 2, grade)},
        {"one curve over [-0.125, 2]", "spi1d", mono},
        {"cube leaving [0, 1]", "spi3d", cubeFrom(17, 0, 1, grade)},
        {"cube over [0, 2], conformed to [0, 1]", "spi3d", cubeFrom(17, 0, 2, grade)},
        {"cube of a size no reader assumes", "spi3d", cubeFrom(6, 0, 1, grade)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LUTPtr ours;
        const fs::path path = writeConformed(*c.lut, c.formatterID, ours);
        ASSERT_NE(ours, nullptr);
        // What we read holds the source at its nodes.
        EXPECT_EQ(ours->inputLowerBound(),
                  c.formatterID == std::string("spi3d") ? 0 : c.lut->inputLowerBound());
        expectOCIOReadsAs(
            path, samplesAround(ours->inputLowerBound(), ours->inputUpperBound()),
            [&](const LUTColor& input) { return ours->colorAtColor(input); }, kTolerance);
    }
}

// A matrix file holds the map for every input: OpenColorIO applies it
// beyond [0, 1] too, where our reading (a cube over [0, 1]) holds its edges.
TEST_F(ImageworksOCIOCrossCheck, MatrixFilesWeWriteApplyTheLUTsMapInOpenColorIO) {
    struct Case {
        const char* what;
        LUTPtr lut;
    };
    const Case cases[] = {
        {"affine cube leaving [0, 1]", cubeFrom(9, 0, 1, affineGrade)},
        {"affine cube over [-0.5, 2]", cubeFrom(5, -0.5, 2, affineGrade)},
        {"straight curves over [-0.125, 2]", curvesFrom(256, -0.125, 2, affineGrade)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LUTPtr ours;
        const fs::path path = writeConformed(*c.lut, "spimtx", ours);
        ASSERT_NE(ours, nullptr);
        const bool curves = c.lut->archiveKind() == "LUT1D";
        // Curves apply per channel: the grade along the grey axis.
        const auto map = [&](const LUTColor& in) {
            if (!curves) return affineGrade(in);
            return LUTColor(affineGrade(LUTColor(in.red(), in.red(), in.red())).red(),
                            affineGrade(LUTColor(in.green(), in.green(), in.green())).green(),
                            affineGrade(LUTColor(in.blue(), in.blue(), in.blue())).blue());
        };
        expectOCIOReadsAs(path, testing::cornersAndSpreadPoints(-1, 3, 200, 23, true), map, kTolerance);
        expectOCIOReadsAs(
            path, testing::cornersAndSpreadPoints(0, 1, 200, 29, true),
            [&](const LUTColor& input) { return ours->colorAtColor(input); }, kTolerance);
    }
}

// Every sample file we read, in whatever layout (unordered points, one or
// two components, CR LF, no "From" or "}"), reads here as in OpenColorIO.
TEST(ImageworksOCIOSamples, SampleFilesReadHereAsInOpenColorIO) {
    size_t checked = 0;
    for (const char* formatterID : {"spi1d", "spi3d", "spimtx"}) {
        for (const auto& entry : fs::directory_iterator(testing::sampleFilesFolder(formatterID))) {
            const fs::path& path = entry.path();
            if (path.string().ends_with(".info.json")) continue;
            LUTError error;
            const LUTPtr ours = LUT::LUTFromURL(path, &error);
            if (!ours) continue; // a damaged sample
            SCOPED_TRACE(path.filename().string());
            // A matrix holds beyond [0, 1] in OpenColorIO only (checked above).
            const auto inputs = std::string(formatterID) == "spimtx"
                                    ? testing::cornersAndSpreadPoints(0, 1, 200, 31, true)
                                    : samplesAround(ours->inputLowerBound(), ours->inputUpperBound());
            // Single precision in OpenColorIO, on outputs of a few units.
            expectOCIOReadsAs(
                path, inputs, [&](const LUTColor& input) { return ours->colorAtColor(input); }, 2e-6);
            ++checked;
        }
    }
    EXPECT_GE(checked, 6u);
}

#endif

} // namespace
} // namespace tintwell
