// Cubes with a 1D input shaper, as Resolve writes log and HDR LUTs: read,
// evaluated, written back, archived, conformed and operated on with the
// shaper kept, cross-checked against OpenColorIO's reading of the same files.
#include <cmath>
#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

#include "../model/LUTTestSupport.h"
#include "OCIOTestSupport.h"
#include "TextFormatTestSupport.h"
#include "lut/formats/LUTExportDecision.h"
#include "lut/formats/LUTShaperMerge.h"
#include "lut/formats/formatters/LUTFormatterCube.h"
#include "lut/model/LUT1D.h"
#include "lut/model/LUT3D.h"
#include "lut/model/LUTAction.h"
#include "lut/model/LUTError.h"
#include "lut/preview/LUTImageProcessing.h"

namespace tintwell {
namespace {

constexpr double kShaperLow = -0.0125, kShaperHigh = 16.0;

// A log curve over the scene-linear range [-0.0125, 16] onto [0, 1], the
// green channel a little flatter so the channels differ.
double logShaper(double x, double scale) {
    const double c = 0.0125 + 1.0 / 256.0;
    const double low = std::log2(kShaperLow + c), high = std::log2(kShaperHigh + c);
    return scale * (std::log2(x + c) - low) / (high - low);
}

// Cross-channel grading on the log values, leaving [0, 1] at both ends.
LUTColor grade(double r, double g, double b) {
    return {1.2 * r * r + 0.1 * g - 0.05, std::pow(g, 1.5) + 0.05 * b * r, 0.9 * b + 0.2 * r * g - 0.02};
}

std::string fixed10(double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%.10f", v);
    return text;
}

// A Resolve file: a log shaper over [-0.0125, 16], then a cube whose lattice
// covers [0, 1.05].
// OpenColorIO 2.1 refuses a TITLE line in such a file, hence the flag.
std::string shapedCubeText(size_t shaperSize, size_t cubeSize, bool titled = true) {
    std::string text = std::string(titled ? "TITLE \"log shaper\"\n" : "") + "LUT_1D_SIZE " +
                       std::to_string(shaperSize) + "\nLUT_1D_INPUT_RANGE " + fixed10(kShaperLow) + " " +
                       fixed10(kShaperHigh) + "\nLUT_3D_SIZE " + std::to_string(cubeSize) +
                       "\nLUT_3D_INPUT_RANGE " + fixed10(0.0) + " " + fixed10(1.05) + "\n\n";
    for (size_t i = 0; i < shaperSize; ++i) {
        const double x = kShaperLow + (kShaperHigh - kShaperLow) * double(i) / double(shaperSize - 1);
        text += fixed10(logShaper(x, 1.0)) + " " + fixed10(logShaper(x, 0.98)) + " " +
                fixed10(logShaper(x, 1.0)) + "\n";
    }
    const double top = double(cubeSize - 1);
    for (size_t b = 0; b < cubeSize; ++b)
        for (size_t g = 0; g < cubeSize; ++g)
            for (size_t r = 0; r < cubeSize; ++r) {
                const LUTColor c = grade(1.05 * r / top, 1.05 * g / top, 1.05 * b / top);
                text += fixed10(c.red()) + " " + fixed10(c.green()) + " " + fixed10(c.blue());
                if (!(r == cubeSize - 1 && g == cubeSize - 1 && b == cubeSize - 1)) text += "\n";
            }
    return text;
}

std::shared_ptr<LUT3D> readShaped(size_t shaperSize = 1024, size_t cubeSize = 17) {
    auto lut = std::dynamic_pointer_cast<LUT3D>(
        LUTFormatterCube::shared().LUTFromString(shapedCubeText(shaperSize, cubeSize)));
    if (!lut) throw std::runtime_error("no cube");
    return lut;
}

// Inputs across the whole range: below it, the shadows of the log curve,
// mid-tones, highlights far above 1 and beyond the range.
std::vector<LUTColor> probeInputs() {
    const std::vector<double> values = {-0.05, -0.0125, -0.004, 0.0, 0.0007, 0.003, 0.012, 0.04,
                                        0.1,   0.18,    0.45,   1.0, 2.6,    7.5,   15.9,  20.0};
    std::vector<LUTColor> inputs;
    for (double r : values)
        for (size_t k = 0; k < values.size(); k += 3)
            inputs.emplace_back(r, values[k], values[(k * 7 + 5) % values.size()]);
    return inputs;
}

// The mapping as the file describes it, computed here from the formulas:
// linear interpolation of the shaper, clamping, tetrahedral cube lookup.
TEST(CubeShaper, ReadKeepsTheShaperAndTheLatticeDomain) {
    const auto lut = readShaped();
    ASSERT_TRUE(lut->hasShaper());
    EXPECT_EQ(lut->size(), 17u);
    EXPECT_EQ(lut->shaper()->size(), 1024u);
    EXPECT_DOUBLE_EQ(lut->inputLowerBound(), kShaperLow);
    EXPECT_DOUBLE_EQ(lut->inputUpperBound(), kShaperHigh);
    EXPECT_DOUBLE_EQ(lut->latticeInputLowerBound(), 0.0);
    EXPECT_DOUBLE_EQ(lut->latticeInputUpperBound(), 1.05);
    EXPECT_EQ(lut->title(), "log shaper");
    EXPECT_EQ(lut->passthroughFileOptions()["cube"]["fileTypeVariant"], "Resolve");
    // A shaper node followed by a lattice node: at x = -0.0125 the shaper
    // gives 0 on every channel, so the output is the lattice's first point.
    const LUTColor first = lut->colorAtColor(LUTColor(kShaperLow, kShaperLow, kShaperLow));
    const LUTColor expected = grade(0, 0, 0);
    EXPECT_NEAR(first.red(), expected.red(), 1e-9);
    EXPECT_NEAR(first.blue(), expected.blue(), 1e-9);
    // Inputs outside the shaper's domain take its boundary output.
    EXPECT_TRUE(lut->colorAtColor(LUTColor(40, -3, 16))
                    .isEqualToLUTColor(lut->colorAtColor(LUTColor(16, kShaperLow, 16))));
}

TEST(CubeShaper, WritingResolveVariantsKeepsTheFileAsItWas) {
    const std::string text = shapedCubeText(64, 9);
    const auto lut = LUTFormatterCube::shared().LUTFromString(text);
    const Dictionary options{{"cube", Dictionary{{"fileTypeVariant", "Resolve"}}}};
    EXPECT_EQ(LUTFormatterCube::shared().stringFromLUT(*lut, options), text);
    // Resolve Legacy and High Precision keep the shaper with their decimals.
    for (const char* variant : {"Resolve Legacy", "High Precision"}) {
        const Dictionary other{{"cube", Dictionary{{"fileTypeVariant", variant}}}};
        const auto again = std::dynamic_pointer_cast<LUT3D>(
            LUTFormatterCube::shared().LUTFromString(LUTFormatterCube::shared().stringFromLUT(*lut, other)));
        ASSERT_TRUE(again && again->hasShaper()) << variant;
        EXPECT_TRUE(again->equalsLUT(*lut)) << variant;
        EXPECT_EQ(again->passthroughFileOptions()["cube"]["fileTypeVariant"], variant);
        EXPECT_NEAR(again->latticeInputUpperBound(), 1.05, 1e-6);
    }
}

TEST(CubeShaper, IridasWriterAndConformanceMergeTheShaper) {
    const auto lut = readShaped(256, 9);
    const auto& cube = LUTFormatterCube::shared();
    const Dictionary resolve{{"cube", Dictionary{{"fileTypeVariant", "Resolve"}}}};
    const Dictionary iridas{{"cube", Dictionary{{"fileTypeVariant", "Iridas/Adobe"}}}};
    EXPECT_TRUE(cube.conformanceLUTActionsForLUT(*lut, resolve).empty());
    const auto steps = cube.conformanceLUTActionsForLUT(*lut, iridas);
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0]->actionID(), "MergeShaper");
    // A log shaper over [-0.0125, 16] cannot be merged within tolerance: the
    // largest size is taken and its (large) error named.
    EXPECT_EQ(steps[0]->actionMetadata()["size"], kMaximumMergedShaperSize);
    EXPECT_GT(steps[0]->actionMetadata()["maximumError"].get<double>(), kShaperMergeErrorThreshold);
    EXPECT_NE(steps[0]->actionName().find("max error"), std::string::npos);

