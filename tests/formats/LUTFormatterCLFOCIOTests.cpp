// Common LUT Format and CTF files cross-checked against OpenColorIO: files it
// writes (a cube or curves over another domain, as a Matrix and a table) read
// here as it evaluates them, files we write evaluate there as we read them,
// and a chain made by hand (Range, Matrix, LUT1D, LUT3D, mixed bit depths)
// evaluates the same both ways.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "../model/LUTTestSupport.h"
#include "GradeSupport.h"
#include "OCIOTestSupport.h"
#include "TextFormatTestSupport.h"
#include "lut/formats/LUTFormatter.h"
#include "lut/formats/formatters/LUTCLFReader.h"
#include "lut/formats/formatters/LUTFormatterCLF.h"
#include "lut/model/LUT1D.h"
#include "lut/model/LUT3D.h"
#include "lut/model/LUTError.h"

namespace tintwell {
namespace {

#ifdef TINTWELL_HAVE_OPENCOLORIO

namespace fs = std::filesystem;
using testing::cubeFrom;

// Single precision in OpenColorIO and in the files' numbers, on outputs of a
// few units.
constexpr double kTolerance = 1e-5;

// Every LUT in these checks is sampled from this one function, so each side is checked against the
// same values.
const auto grade = tintwell::testing::gradeLeavingUnitRange;

// size evenly spaced gray inputs from lower to upper feed grade, and each curve takes its own
// channel. size must be at least 2. For 257 over [-0.125, 2], the step is 2.125 / 256.
std::shared_ptr<LUT1D> curvesFrom(size_t size, double lower, double upper) {
    LUT1D::Curve red(size), green(size), blue(size);
    for (size_t i = 0; i < size; ++i) {
        const double x = lower + (upper - lower) * double(i) / double(size - 1);
        const LUTColor y = grade(LUTColor(x, x, x));
        red[i] = y.red(), green[i] = y.green(), blue[i] = y.blue();
    }
    return LUT1D::LUT1DWithRedCurve(red, green, blue, lower, upper);
}

// The domain's corners and spread points, then points beyond it on both
// sides, where both hold the edge's outputs.
std::vector<LUTColor> samplesAround(double lower, double upper) {
    auto samples = testing::cornersAndSpreadPoints(lower, upper, 200, 17, true);
    // The margin is half the domain's width, so [0, 1] is also sampled over [-0.5, 1.5].
    const double margin = 0.5 * (upper - lower);
    const auto beyond = testing::cornersAndSpreadPoints(lower - margin, upper + margin, 100, 19, true);
    samples.insert(samples.end(), beyond.begin(), beyond.end());
    return samples;
}

// The ASSERTs return from this helper at the first sample that differs, and the trace names that
// sample and its input.
void expectOCIOReadsAs(const fs::path& path, const std::vector<LUTColor>& inputs,
                       const std::function<LUTColor(const LUTColor&)>& expected, double tolerance) {
    const auto theirs = testing::ocioOutputs(path, inputs, OCIO::INTERP_DEFAULT);
    for (size_t i = 0; i < inputs.size(); ++i) {
        SCOPED_TRACE("sample " + std::to_string(i) + " (" + std::to_string(inputs[i].red()) + ", " +
                     std::to_string(inputs[i].green()) + ", " + std::to_string(inputs[i].blue()) + ")");
        const LUTColor wanted = expected(inputs[i]);
        ASSERT_NEAR(theirs[i].red(), wanted.red(), tolerance);
        ASSERT_NEAR(theirs[i].green(), wanted.green(), tolerance);
        ASSERT_NEAR(theirs[i].blue(), wanted.blue(), tolerance);
    }
}

LUTPtr readOrFail(const fs::path& path) {
    LUTError error;
    // The formatter is chosen from the file itself. The EXPECT records a failure and still returns
    // null, so the caller's ASSERT ends the case.
    LUTPtr lut = LUT::LUTFromURL(path, &error);
    EXPECT_NE(lut, nullptr) << error.errorName() << ": " << error.localizedDescription();
    return lut;
}

class CLFOCIOCrossCheck : public testing::TemporaryFolderTest {
  protected:
    // OpenColorIO's own CLF or CTF file of a LUT: it reads the LUT from a
    // Cube file and writes its processor's transforms in that format.
    fs::path bakedByOpenColorIO(const LUT& lut, const std::string& name, const char* formatName) {
        // The LUT goes out as a Cube file and comes back through OpenColorIO with tetrahedral
        // interpolation, in a raw config. Its processor, turned into a group transform, is then
        // written in the named format.
        const LUTFormatter& cube = *LUTFormatter::LUTFormatterWithID("cube");
        const fs::path source = write(name + ".cube", cube.dataFromLUT(lut, cube.defaultOptions()));
        auto transform = OCIO::FileTransform::Create();
        transform->setSrc(source.c_str());
        transform->setInterpolation(OCIO::INTERP_TETRAHEDRAL);
        auto config = OCIO::Config::CreateRaw();
        auto group = config->getProcessor(transform)->createGroupTransform();
        // Only the Academy format name gets .clf, and every other name gets .ctf.
        const fs::path path =
            folder_ / (name + (std::string(formatName).starts_with("Academy") ? ".clf" : ".ctf"));
        std::ofstream out(path);
        group->write(config, formatName, out);
        return path;
    }
};

TEST_F(CLFOCIOCrossCheck, FilesOpenColorIOWritesReadHereAsItEvaluatesThem) {
    struct Case {
        const char* what;
        LUTPtr lut;
        bool isCurves;
    };
    const Case cases[] = {
        {"cube over [-0.25, 1.5] leaving [0, 1]", cubeFrom(9, -0.25, 1.5, grade), false},
        {"cube over [0, 1] leaving [0, 1]", cubeFrom(6, 0, 1, grade), false},
        {"curves over [-0.125, 2]", curvesFrom(257, -0.125, 2), true},
        {"curves over [0, 1]", curvesFrom(64, 0, 1), true},
    };
    int fileNumber = 0;
    for (const char* formatName : {"Academy/ASC Common LUT Format", "Color Transform Format"})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + " as " + formatName);
            // OpenColorIO keeps files by path: every file gets a name of its own.
            const fs::path path =
                bakedByOpenColorIO(*c.lut, "baked" + std::to_string(fileNumber++), formatName);
            const LUTPtr ours = readOrFail(path);
            ASSERT_NE(ours, nullptr);
            // Whatever Matrix and table OpenColorIO writes for another domain, our reading must
            // recover the kind, size and bounds of the LUT that was baked.
            EXPECT_EQ(ours->archiveKind(), c.isCurves ? "LUT1D" : "LUT3D");
            EXPECT_EQ(ours->size(), c.lut->size());
            EXPECT_EQ(ours->inputLowerBound(), c.lut->inputLowerBound());
            EXPECT_EQ(ours->inputUpperBound(), c.lut->inputUpperBound());
            expectOCIOReadsAs(
                path, samplesAround(ours->inputLowerBound(), ours->inputUpperBound()),
                [&](const LUTColor& input) { return ours->colorAtColor(input); }, kTolerance);
        }
}

