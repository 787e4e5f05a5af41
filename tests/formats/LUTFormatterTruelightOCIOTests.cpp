// Truelight cube files cross-checked against OpenColorIO: files its baker
// writes read here as it reads them, and files we write (plain and shaped
// cubes, domains conformed to [0, 1]) give it our outputs.
#include <cmath>
#include <filesystem>

#include <gtest/gtest.h>

#include "../model/LUTTestSupport.h"
#include "GradeSupport.h"
#include "OCIOBakeSupport.h"
#include "TextFormatTestSupport.h"
#include "lut/formats/formatters/LUTFormatterTruelight.h"
#include "lut/model/LUT1D.h"
#include "lut/model/LUT3D.h"

namespace tintwell {
namespace {

#ifdef TINTWELL_HAVE_OPENCOLORIO

namespace fs = std::filesystem;
using testing::cubeFrom;

// Six decimals and OpenColorIO's single precision on outputs of a few units.
constexpr double kTolerance = 4e-6;

const auto grade = tintwell::testing::gradeLeavingUnitRange;

void expectOCIOReadsAsWeDo(const fs::path& path, const LUT& ours, double tolerance) {
    testing::expectOCIOReadsAs(path, ours, testing::samplesAroundDomain(0, 1), tolerance);
}

class TruelightOCIOCrossCheck : public testing::TemporaryFolderTest {};

TEST_F(TruelightOCIOCrossCheck, FilesWeWriteReadTheSameInOpenColorIO) {
    LUT1D::Curve red, green, blue;
    for (int i = 0; i < 256; ++i) {
        const double x = i / 255.0;
        red.push_back(std::log2(1 + 3 * x) / 2), green.push_back(std::sqrt(x)), blue.push_back(x * x);
    }
    const auto shaper = LUT1D::LUT1DWithRedCurve(red, green, blue, 0, 1);
    struct Case {
        const char* what;
        LUTPtr lut;
        bool shaped;
    };
    const Case cases[] = {
        {"cube leaving [0, 1]", cubeFrom(17, 0, 1, grade), false},
        {"cube over [0, 2], conformed to [0, 1]", cubeFrom(9, 0, 2, grade), false},
        {"cube of a size no reader assumes", cubeFrom(6, 0, 1, grade), false},
        {"cube shaped per channel", LUT3D::LUT3DWithShaper(shaper, *cubeFrom(17, 0, 1, grade)), true},
    };
    int fileNumber = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto& truelight = LUTFormatterTruelight::shared();
        const LUTPtr conformed = c.lut->LUTByConformingLUTWithOptions(truelight.defaultOptions());
        const fs::path path = write("ours" + std::to_string(fileNumber++) + ".cub",
                                    truelight.dataFromLUT(*conformed, truelight.defaultOptions()));
        const LUTPtr ours = testing::readOurs(path);
        ASSERT_NE(ours, nullptr);
        EXPECT_EQ(ours->hasShaper(), c.shaped);
        expectOCIOReadsAsWeDo(path, *ours, kTolerance);
    }
}

#ifdef TINTWELL_OCIOBAKELUT_PATH

// OpenColorIO 2.1 bakes an identity input curve whatever the shaper space;
// it reads here as the plain cube.
TEST_F(TruelightOCIOCrossCheck, FilesOpenColorIOBakesReadHereAsItReadsThem) {
    const char* arguments[] = {"--cubesize 17", "--shapersize 1024 --cubesize 33",
                               "--shaperspace shaper --shapersize 64 --cubesize 9"};
    int fileNumber = 0;
    for (const char* argument : arguments) {
        SCOPED_TRACE(argument);
        const fs::path path = folder_ / ("baked" + std::to_string(fileNumber++) + ".cub");
        testing::ocioBake(path, "truelight", "graded", argument);
        const LUTPtr ours = testing::readOurs(path);
        ASSERT_NE(ours, nullptr);
        EXPECT_FALSE(ours->hasShaper());
        // Both read the same numbers: single precision, and the identity
        // input curve OpenColorIO applies within 1e-5 of a cell.
        expectOCIOReadsAsWeDo(path, *ours, 2e-6);
    }
}

#endif

TEST(TruelightOCIOSamples, SampleFilesReadHereAsInOpenColorIO) {
    size_t checked = 0;
    for (const auto& entry : fs::directory_iterator(testing::sampleFilesFolder("truelight"))) {
        const fs::path& path = entry.path();
        if (path.string().ends_with(".info.json")) continue;
        LUTError error;
        const LUTPtr ours = LUT::LUTFromURL(path, &error);
        if (!ours) continue; // a damaged sample
        SCOPED_TRACE(path.filename().string());
        expectOCIOReadsAsWeDo(path, *ours, 2e-6);
        ++checked;
    }
    EXPECT_GE(checked, 4u);
}

#endif

} // namespace
} // namespace tintwell