    const LUTPtr conformed = lut->LUTByConformingLUTWithOptions(iridas);
    EXPECT_FALSE(conformed->hasShaper());
    EXPECT_EQ(conformed->size(), kMaximumMergedShaperSize);
    EXPECT_EQ(conformed->title(), "log shaper");
    // The merged cube's nodes hold the shaped mapping at their inputs.
    for (size_t i : {size_t(0), size_t(1), size_t(20), size_t(63)}) {
        const LUTColor input = conformed->identityColorAtR(i, 63 - i, i / 2);
        EXPECT_TRUE(conformed->colorAtR(i, 63 - i, i / 2)->isEqualToLUTColor(lut->colorAtColor(input))) << i;
    }
    // Written without conforming, the writer merges rather than put the
    // lattice over the shaper's domain.
    const auto written = cube.LUTFromString(cube.stringFromLUT(*lut, iridas));
    EXPECT_FALSE(written->hasShaper());
    EXPECT_DOUBLE_EQ(written->inputUpperBound(), kShaperHigh);
}

TEST(CubeShaper, ConformanceToADeviceFormatMergesAtItsSizeAndDomain) {
    const auto lut = readShaped(256, 9);
    const Dictionary kvn{{"kvnDAT", Dictionary{{"fileTypeVariant", "v2"}, {"lutSize", 17}}}};
    const LUTFormatter* formatter = LUTFormatter::LUTFormatterWithID("kvnDAT");
    ASSERT_NE(formatter, nullptr);
    const auto steps = formatter->conformanceLUTActionsForLUT(*lut, kvn);
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps[0]->actionID(), "MergeShaper");
    EXPECT_EQ(steps[0]->actionMetadata()["size"], 17u);
    EXPECT_EQ(steps[0]->actionMetadata()["inputLowerBound"], 0.0);
    EXPECT_EQ(steps[0]->actionMetadata()["inputUpperBound"], 1.0);
    const LUTPtr conformed = lut->LUTByConformingLUTWithOptions(kvn);
    EXPECT_EQ(conformed->size(), 17u);
    EXPECT_EQ(conformed->inputUpperBound(), 1.0);
    EXPECT_GE(conformed->minimumOutputValue(), 0.0);
    // Sampled once: a node inside [0, 1] holds the shaped mapping (clamped).
    const LUTColor input = conformed->identityColorAtR(3, 8, 12);
    EXPECT_TRUE(conformed->colorAtR(3, 8, 12)->isEqualToLUTColor(
        lut->colorAtColor(input).clampedWithLowerBound(0, 1)));
}

