// ITX files cross-checked against OpenColorIO, which reads and writes the
// format: files it bakes must give us its outputs, and files we write must
// give it ours.
#include <cstdlib>
#include <random>

#include <gtest/gtest.h>

#include "../model/LUTTestSupport.h"
#include "OCIOTestSupport.h"
#include "TextFormatTestSupport.h"
#include "lut/formats/formatters/LUTFormatterCube.h"
#include "lut/formats/formatters/LUTFormatterIridasITX.h"
#include "lut/model/LUT1D.h"
#include "lut/model/LUT3D.h"

namespace tintwell {
namespace {

#ifdef TINTWELL_HAVE_OPENCOLORIO

using testing::cubeFrom;
using testing::twisted;

class IridasITXOCIOCrossCheck : public testing::TemporaryFolderTest {
  protected:
    std::filesystem::path writeITX(const LUT& lut, const std::string& name) const {
        const auto& itx = LUTFormatterIridasITX::shared();
        return write(name, itx.dataFromLUT(lut, itx.defaultOptions()));
    }

    // OpenColorIO's output for every input (tetrahedral for cubes, linear for curves).
    static std::vector<LUTColor> ocioOutputs(const std::filesystem::path& path,
                                             const std::vector<LUTColor>& inputs) {
        return testing::ocioOutputs(path, inputs, OCIO::INTERP_BEST);
    }

    // The domain's corners and random points inside it, in single precision
    // as OpenColorIO takes them.
    static std::vector<LUTColor> samplesIn(double lower, double upper) {
        std::vector<LUTColor> samples;
        for (int corner = 0; corner < 8; ++corner)
            samples.emplace_back(corner & 1 ? upper : lower, corner & 2 ? upper : lower,
                                 corner & 4 ? upper : lower);
        std::mt19937 random(13);
        std::uniform_real_distribution<float> spread{float(lower), float(upper)};
        for (int i = 0; i < 200; ++i)
            samples.emplace_back(spread(random), spread(random), spread(random));
        return samples;
    }

    static void expectSameOutputs(const LUT& ours, const std::filesystem::path& path, double tolerance) {
        const auto inputs = samplesIn(ours.inputLowerBound(), ours.inputUpperBound());
        const auto theirs = ocioOutputs(path, inputs);
        for (size_t i = 0; i < inputs.size(); ++i)
            testing::expectColorNear(ours.colorAtColor(inputs[i]), theirs[i], tolerance);
    }
};

std::shared_ptr<LUT1D> curvedCurves(size_t n, double lower, double upper) {
    return LUT1D::LUT1DWithRedCurve(testing::powerCurve(n, 2.2), testing::powerCurve(n, 1.0),
                                    testing::powerCurve(n, 0.5), lower, upper);
}

// OpenColorIO's ITX reader takes cubes over [0, 1] only: it knows no input
// range line, and it reads curves and other ranges only by falling back to
// its Cube readers (which a title line then stops). So cubes and curves over
// [0, 1], with a title and comments.
TEST_F(IridasITXOCIOCrossCheck, FilesWeWriteReadTheSameInOpenColorIO) {
    // Six decimals: half a unit of the last one, plus single precision.
    constexpr double kTolerance = 4e-6;
    int fileNumber = 0;
    for (const LUTPtr& lut : std::vector<LUTPtr>{cubeFrom(9, 0, 1, twisted), cubeFrom(33, 0, 1, twisted),
                                                 curvedCurves(64, 0, 1)}) {
        SCOPED_TRACE(lut->archiveKind() + " of size " + std::to_string(lut->size()));
        lut->setTitle("Cross-check");
        lut->setDescriptionText("written by tintwell");
        const auto path = writeITX(*lut, "ours" + std::to_string(fileNumber++) + ".itx");
        expectSameOutputs(*lut, path, kTolerance);
    }
}

// A LUT over other inputs is conformed to [0, 1] before it is written, as
// no ITX reader takes a range: the file's node i holds the LUT's output at
// input i / (N - 1), and OpenColorIO and we read the same file alike.
TEST_F(IridasITXOCIOCrossCheck, LUTsOverOtherInputsAreWrittenForTheUnitInputs) {
    const auto& itx = LUTFormatterIridasITX::shared();
    // Outputs leave [0, 1] on both sides.
    const auto grade = [](const LUTColor& c) {
        return LUTColor(1.4 * c.red() * c.red() - 0.2, 0.5 + 0.8 * (c.green() - c.blue()),
                        0.3 + c.blue() * c.red());
    };
    int fileNumber = 0;
    for (const auto& [lower, upper] : {std::pair{-0.25, 1.5}, std::pair{0.0, 2.0}}) {
        SCOPED_TRACE(std::to_string(lower) + " to " + std::to_string(upper));
        const auto lut = cubeFrom(17, lower, upper, grade);
        const LUTPtr conformed = lut->LUTByConformingLUTWithOptions(itx.defaultOptions());
        const auto path = writeITX(*conformed, "bounds" + std::to_string(fileNumber++) + ".itx");
        LUTError error;
        const LUTPtr back = LUT::LUTFromURL(path, &error);
        ASSERT_NE(back, nullptr) << error.localizedDescription();
        EXPECT_EQ(back->inputLowerBound(), 0.0);
        EXPECT_EQ(back->inputUpperBound(), 1.0);
        std::vector<LUTColor> nodes;
        for (size_t i = 0; i < 17; ++i) {
            const double x = double(i) / 16;
            nodes.emplace_back(x, 1.0 - x, double(i * 5 % 17) / 16);
        }
        const auto theirs = ocioOutputs(path, nodes);
        for (size_t i = 0; i < nodes.size(); ++i) {
            const LUTColor expected = lut->colorAtColor(nodes[i]);
            // Six decimals, then single precision in OpenColorIO.
            testing::expectColorNear(back->colorAtColor(nodes[i]), expected, 5e-7 + 1e-12);
            testing::expectColorNear(theirs[i], expected, 4e-6);
        }
        expectSameOutputs(*back, path, 4e-6);
    }
}

#ifdef TINTWELL_OCIOBAKELUT_PATH

TEST_F(IridasITXOCIOCrossCheck, FilesOpenColorIOBakesReadTheSame) {
    const auto& cube = LUTFormatterCube::shared();
    const auto source =
        write("source.cube", cube.dataFromLUT(*cubeFrom(9, 0, 1, twisted),
                                              {{"cube", {{"fileTypeVariant", "High Precision"}}}}));
    for (int size : {2, 17, 33}) {
        const auto baked = folder_ / ("baked" + std::to_string(size) + ".itx");
        const std::string command = std::string(TINTWELL_OCIOBAKELUT_PATH) + " --lut '" + source.string() +
                                    "' --format iridas_itx --cubesize " + std::to_string(size) + " '" +
                                    baked.string() + "' > /dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        LUTError error;
        const LUTPtr ours = LUT::LUTFromURL(baked, &error);
        ASSERT_NE(ours, nullptr) << size << ": " << error.localizedDescription();
        EXPECT_EQ(ours->size(), size_t(size));
        EXPECT_EQ(ours->passthroughFileOptions().begin().key(), "iridasITX");
        expectSameOutputs(*ours, baked, 2e-6);
    }
}

#endif

#else

TEST(IridasITXOCIOCrossCheck, Skipped) {
    GTEST_SKIP() << "OpenColorIO was not found when building the tests";
}

#endif

} // namespace
} // namespace tintwell
