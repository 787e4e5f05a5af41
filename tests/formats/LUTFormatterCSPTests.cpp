// cineSpace files (.csp): what is peculiar to the format, beyond what the
// contract suite checks for every formatter: the pre-LUT (a domain, a kept
// shaper, or folded into curves), its interpolation, the metadata block, and
// the refusals.
#include <cmath>

#include <gtest/gtest.h>

#include "../model/LUTTestSupport.h"
#include "TextFormatTestSupport.h"
#include "lut/formats/formatters/LUTFormatterCSP.h"
#include "lut/model/LUT1D.h"
#include "lut/model/LUT3D.h"
#include "lut/model/LUTError.h"

namespace tintwell {
namespace {

using testing::bytesOf;
using testing::expectColorNear;

// Every test goes through the one shared instance, so the registry checks below can find it by
// pointer.
const LUTFormatterCSP& csp() {
    return LUTFormatterCSP::shared();
}

// Parses the text as cineSpace through the generic entry point. A refusal is recorded as a test
// failure with the error's name and description, but null still comes back, so callers assert
// before using the result.
LUTPtr read(const std::string& text) {
    LUTError error;
    LUTPtr lut = LUT::LUTFromData(bytesOf(text), "csp", &error);
    EXPECT_NE(lut, nullptr) << error.errorName() << ": " << error.localizedDescription();
    return lut;
}

// One pre-LUT channel's three lines.
std::string channel(const std::string& inputs, const std::string& outputs) {
    // Counts words as one plus each space that follows a non-space, so a run of spaces counts
    // once: "0 0.5 1" gives 3. A leading space is skipped because the scan starts at the second
    // character, but a trailing space would add one, so inputs must not end in a space.
    size_t count = 1;
    for (size_t i = 1; i < inputs.size(); ++i)
        count += inputs[i] == ' ' && inputs[i - 1] != ' ';
    // One channel is its point count, its input line and its output line, each on a line of its
    // own.
    return std::to_string(count) + "\n" + inputs + "\n" + outputs + "\n";
}

// The same channel three times, for red, green and blue in that order.
std::string samePreLUT(const std::string& inputs, const std::string& outputs) {
    return channel(inputs, outputs) + channel(inputs, outputs) + channel(inputs, outputs);
}

// Two points mapping 0 to 0 and 1 to 1 in every channel: a pre-LUT that changes nothing and states
// the domain [0, 1].
const std::string kIdentityPreLUT = samePreLUT("0 1", "0 1");

// A 2-point cube whose point (r, g, b) holds (r, g, b) scaled per channel:
// rows red fastest.
const std::string kTwoPointRows =
    "0 0 0\n0.9 0 0\n0 0.8 0\n0.9 0.8 0\n0 0 0.7\n0.9 0 0.7\n0 0.8 0.7\n0.9 0.8 0.7\n";

// Header, kind, a blank line, the pre-LUT, a blank line, the lattice size and the rows. The
// defaults give a 2-point cube over that pre-LUT.
std::string cubeFile(const std::string& preLUT, const std::string& rows = kTwoPointRows,
                     const std::string& size = "2 2 2") {
    return "CSPLUTV100\n3D\n\n" + preLUT + "\n" + size + "\n" + rows;
}

// cineSpace's interpolation through points (x, f), written here in the
// Hermite basis: slopes at inner points are the differences across their
// neighbours; the end segments are quadratics.
double splineAt(const std::vector<double>& x, const std::vector<double>& f, double at) {
    // Computed apart from the formatter, so the reader's shaper is checked against the expected
    // curve rather than against itself. Inputs at or beyond either end hold the end value.
    const size_t n = x.size();
    if (at <= x[0]) return f[0];
    if (at >= x[n - 1]) return f[n - 1];
    // Stops at the segment with x[i] <= at < x[i + 1]. The check above guarantees at < x[n - 1],
    // so i never passes n - 2.
    size_t i = 0;
    while (at >= x[i + 1])
        ++i;
    const double h = x[i + 1] - x[i], t = (at - x[i]) / h;
    // With two points there are no inner slopes, so the curve is the straight line.
    if (n == 2) return f[i] + t * (f[i + 1] - f[i]);
    // Central difference at inner point j, multiplied by h to give a slope per unit of t. j must
    // lie in 1 to n - 2.
    auto slope = [&](size_t j) { return (f[j + 1] - f[j - 1]) / (x[j + 1] - x[j - 1]) * h; };
    // Example: x = {0, 0.5, 2}, f = {0, 0.5, 0.9}, at 0.25. Then h = 0.5, t = 0.5 and m1 = 0.9 / 2
    // * 0.5 = 0.225. The result is 0.375 - 0.05625 = 0.31875, above the chord's 0.25.
    if (i == 0) { // q(0) = f0, q(1) = f1, q'(1) = m1
        const double m1 = slope(1);
        return f[0] * (1 - t) * (1 - t) + f[1] * t * (2 - t) + m1 * t * (t - 1);
    }
    // Mirrors the first segment. The slope is taken at the segment's start, which is the last
    // inner point, and the end point gets none.
    if (i == n - 2) { // q(0) = f0, q(1) = f1, q'(0) = m0
        const double m0 = slope(n - 2);
        return f[i] * (1 - t * t) + f[i + 1] * t * t + m0 * t * (1 - t);
    }
    // Cubic Hermite basis for segments with inner points at both ends, using the slopes at both.
    const double h00 = 2 * t * t * t - 3 * t * t + 1, h10 = t * t * t - 2 * t * t + t;
    const double h01 = -2 * t * t * t + 3 * t * t, h11 = t * t * t - t * t;
    return h00 * f[i] + h10 * slope(i) + h01 * f[i + 1] + h11 * slope(i + 1);
}

// --- identity -----------------------------------------------------------------------

TEST(LUTFormatterCSPIdentity, DescribesItselfAndStandsBeforeTheImageworksFormats) {
    EXPECT_EQ(csp().nameWithExtensions(), "cineSpace (.csp)");
    EXPECT_EQ(csp().outputType(), LUTFormatterOutputType::Either);
    // Both input and output bounds appear in the constraints as a pair of nulls.
    const Dictionary free = {nullptr, nullptr};
    EXPECT_EQ(csp().constantConstraints(), Dictionary({{"inputBounds", free}, {"outputBounds", free}}));
    EXPECT_EQ(csp().defaultOptions(), Dictionary({{"csp", {{"fileTypeVariant", "cineSpace"}}}}));
    // The default options keep a cube's shaper, which the writing tests rely on when they write it
    // as the pre-LUT.
    EXPECT_TRUE(csp().holdsShaperWithOptions(csp().defaultOptions()));
    EXPECT_EQ(csp().parserErrorName(), "CSPParserError");
    EXPECT_EQ(csp().writerErrorName(), "CSPWriterError");
    const auto& registry = LUTFormatter::registry();
    // The formatter must be registered, and its neighbours pin its place in the registry: directly
    // after ctf and directly before spi1d.
    const auto at = std::find(registry.begin(), registry.end(), &csp());
    ASSERT_NE(at, registry.end());
    EXPECT_EQ((*(at - 1))->formatterID(), "ctf");
    EXPECT_EQ((*(at + 1))->formatterID(), "spi1d");
    // The extension is given in upper case, and cineSpace is the only formatter returned for it.
    EXPECT_EQ(LUTFormatter::LUTFormattersForFileExtension("CSP"), std::vector<const LUTFormatter*>{&csp()});
}

// --- reading: what the pre-LUT makes of the file ------------------------------------

TEST(LUTFormatterCSPReading, APreLUTThatOnlyStatesTheDomainGivesAPlainCubeOverIt) {
    struct Case {
        const char* what;
        std::string preLUT;
        double lower, upper;
    };
    // Each pre-LUT here is the identity or a straight line meeting 0 and 1 at its ends, so only
    // its end inputs are kept, as bounds. Example: -1, 0, 3 onto 0, 0.25, 1 lies on (x + 1) / 4
    // and gives [-1, 3]. A part of the identity still gives [0, 1], and an output of 1.0000005
    // counts as 1.
    const Case cases[] = {
        {"identity over [0, 1]", kIdentityPreLUT, 0, 1},
        {"identity over a part of [0, 1] (OpenColorIO leaves it out)",
         samePreLUT("0.2 0.5 0.8", "0.2 0.5 0.8"), 0, 1},
        {"identity within a relative 1e-6", samePreLUT("0 1", "0 1.0000005"), 0, 1},
        {"two points onto [0, 1]", samePreLUT("-0.25 2", "0 1"), -0.25, 2},
        {"points on the straight line onto [0, 1]", samePreLUT("-1 0 3", "0 0.25 1"), -1, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto cube = std::dynamic_pointer_cast<LUT3D>(read(cubeFile(c.preLUT)));
        ASSERT_NE(cube, nullptr);
        EXPECT_FALSE(cube->hasShaper());
        // Bounds are compared exactly, so the reader must take them from the file's numbers
        // without arithmetic that could round them.
        EXPECT_EQ(cube->inputLowerBound(), c.lower);
        EXPECT_EQ(cube->inputUpperBound(), c.upper);
        // Red fastest in the file.
        expectColorNear(*cube->colorAtR(1, 0, 0), LUTColor(0.9, 0, 0), 0);
        expectColorNear(*cube->colorAtR(0, 1, 0), LUTColor(0, 0.8, 0), 0);
        expectColorNear(*cube->colorAtR(0, 0, 1), LUTColor(0, 0, 0.7), 0);
    }
}

TEST(LUTFormatterCSPReading, AnyOtherPreLUTIsKeptAsTheCubesShaperAndInterpolatedAsCineSpaceDoes) {
    struct Case {
        const char* what;
        std::vector<double> x[3], f[3];
        double lower, upper;
    };
    const Case cases[] = {
        {"three uneven points, both end segments quadratic",
         {{0, 0.5, 2}, {0, 0.5, 2}, {0, 0.5, 2}},
         {{0, 0.5, 0.9}, {0, 0.5, 0.9}, {0, 0.5, 0.9}},
         0,
         2},
        {"inner cubic segments, channels of their own",
         {{0, 1, 2, 4}, {0, 0.5, 1, 2, 4}, {0, 4}},
         {{0, 0.2, 0.6, 1}, {0, 0.1, 0.5, 0.7, 0.95}, {0, 1}},
         0,
         4},
        {"channels over different ranges: each holds its ends beyond its own",
         {{0, 0.25, 1}, {-0.5, 0, 0.5, 2}, {0, 0.5, 1.5}},
         {{0.1, 0.6, 0.9}, {0, 0.3, 0.55, 1}, {0, 0.4, 1}},
         -0.5,
         2},
        {"evenly spaced, curved",
         {{0, 0.25, 0.5, 0.75, 1}, {0, 0.25, 0.5, 0.75, 1}, {0, 0.25, 0.5, 0.75, 1}},
         {{0, 0.5, 0.7, 0.87, 1}, {0, 0.5, 0.7, 0.87, 1}, {0, 0.5, 0.7, 0.87, 1}},
         0,
         1},
    };
    // std::to_string writes six decimals, which holds every value in these cases exactly.
    auto line = [](const std::vector<double>& values) {
        std::string text;
        for (double v : values)
            text += (text.empty() ? "" : " ") + std::to_string(v);
        return text;
    };
    // An identity lattice: the output is what the pre-LUT gives, clamped to
    // [0, 1] by the cube.
    const std::string identityRows = "0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string preLUT;
        for (size_t k = 0; k < 3; ++k)
            preLUT += channel(line(c.x[k]), line(c.f[k]));
        // With the identity lattice, any difference from the reference spline comes from the
        // shaper.
        const auto cube = std::dynamic_pointer_cast<LUT3D>(read(cubeFile(preLUT, identityRows)));
        ASSERT_NE(cube, nullptr);
        // None of these pre-LUTs is a straight line onto [0, 1], so each must be kept as a shaper.
        ASSERT_TRUE(cube->hasShaper());
        // The bounds span every channel's inputs. In the third case -0.5 and 2 both come from
        // green, while red stops at 1 and blue at 1.5.
        EXPECT_EQ(cube->inputLowerBound(), c.lower);
        EXPECT_EQ(cube->inputUpperBound(), c.upper);
        // The lattice keeps its own domain [0, 1], into which the shaper's outputs fall.
        EXPECT_EQ(cube->latticeInputLowerBound(), 0.0);
        EXPECT_EQ(cube->latticeInputUpperBound(), 1.0);
        // Going 0.5 past each end checks that every channel holds its end values, including a
        // channel whose own range ends inside the overall one.
        for (double at = c.lower - 0.5; at <= c.upper + 0.5; at += 0.01) {
            const LUTColor out = cube->colorAtColor(LUTColor(at, at, at));
            const double got[3] = {out.red(), out.green(), out.blue()};
            for (size_t k = 0; k < 3; ++k)
                ASSERT_NEAR(got[k], std::clamp(splineAt(c.x[k], c.f[k], at), 0.0, 1.0), 2e-6)
                    << "channel " << k << " at " << at;
        }
    }
}

TEST(LUTFormatterCSPReading, EvenlySpacedPointsThatLinesFollowAreKeptAsTheShapersEntries) {
    // Points of a straight line through uneven outputs: lines between them
    // are the interpolation, so the shaper holds exactly the file's points.
    const auto cube = std::dynamic_pointer_cast<LUT3D>(
        read(cubeFile(samePreLUT("-0.5 0 0.5 1 1.5", "0.1 0.2 0.3 0.4 0.5"))));
    // The outputs run from 0.1 to 0.5, not onto [0, 1], so this straight line is not a bare domain
    // and a shaper is kept. Because straight lines between the points already are the
    // interpolation, it keeps 5 entries rather than a denser sampling.
    ASSERT_TRUE(cube && cube->hasShaper());
    EXPECT_EQ(cube->shaper()->size(), 5u);
    // The curve at index 1 matches the file's outputs number for number.
    EXPECT_EQ(cube->shaper()->rgbCurveArray()[1], (LUT1D::Curve{0.1, 0.2, 0.3, 0.4, 0.5}));
}

TEST(LUTFormatterCSPReading, OneDFilesFoldTheirPreLUTIntoTheCurves) {
    // By column, the entries are red 0, 0.5, 1; the middle column 0.1, 0.4, 0.9; and blue 1, 0.5,
    // 0.
    const std::string rows = "0 0.1 1\n0.5 0.4 0.5\n1 0.9 0\n";
    // A 1D file needs no blank lines here: the pre-LUT is followed directly by the entry count and
    // the entries.
    auto file = [&](const std::string& preLUT) { return "CSPLUTV100\n1D\n" + preLUT + "3\n" + rows; };
    // Identity and domain pre-LUTs leave the table's entries as they are.
    for (const auto& [preLUT, lower, upper] :
         {std::tuple{kIdentityPreLUT, 0.0, 1.0}, std::tuple{samePreLUT("-0.125 2", "0 1"), -0.125, 2.0}}) {
        const auto curves = std::dynamic_pointer_cast<LUT1D>(read(file(preLUT)));
        ASSERT_NE(curves, nullptr);
        EXPECT_EQ(curves->size(), 3u);
        EXPECT_EQ(curves->inputLowerBound(), lower);
        EXPECT_EQ(curves->inputUpperBound(), upper);
        // Exact equality: a pre-LUT of this kind leaves the table's entries untouched.
        EXPECT_EQ(curves->rgbCurveArray()[1], (LUT1D::Curve{0.1, 0.4, 0.9}));
    }
    // A curved pre-LUT: the table read at the pre-LUT's output.
    const std::vector<double> x = {0, 0.1, 0.4, 2}, f = {0, 0.3, 0.6, 1};
    const auto curves =
        std::dynamic_pointer_cast<LUT1D>(read(file(samePreLUT("0 0.1 0.4 2", "0 0.3 0.6 1"))));
    ASSERT_NE(curves, nullptr);
    EXPECT_EQ(curves->inputLowerBound(), 0.0);
    EXPECT_EQ(curves->inputUpperBound(), 2.0);
    for (double at = 0; at <= 2; at += 0.005) {
        const double p = std::clamp(splineAt(x, f, at), 0.0, 1.0);
        // The table is interpolated linearly between its entries at 0, 0.5 and 1. Green rises 0.3
        // over the first half (slope 0.6) and 0.5 over the second (slope 1), so p = 0.25 gives
        // 0.25 and p = 0.75 gives 0.65.
        const double red = p, green = p < 0.5 ? 0.1 + 0.6 * p : 0.4 + (p - 0.5), blue = 1 - p;
        expectColorNear(curves->colorAtColor(LUTColor(at, at, at)), LUTColor(red, green, blue), 2e-5);
    }
}

TEST(LUTFormatterCSPReading, TheMetadataBlockGivesTitleDescriptionAndMetadata) {
    // The quoted text after TITLE becomes the title. A line starting "#" goes to the description
    // without its "# ", even when it holds a colon, and a "key: value" line becomes metadata. Any
    // other line goes to the description, and the blank line is dropped.
    const std::string block = "BEGIN METADATA\nTITLE \"Film: print\"\n# made: by hand\nauthor: A. B\n"
                              "free text line\n\nOCIO baked\nEND METADATA\n";
    const LUTPtr lut = read("CSPLUTV100\n3D\n" + block + kIdentityPreLUT + "2 2 2\n" + kTwoPointRows);
    ASSERT_NE(lut, nullptr);
    EXPECT_EQ(lut->title(), "Film: print");
    EXPECT_EQ(lut->descriptionText(), "made: by hand\nfree text line\nOCIO baked\n");
    EXPECT_EQ(lut->metadata(), Dictionary({{"author", "A. B"}}));
    // Reading keeps the default options as the options to write the file back with.
    EXPECT_EQ(lut->passthroughFileOptions(), csp().defaultOptions());
    // An empty block, as OpenColorIO bakes it, sets nothing.
    const LUTPtr plain =
        read("CSPLUTV100\n3D\nBEGIN METADATA\nEND METADATA\n" + kIdentityPreLUT + "2 2 2\n" + kTwoPointRows);
    ASSERT_NE(plain, nullptr);
    // An empty block leaves title and description unset rather than empty.
    EXPECT_EQ(plain->title(), std::nullopt);
    EXPECT_EQ(plain->descriptionText(), std::nullopt);
}

TEST(LUTFormatterCSPReading, LayoutVariationsReadTheSame) {
    const LUTPtr reference = read(cubeFile(kIdentityPreLUT));
    ASSERT_NE(reference, nullptr);
    // Covers lower-case header and kind, spaces and tabs around and between words, blank lines
    // anywhere including between a pre-LUT's lines, and trailing blank lines. The first variation
    // puts three extra bytes before the header.
    const std::string variations[] = {
        "\xEF\xBB\xBF" + cubeFile(kIdentityPreLUT),
        "csplutv100\n3d\n" + kIdentityPreLUT + "2 2 2\n" + kTwoPointRows,
        "  CSPLUTV100  \n\n\n 3D\t\n\n2\n 0   1 \n0\t1\n\n2\n0 1\n0 1\n2\n0 1\n0 1\n\n\n2  2 2\n" +
            kTwoPointRows + "\n\n",
    };
    for (const std::string& text : variations) {
        // Each variation is read as written and again with every line ending turned into CR LF.
        for (const std::string& form : {text, [&] {
                                            std::string crlf;
                                            for (char ch : text)
                                                crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
                                            return crlf;
                                        }()}) {
            const LUTPtr lut = read(form);
            ASSERT_NE(lut, nullptr);
            EXPECT_TRUE(lut->equalsLUT(*reference));
        }
    }
}

// --- refusals ---------------------------------------------------------------------------

TEST(LUTFormatterCSPRefusals, DamagedFilesAreRefusedNamingTheFault) {
    // Line numbers in the expected messages count the file's lines from one. In "short output
    // line" the header, kind and red channel take five lines, so green's output line is the
    // eighth. In "junk after a value" the blank lines around the nine-line pre-LUT make the first
    // row the fifteenth. substr(6) drops the first row, "0 0 0\n", so the replacement keeps eight
    // rows.
    const std::string pre = kIdentityPreLUT;
    const struct {
        const char* what;
        std::string text;
        const char* reasonPart;
    } cases[] = {
        {"empty", "", "empty"},
        {"blank", "\n \n", "The file is empty."},
        {"wrong header", "CSPLUTV200\n3D\n" + pre + "2 2 2\n" + kTwoPointRows, "must be \"CSPLUTV100\""},
        {"header with more words", "CSPLUTV100 extra\n3D\n" + pre + "2 2 2\n" + kTwoPointRows,
         "must be \"CSPLUTV100\""},
        {"no kind", "CSPLUTV100\n", "before its \"1D\" or \"3D\" line"},
        {"2D", "CSPLUTV100\n2D\n" + pre + "2 2 2\n" + kTwoPointRows, "must be \"1D\" or \"3D\""},
        {"metadata never ends", "CSPLUTV100\n3D\nBEGIN METADATA\nx\n" + pre, "no \"END METADATA\""},
        {"no pre-LUT", "CSPLUTV100\n3D\n", "before its pre-LUT"},
        {"count not an integer", "CSPLUTV100\n3D\n2.5\n0 1\n0 1\n", "red pre-LUT's point count"},
        {"count with junk", "CSPLUTV100\n3D\n2x\n0 1\n0 1\n", "red pre-LUT's point count"},
        {"count of one", "CSPLUTV100\n3D\n1\n0\n0\n", "from 2 to 1048576"},
        {"count of zero", "CSPLUTV100\n3D\n0\n", "from 2 to 1048576"},
        {"negative count", "CSPLUTV100\n3D\n-3\n0 1\n0 1\n", "from 2 to 1048576"},
        {"absurd count", "CSPLUTV100\n3D\n99999999999999\n0 1\n0 1\n", "from 2 to 1048576"},
        {"count beyond the line", "CSPLUTV100\n3D\n1048576\n0 1\n0 1\n",
         "Line 4: the red pre-LUT's input line holds 2 numbers where its count says 1048576"},
        {"short output line", "CSPLUTV100\n3D\n" + channel("0 1", "0 1") + "3\n0 0.5 1\n0 1\n",
         "Line 8: the green pre-LUT's output line holds 2 numbers"},
        {"long input line",
         "CSPLUTV100\n3D\n" + channel("0 1", "0 1") + channel("0 1", "0 1") + "2\n0 0.5 1\n0 1\n",
         "blue pre-LUT's input line holds 3 numbers"},
        {"junk after a number", "CSPLUTV100\n3D\n2\n0 1x\n0 1\n", "\"1x\" in the red pre-LUT's input"},
        {"not a number", "CSPLUTV100\n3D\n2\n0 1\n0 nan\n", "\"nan\" in the red pre-LUT's output"},
        {"equal inputs", "CSPLUTV100\n3D\n3\n0 0.5 0.5\n0 0.5 1\n", "inputs must rise, but 0.5 follows 0.5"},
        {"falling inputs", "CSPLUTV100\n3D\n" + channel("0 1", "0 1") + "2\n1 0\n0 1\n",
         "green pre-LUT's inputs must rise"},
        {"file ends in the pre-LUT", "CSPLUTV100\n3D\n2\n0 1\n", "before the pre-LUT's output points"},
        {"no size", "CSPLUTV100\n3D\n" + pre, "before its lattice size"},
        {"two sizes", "CSPLUTV100\n3D\n" + pre + "2 2\n" + kTwoPointRows, "given three times"},
        {"sizes differ", "CSPLUTV100\n3D\n" + pre + "2 2 3\n" + kTwoPointRows, "differ"},
        {"size not an integer", "CSPLUTV100\n3D\n" + pre + "2.0 2 2\n" + kTwoPointRows, "given three times"},
        {"size one", "CSPLUTV100\n3D\n" + pre + "1 1 1\n0 0 0\n", "lattice size 1 is outside 2 to 256"},
        {"absurd size", "CSPLUTV100\n3D\n" + pre + "100000 100000 100000\n0 0 0\n", "outside 2 to 256"},
        {"missing points", cubeFile(pre, "0 0 0\n1 0 0\n"), "The file holds 2 of the 8 lattice points"},
        {"more points", cubeFile(pre, kTwoPointRows + "1 1 1\n"), "More data lines"},
        {"junk after the data", cubeFile(pre, kTwoPointRows + "end\n"), "not a line of three finite numbers"},
        {"junk after a value", cubeFile(pre, "0 0 0x\n" + kTwoPointRows.substr(6)),
         "Line 15 is not a line of three finite numbers"},
        {"four values", cubeFile(pre, "0 0 0 0\n" + kTwoPointRows.substr(6)), "three finite numbers"},
        {"1D count absurd", "CSPLUTV100\n1D\n" + pre + "2000000\n0 0 0\n", "from 2 to 1048576"},
        {"1D count junk", "CSPLUTV100\n1D\n" + pre + "3 entries\n0 0 0\n", "1D table's entry count"},
        {"1D missing entries", "CSPLUTV100\n1D\n" + pre + "3\n0 0 0\n1 1 1\n", "2 of the 3 1D table entries"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LUTError error;
        EXPECT_EQ(LUT::LUTFromData(bytesOf(c.text), "csp", &error), nullptr);
        EXPECT_EQ(error.errorName(), "CSPParserError");
        // Only part of each message is checked, so the wording around that part may change.
        EXPECT_NE(error.localizedDescription().find(c.reasonPart), std::string::npos)
            << error.localizedDescription();
    }
}

// --- writing ------------------------------------------------------------------------------

TEST(LUTFormatterCSPWriting, TheDomainIsATwoPointPreLUTAndTheCubeRunsRedFastest) {
    // A cube over [-0.25, 2] whose values leave [0, 1] (-0.1 and 1.5), which the writer must keep
    // as they are.
    auto cube = LUT3D::LUTOfSize(2, -0.25, 2);
    for (size_t r = 0; r < 2; ++r)
        for (size_t g = 0; g < 2; ++g)
            for (size_t b = 0; b < 2; ++b)
                cube->setColor(LUTColor(0.9 * r - 0.1, 0.8 * g, 1.5 * b), r, g, b);
    // The domain becomes two points per channel taking the bounds onto 0 and 1, written in short
    // form, while lattice values are written to six decimals.
    const std::string pre = "2\n-0.25 2\n0 1\n2\n-0.25 2\n0 1\n2\n-0.25 2\n0 1\n\n";
    // Rows run red fastest, as the reader expects: the second row is red index 1.
    EXPECT_EQ(
        csp().stringFromLUT(*cube, csp().defaultOptions()),
        "CSPLUTV100\n3D\n\n" + pre +
            "2 2 2\n-0.100000 0.000000 0.000000\n0.800000 0.000000 0.000000\n-0.100000 0.800000 0.000000\n"
            "0.800000 0.800000 0.000000\n-0.100000 0.000000 1.500000\n0.800000 0.000000 1.500000\n"
            "-0.100000 0.800000 1.500000\n0.800000 0.800000 1.500000\n");
    // The same domain gives the same pre-LUT for curves, and each table row holds one entry's red,
    // green and blue.
    const auto curves = LUT1D::LUT1DWithRedCurve({0, 1}, {0.5, 0.25}, {-1, 2}, -0.25, 2);
    EXPECT_EQ(csp().stringFromLUT(*curves, csp().defaultOptions()),
              "CSPLUTV100\n1D\n\n" + pre + "2\n0.000000 0.500000 -1.000000\n1.000000 0.250000 2.000000\n");
}

// A shaper over a scene-linear domain onto a lattice over [0, 2], which the
// pre-LUT's outputs re-express over [0, 1].
std::shared_ptr<LUT3D> shapedCube(size_t shaperSize, double (*shape)(double)) {
    LUT1D::Curve red(shaperSize), green(shaperSize), blue(shaperSize);
    for (size_t i = 0; i < shaperSize; ++i) {
        // Entry i sits at input -0.0125 + 16.0125 i / (n - 1), so the first is -0.0125 and the
        // last 16.
        const double x = -0.0125 + 16.0125 * double(i) / double(shaperSize - 1);
        red[i] = shape(x), green[i] = shape(x) * 0.9, blue[i] = shape(x) * 0.8 + 0.1;
    }
    const auto shaper = LUT1D::LUT1DWithRedCurve(red, green, blue, -0.0125, 16);
    // For both curves used here, every shaper output falls within [0, 2], where the lattice is
    // defined. Squaring red and dividing by 4 keeps that channel's output in [0, 1].
    const auto lattice = testing::cubeFrom(5, 0, 2, [](const LUTColor& c) {
        return LUTColor(c.red() * c.red() / 4, 0.5 * c.green() + 0.1 * c.blue(), c.blue());
    });
    return LUT3D::LUT3DWithShaper(shaper, *lattice);
}

// Nearly straight over the domain, so 1024 entries are close enough that straight lines match
// cineSpace's curve between them.
double gentleCurve(double x) {
    return 0.1 + 0.05 * x + 0.002 * x * x;
}
double logCurve(double x) {
    // Doubled so the shaper's outputs reach 2 at the top of the domain, the top of the lattice's
    // domain. The curve is steep near its lower end.
    return 2 * std::log2(x + 0.0164 + 1) / std::log2(17.0164);
}

TEST(LUTFormatterCSPWriting, ACubesShaperIsWrittenAsThePreLUT) {
    // Dense enough that lines between its entries are cineSpace's
    // interpolation too: it reads back entry for entry, bit for bit.
    const auto shaped = shapedCube(1024, gentleCurve);
    const std::string text = csp().stringFromLUT(*shaped, csp().defaultOptions());
    // The pre-LUT is written with its 1024 entries and its first input as -0.0125, not padded to
    // six decimals.
    EXPECT_NE(text.find("\n1024\n-0.0125 "), std::string::npos);
    const auto back = std::dynamic_pointer_cast<LUT3D>(read(text));
    ASSERT_TRUE(back && back->hasShaper());
    EXPECT_EQ(back->inputLowerBound(), -0.0125);
    EXPECT_EQ(back->inputUpperBound(), 16.0);
    EXPECT_EQ(back->shaper()->size(), 1024u);
    // Inputs go beyond both ends and differ per channel. 1e-9 leaves room only for rounding, since
    // the entries come back unchanged.
    for (double at = -0.1; at < 17; at += 0.01)
        expectColorNear(back->colorAtColor(LUTColor(at, at * 0.5, at * 0.25)),
                        shaped->colorAtColor(LUTColor(at, at * 0.5, at * 0.25)), 1e-9);
    // Writing what was read, with the options it carries, gives the same text.
    EXPECT_EQ(csp().stringFromLUT(*back, back->passthroughFileOptions()), text);
}

TEST(LUTFormatterCSPWriting, ACoarseCurvedShaperReadsBackAsCineSpaceInterpolatesItsEntries) {
    // 33 entries of a log curve: between them cineSpace's curve departs from
    // straight lines, so reading samples it more densely; at the entries
    // both agree.
    const auto shaped = shapedCube(33, logCurve);
    const auto back =
        std::dynamic_pointer_cast<LUT3D>(read(csp().stringFromLUT(*shaped, csp().defaultOptions())));
    ASSERT_TRUE(back && back->hasShaper());
    // Reading samples cineSpace's curve more densely than the 33 entries written.
    EXPECT_GT(back->shaper()->size(), 33u);
    for (size_t i = 0; i < 33; ++i) {
        // Entry inputs run from -0.0125 at i = 0 to 16 at i = 32; only at these must the two
        // agree, to within 1e-6.
        const double at = -0.0125 + 16.0125 * double(i) / 32.0;
        expectColorNear(back->colorAtColor(LUTColor(at, at, at)), shaped->colorAtColor(LUTColor(at, at, at)),
                        1e-6);
    }
}

TEST(LUTFormatterCSPWriting, TitleDescriptionAndMetadataGoIntoTheBlockAndComeBack) {
    auto cube = LUT3D::LUTIdentityOfSize(2, 0, 1);
    // The title's line break cannot stay in the quoted TITLE line, so it is written as a space.
    cube->setTitle("Look: one\nsecond line");
    // Each description line gets a "# ", which also keeps its "END METADATA" line from closing the
    // block.
    cube->setDescriptionText("time: 12:30\nplain words\nEND METADATA\n");
    // Metadata is written as "key: value" lines after the description, here author then shot.
    cube->setMetadata(Dictionary{{"author", "A. B"}, {"shot", "12"}});
    const std::string text = csp().stringFromLUT(*cube, csp().defaultOptions());
    // The cut ends before the blank line that comes before the first pre-LUT count, so the
    // expected text is the header and the whole block.
    EXPECT_EQ(
        text.substr(0, text.find("\n2\n")),
        "CSPLUTV100\n3D\n\nBEGIN METADATA\nTITLE \"Look: one second line\"\n# time: 12:30\n# plain words\n"
        "# END METADATA\nauthor: A. B\nshot: 12\nEND METADATA\n");
    const LUTPtr back = read(text);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->title(), "Look: one second line");
    // The description comes back whole, including its "END METADATA" line and final line break,
    // while the title keeps its space.
    EXPECT_EQ(back->descriptionText(), "time: 12:30\nplain words\nEND METADATA\n");
    EXPECT_EQ(back->metadata(), cube->metadata());
    // Writing what was read gives the same text again.
    EXPECT_EQ(csp().stringFromLUT(*back, csp().defaultOptions()), text);
    // Nothing to say: no block at all.
    EXPECT_EQ(csp().stringFromLUT(*LUT3D::LUTIdentityOfSize(2, 0, 1), csp().defaultOptions()).substr(0, 18),
              "CSPLUTV100\n3D\n\n2\n0");
}

} // namespace
} // namespace tintwell