TEST(CubeShaper, ExportDecisionMergesAtTheChosenSize) {
    const auto lut = readShaped(256, 9);
    LUTExportDecision decision;
    decision.setFormatterID("cube");
    decision.setFileTypeVariant("Iridas/Adobe");
    ASSERT_TRUE(decision.outputSizeIsFlexible());
    decision.setPreserveOutputSizeWhenPossible(false);
    decision.setOutputSize(33);
    const auto steps = decision.actionsForLUT(*lut);
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps.front()->actionID(), "MergeShaper");
    EXPECT_EQ(steps.front()->actionMetadata()["size"], 33u);
    LUTPtr conformed;
    ASSERT_TRUE(decision.dataFromLUTByApplyingDecision(*lut, &conformed));
    EXPECT_EQ(conformed->size(), 33u);
    EXPECT_FALSE(conformed->hasShaper());
    const LUTColor input = conformed->identityColorAtR(1, 2, 30);
    EXPECT_TRUE(conformed->colorAtR(1, 2, 30)->isEqualToLUTColor(lut->colorAtColor(input)));
    // Resolve keeps the shaper: only the chosen size asks for a merge.
    decision.setFileTypeVariant("Resolve");
    decision.setPreserveOutputSizeWhenPossible(true);
    EXPECT_TRUE(decision.actionsForLUT(*lut).empty());
}

