// Sony Imageworks files: 1D LUTs (.spi1d), 3D LUTs (.spi3d) and matrices
// (.spimtx). What every formatter promises is checked by the contract suite;
// here what is peculiar to these formats.
#include <algorithm>
#include <random>

#include <gtest/gtest.h>

#include "../model/LUTTestSupport.h"
#include "TextFormatTestSupport.h"
#include "lut/formats/formatters/LUTFormatterSpi1D.h"
#include "lut/formats/formatters/LUTFormatterSpi3D.h"
#include "lut/formats/formatters/LUTFormatterSpiMtx.h"
#include "lut/model/LUT1D.h"
#include "lut/model/LUT3D.h"
#include "lut/model/LUTError.h"
#include "lut/model/LUTException.h"

namespace tintwell {
namespace {

using testing::bytesOf;
using testing::caughtLUTException;
using testing::cubeFrom;
using testing::expectColorNear;

// Each accessor returns the formatter's shared instance, and the registry test looks for these
// very addresses in LUTFormatter::registry(), so a separate copy would not be found there.
const LUTFormatterSpi1D& spi1d() {
    return LUTFormatterSpi1D::shared();
}
const LUTFormatterSpi3D& spi3d() {
    return LUTFormatterSpi3D::shared();
}
const LUTFormatterSpiMtx& spimtx() {
    return LUTFormatterSpiMtx::shared();
}

// A damaged file and what the refusal must say.
struct DamagedFile {
    // Labels the case in the SCOPED_TRACE output, so a failure names which damaged file was
    // handled wrongly.
    const char* what;
    std::string text;
    // Only a fragment of the refusal's localized description. The check is a substring search, so
    // the wording around it may change without breaking the case.
    const char* reasonPart;
};

// Reads each text through the generic LUT::LUTFromData with the formatter's ID and an error
// out-parameter. The refusal must come back as a null LUT plus a LUTError carrying this
// formatter's parserErrorName, not another formatter's name.
void expectRefusals(const LUTFormatter& formatter, const std::vector<DamagedFile>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LUTError error;
        EXPECT_EQ(LUT::LUTFromData(bytesOf(c.text), formatter.formatterID(), &error), nullptr);
        EXPECT_EQ(error.errorName(), formatter.parserErrorName());
        // npos means the fragment is absent. Streaming the full description makes the failure show
        // what was said instead.
        EXPECT_NE(error.localizedDescription().find(c.reasonPart), std::string::npos)
            << error.localizedDescription();
    }
}

// Puts a carriage return before every line feed, so each LF-ended line becomes CR LF-ended. Text
// that already holds CR LF would gain a second carriage return, so callers pass LF-only text.
std::string withCRLF(const std::string& text) {
    std::string result;
    for (char c : text) {
        if (c == '\n') result += '\r';
        result += c;
    }
    return result;
}

// --- the three formats together ------------------------------------------------

TEST(LUTFormatterImageworksIdentity, DescribeThemselvesAndFollowTheOtherFormatsInTheRegistry) {
    struct Case {
        const LUTFormatter* formatter;
        const char* nameWithExtensions;
        LUTFormatterOutputType outputType;
        Dictionary constraints;
    };
    // A bounds pair with neither end set, which leaves the bounds free. Of the three formatters,
    // only spi3d fixes its input bounds, to 0 and 1.
    const Dictionary free = {nullptr, nullptr};
    const Case cases[] = {
        {&spi1d(),
         "Sony Imageworks 1D LUT (.spi1d)",
         LUTFormatterOutputType::LUT1D,
         {{"inputBounds", free}, {"outputBounds", free}}},
        {&spi3d(),
         "Sony Imageworks 3D LUT (.spi3d)",
         LUTFormatterOutputType::LUT3D,
         {{"inputBounds", {0, 1}}, {"outputBounds", free}}},
        {&spimtx(),
         "Sony Imageworks Matrix (.spimtx)",
         LUTFormatterOutputType::Either,
         {{"inputBounds", free}, {"outputBounds", free}}},
    };
    const auto& registry = LUTFormatter::registry();
    // The three formats sit right after nineteen others, so the registry needs at least 22
    // entries. That puts spi1d at index 19 or later and spi3d and spimtx at the two indexes after
    // it.
    ASSERT_GE(registry.size(), 22u);
    const auto first = std::find(registry.begin(), registry.end(), &spi1d()) - registry.begin();
    EXPECT_GE(first, 19);
    for (size_t i = 0; i < 3; ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.nameWithExtensions);
        EXPECT_EQ(c.formatter->nameWithExtensions(), c.nameWithExtensions);
        EXPECT_EQ(c.formatter->outputType(), c.outputType);
        EXPECT_EQ(c.formatter->constantConstraints(), c.constraints);
        const std::string id = c.formatter->formatterID();
        // Default options are keyed by the formatter's own ID and hold the "Imageworks" variant.
        // They must also pass that formatter's own validity check.
        EXPECT_EQ(c.formatter->defaultOptions(), Dictionary({{id, {{"fileTypeVariant", "Imageworks"}}}}));
        EXPECT_TRUE(c.formatter->optionsAreValid(c.formatter->defaultOptions()));
        // Together, in this order, after the nineteen of the converter.
        const auto position = std::find(registry.begin(), registry.end(), c.formatter) - registry.begin();
        // position is an index difference (ptrdiff_t), so i is cast to compare against first + 0,
        // + 1 and + 2: spi3d directly after spi1d, then spimtx.
        EXPECT_EQ(position, first + static_cast<ptrdiff_t>(i)) << "registered together, in this order";
        // Each of the three IDs doubles as a file extension that exactly one formatter claims.
        EXPECT_EQ(LUTFormatter::LUTFormattersForFileExtension(id),
                  std::vector<const LUTFormatter*>{c.formatter});
    }
    // Error names follow the formatter's prefix plus ParserError or WriterError. One name from
    // each formatter is checked here.
    EXPECT_EQ(spi1d().parserErrorName(), "Spi1DParserError");
    EXPECT_EQ(spi3d().writerErrorName(), "Spi3DWriterError");
    EXPECT_EQ(spimtx().parserErrorName(), "SpiMtxParserError");
}

