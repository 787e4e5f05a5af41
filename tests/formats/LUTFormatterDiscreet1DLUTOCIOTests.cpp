// Discreet 1D files cross-checked against OpenColorIO, which reads them:
// curves we write in the "Discreet" flavour must give OpenColorIO our
// outputs. OpenColorIO takes the integer range of a file from its "LUT:"
// line alone, so it misreads the "Nuke" flavour, whose range is in a comment
// ("Ouput Scale"); that flavour is checked against its layout only, in
// LUTFormatterDiscreet1DLUTTests.cpp.
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <random>

#include <gtest/gtest.h>

#include "OCIOTestSupport.h"
#include "TextFormatTestSupport.h"
#include "lut/formats/LUTError.h"
#include "lut/formats/LUTFormatterDiscreet1DLUT.h"
#include "lut/model/LUT1D.h"

namespace tintwell {
namespace {

#ifdef TINTWELL_HAVE_OPENCOLORIO

class Discreet1DOCIOCrossCheck : public testing::TemporaryFolderTest {
  protected:
    // OpenColorIO's output for every input (linear, as ours).
    static std::vector<LUTColor> ocioOutputs(const std::filesystem::path& path,
                                             const std::vector<LUTColor>& inputs) {
        return testing::ocioOutputs(path, inputs, OCIO::INTERP_LINEAR);
    }

    // The ends, then random inputs, rounded to single precision as
    // OpenColorIO sees them.
    static std::vector<LUTColor> sampleInputs() {
        std::vector<LUTColor> samples = {{0, 0, 0}, {1, 1, 1}, {0, 0.5, 1}};
        std::mt19937 random(5);
        std::uniform_real_distribution<float> spread(0, 1);
        for (int i = 0; i < 300; ++i)
            samples.emplace_back(spread(random), spread(random), spread(random));
        return samples;
    }

    static void expectNear(const LUTColor& mine, const LUTColor& theirs, double tolerance,
                           const std::string& what) {
        EXPECT_NEAR(mine.red(), theirs.red(), tolerance) << what;
        EXPECT_NEAR(mine.green(), theirs.green(), tolerance) << what;
        EXPECT_NEAR(mine.blue(), theirs.blue(), tolerance) << what;
    }
};

// Three different curves, so a swapped channel or a misplaced range shows.
std::shared_ptr<LUT1D> curvedCurves(size_t n) {
    LUT1D::Curve red, green, blue;
    for (size_t i = 0; i < n; ++i) {
        const double x = double(i) / double(n - 1);
        red.push_back(std::pow(x, 2.2));
        green.push_back(std::sqrt(x) * 0.9 + 0.05);
        blue.push_back(0.5 - 0.5 * std::cos(x * 3.14159265358979));
    }
    return LUT1D::LUT1DWithRedCurve(red, green, blue, 0, 1);
}

TEST_F(Discreet1DOCIOCrossCheck, CurvesWeWriteGiveOpenColorIOOurOutputs) {
    const LUTFormatterDiscreet1DLUT& discreet = LUTFormatterDiscreet1DLUT::shared();
    const auto source = curvedCurves(700);
    const auto inputs = sampleInputs();
    int fileNumber = 0;
    // Not 65536 entries: OpenColorIO reads a curve of that length as indexed
    // by the bits of a half float (Flame's float curves), where ours spans
    // 0 to 1 evenly like every other length.
    for (int size : {1024, 4096})
        for (int maximum : {1023, 4095, 65535})
            for (int channels : {3, 1}) {
                const Dictionary options{{"discreet", Dictionary{{"fileTypeVariant", "Discreet"},
                                                                 {"integerMaxOutput", maximum},
                                                                 {"lutSize", size},
                                                                 {"lutChannels", channels}}}};
                const std::string what = options.dump();
                const LUTPtr conformed = source->LUTByConformingLUTWithOptions(options);
                const auto path = write("ours" + std::to_string(fileNumber++) + ".lut",
                                        discreet.dataFromLUT(*conformed, options));
                const LUTPtr ours = LUT::LUTFromURL(path);
                ASSERT_NE(ours, nullptr) << what;
                const auto theirs = ocioOutputs(path, inputs);
                // Single-precision arithmetic on both sides of a step.
                constexpr double kFloatNoise = 2e-6;
                for (size_t i = 0; i < inputs.size(); ++i) {
                    // What the file holds, as both readers see it.
                    expectNear(ours->colorAtColor(inputs[i]), theirs[i], kFloatNoise, what);
                    // What we meant to write, within one integer step.
                    expectNear(conformed->colorAtColor(inputs[i]), theirs[i], 1.0 / maximum + kFloatNoise,
                               what);
                    if (HasFailure()) return;
                }
            }
}

#ifdef TINTWELL_OCIOBAKELUT_PATH

TEST_F(Discreet1DOCIOCrossCheck, AHoudiniLutFileIsRefusedNotMisread) {
    // ".lut" also names Houdini's curve files, which OpenColorIO bakes.
    const auto baked = folder_ / "houdini.lut";
    const std::string command = std::string(TINTWELL_OCIOBAKELUT_PATH) +
                                " --power 2.2 2.2 2.2 --format houdini '" + baked.string() +
                                "' > /dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    LUTError error;
    EXPECT_EQ(LUT::LUTFromURL(baked, &error), nullptr);
    EXPECT_EQ(error.errorName(), "Discreet1DParserError") << error.localizedDescription();
}

#endif

#else

TEST(Discreet1DOCIOCrossCheck, Skipped) {
    GTEST_SKIP() << "OpenColorIO was not found when building the tests";
}

#endif

} // namespace
} // namespace tintwell