TEST(CubeShaper, MergeSizeIsTheSmallestWithinToleranceForAGentleShaper) {
    // A square shaper over [0, 1] and an affine cube: linear interpolation
    // of x^2 at spacing h is off by up to h^2 / 4, scaled here by 0.3, so 17
    // points (0.0003) are within tolerance and 2 points (0.075) are not.
    auto shaper = LUT1D::LUT1DWith1DCurve(testing::powerCurve(256, 2.0), 0.0, 1.0);
    auto shaped = LUT3D::LUT3DWithShaper(shaper, *testing::cubeFrom(9, 0, 1, [](const LUTColor& c) {
                                             return LUTColor(0.3 * c.red() + 0.1, 0.3 * c.green() - 0.2,
                                                             0.3 * c.blue() + 0.8);
                                         }));
    double error = 0;
    const size_t size = mergedShaperSizeForLUT(*shaped, 0, 1, 64, error);
    EXPECT_EQ(size, 17u);
    EXPECT_LE(error, kShaperMergeErrorThreshold);
    // The next smaller candidate was not good enough.
    EXPECT_GT(
        shaped->maximumShaperMergeError(*shaped->LUT3DByMergingShaper(size == 17 ? 2 : size - 16, 0, 1)),
        kShaperMergeErrorThreshold);
}

TEST(CubeShaper, ArchiveKeepsTheShaperAndOldRecordsStillDecode) {
    const auto lut = readShaped(64, 5);
    const LUTPtr decoded = LUT::LUTFromDataRepresentation(lut->dataRepresentation());
    const auto cube = std::dynamic_pointer_cast<LUT3D>(decoded);
    ASSERT_TRUE(cube && cube->hasShaper());
    EXPECT_TRUE(cube->equalsLUT(*lut));
    EXPECT_DOUBLE_EQ(cube->latticeInputUpperBound(), 1.05);
    EXPECT_DOUBLE_EQ(cube->inputLowerBound(), kShaperLow);
    for (const LUTColor& input : probeInputs())
        ASSERT_TRUE(cube->colorAtColor(input).isEqualToLUTColor(lut->colorAtColor(input)));

    // A record from before shapers were kept: no shaper key at all.
    Dictionary record = Dictionary::from_cbor(lut->LUT3DWithoutShaper()->dataRepresentation());
    ASSERT_EQ(record.count("shaper"), 0u);
    const auto plain =
        std::dynamic_pointer_cast<LUT3D>(LUT::LUTFromDataRepresentation(Dictionary::to_cbor(record)));
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->hasShaper());

    // Damaged shaper parts yield no LUT.
    const Dictionary good = Dictionary::from_cbor(lut->dataRepresentation());
    std::vector<std::function<void(Dictionary&)>> damages = {
        [](Dictionary& r) { r["shaper"] = "curves"; },
        [](Dictionary& r) { r["shaper"].erase("redCurveData"); },
        [](Dictionary& r) { r.erase("latticeInputUpperBound"); },
        [](Dictionary& r) { r["latticeInputLowerBound"] = "0"; },
        [](Dictionary& r) { r["shaper"]["inputUpperBound"] = 8.0; },
    };
    for (size_t i = 0; i < damages.size(); ++i) {
        Dictionary damaged = good;
        damages[i](damaged);
        EXPECT_EQ(LUT::LUTFromDataRepresentation(Dictionary::to_cbor(damaged)), nullptr) << "damage " << i;
    }
}