TEST_F(CLFOCIOCrossCheck, FilesWeWriteEvaluateInOpenColorIOAsWeReadThem) {
    struct Case {
        const char* what;
        LUTPtr lut;
        Dictionary mine;
        double tolerance;
    };
    // "32f" writes single-precision floats, so these cases can hold kTolerance.
    const Dictionary float32{{"fileTypeVariant", "32f"}};
    const Case cases[] = {
        {"cube over [-0.25, 1.5]", cubeFrom(9, -0.25, 1.5, grade), float32, kTolerance},
        {"cube over [0, 1]", cubeFrom(17, 0, 1, grade), float32, kTolerance},
        {"curves over [-0.125, 2]", curvesFrom(1024, -0.125, 2), float32, kTolerance},
        {"cube in half floats", cubeFrom(9, 0, 2, grade), {{"fileTypeVariant", "16f"}}, 2e-3},
        {"curves in 12-bit codes",
         curvesFrom(256, 0, 1),
         {{"fileTypeVariant", "Integer"}, {"integerMaxOutput", 4095}},
         1.0 / 4095 / 2 + 1e-6},
    };
    int fileNumber = 0;
    for (const char* formatterID : {"clf", "ctf"})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + " as " + formatterID);
            const LUTFormatter& formatter = *LUTFormatter::LUTFormatterWithID(formatterID);
            const Dictionary options{{formatterID, c.mine}};
            // The LUT is first conformed to the options. The first check compares OpenColorIO with
            // what was meant to be written, at the variant's tolerance. The second compares it
            // with what we read back, at kTolerance.
            const LUTPtr conformed = c.lut->LUTByConformingLUTWithOptions(options);
            const fs::path path = write("ours" + std::to_string(fileNumber++) + "." + formatterID,
                                        formatter.dataFromLUT(*conformed, options));
            const LUTPtr ours = readOrFail(path);
            ASSERT_NE(ours, nullptr);
            // What we read is what we wrote, and OpenColorIO agrees.
            expectOCIOReadsAs(
                path, samplesAround(ours->inputLowerBound(), ours->inputUpperBound()),
                [&](const LUTColor& input) { return conformed->colorAtColor(input); }, c.tolerance);
            expectOCIOReadsAs(
                path, samplesAround(ours->inputLowerBound(), ours->inputUpperBound()),
                [&](const LUTColor& input) { return ours->colorAtColor(input); }, kTolerance);
        }
}