TEST(LUTFormatterImageworksIdentity, BytesThatAreNotTextAreRefusedByName) {
    // Four bytes the test holds to be no text. Each formatter must refuse them under its own
    // parser error name.
    const Bytes notText = {0xFF, 0xFE, 0x00, 0x31};
    // The casts give the braced list a single element type, const LUTFormatter*, since the three
    // formatters are distinct classes.
    for (const LUTFormatter* formatter :
         {static_cast<const LUTFormatter*>(&spi1d()), static_cast<const LUTFormatter*>(&spi3d()),
          static_cast<const LUTFormatter*>(&spimtx())}) {
        LUTError error;
        EXPECT_EQ(LUT::LUTFromData(notText, formatter->formatterID(), &error), nullptr);
        EXPECT_EQ(error.errorName(), formatter->parserErrorName());
    }
}

// --- spi1d -----------------------------------------------------------------------

std::string spi1dText(const std::string& header, const std::string& entries) {
    // The header must end in a newline of its own. The entries sit between a "{" line and a "}"
    // line, each on its own line.
    return header + "{\n" + entries + "}\n";
}

TEST(LUTFormatterSpi1DReading, HeaderAndEntriesGiveTheCurvesOverTheStatedDomain) {
    struct Case {
        const char* what;
        std::string text;
        double lower, upper;
        LUT1D::Curve red, green, blue;
    };
    // Components 3 over [-0.125, 2]. It is shared by the cases below that differ only in layout,
    // so they all expect the same three curves.
    const std::string three = "Version 1\nFrom -0.125 2\nLength 3\nComponents 3\n";
    const Case cases[] = {
        {"one component is every channel's curve",
         spi1dText("Version 1\nFrom 0 1\nLength 3\nComponents 1\n", "0\n0.25\n1\n"),
         0,
         1,
         {0, 0.25, 1},
         {0, 0.25, 1},
         {0, 0.25, 1}},
        {"three components over another domain, outputs outside [0, 1]",
         spi1dText(three, "-0.5 0 0.1\n0.5 1.5 0.2\n2 3 -4\n"),
         -0.125,
         2,
         {-0.5, 0.5, 2},
         {0, 1.5, 3},
         {0.1, 0.2, -4}},
        {"two components: red and green, blue 0 as OpenColorIO makes it",
         spi1dText("Version 1\nFrom 0 1\nLength 2\nComponents 2\n", "0.1 0.2\n0.9 0.8\n"),
         0,
         1,
         {0.1, 0.9},
         {0.2, 0.8},
         {0, 0}},
        {"CR LF line ends",
         withCRLF(spi1dText(three, "-0.5 0 0.1\n0.5 1.5 0.2\n2 3 -4\n")),
         -0.125,
         2,
         {-0.5, 0.5, 2},
         {0, 1.5, 3},
         {0.1, 0.2, -4}},
        {"aligned columns, blank lines and a byte-order mark",
         "\xEF\xBB\xBF" + spi1dText(three, "  -0.5\t0  0.1  \n\n 0.5 1.5 0.2\n2   3 -4\n"),
         -0.125,
         2,
         {-0.5, 0.5, 2},
         {0, 1.5, 3},
         {0.1, 0.2, -4}},
        {"without From: 0 to 1; unknown header lines are comments",
         spi1dText("# made by hand\nVersion 1\nLength 2\nComponents 1\nLUT curve\n", "0.5\n0.75\n"),
         0,
         1,
         {0.5, 0.75},
         {0.5, 0.75},
         {0.5, 0.75}},
        {"header keywords in any order, no closing brace",
         "Components 1\nLength 2\nFrom 1 3\nVersion 1\n{\n0.5\n0.75\n",
         1,
         3,
         {0.5, 0.75},
         {0.5, 0.75},
         {0.5, 0.75}},
        {"what follows the closing brace is ignored",
         spi1dText("Version 1\nLength 2\nComponents 1\n", "0\n1\n") + "trailing notes\n",
         0,
         1,
         {0, 1},
         {0, 1},
         {0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LUTPtr lut;
        // The formatter's own LUTFromData throws on refusal, and ASSERT_NO_THROW reports that as a
        // failure under the case's trace.
        ASSERT_NO_THROW(lut = spi1d().LUTFromData(bytesOf(c.text)));
        // dynamic_cast yields null unless the file was read as curves. The next assertion catches
        // that before the curve accessors are used.
        const auto* curves = dynamic_cast<const LUT1D*>(lut.get());
        ASSERT_NE(curves, nullptr);
        // Bounds and curves compare exactly. The texts hold decimals such as 0.25, 0.1 and -0.125,
        // which parse to the same doubles as the literals in the cases.
        EXPECT_EQ(curves->inputLowerBound(), c.lower);
        EXPECT_EQ(curves->inputUpperBound(), c.upper);
        const auto rgb = curves->rgbCurveArray();
        EXPECT_EQ(rgb[0], c.red);
        EXPECT_EQ(rgb[1], c.green);
        EXPECT_EQ(rgb[2], c.blue);
        // Every case, whatever its layout, leaves the same passthrough options: the formatter's
        // defaults.
        EXPECT_EQ(lut->passthroughFileOptions(), spi1d().defaultOptions());
    }
}

TEST(LUTFormatterSpi1DReading, DamagedFilesAreRefusedWithTheReason) {
    const std::string header = "Version 1\nFrom 0 1\nLength 2\nComponents 1\n";
    // Places the line under test right after Version, ahead of Components 1 and a Length 2 that
    // matches the two entries. A Length case thus holds two Length lines, and the expected reason
    // is about the line under test.
    auto withLine = [](const std::string& line) {
        return spi1dText("Version 1\n" + line + "\nComponents 1\nLength 2\n", "0\n1\n");
    };
    expectRefusals(
        spi1d(),
        {
            {"empty file", "", "no \"Version\" line"},
            {"no Version", spi1dText("From 0 1\nLength 2\nComponents 1\n", "0\n1\n"), "no \"Version\" line"},
            {"Version 2", spi1dText("Version 2\nLength 2\nComponents 1\n", "0\n1\n"), "only Version 1"},
            {"no Length", spi1dText("Version 1\nComponents 1\n", "0\n1\n"), "no \"Length\" line"},
            {"Length 1", withLine("Length 1"), "\"Length\" must be a whole number from 2"},
            {"Length beyond the largest curves", withLine("Length 100000000"), "from 2 to 1048576"},
            {"Length not an integer", withLine("Length 2.5"), "\"Length\" must be"},
            {"Length missing its value", withLine("Length"), "\"Length\" must be"},
            {"no Components", spi1dText("Version 1\nLength 2\n", "0\n1\n"), "no \"Components\" line"},
            {"Components 4", spi1dText("Version 1\nLength 2\nComponents 4\n", "0\n1\n"),
             "\"Components\" must be 1, 2 or 3"},
            {"Components 0", spi1dText("Version 1\nLength 2\nComponents 0\n", "0\n1\n"),
             "\"Components\" must be 1, 2 or 3"},
            {"From falling", withLine("From 1 0"), "the lower one first"},
            {"From empty", withLine("From 0.5 0.5"), "the lower one first"},
            {"From with one number", withLine("From 0"), "\"From\" needs two numbers"},
            {"From not numbers", withLine("From a b"), "\"From\" needs two numbers"},
            {"From infinite", withLine("From 0 inf"), "\"From\" needs two numbers"},
            {"no opening brace", header + "0\n1\n}\n", "no \"{\" line"},
            {"entries on the brace line", header + "{ 0\n1\n}\n", "no \"{\" line"},
            {"fewer entries than Length", spi1dText(header, "0\n"), "holds 1 entries where"},
            {"no entries", spi1dText(header, ""), "holds 0 entries where"},
            {"more entries than Length", spi1dText(header, "0\n0.5\n1\n"), "More data lines"},
            {"an entry of two numbers for one component", spi1dText(header, "0\n1 1\n"),
             "Line 7 is not an entry of 1"},
            {"an entry of one number for three components",
             spi1dText("Version 1\nLength 2\nComponents 3\n", "0 0 0\n1\n"), "Line 6 is not an entry of 3"},
            {"text for a number", spi1dText(header, "0\nabc\n"), "\"abc\""},
            {"NaN", spi1dText(header, "0\nnan\n"), "\"nan\""},
            {"infinity", spi1dText(header, "inf\n1\n"), "\"inf\""},
            {"beyond a double", spi1dText(header, "0\n1e400\n"), "\"1e400\""},
            {"a comment among the entries", spi1dText(header, "0\n# note\n1\n"), "\"# note\""},
        });
}

// Equal curves are written as one column, anything else as three, even if only one entry differs
// (0.999 below). Entries take six decimals, while From keeps the domain's short form, such as
// -0.125 or 0.1.
TEST(LUTFormatterSpi1DWriting, OneComponentForEqualCurvesThreeOtherwiseAndTheDomainAsGiven) {
    struct Case {
        const char* what;
        LUTPtr lut;
        std::string text;
    };
    const Case cases[] = {
        {"equal curves", LUT1D::LUT1DWith1DCurve({0, 0.25, 1}, 0, 1),
         "Version 1\nFrom 0 1\nLength 3\nComponents 1\n{\n0.000000\n0.250000\n1.000000\n}\n"},
        {"different curves over another domain, outputs outside [0, 1]",
         LUT1D::LUT1DWithRedCurve({-0.5, 2}, {0, 1.5}, {0.1, -4}, -0.125, 2),
         "Version 1\nFrom -0.125 2\nLength 2\nComponents 3\n{\n-0.500000 0.000000 0.100000\n"
         "2.000000 1.500000 -4.000000\n}\n"},
        {"curves equal but one entry", LUT1D::LUT1DWithRedCurve({0, 1}, {0, 1}, {0, 0.999}, 0.1, 0.7),
         "Version 1\nFrom 0.1 0.7\nLength 2\nComponents 3\n{\n0.000000 0.000000 0.000000\n"
         "1.000000 1.000000 0.999000\n}\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Compared as whole strings, so line order, spacing and the closing brace all count.
        EXPECT_EQ(spi1d().stringFromLUT(*c.lut, spi1d().defaultOptions()), c.text);
        // And reads back as it was: the domain exactly, six decimals.
        const LUTPtr back = spi1d().LUTFromString(c.text);
        EXPECT_EQ(back->inputLowerBound(), c.lut->inputLowerBound());
        EXPECT_EQ(back->inputUpperBound(), c.lut->inputUpperBound());
        EXPECT_TRUE(back->equalsLUT(*c.lut));
    }
}

TEST(LUTFormatterSpi1DWriting, DomainsWithoutAShortDecimalReadBackExactly) {
    // 0.1 + 0.2 is not the double nearest 0.3, and -1/3 has no finite decimal. From must carry
    // enough digits for both to return as the same doubles, unlike the six-decimal entries.
    const auto curves = LUT1D::LUTIdentityOfSize(5, -1.0 / 3.0, 0.1 + 0.2);
    const LUTPtr back = spi1d().LUTFromString(spi1d().stringFromLUT(*curves, spi1d().defaultOptions()));
    EXPECT_EQ(back->inputLowerBound(), -1.0 / 3.0);
    EXPECT_EQ(back->inputUpperBound(), 0.1 + 0.2);
}

TEST(LUTFormatterSpi1DWriting, ACubeIsRefusedByName) {
    // A lattice handed to the 1D writer throws. caughtLUTException returns the exception so its
    // name can be checked.
    const auto refusal = caughtLUTException(
        [] { spi1d().stringFromLUT(*LUT3D::LUTIdentityOfSize(2, 0, 1), spi1d().defaultOptions()); });
    EXPECT_EQ(refusal.name(), "Spi1DWriterError");
}

// --- spi3d -----------------------------------------------------------------------

// Point lines of a cube, blue fastest, as writers put them.
std::vector<std::string> pointLines(const LUT3D& cube) {
    // The loops nest red, green, blue, so blue's index changes fastest: for size 2 the order is
    // 000, 001, 010, 011, 100 and so on.
    std::vector<std::string> lines;
    const size_t n = cube.size();
    for (size_t r = 0; r < n; ++r)
        for (size_t g = 0; g < n; ++g)
            for (size_t b = 0; b < n; ++b) {
                const LUTColor c = *cube.colorAtR(r, g, b);
                // fmt's "{}" writes each double in its shortest form that reads back to the same
                // value. These lines therefore carry the cube's values in full rather than to six
                // decimals.
                lines.push_back(fmt::format("{} {} {} {} {} {}", r, g, b, c.red(), c.green(), c.blue()));
            }
    return lines;
}

std::string spi3dText(size_t size, const std::vector<std::string>& lines,
                      const char* header = "SPILUT 1.0\n3 3\n") {
    // The size line repeats the single lattice size three times, once per axis. Tests that need
    // unequal or malformed sizes build that line by hand.
    std::string text = header + fmt::format("{0} {0} {0}\n", size);
    for (const auto& line : lines)
        text += line + "\n";
    return text;
}

// Channels that differ, with outputs outside [0, 1].
LUTColor wideGrade(const LUTColor& c) {
    // At (1, 1, 1) this gives (1.5 - 0.25, 1 + 0.5, 1 - 2) = (1.25, 1.5, -1), the last line of the
    // written 2-lattice checked further down.
    return {1.5 * c.red() - 0.25, c.green() * c.blue() + 0.5 * c.red(), 1.0 - 2.0 * c.blue()};
}

TEST(LUTFormatterSpi3DReading, EveryLineNamesItsPointSoAnyOrderGivesTheSameCube) {
    const auto cube = cubeFrom(4, 0, 1, wideGrade);
    auto lines = pointLines(*cube);
    auto shuffled = lines;
    // A fixed seed keeps the shuffled order, and so any failure, the same on every run.
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(3));
    auto reversed = lines;
    std::reverse(reversed.begin(), reversed.end());
    struct Case {
        const char* what;
        std::string text;
    };
    // The last case shows a lenient header: a lower-case magic word, a blank line, a padded "3 3"
    // and a trailing blank line all still give the same cube.
    const Case cases[] = {
        {"blue fastest", spi3dText(4, lines)},
        {"shuffled", spi3dText(4, shuffled)},
        {"red fastest", spi3dText(4, reversed)},
        {"CR LF line ends", withCRLF(spi3dText(4, shuffled))},
        {"a lower-case magic word, blank lines and aligned columns",
         spi3dText(4, lines, "spilut 1.0\n\n 3   3\n") + "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LUTPtr lut;
        ASSERT_NO_THROW(lut = spi3d().LUTFromData(bytesOf(c.text)));
        ASSERT_EQ(lut->archiveKind(), "LUT3D");
        EXPECT_EQ(lut->inputLowerBound(), 0.0);
        EXPECT_EQ(lut->inputUpperBound(), 1.0);
        // Every order must rebuild the very lattice of the source cube, because each line names
        // its own indices.
        testing::expectSameLattice(*lut, *cube);
        EXPECT_EQ(lut->passthroughFileOptions(), spi3d().defaultOptions());
    }
}

TEST(LUTFormatterSpi3DReading, TheFirstIndexIsRedTheLastBlue) {
    // Each of the first three points after black has one index set and a color unlike any other.
    // That shows which axis the file's first, second and third index address.
    const LUTPtr lut = spi3d().LUTFromString(
        spi3dText(2, {"0 0 0 0 0 0", "1 0 0 0.1 0.2 0.3", "0 1 0 0.4 0.5 0.6", "0 0 1 0.7 0.8 0.9",
                      "1 1 0 1 1 1", "1 0 1 1 1 1", "0 1 1 1 1 1", "1 1 1 1 1 1"}));
    EXPECT_EQ(*lut->colorAtR(1, 0, 0), LUTColor(0.1, 0.2, 0.3));
    EXPECT_EQ(*lut->colorAtR(0, 1, 0), LUTColor(0.4, 0.5, 0.6));
    EXPECT_EQ(*lut->colorAtR(0, 0, 1), LUTColor(0.7, 0.8, 0.9));
}

TEST(LUTFormatterSpi3DReading, DamagedFilesAreRefusedWithTheReason) {
    // Eight point lines of a 2-lattice, blue fastest. Behind the three header lines, point index k
    // sits on file line k + 4.
    const auto lines = pointLines(*LUT3D::LUTIdentityOfSize(2, 0, 1));
    auto replaced = [&](size_t index, const std::string& line) {
        auto changed = lines;
        changed[index] = line;
        return spi3dText(2, changed);
    };
    // Keeps the two fixed header lines and all eight points, swapping in the test's own sizes
    // line.
    auto withSizes = [&](const std::string& sizes) {
        std::string text = "SPILUT 1.0\n3 3\n" + sizes + "\n";
        for (const auto& line : lines)
            text += line + "\n";
        return text;
    };
    // Index 5 in blue-fastest order on a 2-lattice is red 1, green 0, blue 1, the point the
    // refusal names as missing.
    auto without = [&](size_t index) {
        auto fewer = lines;
        fewer.erase(fewer.begin() + static_cast<std::ptrdiff_t>(index));
        return spi3dText(2, fewer);
    };
    auto plus = [&](const std::string& line) {
        auto more = lines;
        more.push_back(line);
        return spi3dText(2, more);
    };
    expectRefusals(
        spi3d(),
        {
            {"empty file", "", "ends before its three header lines"},
            {"two header lines only", "SPILUT 1.0\n3 3\n", "ends before its three header lines"},
            {"another magic word", spi3dText(2, lines, "SPILOT 1.0\n3 3\n"), "must start with \"SPILUT\""},
            {"not three in, three out", spi3dText(2, lines, "SPILUT 1.0\n1 3\n"),
             "second line must be \"3 3\""},
            {"sizes that differ", withSizes("2 2 3"), "differ"},
            {"two sizes", withSizes("2 2"), "the lattice size three times"},
            {"a size that is not a whole number", withSizes("2 2.0 2"), "the lattice size three times"},
            {"size 1", withSizes("1 1 1"), "lattice size 1 is outside 2 to 256"},
            {"size beyond the largest lattice", withSizes("1000 1000 1000"),
             "lattice size 1000 is outside 2 to 256"},
            {"a size beyond any integer",
             withSizes("99999999999999999999 99999999999999999999 "
                       "99999999999999999999"),
             "the lattice size three times"},
            {"a missing point", without(5), "gives 7 of the 8 lattice points: the point 1 0 1 is missing"},
            {"no points", spi3dText(2, {}), "gives 0 of the 8"},
            {"a point given twice", replaced(7, "0 1 1 1 1 1"),
             "Line 11 gives the point 0 1 1 again, given before at line 7"},
            {"a point too many", plus("1 1 1 0 0 0"),
             "Line 12: the file holds more point lines than the 8 points"},
            {"an index beyond the lattice", replaced(7, "1 2 1 1 1 1"),
             "Line 11: the indices 1 2 1 are not those of a point"},
            {"a negative index", replaced(0, "-1 0 0 0 0 0"), "the indices -1 0 0"},
            {"a fractional index", replaced(0, "0.5 0 0 0 0 0"), "the indices 0.5 0 0"},
            {"five fields", replaced(3, "0 1 1 0 1"), "Line 7 is not a point line"},
            {"seven fields", replaced(3, "0 1 1 0 1 1 1"), "Line 7 is not a point line"},
            {"text for a value", replaced(3, "0 1 1 0 one 1"), "\"0 1 1 0 one 1\""},
            {"NaN", replaced(3, "0 1 1 0 nan 1"), "\"0 1 1 0 nan 1\""},
            {"infinity", replaced(3, "0 1 1 0 1 -inf"), "\"0 1 1 0 1 -inf\""},
            {"a comment among the points", plus("# end"), "\"# end\""},
        });
}

// Files of some megabytes are read in pieces at the same time: the points
// of every piece land where they belong, in either order, and of several
// faults the first in the file is the one reported.
TEST(LUTFormatterSpi3DReading, LargeFilesReadInPiecesAsWhole) {
    const auto cube = cubeFrom(48, 0, 1, wideGrade);
    const std::string written = spi3d().stringFromLUT(*cube, spi3d().defaultOptions());
    ASSERT_GT(written.size(), size_t{3} << 20);
    std::vector<std::string> lines;
    // Each written line ends in a newline, so the split stops right after the last one and yields
    // no empty trailing line.
    for (size_t start = 0, end; start < written.size(); start = end + 1) {
        end = written.find('\n', start);
        lines.push_back(written.substr(start, end - start));
    }
    const std::vector<std::string> header(lines.begin(), lines.begin() + 3);
    std::vector<std::string> points(lines.begin() + 3, lines.end());
    auto fileOf = [&](const std::vector<std::string>& body) {
        std::string text;
        for (const auto& line : header)
            text += line + "\n";
        for (const auto& line : body)
            text += line + "\n";
        return text;
    };
    // The expected lattice is read from the six-decimal text rather than taken from the cube, so
    // the exact comparison below meets the same rounded values in both orders.
    const LUT3D& expected = dynamic_cast<const LUT3D&>(*spi3d().LUTFromString(written));
    std::vector<std::string> reversed(points.rbegin(), points.rend());
    // Reversing the body moves every point to the other end of the file. Both orders must fill the
    // lattice identically.
    for (const auto& body : {points, reversed}) {
        const LUTPtr lut = spi3d().LUTFromString(fileOf(body));
        ASSERT_EQ(lut->size(), 48u);
        EXPECT_TRUE(dynamic_cast<const LUT3D&>(*lut).latticeArray().values() ==
                    expected.latticeArray().values());
    }
    const size_t last = points.size() - 1;
    auto damaged = points;
    damaged[last - 5] = "1 2 3 oops 0 0";
    damaged[60000] = "47 47";
    expectRefusals(spi3d(),
                   {{"two damaged lines far apart", fileOf(damaged), "Line 60004 is not a point line"}});
    auto repeated = points;
    repeated[last] = points[0];
    expectRefusals(spi3d(), {{"a point repeated pieces apart", fileOf(repeated),
                              "Line 110595 gives the point 0 0 0 again, given before at line 4"}});
}

TEST(LUTFormatterSpi3DReading, UnicodeBlanksSeparateAsTabsDo) {
    // Only the first space of each line is replaced, so every line mixes nbsp with ordinary
    // spaces.
    const std::string nbsp = "\xC2\xA0";
    auto lines = pointLines(*cubeFrom(2, 0, 1, wideGrade));
    for (auto& line : lines)
        line.replace(line.find(' '), 1, nbsp);
    const LUTPtr lut = spi3d().LUTFromString(spi3dText(2, lines));
    testing::expectSameLattice(*lut, *cubeFrom(2, 0, 1, wideGrade));
    lines[3] = "0" + nbsp + "1 1 0 1";
    expectRefusals(
        spi3d(), {{"a short line among Unicode blanks", spi3dText(2, lines), "Line 7 is not a point line"}});
}

TEST(LUTFormatterSpi3DWriting, PointsGoBlueFastestWithTheirIndices) {
    const auto cube = cubeFrom(2, 0, 1, wideGrade);
    // Values follow wideGrade at the corners; for example, node 0 0 1 is (-0.25, 0, 1 - 2) =
    // (-0.25, 0, -1). Indices are bare and values take six decimals.
    EXPECT_EQ(spi3d().stringFromLUT(*cube, spi3d().defaultOptions()), "SPILUT 1.0\n3 3\n2 2 2\n"
                                                                      "0 0 0 -0.250000 0.000000 1.000000\n"
                                                                      "0 0 1 -0.250000 0.000000 -1.000000\n"
                                                                      "0 1 0 -0.250000 0.000000 1.000000\n"
                                                                      "0 1 1 -0.250000 1.000000 -1.000000\n"
                                                                      "1 0 0 1.250000 0.500000 1.000000\n"
                                                                      "1 0 1 1.250000 0.500000 -1.000000\n"
                                                                      "1 1 0 1.250000 0.500000 1.000000\n"
                                                                      "1 1 1 1.250000 1.500000 -1.000000\n");
}

TEST(LUTFormatterSpi3DWriting, OtherInputBoundsAreConformedToTheUnitRangeAndRefusedUnconformed) {
    const auto cube = cubeFrom(9, 0, 2, wideGrade);
    // The writer does not conform on its own. An unconformed cube over [0, 2] is refused, and the
    // reason names the conformance it needed.
    const auto refusal = caughtLUTException([&] { spi3d().stringFromLUT(*cube, spi3d().defaultOptions()); });
    EXPECT_EQ(refusal.name(), "Spi3DWriterError");
    EXPECT_NE(refusal.reason().find("conformed to 0 to 1"), std::string::npos) << refusal.reason();
    // Conforming with spi3d's defaults fits the input bounds to the 0 to 1 that spi3d fixes.
    const LUTPtr conformed = cube->LUTByConformingLUTWithOptions(spi3d().defaultOptions());
    const LUTPtr back = spi3d().LUTFromString(spi3d().stringFromLUT(*conformed, spi3d().defaultOptions()));
    // Node i of the file holds the LUT's output at input i / 8, to six
    // decimals.
    for (size_t i = 0; i < 9; ++i) {
        // On a 9-lattice, node i sits at input i / 8, so node 4 sits at 0.5. Green runs the other
        // way, so the checked diagonal is not the grey axis. 5e-7 is half a unit of the sixth
        // decimal.
        const double x = double(i) / 8;
        expectColorNear(*back->colorAtR(i, 8 - i, i), cube->colorAtColor(LUTColor(x, 1 - x, x)), 5e-7);
    }
    // Curves are refused too, under the same writer error name.
    const auto curves = caughtLUTException(
        [] { spi3d().stringFromLUT(*LUT1D::LUTIdentityOfSize(4, 0, 1), spi3d().defaultOptions()); });
    EXPECT_EQ(curves.name(), "Spi3DWriterError");
}

// --- spimtx ----------------------------------------------------------------------

LUTFormatterSpiMtx::AffineMap sampleMap() {
    LUTFormatterSpiMtx::AffineMap map;
    // At black only the offset remains, which the reading test checks as (0.1, -0.05, -0.3).
    map.matrix = {{{1.2, -0.1, 0.05}, {0.3, 0.6, 0.1}, {-0.2, 0.25, 1.5}}};
    map.offset = {0.1, -0.05, -0.3};
    return map;
}

std::vector<LUTColor> spreadColors(double lower, double upper) {
    std::vector<LUTColor> colors;
    // Seed 11 gives the same hundred colors on every call, so the reading and writing tests sample
    // alike.
    std::mt19937 random(11);
    std::uniform_real_distribution<double> spread(lower, upper);
    for (int i = 0; i < 100; ++i)
        colors.emplace_back(spread(random), spread(random), spread(random));
    return colors;
}

TEST(LUTFormatterSpiMtxReading, TwelveNumbersAreAMatrixWithOffsetsIn16BitCodes) {
    struct Case {
        const char* what;
        std::string text;
    };
    // sampleMap(), its offsets times 65535.
    const Case cases[] = {
        {"three rows", "1.2 -0.1 0.05 6553.5\n0.3 0.6 0.1 -3276.75\n-0.2 0.25 1.5 -19660.5\n"},
        {"one line", "1.2 -0.1 0.05 6553.5 0.3 0.6 0.1 -3276.75 -0.2 0.25 1.5 -19660.5"},
        {"CR LF, tabs, blank lines and aligned columns",
         withCRLF("\n 1.2\t-0.1  0.05  6553.5\n\n 0.3   0.6  0.1  -3276.75\n-0.2  0.25  1.5 -19660.5\n\n")},
    };
    const auto map = sampleMap();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LUTPtr lut;
        ASSERT_NO_THROW(lut = spimtx().LUTFromData(bytesOf(c.text)));
        ASSERT_EQ(lut->archiveKind(), "LUT3D");
        // However the matrix file is laid out, it reads as a cube of kReadCubeSize over [0, 1],
        // not as a map that holds beyond it.
        EXPECT_EQ(lut->size(), LUTFormatterSpiMtx::kReadCubeSize);
        EXPECT_EQ(lut->inputLowerBound(), 0.0);
        EXPECT_EQ(lut->inputUpperBound(), 1.0);
        EXPECT_EQ(lut->passthroughFileOptions(), spimtx().defaultOptions());
        // Within [0, 1] the read cube must give the map to within 1e-12 at each of the hundred
        // spread inputs.
        for (const LUTColor& input : spreadColors(0, 1))
            expectColorNear(lut->colorAtColor(input), map.apply(input), 1e-12);
    }
    // The offsets: red gains 0.1 at black.
    expectColorNear(*spimtx().LUTFromString(cases[0].text)->colorAtR(0, 0, 0), LUTColor(0.1, -0.05, -0.3),
                    1e-15);
}

TEST(LUTFormatterSpiMtxReading, DamagedFilesAreRefusedWithTheReason) {
    // Numbers are counted across lines, not per row, so eleven numbers spread over three lines are
    // refused by count. A "#" line is no comment here, and its refusal matches that for a
    // thirteenth number.
    expectRefusals(spimtx(), {
                                 {"empty file", "", "holds 0 numbers where a matrix file holds twelve"},
                                 {"eleven numbers", "1 0 0 0\n0 1 0 0\n0 0 1\n", "holds 11 numbers"},
                                 {"thirteen numbers", "1 0 0 0\n0 1 0 0\n0 0 1 0\n5\n", "more than twelve"},
                                 {"text for a number", "1 0 0 0\n0 x 0 0\n0 0 1 0\n", "Line 2: \"x\""},
                                 {"NaN", "1 0 0 0\n0 1 0 0\n0 0 nan 0\n", "\"nan\" is not a finite number"},
                                 {"infinity", "1 0 0 inf\n0 1 0 0\n0 0 1 0\n", "\"inf\""},
                                 {"beyond a double", "1 0 0 0\n0 1 0 0\n0 0 1 1e999\n", "\"1e999\""},
                                 {"a comment", "# matrix\n1 0 0 0\n0 1 0 0\n0 0 1 0\n", "more than twelve"},
                             });
}

TEST(LUTFormatterSpiMtxWriting, AnAffineCubeIsWrittenAsItsMatrixAndOffsets) {
    const auto map = sampleMap();
    const auto cube = cubeFrom(5, 0, 1, [&](const LUTColor& c) { return map.apply(c); });
    // The map is recovered from a 5-lattice. Matrix entries take nine decimals and offsets six,
    // with the offsets scaled by 65535: 0.1 gives 6553.5 and -0.3 gives -19660.5.
    EXPECT_EQ(spimtx().stringFromLUT(*cube, spimtx().defaultOptions()),
              "1.200000000 -0.100000000 0.050000000 6553.500000\n"
              "0.300000000 0.600000000 0.100000000 -3276.750000\n"
              "-0.200000000 0.250000000 1.500000000 -19660.500000\n");
}

TEST(LUTFormatterSpiMtxWriting, WhatIsWrittenReadsBackAsTheSameMapForAnyDomainAndKind) {
    const auto map = sampleMap();
    auto mapped = [&](const LUTColor& c) { return map.apply(c); };
    // Builds a straight curve of n entries spread evenly over [lower, upper]. Entry i is offset +
    // slope times its input.
    auto line = [](double slope, double offset, size_t n, double lower, double upper) {
        LUT1D::Curve curve(n);
        for (size_t i = 0; i < n; ++i)
            curve[i] = offset + slope * (lower + (upper - lower) * double(i) / double(n - 1));
        return curve;
    };
    struct Case {
        const char* what;
        LUTPtr lut;
    };
    const Case cases[] = {
        {"cube over [0, 1]", cubeFrom(17, 0, 1, mapped)},
        {"cube over [-0.5, 2]", cubeFrom(9, -0.5, 2, mapped)},
        {"straight curves over [0, 1]",
         LUT1D::LUT1DWithRedCurve(line(0.8, 0.1, 32, 0, 1), line(-0.5, 1, 32, 0, 1), line(2, -0.25, 32, 0, 1),
                                  0, 1)},
        {"straight curves over [-0.125, 2]",
         LUT1D::LUT1DWithRedCurve(line(0.8, 0.1, 64, -0.125, 2), line(-0.5, 1, 64, -0.125, 2),
                                  line(2, -0.25, 64, -0.125, 2), -0.125, 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string text = spimtx().stringFromLUT(*c.lut, spimtx().defaultOptions());
        // affineMapFromText parses the written text straight into a map, with no cube in between,
        // so the map can be tested beyond the LUT's domain.
        const auto read = LUTFormatterSpiMtx::affineMapFromText(text);
        // Inside and outside the LUT's own domain: the map holds everywhere.
        for (const LUTColor& input : spreadColors(-1, 3)) {
            // Curves act per channel, so their expected map is diagonal: slopes 0.8, -0.5 and 2
            // with offsets 0.1, 1 and -0.25, as the curves were built above.
            const LUTColor expected =
                c.lut->archiveKind() == "LUT1D"
                    ? LUTColor(0.1 + 0.8 * input.red(), 1 - 0.5 * input.green(), -0.25 + 2 * input.blue())
                    : map.apply(input);
            expectColorNear(read.apply(input), expected, 1e-8);
        }
    }
}

TEST(LUTFormatterSpiMtxWriting, LUTsThatAreNoMatrixAreRefusedBeyondTheTolerance) {
    const auto map = sampleMap();
    // One point moved by `shift` from the map.
    auto cubeWithOnePointMoved = [&](double shift) {
        // On this 9-lattice, node (4, 2, 7) sits at input (4/8, 2/8, 7/8) = (0.5, 0.25, 0.875),
        // and only its green moves.
        auto cube = cubeFrom(9, 0, 1, [&](const LUTColor& c) { return map.apply(c); });
        const LUTColor moved = *cube->colorAtR(4, 2, 7);
        cube->setColor(LUTColor(moved.red(), moved.green() + shift, moved.blue()), 4, 2, 7);
        return cube;
    };
    auto bentCurves = [](double shift) {
        // Green's middle entry, at input 0.5, is bent by shift, while red and blue stay straight.
        LUT1D::Curve curve = {0, 0.25, 0.5, 0.75, 1};
        curve[2] += shift;
        return LUT1D::LUT1DWithRedCurve({0, 0.25, 0.5, 0.75, 1}, curve, {0, 0.25, 0.5, 0.75, 1}, 0, 1);
    };
    struct Case {
        const char* what;
        LUTPtr lut;
        bool written;
    };
    // Each kind of LUT is tried at half the tolerance, which must still be written, and at a
    // larger departure, which must be refused.
    const double tolerance = LUTFormatterSpiMtx::kAffineTolerance;
    const Case cases[] = {
        {"cube off by half the tolerance", cubeWithOnePointMoved(tolerance / 2), true},
        {"cube off by twice the tolerance", cubeWithOnePointMoved(2 * tolerance), false},
        {"curved cube", cubeFrom(5, 0, 1, testing::twisted), false},
        {"curves off by half the tolerance", bentCurves(tolerance / 2), true},
        {"bent curves", bentCurves(0.01), false},
        {"gamma curves", LUT1D::LUT1DWith1DCurve(testing::powerCurve(16, 2.2), 0, 1), false},
        // Outputs near 1000 are held to a tolerance 1000 times wider.
        {"large outputs off by a relative half tolerance",
         cubeFrom(3, 0, 1,
                  [&](const LUTColor& c) {
                      // On a 3-lattice, green is 0.5 only at the middle green nodes. Only those
                      // nodes' red moves, by half the tolerance scaled to outputs near 1000.
                      return LUTColor(1000 * c.red() + (c.green() == 0.5 ? 1000 * tolerance / 2 : 0),
                                      c.green(), 1000);
                  }),
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Written cases only need to pass without a throw.
        if (c.written) {
            EXPECT_NO_THROW(spimtx().stringFromLUT(*c.lut, spimtx().defaultOptions()));
            continue;
        }
        const auto refusal =
            caughtLUTException([&] { spimtx().stringFromLUT(*c.lut, spimtx().defaultOptions()); });
        EXPECT_EQ(refusal.name(), "SpiMtxWriterError");
        // Every refused case, cube or curves, gets the same writer error name and the same reason.
        EXPECT_NE(refusal.reason().find("holds a matrix and offset only"), std::string::npos)
            << refusal.reason();
    }
    // The refusal names where the LUT departs most.
    const auto refusal = caughtLUTException(
        [&] { spimtx().stringFromLUT(*cubeWithOnePointMoved(0.01), spimtx().defaultOptions()); });
    // A shift of 0.01 at node (4, 2, 7) makes input (0.5, 0.25, 0.875) the largest departure. The
    // reason must give both that place and the size of the departure.
    EXPECT_NE(refusal.reason().find(
                  "at input (0.5, 0.25, 0.875) it departs from the map through its corners by 0.01"),
              std::string::npos)
        << refusal.reason();
}

} // namespace
} // namespace tintwell