TEST(CubeShaper, CopyEqualityAndOperations) {
    const auto lut = readShaped(128, 9);
    const LUTPtr copy = lut->copy();
    EXPECT_TRUE(copy->hasShaper());
    EXPECT_TRUE(copy->equalsLUT(*lut));
    // The same lattice without its shaper stands for other inputs.
    EXPECT_FALSE(lut->LUT3DWithoutShaper()->equalsLUT(*lut));
    EXPECT_FALSE(lut->equalsLUT(*lut->LUT3DWithoutShaper()));

    // Output-only operations keep the shaper and act on the outputs.
    struct OutputCase {
        const char* name;
        std::function<LUTPtr(const LUT&)> operation;
        std::function<LUTColor(const LUTColor&)> expected;
    };
    const std::vector<OutputCase> outputCases = {
        {"multiply", [](const LUT& l) { return l.LUTByMultiplyingByColor(LUTColor(0.5, 2, -1)); },
         [](const LUTColor& c) { return c.colorByMultiplyingColor(LUTColor(0.5, 2, -1)); }},
        {"offset", [](const LUT& l) { return l.LUTByOffsettingWithColor(LUTColor(0.1, -0.2, 0.3)); },
         [](const LUTColor& c) { return c.colorByAddingColor(LUTColor(0.1, -0.2, 0.3)); }},
        {"matrix",
         [](const LUT& l) {
             return static_cast<const LUT3D&>(l).LUT3DByApplyingColorMatrixColumnMajorM00(1, 0, 0, 0, 0, 1, 0,
                                                                                          1, 0);
         },
         [](const LUTColor& c) { return LUTColor(c.red(), c.blue(), c.green()); }},
    };
    for (const auto& test : outputCases) {
        const LUTPtr result = test.operation(*lut);
        EXPECT_TRUE(result->hasShaper()) << test.name;
        for (const LUTColor& input : probeInputs())
            ASSERT_TRUE(
                result->colorAtColor(input).isEqualToLUTColor(test.expected(lut->colorAtColor(input))))
                << test.name;
    }

    // A clamp keeps the shaper and clamps the lattice's points.
    const LUTPtr clamped = lut->LUTByClampingLowerBound(0, 1);
    ASSERT_TRUE(clamped->hasShaper());
    EXPECT_TRUE(LUT3D::LUT3DWithShaper(
                    lut->shaper(),
                    static_cast<const LUT3D&>(*lut->LUT3DWithoutShaper()->LUTByClampingLowerBound(0, 1)))
                    ->equalsLUT(*clamped));
    EXPECT_LE(clamped->maximumOutputValue(), 1.0);

    // Operations on the samples alone merge first: plain cubes whose nodes
    // hold the shaped mapping.
    struct MergeCase {
        const char* name;
        std::function<LUTPtr(const LUT3D&)> operation;
    };
    const std::vector<MergeCase> mergeCases = {
        {"resize", [](const LUT3D& l) { return l.LUTByResizingToSize(33); }},
        {"resize same size", [](const LUT3D& l) { return l.LUTByResizingToSize(9); }},
        {"strength", [](const LUT3D& l) { return l.LUTByChangingStrength(0.5); }},
        {"swap read order", [](const LUT3D& l) { return l.LUT3DBySwappingReadOrder(); }},
        {"combine",
         [](const LUT3D& l) { return l.LUTByCombiningWithLUT(*LUT3D::LUTIdentityOfSize(9, -0.5, 2)); }},
    };
    for (const auto& test : mergeCases) {
        const LUTPtr result = test.operation(*lut);
        EXPECT_FALSE(result->hasShaper()) << test.name;
    }
    const LUTPtr resized = lut->LUTByResizingToSize(33);
    for (size_t i : {size_t(0), size_t(5), size_t(32)}) {
        const LUTColor input = resized->identityColorAtR(i, 32 - i, 7);
        EXPECT_TRUE(resized->colorAtR(i, 32 - i, 7)->isEqualToLUTColor(lut->colorAtColor(input))) << i;
    }
    // Combining with an identity reproduces the mapping at the result's nodes
    // inside the shared domain.
    const LUTPtr combined = lut->LUTByCombiningWithLUT(*LUT3D::LUTIdentityOfSize(9, -0.5, 2));
    const LUTColor input = combined->identityColorAtR(4, 2, 6);
    EXPECT_TRUE(combined->colorAtR(4, 2, 6)->isEqualToLUTColor(
        lut->colorAtColor(input).clampedWithLowerBound(-0.5, 2)));

    // A new domain at the same size moves the shaper and keeps the lattice.
    const LUTPtr moved = lut->LUTByChangingInputLowerBound(0.0, 1.0);
    EXPECT_TRUE(moved->hasShaper());
    EXPECT_EQ(moved->inputUpperBound(), 1.0);
    for (double v : {0.0, 0.01, 0.3, 1.0})
        EXPECT_TRUE(moved->colorAtColor(LUTColor(v, v / 2, 1 - v))
                        .isEqualToLUTColor(lut->colorAtColor(LUTColor(v, v / 2, 1 - v))))
            << v;
    EXPECT_FALSE(lut->equalsIdentityLUT());
}

