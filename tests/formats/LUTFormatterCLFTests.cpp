// Common LUT Format (.clf) and Color Transform Format (.ctf) files: the
// ProcessList's operators read with their bit depths, the chain evaluated
// into one LUT, the refusals, and the writer's nodes. What every formatter
// promises is checked by the contract suite; here what is peculiar to these
// formats.
#include <cmath>

#include <gtest/gtest.h>

#include "../model/LUTTestSupport.h"
#include "GradeSupport.h"
#include "TextFormatTestSupport.h"
#include "lut/formats/formatters/LUTCLFReader.h"
#include "lut/formats/formatters/LUTFormatterCLF.h"
#include "lut/formats/formatters/LUTFormatterCTF.h"
#include "lut/model/LUT1D.h"
#include "lut/model/LUT3D.h"
#include "lut/model/LUTError.h"
#include "lut/model/LUTException.h"
#include "lut/model/LUTKinds.h"

namespace tintwell {
namespace {

using testing::bytesOf;
using testing::caughtLUTException;
using testing::cubeFrom;
using testing::expectColorNear;

// Returns the one shared CLF formatter. Tests use it for direct calls such as LUTFromDataWithSize
// and hand it to expectRefusals, which reads its identifier and error name.
const LUTFormatterCLF& clfFormatter() {
    return LUTFormatterCLF::shared();
}

std::string processList(const std::string& nodes,
                        const std::string& attributes = "id=\"t\" compCLFversion=\"3\"") {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ProcessList " + attributes + ">\n" + nodes +
           "</ProcessList>\n";
}

// The extra attributes are appended straight after outBitDepth's closing quote, so they must start
// with a space, as in " style=\"noClamp\"". The body goes in verbatim between the tags.
std::string node(const std::string& name, const std::string& in, const std::string& out,
                 const std::string& body, const std::string& extra = "") {
    return "  <" + name + " inBitDepth=\"" + in + "\" outBitDepth=\"" + out + "\"" + extra + ">\n" + body +
           "  </" + name + ">\n";
}

std::string array(const std::string& dim, const std::string& numbers) {
    return "    <Array dim=\"" + dim + "\">\n" + numbers + "\n    </Array>\n";
}

// A Range node whose body is either rangeValues or hand-written min/max pairs. The latter lets a
// test leave one bound out.
std::string range(const std::string& in, const std::string& out, const std::string& values,
                  const std::string& extra = "") {
    return node("Range", in, out, values, extra);
}

std::string rangeValues(double minIn, double maxIn, double minOut, double maxOut) {
    return fmt::format("    <minInValue>{}</minInValue><maxInValue>{}</maxInValue>\n"
                       "    <minOutValue>{}</minOutValue><maxOutValue>{}</maxOutValue>\n",
                       minIn, maxIn, minOut, maxOut);
}

// Goes through the public LUT::LUTFromData path under the "clf" identifier. On failure EXPECT_NE
// records the error's name and description but still returns the null pointer, so callers follow
// with ASSERT_TRUE before dereferencing.
LUTPtr readCLF(const std::string& text) {
    LUTError error;
    LUTPtr lut = LUT::LUTFromData(bytesOf(text), "clf", &error);
    EXPECT_NE(lut, nullptr) << error.errorName() << ": " << error.localizedDescription();
    return lut;
}

// A 2-point lattice whose every point tells its indices apart: point
// (r, g, b) holds (r + 0.1 g, g + 0.1 b, b + 0.1 r) / 2, written blue fastest.
std::string tellingLattice() {
    std::string numbers;
    // Red is the outer loop and blue the inner, so rows are written blue fastest. The second row
    // is (r, g, b) = (0, 0, 1), giving (0, 0.05, 0.5).
    for (int r = 0; r < 2; ++r)
        for (int g = 0; g < 2; ++g)
            for (int b = 0; b < 2; ++b)
                numbers += fmt::format("{} {} {}\n", (r + 0.1 * g) / 2, (g + 0.1 * b) / 2, (b + 0.1 * r) / 2);
    // A dim of "2 2 2 3" means two points per edge and three components, so the 8 rows hold 24
    // numbers.
    return array("2 2 2 3", numbers);
}

// The same formula as tellingLattice, used as the expected colour at lattice indices (r, g, b).
LUTColor tellingPoint(int r, int g, int b) {
    return LUTColor((r + 0.1 * g) / 2, (g + 0.1 * b) / 2, (b + 0.1 * r) / 2);
}

// --- reading ------------------------------------------------------------------

TEST(CLFReading, LUT3DPointsRunBlueFastest) {
    // A single 32f-to-32f lattice needs no scaling, so every point must come back as written,
    // within 1e-12.
    const LUTPtr lut = readCLF(processList(node("LUT3D", "32f", "32f", tellingLattice())));
    ASSERT_TRUE(lut);
    ASSERT_TRUE(isLUT3D(*lut));
    // size() is the number of points per edge, not the total count.
    EXPECT_EQ(lut->size(), 2u);
    for (int r = 0; r < 2; ++r)
        for (int g = 0; g < 2; ++g)
            for (int b = 0; b < 2; ++b)
                expectColorNear(*lut->colorAtR(r, g, b), tellingPoint(r, g, b), 1e-12);
}

// A text of megabytes is read in pieces at the same time, cut wherever a
// blank falls, mid-point too: every point must land where it belongs.
TEST(CLFReading, LargeLatticesReadInPiecesKeepEveryPoint) {
    // 41 points per edge gives 68921 rows, enough text to pass a megabyte.
    constexpr size_t kSize = 41;
    std::string numbers;
    for (size_t r = 0; r < kSize; ++r)
        for (size_t g = 0; g < kSize; ++g)
            for (size_t b = 0; b < kSize; ++b)
                numbers += fmt::format("{}.25 {}.5 {}.75\n", r * 10000 + g * 100 + b, g, b);
    // Guards the premise: if the text shrank below a megabyte, the test would stop exercising
    // reading in pieces.
    ASSERT_GT(numbers.size(), 1000000u);
    const LUTPtr lut = readCLF(
        processList(node("LUT3D", "32f", "32f", array(fmt::format("{0} {0} {0} 3", kSize), numbers))));
    ASSERT_TRUE(lut);
    testing::forEachPoint(kSize, [&](size_t r, size_t g, size_t b) {
        ASSERT_EQ(*lut->colorAtR(r, g, b),
                  LUTColor(double(r * 10000 + g * 100 + b) + 0.25, double(g) + 0.5, double(b) + 0.75))
            << r << " " << g << " " << b;
    });
}

TEST(CLFReading, ArraysAreScaledByTheNodesBitDepths) {
    struct Case {
        const char* what;
        std::string text;
        LUTColor input, expected;
    };
    // In the first case the columns are divided by 1023. Red becomes 0, 0.5, 1, so 0.25 maps to
    // 0.25. Green becomes 0, 1, 0, so 0.5 maps to 1. Blue becomes 1, 0, 0, so 0.75 falls between
    // the last two zeros and gives 0. The 8i range sees input 128/255 as code 128, giving (128 -
    // 16)/219. Code 0 clamps to 0 and code 255 clamps to 1.
    const Case cases[] = {
        {"curves of 10-bit codes",
         processList(node("LUT1D", "32f", "10i", array("3 3", "0 0 1023\n511.5 1023 0\n1023 0 0"))),
         LUTColor(0.25, 0.5, 0.75), LUTColor(0.25, 1.0, 0.0)},
        {"one column for all three channels, 16-bit codes",
         processList(node("LUT1D", "32f", "16i", array("2 1", "0\n65535"))), LUTColor(0.2, 0.4, 0.6),
         LUTColor(0.2, 0.4, 0.6)},
        {"a lattice of 12-bit codes",
         processList(node("LUT3D", "32f", "12i",
                          array("2 2 2 3", std::string("0 0 0 0 0 4095 0 4095 0 0 4095 4095 "
                                                       "4095 0 0 4095 0 4095 4095 4095 0 4095 4095 4095")))),
         LUTColor(0.3, 0.6, 0.9), LUTColor(0.3, 0.6, 0.9)},
        // A matrix scales by in / out: 10-bit codes in, normalised out.
        {"a matrix from 10-bit codes to floats",
         processList(node("Matrix", "10i", "32f", array("3 3", "0.5 0 0 0 1 0 0 0 2"))),
         LUTColor(0.2, 0.4, 0.3), LUTColor(0.5 * 0.2 * 1023, 0.4 * 1023, 2 * 0.3 * 1023)},
        {"a range in 8-bit codes to floats, clamping",
         processList(range("8i", "32f", rangeValues(16, 235, 0, 1))), LUTColor(0.0, 128.0 / 255, 1.0),
         LUTColor(0.0, (128.0 - 16) / 219, 1.0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const LUTPtr lut = readCLF(c.text);
        ASSERT_TRUE(lut);
        // Each case goes through the whole read path and is checked at a single colour.
        expectColorNear(lut->colorAtColor(c.input), c.expected, 2e-6);
    }
}

// Curves followed by anything that keeps channels apart stay curves of the table's length. A
// matrix that mixes channels, or a chain with no table at all (a range alone), becomes a cube of
// 65 points per edge. A lattice in the chain gives a cube of the lattice's own size.
TEST(CLFReading, ChainsOfCurvesGiveCurvesAndAnythingElseACube) {
    const std::string curves =
        node("LUT1D", "32f", "32f", array("5 3", "0 0 0\n0.1 0.2 0.3\n0.4 0.5 0.6\n0.7 0.8 0.9\n1 1 1.5"));
    const std::string diagonal =
        node("Matrix", "32f", "32f", array("3 4", "2 0 0 0.1  0 2 0 0.1  0 0 2 0.1"));
    // Red takes 0.2 of green, so the channels are no longer independent.
    const std::string mixing = node("Matrix", "32f", "32f", array("3 3", "0.8 0.2 0  0 1 0  0 0 1"));
    struct Case {
        const char* what;
        std::string nodes;
        bool isCurves;
        size_t size;
    };
    const Case cases[] = {
        {"curves alone", curves, true, 5},
        {"a range and curves", range("32f", "32f", rangeValues(-1, 3, 0, 1)) + curves, true, 5},
        {"a diagonal matrix and curves", diagonal + curves, true, 5},
        {"a mixing matrix and curves", mixing + curves, false, 65},
        {"a range alone", range("32f", "32f", rangeValues(0, 1, 0.1, 0.9)), false, 65},
        {"curves and a lattice", curves + node("LUT3D", "32f", "32f", tellingLattice()), false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const LUTPtr lut = readCLF(processList(c.nodes));
        ASSERT_TRUE(lut);
        EXPECT_EQ(isLUT1D(*lut), c.isCurves);
        EXPECT_EQ(lut->size(), c.size);
    }
}

// The first table holds its input within 0 to 1: the LUT's domain is what the
// steps before it bring there, so that the LUT's samples fall on the table's.
TEST(CLFReading, TheDomainIsWhatTheAffineStepsBringOntoTheFirstTable) {
    // The table's entries sit at its inputs 0, 0.5 and 1. The loop checks that the LUT's lower
    // bound, midpoint and upper bound land exactly on -0.5, 0.25 and 2.
    const std::string curves = node("LUT1D", "32f", "32f", array("3 1", "-0.5\n0.25\n2"));
    struct Case {
        const char* what;
        std::string nodes;
        double lower, upper;
    };
    // Worked through for the matrix case: x*4/7 + 1/7 = 0 gives x = -0.25, and = 1 gives x = 1.5.
    // For the 10i range, codes 0 to 2046 are 0 to 2 normalised (2046/1023). For the range then the
    // scale, 0..4 maps to 0..2, then halving gives 0..1, so the domain is 0..4.
    const Case cases[] = {
        {"none", curves, 0, 1},
        {"a clamping range", range("32f", "32f", rangeValues(-0.25, 1.5, 0, 1)) + curves, -0.25, 1.5},
        // As OpenColorIO writes a domain: a matrix of 4/7 with offsets 1/7.
        {"a diagonal matrix with offsets",
         node("Matrix", "32f", "32f",
              array("3 4 3",
                    "0.571428571428571 0 0 0.142857142857143\n0 0.571428571428571 0 0.142857142857143\n"
                    "0 0 0.571428571428571 0.142857142857143")) +
             curves,
         -0.25, 1.5},
        {"a range in 10-bit codes", range("10i", "32f", rangeValues(0, 2046, 0, 1)) + curves, 0, 2},
        {"a range then a scale",
         range("32f", "32f", rangeValues(0, 4, 0, 2)) +
             node("Matrix", "32f", "32f", array("3 3", "0.5 0 0 0 0.5 0 0 0 0.5")) + curves,
         0, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const LUTPtr lut = readCLF(processList(c.nodes));
        ASSERT_TRUE(lut);
        // The bounds are compared exactly, not within a tolerance.
        EXPECT_EQ(lut->inputLowerBound(), c.lower);
        EXPECT_EQ(lut->inputUpperBound(), c.upper);
        expectColorNear(lut->colorAtColor(LUTColor(c.lower, c.lower, c.lower)), LUTColor(-0.5, -0.5, -0.5),
                        1e-9);
        const double middle = (c.lower + c.upper) / 2;
        expectColorNear(lut->colorAtColor(LUTColor(middle, middle, middle)), LUTColor(0.25, 0.25, 0.25),
                        1e-9);
        expectColorNear(lut->colorAtColor(LUTColor(c.upper, c.upper, c.upper)), LUTColor(2, 2, 2), 1e-9);
    }
}

TEST(CLFReading, RangesClampUnlessTheyAreNoClamp) {
    struct Case {
        const char* what;
        std::string values, extra;
        double input, expected;
    };
    // noClamp with input 1.5 gives 0.1 + 0.8*1.5 = 1.3. With the minimum only, the offset is 0.3 -
    // 0.2 = 0.1: 0.5 becomes 0.6, and 0.0 would become 0.1 but is floored at 0.3. With the maximum
    // only, the offset is -0.3: 0.4 becomes 0.1, and 1.0 would become 0.7 but is capped at 0.5.
    const Case cases[] = {
        {"both ends", rangeValues(0, 1, 0.1, 0.9), "", 1.5, 0.9},
        {"both ends, below", rangeValues(0, 1, 0.1, 0.9), "", -1.0, 0.1},
        {"noClamp scales beyond", rangeValues(0, 1, 0.1, 0.9), " style=\"noClamp\"", 1.5, 0.1 + 0.8 * 1.5},
        {"minimum only: an offset and a floor", "<minInValue>0.2</minInValue><minOutValue>0.3</minOutValue>",
         "", 0.5, 0.6},
        {"minimum only, below the floor", "<minInValue>0.2</minInValue><minOutValue>0.3</minOutValue>", "",
         0.0, 0.3},
        {"maximum only: an offset and a ceiling",
         "<maxInValue>0.8</maxInValue><maxOutValue>0.5</maxOutValue>", "", 1.0, 0.5},
        {"maximum only, under the ceiling", "<maxInValue>0.8</maxInValue><maxOutValue>0.5</maxOutValue>", "",
         0.4, 0.1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Reads the operators without evaluating the chain into a LUT, so each Range is checked on
        // its own.
        const clf::ProcessList list =
            clf::readProcessList(processList(range("32f", "32f", c.values, c.extra)), "E");
        ASSERT_EQ(list.operators.size(), 1u);
        double rgb[3] = {c.input, c.input, c.input};
        // apply rewrites the three channels in place. Only red is checked because all three inputs
        // are equal.
        list.operators[0]->apply(rgb);
        EXPECT_NEAR(rgb[0], c.expected, 1e-12);
    }
}

TEST(CLFReading, TheCallerMayChooseTheSizeTheChainIsEvaluatedAt) {
    const Bytes cube = bytesOf(processList(node("LUT3D", "32f", "32f", tellingLattice())));
    // 17 overrides the lattice's own size of 2 for the evaluated cube.
    const LUTPtr lut = clfFormatter().LUTFromDataWithSize(cube, 17);
    ASSERT_EQ(lut->size(), 17u);
    // A finer cube of the same tetrahedral lattice.
    expectColorNear(
        lut->colorAtColor(LUTColor(0.5, 0.25, 0.75)),
        readCLF(processList(node("LUT3D", "32f", "32f", tellingLattice(), " interpolation=\"tetrahedral\"")))
            ->colorAtColor(LUTColor(0.5, 0.25, 0.75)),
        1e-12);
    const std::string curves = processList(node("LUT1D", "32f", "32f", array("2 1", "0\n1")));
    // For curves the requested size is taken as given, even 1024 for a 2-entry table.
    EXPECT_EQ(clfFormatter().LUTFromDataWithSize(bytesOf(curves), 1024)->size(), 1024u);
    // Sizes 1 and 257 lie on either side of the 2-to-256 range accepted for a cube. Both are
    // refused with the reader's error name.
    for (size_t size : {size_t(1), size_t(257)}) {
        const LUTException e = caughtLUTException([&] { clfFormatter().LUTFromDataWithSize(cube, size); });
        EXPECT_EQ(e.name(), "CLFParserError");
        EXPECT_NE(e.reason().find("from 2 to 256"), std::string::npos) << e.reason();
    }
}

TEST(CLFReading, TrilinearIsTheLatticesDefaultAndTetrahedralWhenNamed) {
    // Every channel is 1 at the white corner only: trilinear weighs it by the
    // product of the fractions, tetrahedral by the smallest fraction.
    const std::string whiteCorner = array("2 2 2 3", "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 1 1 1");
    const auto at = [&](const std::string& extra) {
        double rgb[3] = {0.8, 0.3, 0.5};
        clf::readProcessList(processList(node("LUT3D", "32f", "32f", whiteCorner, extra)), "E")
            .operators[0]
            ->apply(rgb);
        return rgb[0];
    };
    // Trilinear weight at (0.8, 0.3, 0.5) is 0.8 × 0.3 × 0.5 = 0.12.
    EXPECT_NEAR(at(""), 0.8 * 0.3 * 0.5, 1e-12);
    EXPECT_NEAR(at(" interpolation=\"trilinear\""), 0.8 * 0.3 * 0.5, 1e-12);
    // Tetrahedral takes the smallest fraction, 0.3.
    EXPECT_NEAR(at(" interpolation=\"tetrahedral\""), 0.3, 1e-12);
}

TEST(CLFReading, NameAndDescriptionsBecomeTitleAndDescription) {
    // The name attribute and both Descriptions have their XML entities decoded. The
    // InputDescriptor between the Descriptions does not reach the description text.
    const LUTPtr lut = readCLF(processList("  <Description>First &amp; foremost</Description>\n"
                                           "  <InputDescriptor>scene</InputDescriptor>\n"
                                           "  <Description>second</Description>\n" +
                                               node("LUT1D", "32f", "32f", array("2 1", "0 1")),
                                           "id=\"x\" name=\"Show &quot;A&quot;\" compCLFversion=\"3\""));
    ASSERT_TRUE(lut);
    EXPECT_EQ(lut->title(), "Show \"A\"");
    // Several Descriptions are joined with newlines.
    EXPECT_EQ(lut->descriptionText(), "First & foremost\nsecond");
    EXPECT_EQ(lut->passthroughFileOptions(), (Dictionary{{"clf", {{"fileTypeVariant", "32f"}}}}));
}

TEST(CLFReading, PassthroughOptionsFollowTheLastNodesOutDepth) {
    struct Case {
        const char* out;
        Dictionary expected;
    };
    // Float depths pass through as they are. Integer depths become the "Integer" variant with the
    // top code 2^bits - 1, so 10i gives 1023 and 8i gives 255.
    const Case cases[] = {
        {"32f", {{"fileTypeVariant", "32f"}}},
        {"16f", {{"fileTypeVariant", "16f"}}},
        {"10i", {{"fileTypeVariant", "Integer"}, {"integerMaxOutput", 1023}}},
        {"8i", {{"fileTypeVariant", "Integer"}, {"integerMaxOutput", 255}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out);
        const LUTPtr lut = readCLF(processList(node("LUT1D", "32f", c.out, array("2 1", "0 1"))));
        ASSERT_TRUE(lut);
        EXPECT_EQ(lut->passthroughFileOptions(), (Dictionary{{"clf", c.expected}}));
    }
}

TEST(CLFReading, HalfDomainTablesIndexByHalfFloatBits) {
    // Entry i holds the value of half bits i (rawHalfs): the identity over
    // the half floats, read back as even curves.
    std::string numbers;
    // Entry i holds i, the raw half bits, so each entry decodes to the half float that indexes it.
    for (int i = 0; i < 65536; ++i)
        numbers += std::to_string(i) + "\n";
    const LUTPtr lut = readCLF(processList(
        node("LUT1D", "16f", "16f", array("65536 1", numbers), " halfDomain=\"true\" rawHalfs=\"true\"")));
    ASSERT_TRUE(lut);
    ASSERT_TRUE(isLUT1D(*lut));
    for (double x : {0.0, 0.25, 1.0, 3.5, -2.0}) {
        // Values outside the LUT's domain are skipped, so only inputs the LUT covers are compared.
        if (x < lut->inputLowerBound() || x > lut->inputUpperBound()) continue;
        expectColorNear(lut->colorAtColor(LUTColor(x, x, x)), LUTColor(x, x, x), 2e-3);
    }
}

// --- refusals -----------------------------------------------------------------

struct DamagedFile {
    // what labels the trace, text is the whole file, and reasonPart is a substring the error
    // description must contain.
    const char* what;
    std::string text;
    const char* reasonPart;
};

// Works for any formatter. It reads through that formatter's identifier and expects a null LUT,
// that formatter's parser error name, and the given fragment in the description.
void expectRefusals(const LUTFormatter& formatter, const std::vector<DamagedFile>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LUTError error;
        EXPECT_EQ(LUT::LUTFromData(bytesOf(c.text), formatter.formatterID(), &error), nullptr);
        EXPECT_EQ(error.errorName(), formatter.parserErrorName());
        EXPECT_NE(error.localizedDescription().find(c.reasonPart), std::string::npos)
            << error.localizedDescription();
    }
}

TEST(CLFReading, DamagedFilesAreRefusedByName) {
    const std::string lattice = node("LUT3D", "32f", "32f", tellingLattice());
    std::string manyRanges;
    // 257 Ranges is one more than the 256 operators allowed.
    for (int i = 0; i < 257; ++i)
        manyRanges += range("32f", "32f", rangeValues(0, 1, 0, 1));
    std::string deep;
    // 40 nested Info elements inside one more Info, under the root, go well past the 32-level
    // limit.
    for (int i = 0; i < 40; ++i)
        deep += "<Info>";
    for (int i = 0; i < 40; ++i)
        deep += "</Info>";
    expectRefusals(
        clfFormatter(),
        {
            {"not XML", "LUT_3D_SIZE 2\n", "not well-formed XML"},
            {"another root", "<LUT3D N='2'/>", "The root element is \"LUT3D\", not \"ProcessList\"."},
            {"no operator", processList("  <Description>empty</Description>\n"), "holds no operator"},
            {"an operator not supported", processList(node("FixedFunction", "32f", "32f", "")),
             "The FixedFunction node (line 3) is not supported."},
            {"no inBitDepth", processList("  <LUT3D outBitDepth=\"32f\">" + tellingLattice() + "</LUT3D>\n"),
             "The LUT3D node (line 3) has no inBitDepth."},
            {"an unknown bit depth", processList(node("LUT3D", "11i", "32f", tellingLattice())),
             "has inBitDepth \"11i\"; bit depths are"},
            {"bit depths that do not chain",
             processList(node("LUT1D", "32f", "10i", array("2 1", "0 1023")) + lattice),
             "The LUT3D node (line 8) takes 32f in where the node before it gives 10i out."},
            {"no Array", processList(node("LUT3D", "32f", "32f", "")),
             "The LUT3D node (line 3) has no Array."},
            {"two Arrays",
             processList(node("Matrix", "32f", "32f",
                              array("3 3", "1 0 0 0 1 0 0 0 1") + array("3 3", "1 0 0 0 1 0 0 0 1"))),
             "has more than one Array"},
            {"a lattice dim that is not a cube",
             processList(node("LUT3D", "32f", "32f", array("2 2 3 3", "0"))),
             "has dim \"2 2 3 3\"; it must be \"n n n 3\""},
            {"a lattice beyond 256 points",
             processList(node("LUT3D", "32f", "32f", array("300 300 300 3", "0"))), "with n from 2 to 256"},
            {"an absurd curve length",
             processList(node("LUT1D", "32f", "32f", array("1000000000 3", "0 0 0"))),
             "has dim \"1000000000 3\"; sizes above 1048576 are not read."},
            {"a curve length the text cannot hold",
             processList(node("LUT1D", "32f", "32f", array("1000000 3", "0 0 0"))),
             "holds fewer numbers than its dim \"1000000 3\" calls for"},
            {"a matrix of four rows", processList(node("Matrix", "32f", "32f", array("4 4", "0"))),
             "it must be \"3 3\" or \"3 4\""},
            {"too few numbers",
             processList(node("LUT3D", "32f", "32f",
                              array("2 2 2 3", "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0"))),
             "holds 22 numbers where its dim \"2 2 2 3\" calls for 24"},
            {"too many numbers", processList(node("LUT1D", "32f", "32f", array("2 1", "0 0.5 1"))),
             "holds 3 numbers where its dim \"2 1\" calls for 2"},
            {"a word among the numbers", processList(node("LUT1D", "32f", "32f", array("3 1", "0\n0.5x\n1"))),
             "Line 6: \"0.5x\" in the LUT1D Array is not a number."},
            {"a range value that is not a number",
             processList(range("32f", "32f", "<minInValue>low</minInValue><minOutValue>0</minOutValue>")),
             "the Range's minInValue \"low\" is not a number"},
            {"a range bound without its pair", processList(range("32f", "32f", "<minInValue>0</minInValue>")),
             "must give minInValue with minOutValue"},
            {"a range that does not rise", processList(range("32f", "32f", rangeValues(1, 0, 0, 1))),
             "maxInValue not above its minInValue"},
            {"an unknown range style",
             processList(range("32f", "32f", rangeValues(0, 1, 0, 1), " style=\"wrap\"")),
             "has style \"wrap\""},
            {"an unknown interpolation",
             processList(node("LUT3D", "32f", "32f", tellingLattice(), " interpolation=\"cubic\"")),
             "has interpolation \"cubic\""},
            {"half domain of the wrong length",
             processList(node("LUT1D", "16f", "32f", array("2 1", "0 1"), " halfDomain=\"true\"")),
             "takes 65536 entries, not 2"},
            {"a document type", "<!DOCTYPE ProcessList [<!ENTITY a \"aaaa\">]>\n" + processList(lattice),
             "Document type declarations are not allowed."},
            {"two roots", processList(lattice) + processList(lattice), "more than one root element"},
            {"more operators than any LUT needs", processList(manyRanges),
             "The ProcessList holds more than 256 operators."},
            {"nesting too deep", processList("<Info>" + deep + "</Info>" + lattice),
             "nests elements more than 32 deep"},
            {"not UTF-8", processList("  <Description>\xff</Description>\n" + lattice), "not UTF-8"},
        });
}

TEST(CLFReading, DamagedParametersOfTheFormulaOperatorsAreRefusedByName) {
    // Builds a single 32f node of the given name with its style attribute.
    auto op = [](const std::string& name, const std::string& style, const std::string& body) {
        return processList(node(name, "32f", "32f", body, " style=\"" + style + "\""));
    };
    expectRefusals(
        clfFormatter(),
        {
            {"an unknown log style", op("Log", "ln", ""),
             "The Log node (line 3) has style \"ln\"; styles are log10, log2"},
            {"a camera curve without its break", op("Log", "cameraLinToLog", "<LogParams base=\"2\"/>"),
             "has a camera style and no linSideBreak"},
            {"bases differing by channel",
             op("Log", "linToLog",
                "<LogParams channel=\"R\" base=\"2\"/><LogParams channel=\"G\" base=\"10\"/>"),
             "gives its channels different bases"},
            {"a base of 1", op("Log", "linToLog", "<LogParams base=\"1\"/>"), "a positive base other than 1"},
            {"a parameter that is not a number", op("Log", "linToLog", "<LogParams logSideSlope=\"steep\"/>"),
             "the LogParams's logSideSlope \"steep\" is not a number"},
            {"an unknown channel",
             op("Exponent", "basicFwd", "<ExponentParams channel=\"A\" exponent=\"2\"/>"),
             "the ExponentParams's channel \"A\" is not R, G or B"},
            {"an unknown exponent style", op("Exponent", "sRGB", ""), "has style \"sRGB\""},
            {"a monitor curve without an offset",
             op("Exponent", "monCurveFwd", "<ExponentParams exponent=\"2.4\"/>"),
             "above 1, with an offset above 0, for monCurve styles"},
            {"a negative exponent", op("Exponent", "basicFwd", "<ExponentParams exponent=\"-2\"/>"),
             "needs a positive exponent"},
            {"slopes that are not three numbers",
             op("ASC_CDL", "Fwd", "<SOPNode><Slope>1 1</Slope></SOPNode>"),
             "the Slope \"1 1\" is not three numbers"},
            {"a saturation that is not a number",
             op("ASC_CDL", "Fwd", "<SatNode><Saturation>high</Saturation></SatNode>"),
             "the Saturation \"high\" is not a number"},
            {"a zero slope reversed", op("ASC_CDL", "Rev", "<SOPNode><Slope>1 0 1</Slope></SOPNode>"),
             "reversed, slopes other than 0"},
            {"an unknown CDL style", op("ASC_CDL", "Sideways", ""), "has style \"Sideways\""},
            {"an inverse table over half floats",
             processList(node("InverseLUT1D", "32f", "32f", array("2 1", "0 1"), " halfDomain=\"true\"")),
             "takes 65536 entries, not 2"},
        });
}

TEST(CLFReading, FormulaOperatorsJoinCurvesWhenTheyKeepChannelsApart) {
    const std::string curves = node("LUT1D", "32f", "32f", array("3 1", "0 0.25 1"));
    struct Case {
        const char* what;
        std::string nodes;
        bool isCurves;
    };
    // Exponents, logs, inverse tables and a CDL without saturation act on each channel alone, so
    // they join curves. Saturation mixes channels and forces a cube. An exponent with no table
    // beside it is expected to give a cube as well, as a range alone does.
    const Case cases[] = {
        {"an exponent before curves",
         node("Exponent", "32f", "32f", "<ExponentParams exponent=\"2.2\"/>", " style=\"basicFwd\"") + curves,
         true},
        {"a log after curves", curves + node("Log", "32f", "32f", "", " style=\"log2\""), true},
        {"an inverse table", node("InverseLUT1D", "32f", "32f", array("3 1", "0 0.25 1")), true},
        {"a CDL without saturation",
         node("ASC_CDL", "32f", "32f", "<SOPNode><Slope>1.1 1 1</Slope></SOPNode>", " style=\"Fwd\"") +
             curves,
         true},
        {"a CDL with saturation",
         node("ASC_CDL", "32f", "32f", "<SatNode><Saturation>0.5</Saturation></SatNode>", " style=\"Fwd\"") +
             curves,
         false},
        {"an exponent alone",
         node("Exponent", "32f", "32f", "<ExponentParams exponent=\"2\"/>", " style=\"basicFwd\""), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const LUTPtr lut = readCLF(processList(c.nodes));
        ASSERT_TRUE(lut);
        EXPECT_EQ(isLUT1D(*lut), c.isCurves);
    }
    // An inverse table takes inputs within its outputs: its domain, sampled
    // finely, as its entries fall unevenly there.
    const LUTPtr inverse = readCLF(
        processList(node("InverseLUT1D", "32f", "32f", array("3 3", "-0.5 0 0.1  0.5 0.5 0.5  2 1 0.9"))));
    ASSERT_TRUE(inverse);
    EXPECT_EQ(inverse->inputLowerBound(), -0.5);
    EXPECT_EQ(inverse->inputUpperBound(), 2);
    EXPECT_EQ(inverse->size(), 4096u);
    expectColorNear(inverse->colorAtColor(LUTColor(0.5, 0.5, 0.5)), LUTColor(0.5, 0.5, 0.5), 1e-9);
    // Red 1.25 is halfway between entries 0.5 and 2, so it maps to 0.75. Green 0.25 is halfway
    // between 0 and 0.5, so it maps to 0.25. Blue 0.3 is halfway between 0.1 and 0.5, so it maps
    // to 0.25.
    expectColorNear(inverse->colorAtColor(LUTColor(1.25, 0.25, 0.3)), LUTColor(0.75, 0.25, 0.25), 1e-3);
}

TEST(CLFReading, TheSiblingFormatNamesItsOwnErrors) {
    LUTError error;
    // The root carries CTF's version attribute instead of compCLFversion, and the file is read
    // under the "ctf" identifier.
    EXPECT_EQ(LUT::LUTFromData(bytesOf(processList(node("Gamut", "32f", "32f", ""), "version=\"1.3\"")),
                               "ctf", &error),
              nullptr);
    EXPECT_EQ(error.errorName(), "CTFParserError");
    // The CTF description is compared whole, not as a substring.
    EXPECT_EQ(error.localizedDescription(), "The Gamut node (line 3) is not supported.");
    EXPECT_EQ(error.lutFormatterName(), "Color Transform Format");
}

// --- writing ------------------------------------------------------------------

const auto grade = tintwell::testing::gradeLeavingUnitRange;

// Options are nested under the formatter's own identifier, as dataFromLUT expects. The bytes are
// then copied into a string for searching.
std::string written(const LUTFormatter& formatter, const LUT& lut, const Dictionary& mine) {
    const Bytes bytes = formatter.dataFromLUT(lut, Dictionary{{formatter.formatterID(), mine}});
    return std::string(bytes.begin(), bytes.end());
}

TEST(CLFWriting, ADomainOtherThanUnitIsARangeAheadOfTheTable) {
    // Five points per edge over -0.25 to 1.5, so the writer has to add a Range mapping that domain
    // onto 0 to 1.
    const auto cube = cubeFrom(5, -0.25, 1.5, grade);
    const std::string text = written(clfFormatter(), *cube, {{"fileTypeVariant", "32f"}});
    EXPECT_NE(
        text.find("<Range inBitDepth=\"32f\" outBitDepth=\"32f\">\n        <minInValue>-0.25</minInValue>\n"
                  "        <maxInValue>1.5</maxInValue>\n        <minOutValue>0</minOutValue>\n"
                  "        <maxOutValue>1</maxOutValue>\n    </Range>\n    <LUT3D"),
        std::string::npos)
        << text;
    // Reading back must restore both bounds exactly and every lattice point within 1e-6.
    const LUTPtr back = readCLF(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->inputLowerBound(), -0.25);
    EXPECT_EQ(back->inputUpperBound(), 1.5);
    EXPECT_EQ(back->size(), 5u);
    testing::forEachPoint(5, [&](size_t r, size_t g, size_t b) {
        expectColorNear(*back->colorAtR(r, g, b), *cube->colorAtR(r, g, b), 1e-6);
    });
    // Over 0 to 1 no Range is needed.
    EXPECT_EQ(written(clfFormatter(), *cubeFrom(3, 0, 1, grade), {{"fileTypeVariant", "32f"}}).find("<Range"),
              std::string::npos);
}

TEST(CLFWriting, CurvesAreOneColumnWhenTheyAreEqual) {
    // All three channels share one curve, so the writer emits dim "3 1". Its numbers sit at column
    // 0, without the tag's indentation.
    const auto equal = LUT1D::LUT1DWith1DCurve({0, 0.25, 1.5}, 0, 1);
    const std::string one = written(clfFormatter(), *equal, {{"fileTypeVariant", "32f"}});
    EXPECT_NE(one.find("<LUT1D inBitDepth=\"32f\" outBitDepth=\"32f\" interpolation=\"linear\">\n"
                       "        <Array dim=\"3 1\">\n0\n0.25\n1.5\n        </Array>"),
              std::string::npos)
        << one;
    // With distinct channels each row is one entry across red, green and blue. Entry 0 is (0, 0,
    // 1) and entry 1 is (1, 0.5, 0).
    const auto three = LUT1D::LUT1DWithRedCurve({0, 1}, {0, 0.5}, {1, 0}, 0, 1);
    EXPECT_NE(written(clfFormatter(), *three, {{"fileTypeVariant", "32f"}})
                  .find("<Array dim=\"2 3\">\n0 0 1\n1 0.5 0\n"),
              std::string::npos);
}

TEST(CLFWriting, ArrayDepthsFollowTheVariant) {
    const auto curves = LUT1D::LUT1DWith1DCurve({0, 0.2, 0.6, 1}, 0, 1);
    struct Case {
        Dictionary options;
        const char* depth;
        const char* numbers;
    };
    // Integer codes round to nearest. At 10 bits, 0.2 × 1023 = 204.6 becomes 205 and 0.6 × 1023 =
    // 613.8 becomes 614. At 12 bits they are exactly 819 and 2457. At 16 bits they are exactly
    // 13107 and 39321.
    const Case cases[] = {
        {{{"fileTypeVariant", "32f"}}, "32f", "0\n0.2\n0.6\n1\n"},
        // Halves: 0.2 is 0.199951171875, 0.6 is 0.60009765625.
        {{{"fileTypeVariant", "16f"}}, "16f", "0\n0.19995117\n0.60009766\n1\n"},
        {{{"fileTypeVariant", "Integer"}, {"integerMaxOutput", 1023}}, "10i", "0\n205\n614\n1023\n"},
        {{{"fileTypeVariant", "Integer"}, {"integerMaxOutput", 4095}}, "12i", "0\n819\n2457\n4095\n"},
        {{{"fileTypeVariant", "Integer"}, {"integerMaxOutput", 65535}}, "16i", "0\n13107\n39321\n65535\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.depth);
        const std::string text = written(clfFormatter(), *curves, c.options);
        EXPECT_NE(text.find(std::string("outBitDepth=\"") + c.depth + "\""), std::string::npos) << text;
        EXPECT_NE(text.find(c.numbers), std::string::npos) << text;
        const LUTPtr back = readCLF(text);
        ASSERT_TRUE(back);
        // Reading the written text back must reproduce exactly the options it was written with.
        EXPECT_EQ(back->passthroughFileOptions(), (Dictionary{{"clf", c.options}}));
    }
    // Only the Integer variant counts as storing integer outputs.
    EXPECT_TRUE(clfFormatter().storesIntegerOutputsWithOptions(
        Dictionary{{"clf", {{"fileTypeVariant", "Integer"}, {"integerMaxOutput", 1023}}}}));
    EXPECT_FALSE(
        clfFormatter().storesIntegerOutputsWithOptions(Dictionary{{"clf", {{"fileTypeVariant", "16f"}}}}));
}

TEST(CLFWriting, TitleAndDescriptionAreNameAndDescriptions) {
    auto lut = LUT1D::LUT1DWith1DCurve({0, 1}, 0, 1);
    // The quote, ampersand and angle brackets must all be escaped in the name attribute.
    lut->setTitle("Show \"A\" & <B>");
    // Each line becomes its own Description. The trailing newline adds no empty Description, and
    // reading back drops it.
    lut->setDescriptionText("line one\nline two\n");
    const std::string text = written(clfFormatter(), *lut, {{"fileTypeVariant", "32f"}});
    EXPECT_NE(text.find(" name=\"Show &quot;A&quot; &amp; &lt;B&gt;\""), std::string::npos) << text;
    EXPECT_NE(text.find("    <Description>line one</Description>\n    <Description>line two</Description>\n"),
              std::string::npos)
        << text;
    const LUTPtr back = readCLF(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->title(), "Show \"A\" & <B>");
    EXPECT_EQ(back->descriptionText(), "line one\nline two");
}

TEST(CLFWriting, TheRootSaysWhichFormat) {
    const auto lut = LUT1D::LUT1DWith1DCurve({0, 1}, 0, 1);
    const std::string clf = written(clfFormatter(), *lut, {{"fileTypeVariant", "32f"}});
    const std::string ctf = written(LUTFormatterCTF::shared(), *lut, {{"fileTypeVariant", "32f"}});
    // Both formatters write an id starting "lut-". Only the version attribute tells CLF from CTF.
    EXPECT_NE(clf.find("<ProcessList compCLFversion=\"3\" id=\"lut-"), std::string::npos) << clf;
    EXPECT_NE(ctf.find("<ProcessList version=\"1.3\" id=\"lut-"), std::string::npos) << ctf;
    // The identifier follows the numbers: other LUTs, other identifiers.
    const auto other = LUT1D::LUT1DWith1DCurve({0, 0.5}, 0, 1);
    // The first 120 characters include the id. Two LUTs with different values must differ there.
    EXPECT_NE(clf.substr(0, 120),
              written(clfFormatter(), *other, {{"fileTypeVariant", "32f"}}).substr(0, 120));
}

} // namespace
} // namespace tintwell
