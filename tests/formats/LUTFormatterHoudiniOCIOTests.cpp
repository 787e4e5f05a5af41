// Houdini LUT files cross-checked against OpenColorIO: files its baker
// writes read here as it reads them, and files we write give it our
// outputs. OpenColorIO 2.1 bakes curves as "Type RGB" but reads only
// "Type C" curves; its RGB files are checked against the baked transform.
#include <algorithm>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "../model/LUTTestSupport.h"
#include "GradeSupport.h"
#include "OCIOBakeSupport.h"
#include "OCIOTestSupport.h"
#include "TextFormatTestSupport.h"
#include "lut/formats/formatters/LUTFormatterHoudini.h"
#include "lut/model/LUT1D.h"
#include "lut/model/LUT3D.h"
#include "lut/model/LUTError.h"

namespace tintwell {
namespace {

#ifdef TINTWELL_HAVE_OPENCOLORIO

namespace fs = std::filesystem;
using testing::cubeFrom;

// Six decimals and OpenColorIO's single precision on outputs of a few units.
constexpr double kTolerance = 4e-6;

const auto grade = tintwell::testing::gradeLeavingUnitRange;

// OpenColorIO reads the file as we do around its domain.
void expectOCIOReadsAsWeDo(const fs::path& path, const LUT& ours, double tolerance) {
    testing::expectOCIOReadsAs(
        path, ours, testing::samplesAroundDomain(ours.inputLowerBound(), ours.inputUpperBound()), tolerance);
}

class HoudiniOCIOCrossCheck : public testing::TemporaryFolderTest {};

TEST_F(HoudiniOCIOCrossCheck, FilesWeWriteReadTheSameInOpenColorIO) {
    LUT1D::Curve logLike, green;
    for (int i = 0; i < 256; ++i) {
        logLike.push_back(std::log2(1 + 3 * i / 255.0) / 2); // 0 to 1
        green.push_back(-0.2 + 1.5 * i / 255.0);
    }
    const auto shaper = LUT1D::LUT1DWith1DCurve(logLike, -0.125, 3);
    struct Case {
        const char* what;
        LUTPtr lut;
        bool shaped;
    };
    const Case cases[] = {
        {"one curve over [-0.125, 2]", LUT1D::LUT1DWith1DCurve(green, -0.125, 2), false},
        {"cube leaving [0, 1]", cubeFrom(17, 0, 1, grade), false},
        {"cube over [-0.5, 2]", cubeFrom(9, -0.5, 2, grade), false},
        {"shaped cube over [-0.125, 3]", LUT3D::LUT3DWithShaper(shaper, *cubeFrom(17, 0, 1, grade)), true},
    };
    int fileNumber = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto& houdini = LUTFormatterHoudini::shared();
        const LUTPtr conformed = c.lut->LUTByConformingLUTWithOptions(houdini.defaultOptions());
        const fs::path path = write("ours" + std::to_string(fileNumber++) + ".lut",
                                    houdini.dataFromLUT(*conformed, houdini.defaultOptions()));
        const LUTPtr ours = testing::readOurs(path);
        ASSERT_NE(ours, nullptr);
        EXPECT_EQ(ours->hasShaper(), c.shaped);
        EXPECT_EQ(ours->inputLowerBound(), c.lut->inputLowerBound());
        EXPECT_EQ(ours->inputUpperBound(), c.lut->inputUpperBound());
        expectOCIOReadsAsWeDo(path, *ours, kTolerance);
    }
}

#ifdef TINTWELL_OCIOBAKELUT_PATH

TEST_F(HoudiniOCIOCrossCheck, FilesOpenColorIOBakesReadHereAsItReadsThem) {
    struct Case {
        const char* outputSpace;
        const char* arguments;
        bool shaped;
        double lower, upper;
    };
    const Case cases[] = {
        {"graded", "--cubesize 17", false, 0, 1},
        {"graded", "--shaperspace shaper --shapersize 1024 --cubesize 33", true, -0.25, 2},
        {"graded", "--shaperspace shaper --shapersize 64 --cubesize 9", true, -0.25, 2},
    };
    int fileNumber = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const fs::path path = folder_ / ("baked" + std::to_string(fileNumber++) + ".lut");
        testing::ocioBake(path, "houdini", c.outputSpace, c.arguments);
        const LUTPtr ours = testing::readOurs(path);
        ASSERT_NE(ours, nullptr);
        EXPECT_EQ(ours->hasShaper(), c.shaped);
        EXPECT_EQ(ours->inputLowerBound(), c.lower);
        EXPECT_EQ(ours->inputUpperBound(), c.upper);
        // Both read the same numbers: single precision only.
        expectOCIOReadsAsWeDo(path, *ours, 2e-6);
    }
}

// OpenColorIO cannot read back the curves it bakes: they are checked
// against the transform baked, which is straight, so the curves hold it
// exactly between their entries.
TEST_F(HoudiniOCIOCrossCheck, CurvesOpenColorIOBakesHoldTheBakedTransform) {
    const fs::path path = folder_ / "curves.lut";
    testing::ocioBake(path, "houdini", "curved", "--cubesize 64");
    const LUTPtr ours = testing::readOurs(path);
    ASSERT_NE(ours, nullptr);
    ASSERT_EQ(ours->archiveKind(), "LUT1D");
    EXPECT_EQ(ours->size(), 64u);
    auto config = OCIO::Config::CreateFromFile((folder_ / "bake.ocio").c_str());
    auto cpu = config->getProcessor("lin", "curved")->getDefaultCPUProcessor();
    for (const auto& input : testing::cornersAndSpreadPoints(0, 1, 200, 23, true)) {
        float rgb[3] = {float(input.red()), float(input.green()), float(input.blue())};
        cpu->applyRGB(rgb);
        testing::expectColorNear(ours->colorAtColor(input), LUTColor(rgb[0], rgb[1], rgb[2]), kTolerance);
    }
}

#endif

// Whether the file's "Type" line says "RGB" (or "RGBA"): curves OpenColorIO
// 2.1 cannot read.
bool declaresRGBCurves(const fs::path& path) {
    std::ifstream file(path);
    std::string keyword, value;
    while (file >> keyword && keyword != "LUT:") {
        std::transform(keyword.begin(), keyword.end(), keyword.begin(), ::tolower);
        if (keyword == "type" && file >> value) {
            std::transform(value.begin(), value.end(), value.begin(), ::tolower);
            return value.rfind("rgb", 0) == 0;
        }
    }
    return false;
}

// Every sample file we read reads here as in OpenColorIO, but for the RGB
// curves it cannot read.
TEST(HoudiniOCIOSamples, SampleFilesReadHereAsInOpenColorIO) {
    size_t checked = 0;
    for (const auto& entry : fs::directory_iterator(testing::sampleFilesFolder("houdini"))) {
        const fs::path& path = entry.path();
        if (path.string().ends_with(".info.json")) continue;
        LUTError error;
        const LUTPtr ours = LUT::LUTFromURL(path, &error);
        if (!ours) continue; // a damaged sample
        if (declaresRGBCurves(path)) continue;
        SCOPED_TRACE(path.filename().string());
        expectOCIOReadsAsWeDo(path, *ours, 2e-6);
        ++checked;
    }
    EXPECT_GE(checked, 3u);
}

#endif

} // namespace
} // namespace tintwell
