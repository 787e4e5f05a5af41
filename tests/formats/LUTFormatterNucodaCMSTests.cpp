/*
 * Tests the Nucoda CMS formatter's reading, writing and round trips. Text helpers build data lines
 * with six decimals, red fastest, from a color function or a ramp, and read() parses a string
 * through the shared formatter. Reading covers versions 1 to 3 (only v3 honours range lines), a
 * pre-LUT merged into one cube, v1 pre-LUTs in cube-index units, named errors, line endings and
 * the byte-order mark, and the static fillers lut3DFromLines and lut1DFromLines. Writing checks
 * the exact layout and the ASCII bytes. Round trips must keep kind, bounds, metadata, variant and
 * the text itself, with values within 6e-7.
 */
#include <algorithm>
#include <cmath>
#include <functional>

#include <gtest/gtest.h>

#include "../model/LUTTestSupport.h"
#include "lut/formats/formatters/LUTFormatterNucodaCMS.h"
#include "lut/formats/text/LUTNumberText.h"
#include "lut/model/LUT1D.h"
#include "lut/model/LUT3D.h"
#include "lut/model/LUTError.h"

namespace tintwell {
namespace {

using testing::cubeFrom;
using testing::twisted;

const LUTFormatterNucodaCMS& formatter() {
    return LUTFormatterNucodaCMS::shared();
}

// Nests the variant under the "nucoda" key, the shape that defaultOptions compares equal to.
Dictionary optionsFor(const char* variant) {
    return Dictionary{{"nucoda", {{"fileTypeVariant", variant}}}};
}

std::string line(double r, double g, double b) {
    std::string text;
    appendFixedList(text, {r, g, b}, 6);
    return text + "\n";
}

// n^3 lines, red fastest, of function(input).
std::string cubeLines(size_t n, const std::function<LUTColor(const LUTColor&)>& function) {
    std::string text;
    for (size_t b = 0; b < n; ++b)
        for (size_t g = 0; g < n; ++g)
            for (size_t r = 0; r < n; ++r) {
                const double d = double(n - 1);
                const LUTColor c = function(LUTColor(r / d, g / d, b / d));
                text += line(c.red(), c.green(), c.blue());
            }
    return text;
}

std::string identityCubeLines(size_t n) {
    return cubeLines(n, [](const LUTColor& c) { return c; });
}

// n entries of a ramp from 0 to `top`, each channel the same.
std::string rampLines(size_t n, double top) {
    std::string text;
    for (size_t i = 0; i < n; ++i) {
        // n must be at least 2. With n = 2 and top = 33, the ramp is the two lines "0 0 0" and "33
        // 33 33".
        const double v = top * double(i) / double(n - 1);
        text += line(v, v, v);
    }
    return text;
}

LUTPtr read(const std::string& text) {
    return formatter().LUTFromString(text);
}

TEST(LUTFormatterNucodaCMSIdentity, DescribesItself) {
    EXPECT_EQ(formatter().nameWithExtensions(), "Nucoda CMS LUT (.cms)");
    EXPECT_EQ(formatter().outputType(), LUTFormatterOutputType::Either);
    EXPECT_EQ(formatter().defaultOptions(), optionsFor("v3"));
    EXPECT_EQ(formatter().allOptions().dump(),
              R"([{"fileTypeVariant":"v3"},{"fileTypeVariant":"v2"},{"fileTypeVariant":"v1"}])");
    // Only the "Pre-LUT and LUT" type is reported as destructive; a LUT read with a pre-LUT
    // carries exactly that type.
    EXPECT_TRUE(formatter().isDestructiveWithOptions(
        Dictionary{{"nucoda", {{"fileTypeVariant", "v3"}, {"lutType", "Pre-LUT and LUT"}}}}));
    EXPECT_FALSE(formatter().isDestructiveWithOptions(
        Dictionary{{"nucoda", {{"fileTypeVariant", "v3"}, {"lutType", "No Pre-LUT"}}}}));
}

TEST(LUTFormatterNucodaCMSReading, CubeIsRedFastestOverItsStatedRange) {
    // The two TITLE lines join into one title. The "# graded: yes" comment line becomes metadata.
    // Without a 1D size, the type is "No Pre-LUT".
    const LUTPtr lut =
        read("# graded: yes\nNUCODA_3D_CUBE 3\nTITLE \"Warm\"\nTITLE \" look\"\nLUT_3D_SIZE 3\n"
             "LUT_3D_INPUT_RANGE -0.5 2.0\n\n" +
             cubeLines(3, twisted));
    ASSERT_EQ(lut->archiveKind(), "LUT3D");
    EXPECT_EQ(lut->inputLowerBound(), -0.5);
    EXPECT_EQ(lut->inputUpperBound(), 2.0);
    EXPECT_EQ(lut->title(), "Warm look");
    EXPECT_EQ(lut->metadata(), Dictionary({{"graded", "yes"}}));
    EXPECT_EQ(lut->passthroughFileOptions(),
              Dictionary({{"nucoda", {{"fileTypeVariant", "v3"}, {"lutType", "No Pre-LUT"}}}}));
    // Point (1, 0, 2) is entry 1 + 0 * 3 + 2 * 9.
    const LUTColor expected = twisted(LUTColor(0.5, 0.0, 1.0));
    EXPECT_NEAR(lut->colorAtR(1, 0, 2)->red(), expected.red(), 1e-6);
    EXPECT_NEAR(lut->colorAtR(1, 0, 2)->green(), expected.green(), 1e-6);
    EXPECT_NEAR(lut->colorAtR(1, 0, 2)->blue(), expected.blue(), 1e-6);
}

TEST(LUTFormatterNucodaCMSReading, VersionsOneAndTwoIgnoreRangeLines) {
    // A v2 cube with no range line defaults to [0, 1].
    const LUTPtr lut = read("NUCODA_3D_CUBE 2\nLUT_3D_SIZE 2\n\n" + identityCubeLines(2));
    EXPECT_EQ(lut->inputLowerBound(), 0.0);
    EXPECT_EQ(lut->inputUpperBound(), 1.0);
    const LUTPtr ranged = read("NUCODA_3D_CUBE 1\nLUT_1D_SIZE 4\nLUT_1D_INPUT_RANGE 0 4\n" + rampLines(4, 1));
    EXPECT_EQ(ranged->archiveKind(), "LUT1D");
    EXPECT_EQ(ranged->inputUpperBound(), 1.0);
    EXPECT_EQ(ranged->passthroughFileOptions()["nucoda"]["fileTypeVariant"], "v1");
}

TEST(LUTFormatterNucodaCMSReading, PreLUTAndCubeMergeIntoOneLUT) {
    // A squaring pre-LUT before a twisted cube: the result is twisted(x^2).
    std::string preLUT;
    for (size_t i = 0; i < 64; ++i) {
        const double x = double(i) / 63;
        preLUT += line(x * x, x * x, x * x);
    }
    // The 64-entry squaring pre-LUT and the 17-point cube are read together as a single LUT, which
    // colorAtColor samples.
    const LUTPtr lut = read("NUCODA_3D_CUBE 3\nLUT_1D_SIZE 64\nLUT_1D_INPUT_RANGE 0.0 1.0\nLUT_3D_SIZE 17\n"
                            "LUT_3D_INPUT_RANGE 0.0 1.0\n\n" +
                            preLUT + cubeLines(17, twisted));
    EXPECT_EQ(lut->passthroughFileOptions()["nucoda"]["lutType"], "Pre-LUT and LUT");
    EXPECT_TRUE(formatter().isDestructiveWithOptions(lut->passthroughFileOptions()));
    for (const LUTColor input : {LUTColor(0.2, 0.5, 0.9), LUTColor(1, 1, 1), LUTColor(0.7, 0.6, 0.3)}) {
        const LUTColor squared(input.red() * input.red(), input.green() * input.green(),
                               input.blue() * input.blue());
        const LUTColor expected = twisted(squared), actual = lut->colorAtColor(input);
        // The merged LUT only approximates twisted(x^2): it is allowed 0.01 on red and blue and
        // 0.02 on green.
        EXPECT_NEAR(actual.red(), expected.red(), 0.01);
        EXPECT_NEAR(actual.green(), expected.green(), 0.02);
        EXPECT_NEAR(actual.blue(), expected.blue(), 0.01);
    }
}

TEST(LUTFormatterNucodaCMSReading, VersionOnePreLUTIsInCubeIndexUnits) {
    // An identity pre-LUT written as 0 ... 33 for a 33-point cube.
    const LUTPtr lut = read("NUCODA_3D_CUBE 1\nLUT_1D_SIZE 2\nLUT_3D_SIZE 33\n\n" + rampLines(2, 33) +
                            identityCubeLines(33));
    EXPECT_EQ(lut->passthroughFileOptions()["nucoda"]["lutType"], "Pre-LUT and LUT");
    // The test expects the ramp from 0 to 33 to act as an identity, so the input (0.25, 0.5, 1)
    // comes back unchanged.
    EXPECT_NEAR(lut->colorAtColor(LUTColor(0.25, 0.5, 1.0)).red(), 0.25, 1e-6);
    EXPECT_NEAR(lut->colorAtColor(LUTColor(0.25, 0.5, 1.0)).blue(), 1.0, 1e-6);
}

TEST(LUTFormatterNucodaCMSReading, BadFilesGiveNamedErrors) {
    const std::string cube2 = identityCubeLines(2);
    struct Case {
        std::string text;
        std::string reason;
    };
    const Case cases[] = {
        {"NUCODA_3D_CUBE 3\nLUT_3D_SIZE 2\n", "Couldn't find start of LUT data lines."},
        {"NUCODA_3D_CUBE 3\nNUCODA_3D_CUBE 3\nLUT_3D_SIZE 2\n" + cube2,
         "Version parameter read already once."},
        {"NUCODA_3D_CUBE three\nLUT_3D_SIZE 2\n" + cube2, "Version parameter is invalid."},
        {"NUCODA_3D_CUBE 4\nLUT_3D_SIZE 2\n" + cube2, "Version must be 1, 2, or 3."},
        {"NUCODA_3D_CUBE 2\nLUT_3D_SIZE 2\nLUT_3D_SIZE 2\n" + cube2, "3D Size parameter already read once."},
        {"NUCODA_3D_CUBE 2\nLUT_3D_SIZE\t2\n" + cube2, "Size parameter is invalid."}, // split at spaces only
        {"NUCODA_3D_CUBE 2\nLUT_3D_SIZE 100000\n" + cube2, "Size parameter is invalid."}, // absurd lattice
        {"NUCODA_3D_CUBE 2\nLUT_3D_SIZE 0\n" + cube2, "Size parameter is invalid."},
        {"NUCODA_3D_CUBE 2\nLUT_1D_SIZE 2\nLUT_1D_SIZE 2\n" + cube2, "1D Size parameter already read once."},
        {"NUCODA_3D_CUBE 2\nLUT_1D_SIZE two\n" + cube2, "1D Size parameter is invalid."},
        {"NUCODA_3D_CUBE 2\nLUT_1D_SIZE 99999999999\n" + cube2, "1D Size parameter is invalid."},
        {"NUCODA_3D_CUBE 3\nLUT_3D_SIZE 2\nLUT_3D_INPUT_RANGE 0 1\nLUT_3D_INPUT_RANGE 0 1\n" + cube2,
         "3D Input Bounds already defined."},
        {"NUCODA_3D_CUBE 3\nLUT_3D_SIZE 2\nLUT_3D_INPUT_RANGE 0\n" + cube2, "3D INPUT_RANGE invalid."},
        {"NUCODA_3D_CUBE 3\nLUT_1D_SIZE 8\nLUT_1D_INPUT_RANGE 0 1\nLUT_1D_INPUT_RANGE 0 1\n" + cube2,
         "1D Input Bounds already defined."},
        {"NUCODA_3D_CUBE 3\nLUT_1D_SIZE 8\nLUT_1D_INPUT_RANGE 0 x\n" + cube2, "INPUT_RANGE invalid."},
        {"NUCODA_3D_CUBE 3\nLUT_1D_SIZE 8\n" + cube2, "Couldn't find 1D Input Bounds"},
        {"NUCODA_3D_CUBE 3\nLUT_3D_SIZE 2\n" + cube2, "Couldn't find 3D Input Bounds"},
        {"NUCODA_3D_CUBE 2\nLUT_1D_SIZE 2\n0 0 0\n0 x 1\n", "NaN detected at 1D line 4"},
        {"NUCODA_3D_CUBE 2\nLUT_3D_SIZE 2\n\n0 0 0\n0 0 nan\n", "NaN detected at 3D line 5"},
        {"NUCODA_3D_CUBE 2\nLUT_1D_SIZE 4\n0 0 0\n1 1 1\n", "Incomplete data lines in 1D"},
        {"NUCODA_3D_CUBE 2\nLUT_3D_SIZE 3\n" + cube2, "Incomplete data lines in 3D"},
        {"NUCODA_3D_CUBE 2\nLUT_1D_SIZE 2\nLUT_3D_SIZE 2\n0 0 0\n1 1 1\n" + cube2 + "1 1 1\n",
         "More data lines than the LUT size allows"},
        // Decided here: no version line would mean an input range of 0 to 0.
        {"LUT_3D_SIZE 2\n" + cube2, "Couldn't find NUCODA_3D_CUBE version line."},
        {"NUCODA_3D_CUBE 2\n" + cube2, "Couldn't find LUT size."},
    };
    for (const auto& c : cases) {
        LUTError error;
        EXPECT_EQ(LUT::LUTFromData(Bytes(c.text.begin(), c.text.end()), "nucoda", &error), nullptr) << c.text;
        EXPECT_EQ(error.errorName(), "NucodaCMSParserError") << c.text;
        EXPECT_EQ(error.localizedDescription(), c.reason) << c.text;
    }
    // Unordered bounds are the LUT's own error, reported before the data.
    LUTError bounds;
    const std::string reversed = "NUCODA_3D_CUBE 3\nLUT_3D_SIZE 2\nLUT_3D_INPUT_RANGE 1 0\n" + cube2;
    EXPECT_EQ(LUT::LUTFromData(Bytes(reversed.begin(), reversed.end()), "nucoda", &bounds), nullptr);
    // The reversed bounds pass the parser, but creating the LUT refuses them, under
    // LUTCreationError rather than the parser's name.
    EXPECT_EQ(bounds.errorName(), "LUTCreationError");
}

TEST(LUTFormatterNucodaCMSReading, CarriageReturnsAndByteOrderMarkReadAlike) {
    const std::string text =
        "NUCODA_3D_CUBE 3\nLUT_3D_SIZE 2\nLUT_3D_INPUT_RANGE 0.000 1.000\n\n" + cubeLines(2, twisted);
    const LUTPtr plain = read(text);
    std::string crlf;
    for (char c : text)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    // The CR LF copy and the copy with a leading byte-order mark must both read to a LUT equal to
    // the plain one.
    for (const std::string& other : {crlf, "\xEF\xBB\xBF" + text}) {
        const LUTPtr lut = LUT::LUTFromData(Bytes(other.begin(), other.end()), "nucoda");
        ASSERT_NE(lut, nullptr);
        EXPECT_TRUE(lut->equalsLUT(*plain));
    }
}

TEST(LUTFormatterNucodaCMSReading, FillingBlankLUTsKeepsTheirSizeAndBounds) {
    const Lines cubeLines = {"0 0 0", "# skipped", "1 0 0", "0 1 0", "1 1 0",
                             "0 0 1", "1 0 1",     "0 1 1", "",      "1 1 1"};
    // The comment line and the empty line are skipped. The blank LUT's bounds of -1 and 2 are
    // kept, while the lattice holds the lines' own values, which are the identity on [0, 1].
    const auto cube = LUTFormatterNucodaCMS::lut3DFromLines(cubeLines, *LUT3D::LUTOfSize(2, -1, 2));
    EXPECT_EQ(cube->inputLowerBound(), -1.0);
    EXPECT_EQ(cube->inputUpperBound(), 2.0);
    EXPECT_TRUE(cube->latticeArray().values() == LUT3D::LUTIdentityOfSize(2, 0, 1)->latticeArray().values());
    const Lines curveLines = {"0 0.5 1", "1 x 0"};
    const auto error = testing::caughtLUTException(
        [&] { LUTFormatterNucodaCMS::lut1DFromLines(curveLines, *LUT1D::LUTOfSize(2, 0, 1)); });
    EXPECT_EQ(error.name(), "NucodaCMSParserError");
    EXPECT_EQ(error.reason(), "NaN detected at 1D line 2");
    const auto curves =
        LUTFormatterNucodaCMS::lut1DFromLines({"0 0.5 1", "1 1 0"}, *LUT1D::LUTOfSize(2, 0, 4));
    EXPECT_EQ(curves->inputUpperBound(), 4.0);
    // The bounds 0 to 4 of the given curves are kept, and entry 0 takes its values from the first
    // line, so its green is 0.5.
    EXPECT_EQ(curves->colorAtR(0, 0, 0)->green(), 0.5);
}

TEST(LUTFormatterNucodaCMSWriting, Version3LayoutOfATitledCube) {
    auto cube = LUT3D::LUTIdentityOfSize(17, 0, 1);
    cube->setTitle("Night");
    const std::string text = formatter().stringFromLUT(*cube, optionsFor("v3"));
    // The text begins with a line holding one space and puts blank lines around the title. The
    // range is written with three decimals and the data with six, separated by two spaces. The
    // second data line, 0.0625 = 1/16 in red, shows red running fastest.
    const std::string head = " \nNUCODA_3D_CUBE 3\n\nTITLE \"Night\"\n\nLUT_3D_SIZE 17\n"
                             "LUT_3D_INPUT_RANGE 0.000 1.000\n\n0.000000  0.000000  0.000000\n"
                             "0.062500  0.000000  0.000000\n";
    EXPECT_EQ(text.substr(0, head.size()), head);
    // The last line is 28 characters, and the newline on each side brings the slice to 30.
    EXPECT_EQ(text.substr(text.size() - 30), "\n1.000000  1.000000  1.000000\n");
    // The 8 newlines before the data plus 17^3 = 4913 data lines.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 8 + 4913);
}

TEST(LUTFormatterNucodaCMSWriting, CurvesAndOlderVersionsAndASCIIBytes) {
    auto curves = LUT1D::LUTIdentityOfSize(3, 0, 2);
    curves->setTitle("Blå");
    const std::string v1 = formatter().stringFromLUT(*curves, optionsFor("v1"));
    // v1 writes no range line, and stringFromLUT keeps the title's non-ASCII character as it is.
    EXPECT_EQ(v1, " \nNUCODA_3D_CUBE 1\n\nTITLE \"Blå\"\n\nLUT_1D_SIZE 3\n\n0.000000  0.000000  0.000000\n"
                  "1.000000  1.000000  1.000000\n2.000000  2.000000  2.000000\n");
    const Bytes bytes = formatter().dataFromLUT(*curves, optionsFor("v3"));
    const std::string ascii(bytes.begin(), bytes.end());
    // dataFromLUT writes the single non-ASCII character as one "?". In v3 a 1D LUT gets its range
    // line, here 0.000 to 2.000.
    EXPECT_NE(ascii.find("TITLE \"Bl?\"\n\nLUT_1D_SIZE 3\nLUT_1D_INPUT_RANGE 0.000 2.000\n"),
              std::string::npos)
        << ascii;
}

TEST(LUTFormatterNucodaCMSRoundTrip, CubesAndCurvesKeepBoundsValuesAndVariant) {
    struct Case {
        LUTPtr lut;
        const char* variant;
    };
    // Each channel has a different curve, over bounds of -0.25 to 1.5, so a swapped channel or
    // lost bound shows.
    auto curves = LUT1D::LUT1DWithRedCurve(testing::powerCurve(256, 2.2), testing::powerCurve(256, 1.0),
                                           testing::powerCurve(256, 0.5), -0.25, 1.5);
    const Case cases[] = {{cubeFrom(9, -0.25, 1.5, twisted), "v3"},
                          {cubeFrom(9, 0, 1, twisted), "v2"},
                          {curves, "v3"},
                          {LUT1D::LUTIdentityOfSize(16, 0, 1), "v1"}};
    for (const auto& c : cases) {
        c.lut->setMetadata({{"shot", "12A"}});
        const std::string text = formatter().stringFromLUT(*c.lut, optionsFor(c.variant));
        const LUTPtr back = read(text);
        SCOPED_TRACE(text.substr(0, 120));
        EXPECT_EQ(back->archiveKind(), c.lut->archiveKind());
        EXPECT_EQ(back->inputLowerBound(), c.lut->inputLowerBound());
        EXPECT_EQ(back->inputUpperBound(), c.lut->inputUpperBound());
        EXPECT_EQ(back->metadata(), c.lut->metadata());
        // Six decimals round each value by at most 5e-7, which stays inside the 6e-7 allowed.
        EXPECT_LE(back->maximumAbsoluteError(*c.lut).maximumValue(), 6e-7);
        EXPECT_EQ(back->passthroughFileOptions(),
                  Dictionary({{"nucoda", {{"fileTypeVariant", c.variant}, {"lutType", "No Pre-LUT"}}}}));
        // Written again with its passthrough options, the LUT read back must give the same text.
        EXPECT_EQ(formatter().stringFromLUT(*back, back->passthroughFileOptions()), text);
    }
}

} // namespace
} // namespace tintwell
