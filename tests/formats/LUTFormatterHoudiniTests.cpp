// Houdini LUT files (.lut). What every formatter promises is checked by the
// contract suite; here what is peculiar to this format: its types, the
// prelut kept as a shaper, the domain, and telling it from Discreet files.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "../model/LUTTestSupport.h"
#include "TextFormatTestSupport.h"
#include "lut/formats/formatters/LUTFormatterDiscreet1DLUT.h"
#include "lut/formats/formatters/LUTFormatterHoudini.h"
#include "lut/formats/formatters/LUTFormatterSpiMtx.h"
#include "lut/model/LUT1D.h"
#include "lut/model/LUT3D.h"
#include "lut/model/LUTError.h"

namespace tintwell {
namespace {

using testing::bytesOf;
using testing::cubeFrom;
using testing::expectColorNear;

// Every test goes through this one shared instance, so the default options that assertions compare
// against come from the same formatter that reads and writes.
const LUTFormatterHoudini& houdini() {
    return LUTFormatterHoudini::shared();
}

// Parses with the formatter named explicitly as "houdini", so detection plays no part. On failure
// the EXPECT reports the error's name and description but still returns null, so each caller
// asserts non-null before using the result.
LUTPtr readText(const std::string& text) {
    LUTError error;
    LUTPtr lut = LUT::LUTFromData(bytesOf(text), "houdini", &error);
    EXPECT_NE(lut, nullptr) << error.errorName() << ": " << error.localizedDescription();
    return lut;
}

// Writes with the formatter's default options and turns the bytes into a string, so tests can
// compare header lines and six-decimal values as exact text.
std::string writtenText(const LUT& lut) {
    const Bytes bytes = houdini().dataFromLUT(lut, houdini().defaultOptions());
    return std::string(bytes.begin(), bytes.end());
}

// The header as our writer gives it, for `version` (3 for any type when
// reading).
std::string header(const std::string& type, const std::string& from, const std::string& length,
                   int version = 3) {
    // Only version, type, From and Length vary; To, Black and White are fixed, and every keyword
    // is followed by two tabs. The header is nine lines, "LUT:" included, which is where the line
    // numbers expected in the refusal tests start counting from. For example, header("C", "-1 3",
    // "3") gives "Type\t\tC" and "From\t\t-1 3".
    return fmt::format("Version\t\t{}\nFormat\t\tany\nType\t\t{}\nFrom\t\t{}\nTo\t\t0 1\nBlack\t\t0\n"
                       "White\t\t1\nLength\t\t{}\nLUT:\n",
                       version, type, from, length);
}

// A lattice of size 2 whose every value tells its point and channel:
// 100 r + 10 g + b, plus 0.1 for green and 0.2 for blue.
std::string tellingLattice() {
    // Blue is the outer loop and red the inner one, so the eight lines run 0, 100, 10, 110, 1,
    // 101, 11, 111. Eight lines of three values make the 24 values that a size-2 lattice must
    // hold.
    std::string text;
    for (int b = 0; b < 2; ++b)
        for (int g = 0; g < 2; ++g)
            for (int r = 0; r < 2; ++r) { // red fastest
                // Point (r=1, g=1, b=0) writes "110 110.1 110.2", so a value read back names both
                // its lattice point and its channel.
                const int point = 100 * r + 10 * g + b;
                text += fmt::format("\t{0} {0}.1 {0}.2\n", point);
            }
    return text;
}

TEST(LUTFormatterHoudiniIdentity, DescribesItselfAndFollowsTheImageworksFormats) {
    EXPECT_EQ(houdini().nameWithExtensions(), "Houdini LUT (.lut)");
    EXPECT_EQ(houdini().outputType(), LUTFormatterOutputType::Either);
    const Dictionary free = {nullptr, nullptr};
    EXPECT_EQ(houdini().constantConstraints(), Dictionary({{"inputBounds", free}, {"outputBounds", free}}));
    EXPECT_EQ(houdini().defaultOptions(), Dictionary({{"houdini", {{"fileTypeVariant", "Houdini"}}}}));
    EXPECT_EQ(houdini().parserErrorName(), "HoudiniParserError");
    EXPECT_EQ(houdini().writerErrorName(), "HoudiniWriterError");
    // The Houdini formatter must sit directly after the SpiMtx one in the registry. The second
    // assert keeps spimtx + 1 from being dereferenced at the end.
    const auto& registry = LUTFormatter::registry();
    const auto spimtx = std::find(registry.begin(), registry.end(), &LUTFormatterSpiMtx::shared());
    ASSERT_NE(spimtx, registry.end());
    ASSERT_NE(spimtx + 1, registry.end());
    EXPECT_EQ(*(spimtx + 1), &houdini());
    // The uppercase "LUT" finds two formatters, Discreet first, so the two formats share this
    // extension and must be told apart by their content, as the detection tests check.
    EXPECT_EQ(LUTFormatter::LUTFormattersForFileExtension("LUT"),
              (std::vector<const LUTFormatter*>{&LUTFormatterDiscreet1DLUT::shared(), &houdini()}));
}

// --- reading --------------------------------------------------------------------

TEST(LUTFormatterHoudiniReading, OneCurveForAllChannelsOverTheFromDomain) {
    // Three entries over From [-1, 3] sit at inputs -1, 1 and 3.
    const LUTPtr lut = readText(header("C", "-1 3", "3") + "RGB {\n\t-0.5\n\t0.25\n\t2.5\n}\n");
    ASSERT_NE(lut, nullptr);
    EXPECT_EQ(lut->archiveKind(), "LUT1D");
    EXPECT_EQ(lut->inputLowerBound(), -1.0);
    EXPECT_EQ(lut->inputUpperBound(), 3.0);
    expectColorNear(lut->colorAtColor({-1, 1, 3}), {-0.5, 0.25, 2.5}, 1e-12);
    // Input 0 lies halfway between the entries at -1 and 1, so it reads (-0.5 + 0.25) / 2 = -0.125
    // on every channel.
    expectColorNear(lut->colorAtColor({0, 0, 0}), {-0.125, -0.125, -0.125}, 1e-12);
    // A file that was read keeps the formatter's default options, so writing it again keeps the
    // Houdini variant.
    EXPECT_EQ(lut->passthroughFileOptions(), houdini().defaultOptions());
}

TEST(LUTFormatterHoudiniReading, ThreeCurvesByChannelNameTheAlphaCurveIgnored) {
    for (const char* type : {"RGB", "RGBA", "rgb"}) {
        SCOPED_TRACE(type);
        // Blocks in any order, names in any case, values on shared lines.
        const LUTPtr lut =
            readText(header(type, "0 1", "2") + "b {\n 0.5 0.75 }\nA { 1 1 }\nR {\n0\n2\n}\nG { -1 1 }\n");
        ASSERT_NE(lut, nullptr);
        expectColorNear(lut->colorAtColor({0, 0, 0}), {0, -1, 0.5}, 1e-12);
        expectColorNear(lut->colorAtColor({1, 1, 1}), {2, 1, 0.75}, 1e-12);
    }
}

TEST(LUTFormatterHoudiniReading, TheLatticeRunsRedFastest) {
    const LUTPtr lut = readText(header("3D", "0 1", "2") + "{\n" + tellingLattice() + "}\n");
    ASSERT_NE(lut, nullptr);
    // Had the reader run blue fastest, point (1, 0, 0) would hold 1 rather than 100, so every
    // point is checked.
    testing::forEachPoint(2, [&](size_t r, size_t g, size_t b) {
        const double point = double(100 * r + 10 * g + b);
        expectColorNear(lut->colorAtR(r, g, b).value(), {point, point + 0.1, point + 0.2}, 1e-12);
    });
}

TEST(LUTFormatterHoudiniReading, APreLUTIsKeptAsTheShaperOverTheFromDomain) {
    const std::string pre = "Pre {\n\t0\n\t0.75\n\t1\n}\n";
    // In Length "2 3", the first number is the lattice size and the second the prelut's entry
    // count.
    const LUTPtr lut = readText(header("3D+1D", "-0.5 2", "2 3") + pre + "3D {\n" + tellingLattice() + "}\n");
    ASSERT_NE(lut, nullptr);
    const auto& cube = dynamic_cast<const LUT3D&>(*lut);
    ASSERT_TRUE(cube.hasShaper());
    EXPECT_EQ(cube.inputLowerBound(), -0.5);
    EXPECT_EQ(cube.inputUpperBound(), 2.0);
    // The domain [-0.5, 2] belongs to the shaper; the lattice itself stays on [0, 1].
    EXPECT_EQ(cube.latticeInputLowerBound(), 0.0);
    EXPECT_EQ(cube.latticeInputUpperBound(), 1.0);
    EXPECT_EQ(cube.shaper()->rgbCurveArray()[0], (LUT1D::Curve{0, 0.75, 1}));
    // The middle of the domain goes through the prelut to 0.75 of the way
    // along every axis of the lattice.
    const double at = 0.25 * 0 + 0.75;
    expectColorNear(cube.colorAtColor({0.75, 0.75, 0.75}), {111 * at, 111 * at + 0.1, 111 * at + 0.2}, 1e-9);
}

TEST(LUTFormatterHoudiniReading, AStraightTwoEntryPreLUTIsAPlainLatticeOverTheDomain) {
    const LUTPtr lut =
        readText(header("3D+1D", "-0.5 2", "2 2") + "Pre {\n0\n1\n}\n3D {\n" + tellingLattice() + "}\n");
    ASSERT_NE(lut, nullptr);
    // A prelut of just {0, 1} adds nothing, so the reader drops it and puts the domain on the
    // lattice itself.
    EXPECT_FALSE(lut->hasShaper());
    EXPECT_EQ(lut->inputLowerBound(), -0.5);
    EXPECT_EQ(lut->inputUpperBound(), 2.0);
    expectColorNear(lut->colorAtR(1, 0, 1).value(), {101, 101.1, 101.2}, 1e-12);
}

TEST(LUTFormatterHoudiniReading, KeywordsInAnyCaseAndOrderUnknownLinesIgnored) {
    // The keywords are lowercase or uppercase and in no set order. The "Sampling" line is not
    // among them and must be skipped, and From "0 2" still sets the upper bound read below.
    const std::string text = "TYPE c\nlength 2\nversion 1\nformat 8bit\nfrom 0 2\nSampling linear\nto 0 1\n"
                             "black 0\nwhite 1\nlut:\nrgb { 0 1 }\n";
    const LUTPtr lut = readText(text);
    ASSERT_NE(lut, nullptr);
    EXPECT_EQ(lut->inputUpperBound(), 2.0);
}

TEST(LUTFormatterHoudiniReading, DamagedFilesAreRefusedWithTheReason) {
    struct Case {
        const char* what;
        std::string text;
        const char* reasonPart;
    };
    const std::string curve = "RGB {\n0\n1\n}\n";
    const Case cases[] = {
        {"no LUT line", "Version 1\nType C\n", "no \"LUT:\" line"},
        {"no Type line",
         "Version 1\nFormat any\nFrom 0 1\nTo 0 1\nBlack 0\nWhite 1\nLength 2\nLUT:\n" + curve,
         "no \"type\" line"},
        {"unknown type", header("XYZ", "0 1", "2") + curve, "The type is none of"},
        {"version not whole",
         "Version 1.5\nFormat any\nType C\nFrom 0 1\nTo 0 1\nBlack 0\nWhite 1\nLength 2\n"
         "LUT:\n" +
             curve,
         "Line 1: The version is not a whole number"},
        {"falling domain", header("C", "1 0", "2") + curve, "lower bound first"},
        {"domain with junk", header("C", "0 1x", "2") + curve, "not a finite number"},
        {"length not whole", header("C", "0 1", "2.0") + curve, "a length must be a whole number"},
        {"length of one", header("C", "0 1", "1") + "RGB {\n0\n}\n", "a length must be a whole number"},
        {"absurd lattice", header("3D", "0 1", "100000") + "{\n0 0 0\n}\n", "from 2 to 256"},
        {"absurd curve", header("C", "0 1", "99999999999") + curve, "a length must be a whole number"},
        {"3D+1D without prelut length", header("3D+1D", "0 1", "2") + "", "exactly this many values"},
        {"too few entries", header("C", "0 1", "3") + curve, "holds 2 values where the header asks for 3"},
        {"too many entries", header("C", "0 1", "2") + "RGB {\n0\n1\n2\n}\n",
         "Line 13: The block holds more"},
        {"junk after a number", header("C", "0 1", "2") + "RGB {\n0\n1abc\n}\n",
         "Line 12: This is not a finite"},
        {"not a number", header("C", "0 1", "2") + "RGB {\n0\nnan\n}\n", "\"nan\""},
        {"no closing brace", header("C", "0 1", "2") + "RGB {\n0\n1\n", "no closing \"}\""},
        {"name without brace", header("C", "0 1", "2") + "RGB\n0\n1\n}\n", "followed by \"{\""},
        {"missing block", header("RGB", "0 1", "2") + "R { 0 1 }\nG { 0 1 }\n", "no \"b\" block"},
        {"block twice", header("C", "0 1", "2") + curve + curve, "gives this block twice"},
        {"missing lattice", header("3D+1D", "0 1", "2 2") + "Pre { 0 1 }\n", "no \"3d\" block"},
        {"short lattice", header("3D", "0 1", "2") + "{\n0 0 0\n}\n",
         "holds 3 values where the header asks for 24"},
        {"junk on the LUT line",
         "Version 1\nFormat any\nType C\nFrom 0 1\nTo 0 1\nBlack 0\nWhite 1\nLength 2\n"
         "LUT: x\n" +
             curve,
         "must hold nothing else"},
    };
    // Each case must fail three ways: null is returned, the error is the parser's, and the
    // description contains the expected part of the reason.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LUTError error;
        EXPECT_EQ(LUT::LUTFromData(bytesOf(c.text), "houdini", &error), nullptr);
        EXPECT_EQ(error.errorName(), "HoudiniParserError");
        EXPECT_NE(error.localizedDescription().find(c.reasonPart), std::string::npos)
            << error.localizedDescription();
    }
}

// A lattice of megabytes: the same cube, and refusals naming the line of
// the fault far into the file.
TEST(LUTFormatterHoudiniReading, LargeLatticesReadWholeAndRefuseAtTheRightLine) {
    const LUTPtr source = cubeFrom(65, 0, 1, testing::twisted);
    const std::string text = writtenText(*source);
    // 4 << 20 is 4 MiB, far more text than the other tests read.
    ASSERT_GT(text.size(), 4u << 20);
    const LUTPtr back = readText(text);
    ASSERT_NE(back, nullptr);
    testing::forEachPoint(65, [&](size_t r, size_t g, size_t b) {
        // Comparing about one point in 97 keeps this fast while still reaching across the whole
        // lattice.
        if ((r * 7 + g * 3 + b) % 97 != 0) return;
        // 5e-7 is half the last of the six written decimals, with a little more for rounding.
        expectColorNear(back->colorAtR(r, g, b).value(), source->colorAtR(r, g, b).value(), 5e-7 + 1e-9);
    });
    const size_t lastLine = 10 + 65 * 65 * 65; // header, "{", then the points
    // `closing` indexes the newline that ends the last point's line, just before "}".
    const size_t closing = text.rfind("\n}");
    struct Case {
        const char* what;
        std::string text;
        std::string reasonPart;
    };
    // "Too few" cuts from the last space before the brace, dropping the last point's blue: 274625
    // × 3 = 823875 values become 823874. "Stuck" removes that newline, so "}" joins the last
    // number. "No closing brace" keeps the text up to and including the newline.
    const Case cases[] = {
        {"junk in the last point", text.substr(0, closing) + "x" + text.substr(closing),
         "Line " + std::to_string(lastLine) + ": This is not a finite number"},
        {"a value too many", text.substr(0, closing) + "\n0.5" + text.substr(closing),
         "Line " + std::to_string(lastLine + 1) + ": The block holds more values"},
        {"a value too few", text.substr(0, text.rfind(' ', closing)) + text.substr(closing),
         "holds 823874 values where the header asks for 823875"},
        {"a brace stuck to a number", text.substr(0, closing) + text.substr(closing + 1),
         "Line " + std::to_string(lastLine) + ": This is not a finite number"},
        {"no closing brace", text.substr(0, closing + 1), "no closing \"}\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LUTError error;
        EXPECT_EQ(LUT::LUTFromData(bytesOf(c.text), "houdini", &error), nullptr);
        EXPECT_NE(error.localizedDescription().find(c.reasonPart), std::string::npos)
            << error.localizedDescription();
    }
}

// --- writing --------------------------------------------------------------------

TEST(LUTFormatterHoudiniWriting, EqualCurvesAreTypeCOthersTypeRGBWithTheDomain) {
    const auto one = LUT1D::LUT1DWith1DCurve({-0.25, 0.5, 1.75}, -0.125, 2);
    // Equal curves get type C with Version 1 and a single "RGB" block, with six decimals per
    // value.
    std::string expected = header("C", "-0.125 2", "3", 1);
    expected += "RGB {\n\t-0.250000\n\t0.500000\n\t1.750000\n}\n";
    EXPECT_EQ(writtenText(*one), expected);
    // The red, green and blue curves differ, so the file needs type RGB with separate R, G and B
    // blocks, written in that order.
    const auto three = LUT1D::LUT1DWithRedCurve({0, 1}, {0, 2}, {1, 0}, 0, 1);
    const std::string text = writtenText(*three);
    EXPECT_NE(text.find("Type\t\tRGB\n"), std::string::npos) << text;
    EXPECT_NE(text.find("R {\n\t0.000000\n\t1.000000\n}\nG {\n\t0.000000\n\t2.000000\n}\nB {\n"),
              std::string::npos)
        << text;
}

TEST(LUTFormatterHoudiniWriting, AUnitCubeIsType3DRedFastest) {
    const LUTPtr source = readText(header("3D", "0 1", "2") + "{\n" + tellingLattice() + "}\n");
    ASSERT_NE(source, nullptr);
    const std::string text = writtenText(*source);
    // A unit cube writes Version 2. The first two lattice lines are points (0, 0, 0) and (1, 0,
    // 0), read from the telling lattice as 0 and 100.
    std::string opening = header("3D", "0 1", "2", 2);
    opening += "{\n\t0.000000 0.100000 0.200000\n\t100.000000 100.100000 100.200000\n";
    EXPECT_TRUE(text.starts_with(opening)) << text;
}

// OpenColorIO takes "From" only through a prelut: a cube over another domain
// gets the straight two-entry one, and reads back as the same plain cube.
TEST(LUTFormatterHoudiniWriting, ACubeOverAnotherDomainKeepsItThroughAStraightPreLUT) {
    const LUTPtr source = cubeFrom(5, -0.5, 2, testing::twisted);
    const std::string text = writtenText(*source);
    EXPECT_NE(text.find("Type\t\t3D+1D\nFrom\t\t-0.5 2\n"), std::string::npos) << text.substr(0, 200);
    // Length "5 2" is the cube size followed by the two entries of the straight prelut.
    EXPECT_NE(text.find("Length\t\t5 2\nLUT:\nPre {\n\t0.000000\n\t1.000000\n}\n3D {\n"), std::string::npos);
    const LUTPtr back = readText(text);
    ASSERT_NE(back, nullptr);
    // The straight prelut is dropped on reading, as in the reading test above, and the domain
    // stays.
    EXPECT_FALSE(back->hasShaper());
    EXPECT_EQ(back->inputLowerBound(), -0.5);
    EXPECT_EQ(back->inputUpperBound(), 2.0);
    testing::forEachPoint(5, [&](size_t r, size_t g, size_t b) {
        expectColorNear(back->colorAtR(r, g, b).value(), source->colorAtR(r, g, b).value(), 5e-7 + 1e-9);
    });
}

std::shared_ptr<LUT3D> shapedCube(const LUT1D::Curve& red, const LUT1D::Curve& green, double latticeLower,
                                  double latticeUpper) {
    // The red curve is reused for blue; the shaper's domain is [-0.25, 4] whatever the lattice
    // bounds.
    const auto shaper = LUT1D::LUT1DWithRedCurve(red, green, red, -0.25, 4);
    return LUT3D::LUT3DWithShaper(shaper, *cubeFrom(9, latticeLower, latticeUpper, testing::twisted));
}

TEST(LUTFormatterHoudiniWriting, AShaperIsWrittenAsThePreLUTOverTheLatticeUnitDomain) {
    // The shaper indexes a lattice over [0, 2]: the prelut gives the same
    // positions in the file's lattice over [0, 1].
    LUT1D::Curve shaper;
    // The values run from 0 to 2, which are positions in a lattice over [0, 2].
    for (int i = 0; i < 64; ++i)
        shaper.push_back(2 * std::sqrt(i / 63.0));
    const auto source = shapedCube(shaper, shaper, 0, 2);
    const std::string text = writtenText(*source);
    EXPECT_NE(text.find("Type\t\t3D+1D\nFrom\t\t-0.25 4\n"), std::string::npos);
    EXPECT_NE(text.find("Length\t\t9 64\n"), std::string::npos);
    const LUTPtr back = readText(text);
    ASSERT_NE(back, nullptr);
    ASSERT_TRUE(back->hasShaper());
    EXPECT_EQ(back->inputLowerBound(), -0.25);
    EXPECT_EQ(back->inputUpperBound(), 4.0);
    // Across the domain and beyond it, where both hold the end values.
    for (int i = 0; i <= 100; ++i) {
        // x runs from -0.5 to 4.5 in steps of 0.05, past both ends of [-0.25, 4]. Green runs the
        // other way and blue wraps through fmod, so the three channels take different values.
        const double x = -0.5 + 5.0 * i / 100;
        const LUTColor input(x, 4.25 - x, std::fmod(3 * x + 1, 4.5) - 0.25);
        expectColorNear(back->colorAtColor(input), source->colorAtColor(input), 2e-5);
    }
}

TEST(LUTFormatterHoudiniWriting, AShaperOfThreeCurvesIsMergedIntoAPlainCube) {
    LUT1D::Curve red, green;
    for (int i = 0; i < 16; ++i)
        red.push_back(i / 15.0), green.push_back(std::pow(i / 15.0, 0.5));
    const auto source = shapedCube(red, green, 0, 1);
    const LUTPtr back = readText(writtenText(*source));
    ASSERT_NE(back, nullptr);
    EXPECT_FALSE(back->hasShaper());
    // The read-back cube is checked for the size and bounds that merging the shaper gives.
    const auto merged = source->LUT3DByMergingShaper();
    EXPECT_EQ(back->size(), merged->size());
    EXPECT_EQ(back->inputLowerBound(), merged->inputLowerBound());
    EXPECT_EQ(back->inputUpperBound(), merged->inputUpperBound());
}

// --- telling it from Discreet files -----------------------------------------------

class HoudiniDetection : public testing::TemporaryFolderTest {};

TEST_F(HoudiniDetection, EachLUTFileOpensWithItsOwnReader) {
    struct Case {
        const char* what;
        std::string text;
        const char* formatterID;
    };
    const Case cases[] = {
        {"Houdini", header("C", "0 1", "2") + "RGB { 0 1 }\n", "houdini"},
        {"Houdini behind a byte-order mark and blank lines",
         "\xEF\xBB\xBF\n\n" + header("C", "0 1", "2") + "RGB { 0 1 }\n", "houdini"},
        {"Houdini opening with another keyword", "Type C\n" + header("C", "0 1", "2") + "RGB { 0 1 }\n",
         "houdini"},
        {"Discreet", "LUT: 1 2\n0\n1023\n", "discreet"},
        {"Discreet with a comment header", "# Discreet LUT file\n#\tVersion 1\nLUT: 1 2\n0\n1023\n",
         "discreet"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case writes to the same file name, overwriting the one before.
        const auto path = write("sample.lut", c.text);
        LUTError error;
        const LUTPtr lut = LUT::LUTFromURL(path, &error);
        ASSERT_NE(lut, nullptr) << error.errorName() << ": " << error.localizedDescription();
        // The first key of the passthrough options names the formatter that read the file.
        EXPECT_EQ(lut->passthroughFileOptions().begin().key(), c.formatterID);
    }
}

} // namespace
} // namespace tintwell