TEST(CubeShaper, PreviewKernelAppliesTheShaperFirst) {
    // The preview works on code values in [0, 1]: the cube moved to that
    // domain keeps its shaper, and the filter chain (shaper curve, then the
    // lattice) gives the model's output in single precision.
    const auto lut = readShaped(1024, 17);
    const LUTPtr unit = lut->LUTByChangingInputLowerBound(0.0, 1.0);
    const LUTRowKernel kernel = filterRowKernelForLUT(lut, LUTInterpolation::Tetrahedral);
    ASSERT_TRUE(kernel);
    std::vector<float> pixels;
    for (double v : {0.0, 0.0004, 0.002, 0.01, 0.03, 0.1, 0.25, 0.5, 0.8, 1.0})
        for (double w : {0.0, 0.005, 0.2, 1.0})
            pixels.insert(pixels.end(), {float(v), float(w), float((v + w) / 2), 1.0f});
    std::vector<float> out(pixels.size());
    kernel(pixels.data(), out.data(), pixels.size() / 4);
    for (size_t i = 0; i < pixels.size(); i += 4) {
        const LUTColor expected = unit->colorAtColor(LUTColor(pixels[i], pixels[i + 1], pixels[i + 2]));
        // The curve filter resamples the shaper to 4096 entries.
        EXPECT_NEAR(out[i], expected.red(), 2e-3) << i / 4;
        EXPECT_NEAR(out[i + 1], expected.green(), 2e-3) << i / 4;
        EXPECT_NEAR(out[i + 2], expected.blue(), 2e-3) << i / 4;
    }
}

#ifdef TINTWELL_HAVE_OPENCOLORIO

class CubeShaperOCIO : public testing::TemporaryFolderTest {
  protected:
    static void expectMatchesOCIO(const LUT& ours, const std::filesystem::path& path,
                                  const std::vector<LUTColor>& inputs, double tolerance) {
        const auto theirs = testing::ocioOutputs(path, inputs, OCIO::INTERP_BEST);
        for (size_t i = 0; i < inputs.size(); ++i) {
            // OpenColorIO works in single precision: round the input the same way.
            const LUTColor input(float(inputs[i].red()), float(inputs[i].green()), float(inputs[i].blue()));
            const LUTColor mine = ours.colorAtColor(input);
            ASSERT_NEAR(mine.red(), theirs[i].red(), tolerance) << path << " input " << input.description();
            ASSERT_NEAR(mine.green(), theirs[i].green(), tolerance)
                << path << " input " << input.description();
            ASSERT_NEAR(mine.blue(), theirs[i].blue(), tolerance) << path << " input " << input.description();
        }
    }

    static double largestDifference(const LUT& ours, const std::filesystem::path& path,
                                    const std::vector<LUTColor>& inputs) {
        const auto theirs = testing::ocioOutputs(path, inputs, OCIO::INTERP_BEST);
        double largest = 0;
        for (size_t i = 0; i < inputs.size(); ++i) {
            const LUTColor mine = ours.colorAtColor(inputs[i]);
            largest = std::max({largest, std::fabs(mine.red() - theirs[i].red()),
                                std::fabs(mine.green() - theirs[i].green()),
                                std::fabs(mine.blue() - theirs[i].blue())});
        }
        return largest;
    }
};

// Single-precision lookups in OpenColorIO: the steep start of the log curve
// turns float rounding of the shaper index into a few 1e-5 at the output.
constexpr double kFloatTolerance = 1e-4;

