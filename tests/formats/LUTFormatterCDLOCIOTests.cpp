// ASC CDL and Iridas look files cross-checked against OpenColorIO. A CDL is a
// formula that OpenColorIO applies and we sample, so the two are compared at
// our nodes, in each style: ours with "asc" against its CDL_ASC style, ours
// with "noClamp" against CDL_NO_CLAMP, which is also how its file reader and
// ociobakelut take CDL files. Look files hold a cube, compared anywhere.
#include <cstdlib>
#include <filesystem>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "GradeSupport.h"
#include "IridasLookTestSupport.h"
#include "OCIOTestSupport.h"
#include "TextFormatTestSupport.h"
#include "lut/formats/LUTFormatter.h"
#include "lut/formats/formatters/LUTFormatterCDL.h"
#include "lut/model/LUT1D.h"
#include "lut/model/LUT3D.h"
#include "lut/model/LUTError.h"

namespace tintwell {
namespace {

#ifdef TINTWELL_HAVE_OPENCOLORIO

namespace fs = std::filesystem;
using Correction = LUTFormatterCDL::Correction;

// OpenColorIO computes in single precision, on outputs of a few units.
constexpr double kTolerance = 1e-5;

// Grades whose outputs leave [0, 1] on both sides, or stay inside; with and
// without saturation; a saturation of 0 (grey), slopes of 0.
const Correction kCorrections[] = {
    {.id = "wide",
     .slope = {1.5, 1.0, 0.8},
     .offset = {-0.1, 0.02, 0.2},
     .power = {1.2, 1.0, 0.9},
     .saturation = 1.3},
    {.id = "negativeOffsets",
     .slope = {2.0, 0.5, 1.25},
     .offset = {-0.5, -0.25, 0.75},
     .power = {0.5, 2.2, 1.0},
     .saturation = 1.0},
    {.id = "grey",
     .slope = {1.1, 1.0, 0.9},
     .offset = {0.0, 0.05, 0.0},
     .power = {1.0, 1.0, 1.0},
     .saturation = 0.0},
    {.id = "flat",
     .slope = {0.0, 3.0, 1.0},
     .offset = {0.3, -1.0, 0.0},
     .power = {1.0, 0.7, 3.0},
     .saturation = 2.0},
};

std::shared_ptr<OCIO::CDLTransform> ocioTransform(const Correction& c, bool clamps) {
    auto transform = OCIO::CDLTransform::Create();
    transform->setSlope(c.slope);
    transform->setOffset(c.offset);
    transform->setPower(c.power);
    transform->setSat(c.saturation);
    transform->setStyle(clamps ? OCIO::CDL_ASC : OCIO::CDL_NO_CLAMP);
    return transform;
}

// The inputs of every node (every entry of curves), in single precision.
std::vector<LUTColor> nodesOf(const LUT& lut) {
    std::vector<LUTColor> nodes;
    const size_t n = lut.size();
    const bool curves = lut.archiveKind() == "LUT1D";
    for (size_t b = 0; b < (curves ? 1 : n); ++b)
        for (size_t g = 0; g < (curves ? 1 : n); ++g)
            for (size_t r = 0; r < n; ++r) {
                const LUTColor at = curves ? lut.identityColorAtR(double(r), double(r), double(r))
                                           : lut.identityColorAtR(double(r), double(g), double(b));
                nodes.emplace_back(float(at.red()), float(at.green()), float(at.blue()));
            }
    return nodes;
}

std::vector<LUTColor> applied(const OCIO::ConstProcessorRcPtr& processor,
                              const std::vector<LUTColor>& inputs) {
    const auto cpu = processor->getOptimizedCPUProcessor(OCIO::BIT_DEPTH_F32, OCIO::BIT_DEPTH_F32,
                                                         OCIO::OPTIMIZATION_NONE);
    std::vector<LUTColor> outputs;
    for (const auto& input : inputs) {
        float rgb[3] = {float(input.red()), float(input.green()), float(input.blue())};
        cpu->applyRGB(rgb);
        outputs.emplace_back(rgb[0], rgb[1], rgb[2]);
    }
    return outputs;
}

void expectSameAt(const LUT& ours, const std::vector<LUTColor>& inputs, const std::vector<LUTColor>& theirs,
                  double tolerance) {
    ASSERT_EQ(inputs.size(), theirs.size());
    for (size_t i = 0; i < inputs.size(); ++i) {
        const LUTColor mine = ours.colorAtColor(inputs[i]);
        SCOPED_TRACE("input (" + std::to_string(inputs[i].red()) + ", " + std::to_string(inputs[i].green()) +
                     ", " + std::to_string(inputs[i].blue()) + ")");
        ASSERT_NEAR(mine.red(), theirs[i].red(), tolerance);
        ASSERT_NEAR(mine.green(), theirs[i].green(), tolerance);
        ASSERT_NEAR(mine.blue(), theirs[i].blue(), tolerance);
    }
}

class CDLOCIOCrossCheck : public testing::TemporaryFolderTest {};

// Our file, read here in either style, against OpenColorIO's transform of the
// same numbers in that style; and OpenColorIO's reading of our file (no clamp)
// against ours without the clamp.
TEST_F(CDLOCIOCrossCheck, CorrectionsReadHereAsOpenColorIOAppliesThemInEachStyle) {
    const auto config = OCIO::Config::CreateRaw();
    for (const Correction& c : kCorrections) {
        for (const char* variant : {"ColorCorrection", "ColorCorrectionCollection", "ColorDecisionList"}) {
            SCOPED_TRACE(c.id + " as " + variant);
            const LUTPtr sampled = LUTFormatterCDL::LUTOfCorrection(c, 9, variant);
            const std::string extension = variant == std::string("ColorCorrection")             ? "cc"
                                          : variant == std::string("ColorCorrectionCollection") ? "ccc"
                                                                                                : "cdl";
            const fs::path file =
                write("grade." + extension, LUTFormatter::LUTFormatterWithID("cdl")->stringFromLUT(
                                                *sampled, {{"cdl", {{"fileTypeVariant", variant}}}}));
            for (const bool clamps : {true, false}) {
                SCOPED_TRACE(clamps ? "asc" : "noClamp");
                LUTError error;
                const LUTPtr ours = LUTFromURLWithReaderOptions(
                    file, {{"size", "9"}, {"style", clamps ? "asc" : "noClamp"}}, nullptr, &error);
                ASSERT_TRUE(ours) << error.localizedDescription();
                const auto nodes = nodesOf(*ours);
                expectSameAt(*ours, nodes, applied(config->getProcessor(ocioTransform(c, clamps)), nodes),
                             kTolerance);
            }
            LUTError error;
            const LUTPtr unclamped =
                LUTFromURLWithReaderOptions(file, {{"size", "9"}, {"style", "noClamp"}}, nullptr, &error);
            ASSERT_TRUE(unclamped);
            auto transform = OCIO::FileTransform::Create();
            transform->setSrc(file.c_str());
            transform->setCCCId(c.id.c_str());
            // OpenColorIO keeps what it read, and the processors it built,
            // in caches that can answer for a file just written with the
            // last one's correction.
            OCIO::ClearAllCaches();
            const auto nodes = nodesOf(*unclamped);
            expectSameAt(*unclamped, nodes, applied(config->getProcessor(transform), nodes), kTolerance);
        }
    }
}

// ociobakelut --slope --offset --power --sat bakes the formula (no clamp)
// into a Cube file; our sampling without the clamp holds the same nodes.
#ifdef TINTWELL_OCIOBAKELUT_PATH
TEST_F(CDLOCIOCrossCheck, CubesOciobakelutBakesFromTheNumbersHoldOurNodes) {
    for (const Correction& c : kCorrections) {
        SCOPED_TRACE(c.id);
        const fs::path baked = folder_ / (c.id.substr(0, 4) + ".cube");
        const std::string command = fmt::format(
            "{} --slope {} {} {} --offset {} {} {} --power {} {} {} --sat {} --format resolve_cube "
            "--cubesize 9 '{}' > /dev/null 2>&1",
            TINTWELL_OCIOBAKELUT_PATH, c.slope[0], c.slope[1], c.slope[2], c.offset[0], c.offset[1],
            c.offset[2], c.power[0], c.power[1], c.power[2], c.saturation, baked.string());
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        LUTError error;
        const LUTPtr theirs = LUT::LUTFromURL(baked, &error);
        ASSERT_TRUE(theirs) << error.localizedDescription();
        Correction unclamped = c;
        unclamped.style = LUTFormatterCDL::kStyleNoClamp;
        // The baked cube is a cube whatever the saturation.
        const auto ours = LUT3D::LUTOfSize(9, 0, 1);
        ours->LUTLoopWithBlock([&](size_t r, size_t g, size_t b) {
            ours->setColor(unclamped.apply(ours->identityColorAtR(double(r), double(g), double(b))), r, g, b);
        });
        const auto nodes = nodesOf(*ours);
        std::vector<LUTColor> bakedValues;
        for (const auto& node : nodes)
            bakedValues.push_back(theirs->colorAtColor(node));
        // Six decimals in the file, single precision before them.
        expectSameAt(*ours, nodes, bakedValues, 2e-6 * 4);
    }
}
#endif

// Every CDL sample file that reads, read without the clamp, gives what
// OpenColorIO's reader gives at our nodes.
TEST(CDLOCIOSamples, SampleFilesReadHereAsInOpenColorIO) {
    const auto config = OCIO::Config::CreateRaw();
    size_t checked = 0;
    for (const auto& entry : fs::directory_iterator(testing::sampleFilesFolder("cdl"))) {
        const fs::path& path = entry.path();
        if (path.string().ends_with(".info.json")) continue;
        LUTError error;
        const LUTPtr ours = LUTFromURLWithReaderOptions(path, {{"style", "noClamp"}}, nullptr, &error);
        if (!ours) continue; // a damaged sample
        SCOPED_TRACE(path.filename().string());
        auto transform = OCIO::FileTransform::Create();
        transform->setSrc(path.c_str());
        // OpenColorIO takes no correction of a collection unless told which.
        transform->setCCCId("0");
        const auto nodes = nodesOf(*ours);
        expectSameAt(*ours, nodes, applied(config->getProcessor(transform), nodes), kTolerance);
        ++checked;
    }
    EXPECT_GE(checked, 3u);
}

// --- Iridas look ------------------------------------------------------------------

const auto grade = tintwell::testing::gradeLeavingUnitRange;

// Inside the cube and beyond it on both sides, where both hold the edges.
std::vector<LUTColor> samplesAround() {
    auto samples = testing::cornersAndSpreadPoints(0, 1, 200, 41, true);
    const auto beyond = testing::cornersAndSpreadPoints(-0.5, 1.5, 100, 43, true);
    samples.insert(samples.end(), beyond.begin(), beyond.end());
    return samples;
}

void expectOCIOReadsLookAsWeDo(const fs::path& path) {
    LUTError error;
    const LUTPtr ours = LUT::LUTFromURL(path, &error);
    ASSERT_TRUE(ours) << error.errorName() << ": " << error.localizedDescription();
    const auto inputs = samplesAround();
    // Samples are single precision in the file, so both hold the same ones.
    expectSameAt(*ours, inputs, testing::ocioOutputs(path, inputs, OCIO::INTERP_BEST), 2e-6);
}

class IridasLookOCIOCrossCheck : public testing::TemporaryFolderTest {};

TEST_F(IridasLookOCIOCrossCheck, GeneratedLooksReadHereAsInOpenColorIO) {
    struct Case {
        const char* what;
        size_t size;
        testing::LookLayout layout;
    };
    const Case cases[] = {
        {"the smallest cube", 2, {}},
        {"an odd size, lower case, one line", 5, {.digitsPerLine = 0, .quoted = true, .lowerCase = true}},
        {"a 17-point cube, lines that split samples", 17, {.digitsPerLine = 60}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        expectOCIOReadsLookAsWeDo(
            write("grade" + std::to_string(c.size) + ".look", testing::lookFile(c.size, grade, c.layout)));
    }
}

TEST(IridasLookOCIOSamples, SampleFilesReadHereAsInOpenColorIO) {
    size_t checked = 0;
    for (const auto& entry : fs::directory_iterator(testing::sampleFilesFolder("iridasLook"))) {
        const fs::path& path = entry.path();
        if (path.string().ends_with(".info.json")) continue;
        LUTError error;
        if (!LUT::LUTFromURL(path, &error)) continue; // a damaged sample
        SCOPED_TRACE(path.filename().string());
        expectOCIOReadsLookAsWeDo(path);
        ++checked;
    }
    EXPECT_GE(checked, 2u);
}

#endif

} // namespace
} // namespace tintwell