// Range (10-bit codes in), a mixing Matrix with offsets, curves into 12-bit
// codes, then a tetrahedral lattice from 12-bit codes: every scaling a chain
// can have.
std::string handMadeChain() {
    std::string lattice;
    // Blue changes fastest and red slowest, the order the LUT3D Array is written in.
    for (int r = 0; r < 5; ++r)
        for (int g = 0; g < 5; ++g)
            for (int b = 0; b < 5; ++b) {
                const LUTColor c = grade(LUTColor(r / 4.0, g / 4.0, b / 4.0));
                lattice += fmt::format("{:.7f} {:.7f} {:.7f}\n", c.red(), c.green(), c.blue());
            }
    std::string curves;
    // Thirty-three 12-bit codes are written: red x², green √x, and blue 0.2 + 0.6x. At i = 16, x
    // is 0.5, giving 1023.75, about 2895.6, and 2047.5.
    for (int i = 0; i < 33; ++i) {
        const double x = i / 32.0;
        curves +=
            fmt::format("{:.3f} {:.3f} {:.3f}\n", 4095 * x * x, 4095 * std::sqrt(x), 4095 * (0.2 + 0.6 * x));
    }
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<ProcessList id=\"hand-made\" name=\"Hand made\" compCLFversion=\"3\">\n"
           "  <Description>Range, Matrix, LUT1D and LUT3D</Description>\n"
           "  <Range inBitDepth=\"10i\" outBitDepth=\"32f\">\n"
           "    <minInValue>64</minInValue><maxInValue>940</maxInValue>\n"
           "    <minOutValue>0</minOutValue><maxOutValue>1</maxOutValue>\n"
           "  </Range>\n"
           "  <Matrix inBitDepth=\"32f\" outBitDepth=\"32f\">\n"
           "    <Array dim=\"3 4\">\n"
           "      0.8 0.15 0.05 0.01\n      0.1 0.7 0.2 -0.02\n      0.05 0.1 0.85 0.03\n"
           "    </Array>\n"
           "  </Matrix>\n"
           "  <LUT1D inBitDepth=\"32f\" outBitDepth=\"12i\">\n"
           "    <Array dim=\"33 3\">\n" +
           curves +
           "    </Array>\n"
           "  </LUT1D>\n"
           "  <LUT3D inBitDepth=\"12i\" outBitDepth=\"32f\" interpolation=\"tetrahedral\">\n"
           "    <Array dim=\"5 5 5 3\">\n" +
           lattice +
           "    </Array>\n"
           "  </LUT3D>\n"
           "</ProcessList>\n";
}

TEST_F(CLFOCIOCrossCheck, AHandMadeChainEvaluatesTheSameBothWays) {
    const std::string text = handMadeChain();
    const fs::path path = write("chain.clf", text);
    // Step by step, as the file says.
    const clf::ProcessList list = clf::readProcessList(text, "CLFParserError");
    ASSERT_EQ(list.operators.size(), 4u);
    // The operators change rgb in place, one after another in file order, which is how the file
    // defines the chain.
    const auto chain = [&](const LUTColor& input) {
        double rgb[3] = {input.red(), input.green(), input.blue()};
        for (const auto& op : list.operators)
            op->apply(rgb);
        return LUTColor(rgb[0], rgb[1], rgb[2]);
    };
    const auto inputs = samplesAround(-0.1, 1.1);
    expectOCIOReadsAs(path, inputs, chain, kTolerance);
    // As one cube over the Range's domain: at the lattice's own size, and at
    // 65 points, where the cube's interpolation of the curves between its
    // points costs a few thousandths.
    const LUTPtr ours = readOrFail(path);
    ASSERT_NE(ours, nullptr);
    EXPECT_EQ(ours->size(), 5u);
    // The Range's 10-bit codes are scaled by 1023, so the cube's domain runs from 64/1023, about
    // 0.0626, to 940/1023.
    EXPECT_NEAR(ours->inputLowerBound(), 64.0 / 1023, 1e-12);
    EXPECT_NEAR(ours->inputUpperBound(), 940.0 / 1023, 1e-12);
    // A 65-point cube over the same chain samples it more finely than the file's own lattice.
    const LUTPtr fine = LUTFormatterCLF::shared().LUTFromURLWithSize(path, 65);
    expectOCIOReadsAs(
        path, inputs, [&](const LUTColor& input) { return fine->colorAtColor(input); }, 5e-3);
}