TEST_F(CubeShaperOCIO, ShapedCubeEvaluatesAsOpenColorIOReadsTheFile) {
    const auto path = write("log.cube", shapedCubeText(1024, 17, false));
    const auto lut = readShaped(1024, 17);
    expectMatchesOCIO(*lut, path, probeInputs(), kFloatTolerance);
    // One plain cube of the cube's size over the shaper's domain, which is
    // how these files used to be read, is far off in the shadows.
    const auto merged = lut->LUT3DByMergingShaper(17, kShaperLow, kShaperHigh);
    EXPECT_GT(largestDifference(*merged, path, probeInputs()), 0.1);
}

TEST_F(CubeShaperOCIO, FileWrittenBackReadsTheSameInOpenColorIO) {
    const auto lut = readShaped(1024, 17);
    lut->setTitle(std::nullopt);
    for (const char* variant : {"Resolve", "Resolve Legacy", "High Precision"}) {
        const Dictionary options{{"cube", Dictionary{{"fileTypeVariant", variant}}}};
        const auto path = folder_ / (std::string(variant) + ".cube");
        ASSERT_TRUE(lut->writeToURL(path, true, "cube", options, false)) << variant;
        // Six decimals in Resolve Legacy move the values by up to 5e-7.
        expectMatchesOCIO(*lut, path, probeInputs(), kFloatTolerance);
    }
}

TEST_F(CubeShaperOCIO, ShaperFilesBakedByOpenColorIOReadTheSame) {
    // ociobakelut with a shaper space writes a Resolve file: a 1D shaper from
    // the input space into a log space, then a cube from there to the output.
    const auto config = folder_ / "shaper.ocio";
    std::ofstream(config)
        << "ocio_profile_version: 2\nsearch_path: " << folder_.string()
        << "\nroles:\n  default: lin\n  scene_linear: lin\n"
           "file_rules:\n  - !<Rule> {name: Default, colorspace: lin}\n"
           "displays:\n  sRGB:\n    - !<View> {name: Raw, colorspace: lin}\n"
           "colorspaces:\n  - !<ColorSpace>\n    name: lin\n"
           "  - !<ColorSpace>\n    name: log\n"
           "    from_scene_reference: !<GroupTransform>\n      children:\n"
           "        - !<RangeTransform> {min_in_value: -0.0125, max_in_value: 16, min_out_value: -0.0125, "
           "max_out_value: 16}\n"
           "        - !<LogAffineTransform> {base: 2, lin_side_offset: 0.0164, log_side_slope: 0.0833, "
           "log_side_offset: 0.6667}\n"
           "  - !<ColorSpace>\n    name: graded\n"
           "    from_scene_reference: !<GroupTransform>\n      children:\n"
           "        - !<ExponentTransform> {value: [0.45, 0.5, 0.55, 1], style: mirror}\n"
           "        - !<MatrixTransform> {matrix: [0.9, 0.1, 0, 0, 0.05, 0.9, 0.05, 0, 0, 0.2, 0.8, 0, 0, 0, "
           "0, 1]}\n";
    const auto baked = folder_ / "shaped.cube";
    const std::string command =
        std::string(TINTWELL_OCIOBAKELUT_PATH) + " --iconfig '" + config.string() +
        "' --inputspace lin --outputspace graded --shaperspace log --format resolve_cube "
        "--cubesize 33 --shapersize 1024 '" +
        baked.string() + "' > /dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    LUTError error;
    const auto ours = std::dynamic_pointer_cast<LUT3D>(LUT::LUTFromURL(baked, &error));
    ASSERT_NE(ours, nullptr) << error.localizedDescription();
    ASSERT_TRUE(ours->hasShaper());
    EXPECT_EQ(ours->size(), 33u);
    EXPECT_EQ(ours->shaper()->size(), 1024u);
    // The baker finds the shaper's range by inverting the log space, to six
    // decimals.
    EXPECT_NEAR(ours->inputLowerBound(), -0.0125, 1e-6);
    EXPECT_NEAR(ours->inputUpperBound(), 16.0, 0.01);
    std::vector<LUTColor> inputs = probeInputs();
    for (double v : {0.0005, 0.002, 0.02, 0.2, 3.0})
        inputs.emplace_back(v, v * 1.1, v * 0.9);
    expectMatchesOCIO(*ours, baked, inputs, kFloatTolerance);
}

#endif

} // namespace
} // namespace tintwell