// Every operator and style, alone in a file, evaluates here as OpenColorIO
// evaluates it, within single precision relative to the output.
TEST_F(CLFOCIOCrossCheck, EveryOperatorStyleEvaluatesAsInOpenColorIO) {
    const std::string camera = "<LogParams base=\"2\" logSideSlope=\"0.0570776\" logSideOffset=\"0.554795\" "
                               "linSideSlope=\"1\" linSideOffset=\"0\" linSideBreak=\"0.0078125\"/>";
    const std::string log10Params = "<LogParams base=\"10\" logSideSlope=\"0.25\" logSideOffset=\"0.6\" "
                                    "linSideSlope=\"1.1\" linSideOffset=\"0.05\"/>";
    const std::string sop =
        "<SOPNode><Slope>1.1 0.9 1.2</Slope><Offset>-0.05 0.02 0.1</Offset>"
        "<Power>1.2 0.8 1.5</Power></SOPNode><SatNode><Saturation>0.7</Saturation></SatNode>";
    const std::string rising =
        "<Array dim=\"5 3\">0 0.1 -0.2  0.2 0.3 0.1  0.45 0.5 0.5  0.7 0.6 0.9  1.2 1 1.4</Array>";
    struct Case {
        const char* extension;
        std::string node;
    };
    // op writes one operator node with 32f in and out and the given style around its parameters.
    auto op = [](const std::string& name, const std::string& style, const std::string& body) {
        return "<" + name + " inBitDepth=\"32f\" outBitDepth=\"32f\" style=\"" + style + "\">" + body + "</" +
               name + ">";
    };
    std::vector<Case> cases;
    for (const char* style : {"log10", "log2", "antiLog10", "antiLog2"})
        cases.push_back({"clf", op("Log", style, "")});
    for (const char* style : {"linToLog", "logToLin"})
        cases.push_back({"clf", op("Log", style, log10Params)});
    for (const char* style : {"cameraLinToLog", "cameraLogToLin"})
        cases.push_back({"clf", op("Log", style, camera)});
    // Each LogParams sets one channel and a single parameter, leaving the rest to their defaults.
    cases.push_back({"clf", op("Log", "linToLog",
                               "<LogParams channel=\"R\" base=\"10\" logSideSlope=\"0.1\"/>"
                               "<LogParams channel=\"G\" base=\"10\" logSideOffset=\"0.3\"/>"
                               "<LogParams channel=\"B\" base=\"10\" linSideOffset=\"0.2\"/>")});
    for (const char* style :
         {"basicFwd", "basicRev", "basicMirrorFwd", "basicMirrorRev", "basicPassThruFwd", "basicPassThruRev"})
        cases.push_back({"clf", op("Exponent", style, "<ExponentParams exponent=\"2.2\"/>")});
    for (const char* style : {"monCurveFwd", "monCurveRev", "monCurveMirrorFwd", "monCurveMirrorRev"})
        cases.push_back(
            {"clf", op("Exponent", style, "<ExponentParams exponent=\"2.4\" offset=\"0.055\"/>")});
    cases.push_back({"clf", op("Exponent", "basicFwd",
                               "<ExponentParams channel=\"R\" exponent=\"2\"/><ExponentParams channel=\"G\" "
                               "exponent=\"1.5\"/><ExponentParams channel=\"B\" exponent=\"0.8\"/>")});
    cases.push_back({"ctf", op("Gamma", "monCurveFwd", "<GammaParams gamma=\"2.4\" offset=\"0.055\"/>")});
    for (const char* style : {"Fwd", "Rev", "FwdNoClamp", "RevNoClamp"})
        cases.push_back({"clf", op("ASC_CDL", style, sop)});
    // OpenColorIO reads inverse tables from CTF files only.
    cases.push_back(
        {"ctf", "<InverseLUT1D inBitDepth=\"32f\" outBitDepth=\"32f\">" + rising + "</InverseLUT1D>"});
    // This table falls from 1 to -0.1 in one column, so its inverse has to handle a decreasing
    // curve.
    cases.push_back({"ctf",
                     "<InverseLUT1D inBitDepth=\"32f\" outBitDepth=\"32f\"><Array dim=\"4 1\">1 0.6 0.5 "
                     "-0.1</Array></InverseLUT1D>"});

    int fileNumber = 0;
    // The inputs reach below 0 and above 1, where the mirror, pass-through and clamping styles
    // differ.
    const auto inputs = testing::cornersAndSpreadPoints(-0.25, 1.5, 300, 41, true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.node);
        const std::string text =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ProcessList id=\"op\" " +
            std::string(c.extension == std::string("clf") ? "compCLFversion=\"3\"" : "version=\"2\"") +
            ">\n" + c.node + "\n</ProcessList>\n";
        const fs::path path = write("op" + std::to_string(fileNumber++) + "." + c.extension, text);
        const clf::ProcessList list = clf::readProcessList(text, "CLFParserError");
        const auto theirs = testing::ocioOutputs(path, inputs, OCIO::INTERP_DEFAULT);
        for (size_t i = 0; i < inputs.size(); ++i) {
            double rgb[3] = {inputs[i].red(), inputs[i].green(), inputs[i].blue()};
            // Each file holds one node, so applying operators[0] alone evaluates the whole file.
            list.operators[0]->apply(rgb);
            const double wanted[3] = {theirs[i].red(), theirs[i].green(), theirs[i].blue()};
            for (int k = 0; k < 3; ++k)
                ASSERT_NEAR(rgb[k], wanted[k], 2e-5 * std::max(1.0, std::fabs(wanted[k])))
                    << "sample " << i << " channel " << k << " (" << inputs[i].red() << ", "
                    << inputs[i].green() << ", " << inputs[i].blue() << ")";
        }
    }
}

// The inputs a LUT's samples stand for: every entry of curves, every point
// of a cube (every few points of a large one).
std::vector<LUTColor> nodesOf(const LUT& lut) {
    const double lower = lut.inputLowerBound(), upper = lut.inputUpperBound();
    const size_t size = lut.size();
    // Inputs are rounded to single precision, so both sides evaluate exactly the same input.
    auto input = [&](size_t i) { return float(lower + (upper - lower) * double(i) / double(size - 1)); };
    std::vector<LUTColor> nodes;
    if (lut.archiveKind() == "LUT1D") {
        for (size_t i = 0; i < size; ++i)
            nodes.emplace_back(input(i), input(i), input(i));
        return nodes;
    }
    // stride is size / 9, but never below 1. A 33-point cube is checked at indices 0, 3, …, 30,
    // which is 11 per axis. A 65-point cube uses stride 7, giving indices 0 to 63.
    const size_t stride = std::max<size_t>(1, size / 9);
    for (size_t r = 0; r < size; r += stride)
        for (size_t g = 0; g < size; g += stride)
            for (size_t b = 0; b < size; b += stride)
                nodes.emplace_back(input(r), input(g), input(b));
    return nodes;
}

// Every sample file we read holds, at each of its samples, what OpenColorIO
// makes of the file's whole chain there.
TEST(CLFOCIOSamples, SampleFilesHoldWhatOpenColorIOEvaluates) {
    size_t checked = 0;
    for (const char* formatterID : {"clf", "ctf"}) {
        for (const auto& entry : fs::directory_iterator(testing::sampleFilesFolder(formatterID))) {
            const fs::path& path = entry.path();
            // Files ending in .info.json sit beside the samples and are no LUTs, so they are
            // skipped.
            if (path.string().ends_with(".info.json")) continue;
            LUTError error;
            const LUTPtr ours = LUT::LUTFromURL(path, &error);
            if (!ours) continue; // a damaged sample
            SCOPED_TRACE(path.filename().string());
            const auto nodes = nodesOf(*ours);
            expectOCIOReadsAs(
                path, nodes, [&](const LUTColor& input) { return ours->colorAtColor(input); }, kTolerance);
            ++checked;
        }
    }
    // At least six sample files must have been read and checked, so a missing folder or unreadable
    // samples cannot pass unnoticed.
    EXPECT_GE(checked, 6u);
}

#endif

} // namespace
} // namespace tintwell
