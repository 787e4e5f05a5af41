/*
 * Checks the cube formatter from both sides: reading headers, data lines, titles and comments, and
 * errors with their exact reasons, then writing layouts per variant, streamed files, and round
 * trips. Small helpers build identity data text, read strings through the one shared formatter,
 * and pull back the variant the reader inferred from the options it passes through. Streamed
 * reading is checked against reading the same text split into lines, and streamed file writing
 * against dataFromLUT's bytes. Tests share nothing but the formatter instance, plus one temporary
 * file that a single test creates and removes.
 */
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

#include <unistd.h>

#include <gtest/gtest.h>

#include "../model/LUTTestSupport.h"
#include "lut/formats/formatters/LUTFormatterCube.h"
#include "lut/formats/io/LUTStreamedWriting.h"
#include "lut/formats/text/LUTNumberText.h"
#include "lut/model/LUT1D.h"
#include "lut/model/LUT3D.h"
#include "lut/model/LUTException.h"

namespace tintwell {
namespace {

using testing::cubeFrom;
using testing::twisted;

// Every test reads and writes through this one shared formatter instance.
const LUTFormatterCube& cube() {
    return LUTFormatterCube::shared();
}

// Data lines of an n-point identity cube, red fastest.
std::string identityData(size_t n, int decimals, size_t skipLast = 0) {
    std::string text;
    // skipLast drops that many points from the end to make files too short; with n = 2 and
    // skipLast = 1 there are 7 lines.
    const size_t count = n * n * n - skipLast;
    for (size_t i = 0; i < count; ++i) {
        // Gives the red, green and blue indices with red fastest. For n = 2 and i = 5: red 5 % 2 =
        // 1, green (5 % 4) / 2 = 0, blue 5 / 4 = 1.
        for (size_t index : {i % n, (i % (n * n)) / n, i / (n * n)}) {
            // decimals sets the printed precision, which the reader uses to infer the variant.
            // Each value is index / (n - 1), so index 1 of 3 points prints as 0.5 at the chosen
            // precision.
            appendFixed(text, static_cast<double>(index) / static_cast<double>(n - 1), decimals);
            text += ' ';
        }
        // Turns the space after blue into the line end, so each line is three fields and a
        // newline.
        text.back() = '\n';
    }
    return text;
}

// Exceptions from the formatter reach the caller unchanged.
LUTPtr read(const std::string& text) {
    return cube().LUTFromString(text);
}

// The variant as the reader inferred it, stored in the options that writing back would use.
std::string variantOf(const LUT& lut) {
    return lut.passthroughFileOptions()["cube"]["fileTypeVariant"];
}

// Returns the parser's reason, or the marker "(no error)" when the read succeeds. A LUTException
// with another name still returns its reason but fails the name check; other exception types
// propagate.
std::string parserReason(const std::string& text) {
    try {
        read(text);
    } catch (const LUTException& exception) {
        EXPECT_EQ(exception.name(), "CubeParserError");
        return exception.reason();
    }
    return "(no error)";
}

// Options in the shape the formatter expects: the variant nested under "cube".
Dictionary optionsFor(const char* variant) {
    return Dictionary{{"cube", Dictionary{{"fileTypeVariant", variant}}}};
}

TEST(LUTFormatterCubeIdentity, DescribesItself) {
    EXPECT_EQ(cube().formatterID(), "cube");
    EXPECT_EQ(cube().nameWithExtensions(), "Cube LUT (.cube)");
    EXPECT_EQ(cube().outputType(), LUTFormatterOutputType::Either);
    EXPECT_EQ(cube().defaultOptions(), optionsFor("Resolve"));
    EXPECT_EQ(cube().constantConstraints()["inputBounds"], Dictionary({nullptr, nullptr}));
    EXPECT_TRUE(cube().optionsAreValid(optionsFor("High Precision")));
    // Options are refused both when the cube dictionary lacks a variant and when the variant name
    // is unknown.
    EXPECT_FALSE(cube().optionsAreValid(Dictionary{{"cube", Dictionary::object()}}));
    EXPECT_FALSE(cube().optionsAreValid(optionsFor("Nuke")));
}

// The cube formatter must sit before the kvnDAT formatter in the registry. An uppercase extension
// must still find exactly one formatter. If an ID were missing, find would give the registry's
// size; the ASSERT rules this out for cube.
TEST(LUTFormatterCubeIdentity, RegisteredBeforeTheDeviceFormatter) {
    const auto& registry = LUTFormatter::registry();
    const auto position = [&](const char* id) {
        return std::find(registry.begin(), registry.end(), LUTFormatter::LUTFormatterWithID(id)) -
               registry.begin();
    };
    ASSERT_NE(LUTFormatter::LUTFormatterWithID("cube"), nullptr);
    EXPECT_LT(position("cube"), position("kvnDAT"));
    EXPECT_EQ(LUTFormatter::LUTFormattersForFileExtension("CUBE").size(), 1u);
}

// The variant comes from the header and the printed decimals. A range line decides when present:
// 10 decimals mean Resolve, 6 mean Resolve Legacy, 12 mean High Precision, and bare integers mean
// Resolve Legacy even over 10-decimal data. Without a range line, 10-decimal data means Resolve,
// while 6 or 0 decimals mean Resolve Legacy. DOMAIN lines mean Iridas/Adobe, and DOMAIN_MAX alone
// leaves the lower bound at 0.
TEST(LUTFormatterCubeReading, VariantAndBoundsFromHeader) {
    struct Case {
        std::string header;
        int dataDecimals;
        std::string variant;
        double lower, upper;
    };
    const Case cases[] = {
        {"LUT_3D_SIZE 2\nLUT_3D_INPUT_RANGE 0.0000000000 1.0000000000\n", 6, "Resolve", 0, 1},
        {"LUT_3D_SIZE 2\nLUT_3D_INPUT_RANGE 0.000000 1.000000\n", 10, "Resolve Legacy", 0, 1},
        {"LUT_3D_SIZE 2\nLUT_3D_INPUT_RANGE -0.125000000000 2.000000000000\n", 6, "High Precision", -0.125,
         2},
        {"LUT_3D_SIZE 2\nLUT_3D_INPUT_RANGE 0 4\n", 10, "Resolve Legacy", 0, 4},
        {"LUT_3D_SIZE 2\n", 10, "Resolve", 0, 1},
        {"LUT_3D_SIZE 2\n", 6, "Resolve Legacy", 0, 1},
        {"LUT_3D_SIZE 2\n", 0, "Resolve Legacy", 0, 1},
        {"LUT_3D_SIZE 2\nDOMAIN_MIN 0 0 0\nDOMAIN_MAX 1 1 1\n", 10, "Iridas/Adobe", 0, 1},
        {"DOMAIN_MAX 2.5 2.5 2.5\nLUT_3D_SIZE 2\n", 6, "Iridas/Adobe", 0, 2.5},
    };
    for (const auto& c : cases) {
        const LUTPtr lut = read(c.header + identityData(2, c.dataDecimals));
        EXPECT_EQ(variantOf(*lut), c.variant) << c.header;
        EXPECT_EQ(lut->inputLowerBound(), c.lower) << c.header;
        EXPECT_EQ(lut->inputUpperBound(), c.upper) << c.header;
        EXPECT_EQ(lut->size(), 2u);
    }
}

// Eight lines fill the 2-point cube red fastest: the second line is red index 1, the third green
// index 1, and the fifth blue index 1. A file without TITLE has an empty title.
TEST(LUTFormatterCubeReading, StoresEntriesRedFastest) {
    const LUTPtr lut =
        read("LUT_3D_SIZE 2\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n0.25 0.5 0.75\n");
    EXPECT_EQ(*lut->colorAtR(1, 0, 0), LUTColor(1, 0, 0));
    EXPECT_EQ(*lut->colorAtR(0, 1, 0), LUTColor(0, 1, 0));
    EXPECT_EQ(*lut->colorAtR(0, 0, 1), LUTColor(0, 0, 1));
    EXPECT_DOUBLE_EQ(lut->colorAtR(1, 1, 1)->blue(), 0.75);
    EXPECT_EQ(lut->title(), std::string());
}

// Each header is followed by valid data, so any failure comes from the header. Sizes of 0,
// negative numbers, 257, numbers too big to parse, and a 1D size of 999999999 are all refused. A
// comment after the size hides the size keyword. DOMAIN lines with unequal channels or two values
// are refused. INPUT_RANGE followed by DOMAIN counts as a second bound.
TEST(LUTFormatterCubeReading, HeaderErrors) {
    const std::string data = identityData(2, 6);
    struct Case {
        std::string header;
        std::string reason;
    };
    const Case cases[] = {
        {"LUT_3D_SIZE 2\nLUT_3D_SIZE 2\n", "Size parameter read already once."},
        {"LUT_1D_SIZE 2\nLUT_1D_SIZE 2\n", "Size parameter read already once."},
        {"LUT_1D_SIZE 2\nLUT_3D_SIZE 2\nLUT_3D_SIZE 2\n", "Size parameter read already once."},
        {"LUT_3D_SIZE 2\nLUT_1D_INPUT_RANGE 0 1\nLUT_3D_INPUT_RANGE 0 1\n", "Input Bounds already defined."},
        {"LUT_3D_SIZE 2\nLUT_3D_INPUT_RANGE - .\n", "INPUT_RANGE invalid."},
        {"LUT_3D_SIZE 2\nLUT_3D_INPUT_RANGE 0 1.5.2\n", "INPUT_RANGE invalid."},
        {"LUT_3D_SIZE 2\nDOMAIN_MIN e e e\n", "DOMAIN_MIN invalid."},
        {"LUT_3D_SIZE\n", "Size parameter is invalid."},
        {"LUT_3D_SIZE 2 2\n", "Size parameter is invalid."},
        {"LUT_3D_SIZE x\n", "Size parameter is invalid."},
        {"LUT_3D_SIZE 0\n", "Size parameter is invalid."},
        {"LUT_3D_SIZE -3\n", "Size parameter is invalid."},
        {"LUT_3D_SIZE 257\n", "Size parameter is invalid."},
        {"LUT_3D_SIZE 99999999999999999999\n", "Size parameter is invalid."},
        {"LUT_1D_SIZE 999999999\n", "Size parameter is invalid."},
        {"LUT_3D_SIZE 2 # size\n", "Couldn't find LUT size in file."},
        {"TITLE \"x\"\n", "Couldn't find LUT size in file."},
        {"LUT_3D_SIZE 2\nLUT_3D_INPUT_RANGE 0 1\nLUT_3D_INPUT_RANGE 0 1\n", "Input Bounds already defined."},
        {"LUT_3D_SIZE 2\nLUT_3D_INPUT_RANGE 0\n", "INPUT_RANGE invalid."},
        {"LUT_3D_SIZE 2\nLUT_3D_INPUT_RANGE 0 x\n", "INPUT_RANGE invalid."},
        {"LUT_3D_SIZE 2\nLUT_3D_INPUT_RANGE 0 1e999\n", "INPUT_RANGE invalid."},
        {"LUT_3D_SIZE 2\nDOMAIN_MIN 0 0.1 0\n", "DOMAIN_MIN invalid."},
        {"LUT_3D_SIZE 2\nDOMAIN_MIN 0 0\n", "DOMAIN_MIN invalid."},
        {"LUT_3D_SIZE 2\nDOMAIN_MAX 1 1 2\n", "DOMAIN_MAX invalid."},
        {"LUT_3D_SIZE 2\nDOMAIN_MIN 0 0 0\nDOMAIN_MIN 0 0 0\n", "Input Bound already defined."},
        {"LUT_3D_SIZE 2\nLUT_3D_INPUT_RANGE 0 1\nDOMAIN_MAX 1 1 1\n", "Input Bound already defined."},
        {"LUT_3D_SIZE 2\nLUT_3D_INPUT_RANGE 1 0\n", "(no error)"}, // refused by the LUT, not the parser
    };
    // The marker means the parser accepts the header but building the LUT throws, for a reversed
    // range; any LUTException satisfies the check.
    for (const auto& c : cases) {
        if (c.reason == "(no error)") {
            EXPECT_THROW(read(c.header + data), LUTException);
            continue;
        }
        EXPECT_EQ(parserReason(c.header + data), c.reason) << c.header;
    }
}

// Before the first data line, a two-field line or an uppercase exponent means no data start is
// found. Once data has begun, a plus sign, an uppercase exponent, an overflow, or a malformed
// number is reported as NaN with its line in the file. That line count includes comments and blank
// lines, and CR LF counts as one line end. An extra line after a full cube has its own reason.
TEST(LUTFormatterCubeReading, DataErrors) {
    struct Case {
        std::string text;
        std::string reason;
    };
    const Case cases[] = {
        {"", "Couldn't find start of LUT data lines."},
        {"LUT_3D_SIZE 2\n0 0\n", "Couldn't find start of LUT data lines."},
        {"LUT_3D_SIZE 2\n1.5E-3 0 0\n", "Couldn't find start of LUT data lines."},
        {"LUT_3D_SIZE 2\n" + identityData(2, 6, 1), "Incomplete data lines"},
        {"LUT_3D_SIZE 2\n0 0 0\n0 0 0\n0 +0.5 0\n", "NaN detected at line 4"},
        {"LUT_3D_SIZE 2\n0 0 0\n1.5E-3 0 0\n", "NaN detected at line 3"},
        // Fields of number characters that are no number, or overflow.
        {"LUT_3D_SIZE 2\n0 0 0\n- . e\n", "NaN detected at line 3"},
        {"LUT_3D_SIZE 2\n0 0 0\n1e400 0 0\n", "NaN detected at line 3"},
        {"LUT_3D_SIZE 2\n0 0 0\n0 -1e400 0\n", "NaN detected at line 3"},
        {"LUT_3D_SIZE 2\n0 0 0\n1.5.2 0 0\n", "NaN detected at line 3"},
        {"LUT_1D_SIZE 2\n0 0 0\n1 - 1\n", "NaN detected at line 3"},
        // The line an editor shows, counting comments, blank lines and CR LF.
        {"# a\r\n\r\nLUT_3D_SIZE 2\r\n0 0 0\r\n# note\r\n\r\n1 0 0\r\n0 x 0\r\n", "NaN detected at line 8"},
        {"TITLE \"t\"\nLUT_3D_SIZE 2\n\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n\n1 1 -\n",
         "NaN detected at line 12"},
        {"LUT_3D_SIZE 2\n" + identityData(2, 6) + "1 1 1\n", "More data lines than the LUT size allows"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parserReason(c.text), c.reason) << c.text;
}

// Inside the data, a comment, a blank line, a two-field line and a trailing size keyword are
// passed over. The cut at 6 * 3 * 3 = 54 characters is exactly two lines, because each 6-decimal
// line is three 8-character fields, two spaces and a newline, or 27 bytes.
TEST(LUTFormatterCubeReading, SkipsCommentsKeywordsAndShortLinesInData) {
    const std::string data = identityData(2, 6);
    const std::string text = "LUT_3D_SIZE 2\n" + data.substr(0, 6 * 3 * 3) + "# note\n\n1 2\n" +
                             data.substr(6 * 3 * 3) + "LUT_1D_SIZE 4\n";
    const LUTPtr lut = read(text);
    EXPECT_TRUE(lut->equalsLUT(*LUT3D::LUTIdentityOfSize(2, 0, 1)));
}

// Successive TITLE lines concatenate only their quoted text; text after the closing quote is
// ignored, and the third TITLE, whose quotes hold a #, adds nothing. A comment of the form key:
// value becomes metadata, and other comments become description lines.
TEST(LUTFormatterCubeReading, TitlesConcatenateAndCommentsBecomeMetadata) {
    const LUTPtr lut = read("TITLE \"A\"\nTITLE \"B\" trailing\nTITLE \"C # not\"\n# Look one\n# camera: X\n"
                            "LUT_3D_SIZE 2\n" +
                            identityData(2, 6));
    EXPECT_EQ(lut->title(), "AB");
    EXPECT_EQ(lut->descriptionText(), "Look one\n");
    EXPECT_EQ(lut->metadata(), (Dictionary{{"camera", "X"}}));
}

// Every LF is rewritten as CR LF. The result must be the same LUT with the same bound, title and
// variant, so no CR is left inside a number or the title.
TEST(LUTFormatterCubeReading, CarriageReturnLineEndsReadLikeLineFeeds) {
    std::string lf =
        "TITLE \"t\"\nLUT_3D_SIZE 2\nLUT_3D_INPUT_RANGE 0.000000 2.000000\n" + identityData(2, 6);
    std::string crlf;
    for (char c : lf)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    const LUTPtr a = read(lf), b = read(crlf);
    EXPECT_TRUE(a->equalsLUT(*b));
    EXPECT_EQ(b->inputUpperBound(), 2.0);
    EXPECT_EQ(b->title(), "t");
    EXPECT_EQ(variantOf(*b), "Resolve Legacy");
}

TEST(LUTFormatterCubeReading, UnicodeSpacesSeparateFields) {
    // A UTF-8 no-break space between the keyword and its value separates them like a space.
    const std::string nbsp = "\xC2\xA0";
    std::string data = identityData(2, 6);
    const LUTPtr lut = read("LUT_3D_SIZE" + nbsp + "2\n" + data);
    EXPECT_EQ(lut->size(), 2u);
}

// A tab separates fields like a space, and the last line needs no line end. Curve entry i is read
// at (i, i, i), so entry 1 is (0.5, 0.6, 0.7).
TEST(LUTFormatterCubeReading, CurvesFromA1DFile) {
    const LUTPtr lut = read("LUT_1D_SIZE 3\nLUT_1D_INPUT_RANGE 0.0000000000 2.0000000000\n"
                            "0 0.1 0.2\n0.5\t0.6 0.7\n1 1.1 1.2");
    ASSERT_EQ(lut->archiveKind(), "LUT1D");
    EXPECT_EQ(lut->size(), 3u);
    EXPECT_EQ(lut->inputUpperBound(), 2.0);
    EXPECT_EQ(variantOf(*lut), "Resolve");
    EXPECT_EQ(*lut->colorAtR(1, 1, 1), LUTColor(0.5, 0.6, 0.7));
    EXPECT_EQ(*lut->colorAtR(2, 2, 2), LUTColor(1, 1.1, 1.2));
}

TEST(LUTFormatterCube1DReading, ColumnAlignedAndTrailingBlanksRead) {
    // As every other reader takes them: runs of blanks separate fields.
    for (const char* text : {"LUT_1D_SIZE 2\n0 0 0\n1  0.5 1\n", "LUT_1D_SIZE 2\n0 0 0 \n1 0.5 1  \n",
                             "LUT_1D_SIZE 2\n  0\t0   0\n 1 0.5\t\t1\n"}) {
        const LUTPtr lut = read(text);
        ASSERT_EQ(lut->archiveKind(), "LUT1D") << text;
        EXPECT_EQ(*lut->colorAtR(1, 1, 1), LUTColor(1, 0.5, 1)) << text;
    }
    // Column-aligned text is still one data line, so three lines for a size of 2 is one too many.
    EXPECT_EQ(parserReason("LUT_1D_SIZE 2\n0 0 0\n0.5  0.5 0.5\n1 1 1\n"),
              "More data lines than the LUT size allows");
    EXPECT_EQ(parserReason("LUT_1D_SIZE 2\n0 0 0\n1 x 1\n"), "NaN detected at line 3");
}

// A Resolve shaper: curves and a cube in one file, read as a cube that keeps
// the curves as its input shaper.
TEST(LUTFormatterCubeReading, ShaperAndCubeReadAsAShapedCube) {
    // The shaper takes [0, 4] onto [0, 1]; the cube doubles red and halves
    // blue.
    const std::string text = "TITLE \"shaped\"\n"
                             "LUT_1D_SIZE 3\nLUT_1D_INPUT_RANGE 0.0000000000 4.0000000000\n"
                             "LUT_3D_SIZE 2\nLUT_3D_INPUT_RANGE 0.0000000000 1.0000000000\n\n"
                             "0 0 0\n0.25 0.5 0.5\n1 1 1\n"
                             "0 0 0\n2 0 0\n0 1 0\n2 1 0\n0 0 0.5\n2 0 0.5\n0 1 0.5\n2 1 0.5\n";
    // The cast gives null, and the ASSERT stops the test, if the file read as anything other than
    // a cube.
    const auto lut = std::dynamic_pointer_cast<LUT3D>(read(text));
    ASSERT_TRUE(lut);
    ASSERT_TRUE(lut->hasShaper());
    EXPECT_EQ(lut->size(), 2u);
    EXPECT_EQ(lut->shaper()->size(), 3u);
    // The LUT's bounds are the shaper's [0, 4], while the lattice keeps the cube's own [0, 1].
    EXPECT_EQ(lut->inputLowerBound(), 0.0);
    EXPECT_EQ(lut->inputUpperBound(), 4.0);
    EXPECT_EQ(lut->latticeInputUpperBound(), 1.0);
    EXPECT_EQ(lut->title(), "shaped");
    EXPECT_EQ(variantOf(*lut), "Resolve");
    EXPECT_EQ(*lut->colorAtR(0, 0, 0), LUTColor(0, 0, 0));
    EXPECT_EQ(*lut->colorAtR(1, 1, 1), LUTColor(2, 1, 0.5));
    // Input 2 is shaper entry 1, (0.25, 0.5, 0.5); the cube doubles red and
    // halves blue.
    EXPECT_EQ(lut->colorAtColor(LUTColor(2, 2, 2)), LUTColor(0.5, 0.5, 0.25));
    // Inputs above 4 on red and blue are held at the top of the shaper, so the output is the
    // cube's last point (2, 1, 0.5).
    EXPECT_EQ(lut->colorAtColor(LUTColor(9, 4, 5)), LUTColor(2, 1, 0.5));

    // Two shaper points make a straight line from [-1, 7] onto [0, 1], so input x becomes (x + 1)
    // / 8.
    const std::string wider = "LUT_1D_SIZE 2\nLUT_1D_INPUT_RANGE -1 7\nLUT_3D_SIZE 3\n" +
                              std::string("0 0 0\n1 1 1\n") + identityData(3, 6);
    const LUTPtr shaped = read(wider);
    EXPECT_EQ(shaped->size(), 3u);
    EXPECT_EQ(shaped->inputLowerBound(), -1.0);
    EXPECT_EQ(shaped->inputUpperBound(), 7.0);
    // Input 3 is taken by the shaper to 0.5, which the identity cube keeps.
    EXPECT_EQ(shaped->colorAtColor(LUTColor(3, 3, 3)), LUTColor(0.5, 0.5, 0.5));

    // A shaped file one cube line short is refused as incomplete, just like a plain cube.
    EXPECT_EQ(parserReason("LUT_1D_SIZE 2\nLUT_3D_SIZE 2\n0 0 0\n1 1 1\n" + identityData(2, 6, 1)),
              "Incomplete data lines");
}

// --- streamed reading -----------------------------------------------------------

// What a read gives, comparable across the two ways in: the samples bit for
// bit (so -0.0 and 0.0 differ), or the error.
std::string outcomeOf(const std::function<LUTPtr()>& readLUT) {
    try {
        const LUTPtr lut = readLUT();
        std::vector<double> samples;
        // A cube contributes its lattice array values in storage order; curves contribute each
        // entry read at (i, i, i).
        if (const auto* cube = dynamic_cast<const LUT3D*>(lut.get())) {
            samples.assign(cube->latticeArray().values().begin(), cube->latticeArray().values().end());
        } else {
            for (size_t i = 0; i < lut->size(); ++i) {
                const LUTColor color = *lut->colorAtR(i, i, i);
                samples.insert(samples.end(), {color.red(), color.green(), color.blue()});
            }
        }
        // Copies the doubles' bytes, so the string comparison is bitwise: it tells -0.0 from 0.0
        // and matches NaNs only when their bits agree.
        std::string bits(samples.size() * sizeof(double), '\0');
        std::memcpy(bits.data(), samples.data(), bits.size());
        return lut->archiveKind() + " " + bits;
    } catch (const LUTException& exception) {
        // Errors compare by name and reason, so both ways in must fail identically.
        return exception.name() + ": " + exception.reason();
    }
}

// Whole text read in one pass (the way files are read) against the same text
// split into lines first: every kind of data line must come out the same.
TEST(LUTFormatterCubeReading, StreamedTextReadsLikeSplitLines) {
    // Adjacent literals such as "1\xC2\xA0" "2 3" end the hex escape before the next character;
    // joined, the following 2 or 3 would be read as part of the escape. The list covers spacing,
    // comments, exponents, signs, overflow, hex, nan, inf, wrong field counts, vertical tab, form
    // feed, no-break space, line separator, blank lines and CR.
    const std::string lines[] = {"0.5 0.25 1",
                                 "  0.5\t0.25   1  ",
                                 "0.5 0.25 1 # note",
                                 "1e-1 2.5e0 1",
                                 "1E-1 0 0",
                                 "+1 0 0",
                                 "1.5.2 0 0",
                                 "- . 0",
                                 "1-2 0 0",
                                 "0.12345678901234567890 0 0",
                                 "123456789012345 9999999999999999 0",
                                 "1e999 0 0",
                                 "-0.0 -0 0",
                                 "0x1 0 0",
                                 "nan 0 0",
                                 "inf 0 0",
                                 "1 2",
                                 "1 2 3 4",
                                 "\t1 2 3",
                                 "1.\t.5 -.5",
                                 "1 2 3\v",
                                 "1 2 3\f4 5 6",
                                 "1\xC2\xA0"
                                 "2 3",
                                 "1 2\xE2\x80\xA8"
                                 "3 4 5",
                                 "1  2 3",
                                 " 1 2 3",
                                 "1 2 3 ",
                                 "1\t2\t3",
                                 "",
                                 "#",
                                 "0.000000 0.000000 0.000000",
                                 "\r",
                                 "1 2 3\r\n"};
    // Each line goes once in the middle of the data and once last without a line end, under a 3D
    // header and a 1D header, so both the mid-text and end-of-text paths of the one-pass reader
    // are compared.
    for (const char* header : {"LUT_3D_SIZE 2\n", "LUT_1D_SIZE 3\n"}) {
        const bool is3D = std::string(header).find("3D") != std::string::npos;
        for (const auto& line : lines) {
            for (bool last : {false, true}) {
                std::string text = std::string(header) + "0 0 0\n";
                if (!last) text += line + "\n";
                text += is3D ? "1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n" : "0.5 0.5 0.5\n";
                if (last) text += line; // at the very end, without a line end
                SCOPED_TRACE(::testing::Message()
                             << header << "line \"" << line << "\"" << (last ? " last" : ""));
                // Whatever each way returns, samples or error, the two outcomes must be identical.
                EXPECT_EQ(outcomeOf([&] { return cube().LUTFromString(text); }),
                          outcomeOf([&] { return cube().LUTFromLines(splitLines(text)); }));
            }
        }
    }
}

// Fields of up to 20 significant digits, at every number of decimals, read
// back exactly as strtod reads them.
TEST(LUTFormatterCubeReading, DecimalFieldsReadExactly) {
    // The fixed seed keeps the fields the same on every run.
    std::mt19937_64 random(11);
    std::uniform_int_distribution<int> digitCount(1, 20), digit(0, 9), coin(0, 1);
    constexpr size_t n = 9;
    std::string text = "LUT_3D_SIZE 9\n";
    std::vector<std::string> fields;
    for (size_t i = 0; i < n * n * n * 3; ++i) {
        std::string field = coin(random) ? "-" : "";
        const int digits = digitCount(random);
        // point may equal digits, which places no decimal point; 0 gives a leading point. Fields
        // like -.123, 12.5 or 12345 result.
        const int point = std::uniform_int_distribution<int>(0, digits)(random);
        for (int k = 0; k < digits; ++k) {
            if (k == point) field += '.';
            field += static_cast<char>('0' + digit(random));
        }
        fields.push_back(field);
        // Three fields per line, red fastest, 729 lines in all.
        text += field + (i % 3 == 2 ? "\n" : " ");
    }
    const LUTPtr lut = read(text);
    for (size_t i = 0; i < fields.size(); ++i) {
        const size_t point = i / 3;
        // Field i belongs to point i / 3 and channel i % 3. Point 10 is red 10 % 9 = 1, green 10 /
        // 9 % 9 = 1, blue 10 / 81 = 0.
        const LUTColor color = *lut->colorAtR(point % n, point / n % n, point / (n * n));
        const double value = i % 3 == 0 ? color.red() : i % 3 == 1 ? color.green() : color.blue();
        // Exact equality, not a tolerance: the reader must round like strtod even for 20-digit
        // fields that go past double precision.
        ASSERT_EQ(value, std::strtod(fields[i].c_str(), nullptr)) << fields[i];
    }
}

// --- writing ------------------------------------------------------------------

std::vector<std::string> linesOf(const std::string& text) {
    // Lines as owned strings, so tests can index and compare them.
    std::vector<std::string> lines;
    for (auto line : splitLines(text))
        lines.emplace_back(line);
    return lines;
}

// A 17-point identity in Resolve with bounds 0 and 1 writes no range line. The output is the size
// line, one blank line, then 17^3 = 4913 lines of ten decimals. Red runs fastest, so the second
// data line is red 1/16 = 0.0625. No line end follows the last line.
TEST(LUTFormatterCubeWriting, ResolveIdentityLayout) {
    const auto lut = LUT3D::LUTIdentityOfSize(17, 0, 1);
    const std::string text = cube().stringFromLUT(*lut, optionsFor("Resolve"));
    const auto lines = linesOf(text);
    ASSERT_EQ(lines.size(), 2u + 4913u);
    EXPECT_EQ(lines[0], "LUT_3D_SIZE 17");
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines[2], "0.0000000000 0.0000000000 0.0000000000");
    EXPECT_EQ(lines[3], "0.0625000000 0.0000000000 0.0000000000");
    EXPECT_EQ(lines.back(), "1.0000000000 1.0000000000 1.0000000000");
    EXPECT_NE(text.back(), '\n');
}

// Resolve writes a 10-decimal range for bounds 0 and 2. Resolve Legacy writes a 6-decimal range
// only when the bounds are not 0 and 1. High Precision writes a 12-decimal range even for 0 and 1.
// Iridas/Adobe writes DOMAIN_MIN and DOMAIN_MAX with 6 decimals. A blank line ends every header.
TEST(LUTFormatterCubeWriting, HeaderPerVariant) {
    struct Case {
        const char* variant;
        double lower, upper;
        std::vector<std::string> header;
    };
    const Case cases[] = {
        {"Resolve", 0, 2, {"LUT_3D_SIZE 2", "LUT_3D_INPUT_RANGE 0.0000000000 2.0000000000", ""}},
        {"Resolve Legacy", 0, 1, {"LUT_3D_SIZE 2", ""}},
        {"Resolve Legacy", -0.5, 1, {"LUT_3D_SIZE 2", "LUT_3D_INPUT_RANGE -0.500000 1.000000", ""}},
        {"High Precision", 0, 1, {"LUT_3D_SIZE 2", "LUT_3D_INPUT_RANGE 0.000000000000 1.000000000000", ""}},
        {"Iridas/Adobe",
         0,
         1,
         {"LUT_3D_SIZE 2", "DOMAIN_MIN 0.000000 0.000000 0.000000", "DOMAIN_MAX 1.000000 1.000000 1.000000",
          ""}},
    };
    for (const auto& c : cases) {
        const auto lines = linesOf(
            cube().stringFromLUT(*LUT3D::LUTIdentityOfSize(2, c.lower, c.upper), optionsFor(c.variant)));
        // Only the leading header lines are compared; the data follows them.
        EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + c.header.size()), c.header)
            << c.variant;
    }
}

// The title keeps its inner quotes as given. Description and metadata follow as comment blocks,
// each with a blank line after it, all before the size line.
TEST(LUTFormatterCubeWriting, TitleAndCommentBlockComeFirst) {
    auto lut = LUT3D::LUTIdentityOfSize(2, 0, 1);
    lut->setTitle("My \"look\"");
    lut->setDescriptionText("For dailies");
    lut->setMetadata(Dictionary{{"author", "me"}});
    const auto lines = linesOf(cube().stringFromLUT(*lut, optionsFor("Resolve")));
    const std::vector<std::string> expected = {
        "TITLE \"My \"look\"\"", "# For dailies", "", "# author: me", "", "LUT_3D_SIZE 2", ""};
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + expected.size()), expected);
}

TEST(LUTFormatterCubeWriting, AnyTitleAndCommentTextReadsBack) {
    // What a user may type: line breaks of every kind and keyword text. The
    // file must read, and keep the words.
    auto lut = LUT3D::LUTIdentityOfSize(2, 0, 1);
    lut->setTitle("Warm\nLUT_3D_SIZE 2\r\nDOMAIN_MIN 1 1 1");
    lut->setDescriptionText("line one\rLUT_1D_SIZE 4\u2029end");
    lut->setMetadata(Dictionary{{"note", "a\nLUT_3D_INPUT_RANGE 0 9"}});
    for (const char* variant : {"Resolve", "Iridas/Adobe"}) {
        const LUTPtr back = read(cube().stringFromLUT(*lut, optionsFor(variant)));
        // Line breaks in the title become single spaces, with CR LF counting as one, so the
        // keyword text stays inside the quotes. Each description break, including CR and the
        // paragraph separator, reads back as a newline, and a final newline is added. The metadata
        // value's break becomes a space.
        EXPECT_EQ(back->title(), "Warm LUT_3D_SIZE 2 DOMAIN_MIN 1 1 1") << variant;
        EXPECT_EQ(back->descriptionText(), "line one\nLUT_1D_SIZE 4\nend\n") << variant;
        EXPECT_EQ(back->metadata(), (Dictionary{{"note", "a LUT_3D_INPUT_RANGE 0 9"}})) << variant;
        // The keyword text must not have changed the size, bounds or values.
        EXPECT_TRUE(back->equalsLUT(*lut)) << variant;
    }
}

// Reads, writes with the options the read LUT passed through, and repeats three times. Every pass
// must equal the first, so one trip reaches a fixed point.
TEST(LUTFormatterCubeRoundTrip, SecondPassWritesTheSameBytes) {
    const std::string source = "TITLE \"Night\"\n# Made for dailies\n#\n# second line \n# camera: A\n"
                               "# lens: 35mm\nLUT_3D_SIZE 2\nLUT_3D_INPUT_RANGE 0.0000000000 2.0000000000\n" +
                               identityData(2, 10);
    std::string text = source;
    std::vector<std::string> passes;
    for (int pass = 0; pass < 3; ++pass) {
        const LUTPtr lut = read(text);
        text = cube().stringFromLUT(*lut, lut->passthroughFileOptions());
        passes.push_back(text);
    }
    EXPECT_EQ(passes[1], passes[0]);
    EXPECT_EQ(passes[2], passes[0]);
    const LUTPtr back = read(passes[0]);
    // A bare # reads back as an empty description line, and the trailing space of "second line "
    // is kept.
    EXPECT_EQ(back->descriptionText(), "Made for dailies\n\nsecond line \n");
    EXPECT_EQ(back->metadata(), (Dictionary{{"camera", "A"}, {"lens", "35mm"}}));
}

// An unknown variant and options under another format's key both fail with the writer's error,
// whose reason ends with the options' dump.
TEST(LUTFormatterCubeWriting, InvalidOptionsRaiseWriterError) {
    const auto lut = LUT3D::LUTIdentityOfSize(2, 0, 1);
    for (const Dictionary& options : {optionsFor("Nuke"), Dictionary{{"3dl", Dictionary::object()}}}) {
        try {
            cube().stringFromLUT(*lut, options);
            ADD_FAILURE() << "no error for " << options.dump();
        } catch (const LUTException& exception) {
            EXPECT_EQ(exception.name(), "CubeWriterError");
            EXPECT_EQ(exception.reason(), "Options don't pass the spec: " + options.dump());
        }
    }
}

// A cube big enough to be written in several pieces, with unset points, a
// value only printf's long form can write, and a negative zero: every line
// is exactly the three numbers as printf prints them.
TEST(LUTFormatterCubeWriting, LargeCubesWriteEveryLineLikePrintf) {
    constexpr size_t n = 33;
    auto lut = LUT3D::LUTOfSize(n, 0, 1);
    std::mt19937_64 random(5);
    std::uniform_real_distribution<double> spread(-0.5, 1.5);
    for (size_t k = 0; k < n * n * n; ++k) {
        // Every thousandth point, starting at point 7, stays unset and must be written as zeros,
        // matching the value_or below.
        if (k % 1000 == 7) continue; // left unset
        LUTColor color(spread(random), spread(random), spread(random));
        // Point 20000 holds 1e300, whose fixed form runs past 300 digits, along with a negative
        // zero and -1e7.
        if (k == 20000) color = LUTColor(1e300, -0.0, -1e7);
        lut->setColor(color, k % n, k / n % n, k / (n * n));
    }
    const std::string text = cube().stringFromLUT(*lut, optionsFor("Resolve"));
    const auto lines = linesOf(text);
    // Two header lines, the size and a blank, because bounds 0 and 1 give no range line in
    // Resolve; then one line per point.
    ASSERT_EQ(lines.size(), 2 + n * n * n);
    for (size_t k = 0; k < n * n * n; ++k) {
        const LUTColor color = lut->colorAtR(k % n, k / n % n, k / (n * n)).value_or(LUTColor(0, 0, 0));
        const std::string expected = fixedText(color.red(), 10) + " " + fixedText(color.green(), 10) + " " +
                                     fixedText(color.blue(), 10);
        ASSERT_EQ(lines[2 + k], expected) << "point " << k;
    }
    // The text ends with the last line's own last character, so no line end follows it.
    EXPECT_EQ(text.back(), lines.back().back()); // no line end after the last line
    const Bytes data = cube().dataFromLUT(*lut, optionsFor("Resolve"));
    // For this UTF-8 text, dataFromLUT must give exactly the bytes of stringFromLUT.
    EXPECT_EQ(std::string(data.begin(), data.end()), text);
}

TEST(LUTFormatterCubeWriting, BytesDropNonASCIIOnlyWhenTheTextIsNotUTF8) {
    auto lut = LUT3D::LUTIdentityOfSize(2, 0, 1);
    lut->setTitle("Caf\xC3\xA9");
    Bytes data = cube().dataFromLUT(*lut, optionsFor("Resolve"));
    EXPECT_EQ(std::string(data.begin(), data.end()), cube().stringFromLUT(*lut, optionsFor("Resolve")));
    lut->setTitle("Caf\xE9"); // Latin-1, not UTF-8
    data = cube().dataFromLUT(*lut, optionsFor("Resolve"));
    // TITLE "Caf" is 11 characters, so the byte E9, which is not valid UTF-8, was dropped from the
    // data.
    EXPECT_EQ(std::string(data.begin(), data.begin() + 11), "TITLE \"Caf\"");
}

// A file written straight to disk, a batch of pieces at a time, holds the
// bytes dataFromLUT gives, whatever the LUT and variant: many batches with
// unset points, a curve, a shaper kept or merged, a title that is not UTF-8.
TEST(LUTFormatterCubeWriting, StreamedFilesHoldTheSameBytes) {
    auto large = testing::cubeFrom(105, -0.25, 1.5, testing::twisted); // more than one batch
    // Every 4099th point, starting at point 0, is set to NaN.
    for (size_t k = 0; k < 105 * 105 * 105; k += 4099)
        large->setColor(LUTColor(std::nan(""), 0, 0), k % 105, k / 105 % 105, k / (105 * 105));
    auto curve = LUT1D::LUT1DWith1DCurve(testing::powerCurve(1024, 2.2), -0.1, 2.0);
    auto shaped = LUT3D::LUT3DWithShaper(LUT1D::LUT1DWith1DCurve(testing::powerCurve(64, 0.5), 0.0, 4.0),
                                         *testing::cubeFrom(9, 0, 1, testing::twisted));
    auto latin1 = LUT3D::LUTIdentityOfSize(3, 0, 1);
    latin1->setTitle("Caf\xE9");
    struct Case {
        const char* name;
        LUTPtr lut;
        const char* variant;
    };
    const Case cases[] = {{"large", large, "Resolve"},          {"curve", curve, "Iridas/Adobe"},
                          {"shaper kept", shaped, "Resolve"},   {"shaper merged", shaped, "Iridas/Adobe"},
                          {"Latin-1 title", latin1, "Resolve"}, {"high precision", large, "High Precision"}};
    // The process ID keeps concurrent runs from sharing the file; each case overwrites it.
    const auto file = std::filesystem::temp_directory_path() /
                      ("tintwell-streamed-" + std::to_string(::getpid()) + ".cube");
    for (const Case& c : cases) {
        writeLUTFileAtomically(cube(), *c.lut, optionsFor(c.variant), file);
        std::ifstream in(file, std::ios::binary);
        const std::string written{std::istreambuf_iterator<char>(in), {}};
        const Bytes expected = cube().dataFromLUT(*c.lut, optionsFor(c.variant));
        EXPECT_EQ(written.size(), expected.size()) << c.name;
        // Comparing with EXPECT_TRUE keeps a mismatch from printing the whole file text of a
        // 105-point cube.
        EXPECT_TRUE(written == std::string(expected.begin(), expected.end())) << c.name;
    }
    // Refused options raise the writer's error and leave the earlier file.
    const auto refused = testing::caughtLUTException(
        [&] { writeLUTFileAtomically(cube(), *latin1, optionsFor("Nuke"), file); });
    EXPECT_EQ(refused.name(), "CubeWriterError");
    // The file from the last good case is still there after the refused write.
    EXPECT_TRUE(std::filesystem::exists(file));
    std::filesystem::remove(file);
}

// Curves use LUT_1D keywords. Resolve writes a range line for 0 to 2, and Iridas/Adobe writes
// DOMAIN lines. The expected count is the header plus 4 data lines, except for Resolve, whose
// expected lines already include the first data line, so 3 more are added.
TEST(LUTFormatterCubeWriting, CurvesUse1DKeywords) {
    struct Case {
        const char* variant;
        std::vector<std::string> header;
    };
    const Case cases[] = {
        {"Resolve",
         {"LUT_1D_SIZE 4", "LUT_1D_INPUT_RANGE 0.0000000000 2.0000000000", "",
          "0.0000000000 0.0000000000 0.0000000000"}},
        {"Iridas/Adobe",
         {"LUT_1D_SIZE 4", "DOMAIN_MIN 0.000000 0.000000 0.000000", "DOMAIN_MAX 2.000000 2.000000 2.000000",
          ""}},
    };
    for (const auto& c : cases) {
        const auto lines =
            linesOf(cube().stringFromLUT(*LUT1D::LUTIdentityOfSize(4, 0, 2), optionsFor(c.variant)));
        ASSERT_EQ(lines.size(), c.header.size() + (c.header.back().empty() ? 4u : 3u)) << c.variant;
        EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + c.header.size()), c.header)
            << c.variant;
    }
}

TEST(LUTFormatterCubeRoundTrip, CurvesKeepSizeBoundsVariantAndValues) {
    // Each variant must read back as itself with 64 entries, bounds -0.5 and 4, and values within
    // 1e-6. That covers the half-unit rounding of 6 decimals, the coarsest precision written.
    for (const char* variant : {"Resolve", "Resolve Legacy", "High Precision", "Iridas/Adobe"}) {
        LUT1D::Curve red, green, blue;
        for (int i = 0; i < 64; ++i) {
            red.push_back(std::pow(i / 63.0, 2.2));
            green.push_back(i / 63.0 * 1.5 - 0.1);
            blue.push_back(std::sqrt(i / 63.0));
        }
        const auto original = LUT1D::LUT1DWithRedCurve(red, green, blue, -0.5, 4);
        const LUTPtr back = read(cube().stringFromLUT(*original, optionsFor(variant)));
        ASSERT_EQ(back->archiveKind(), "LUT1D");
        EXPECT_EQ(back->size(), 64u);
        EXPECT_EQ(back->inputLowerBound(), -0.5);
        EXPECT_EQ(back->inputUpperBound(), 4.0);
        EXPECT_EQ(variantOf(*back), variant);
        for (size_t i = 0; i < 64; ++i) {
            EXPECT_NEAR(back->colorAtR(i, i, i)->red(), red[i], 1e-6);
            EXPECT_NEAR(back->colorAtR(i, i, i)->green(), green[i], 1e-6);
            EXPECT_NEAR(back->colorAtR(i, i, i)->blue(), blue[i], 1e-6);
        }
    }
}

TEST(LUTFormatterCubeRoundTrip, KeepsSizeBoundsVariantAndValues) {
    struct Case {
        const char* variant;
        double tolerance;
    };
    // Each tolerance is 0.6 of the last printed digit, just above the half-unit rounding: 10
    // decimals for Resolve, 6 for Resolve Legacy and Iridas/Adobe, 12 for High Precision.
    const Case cases[] = {{"Resolve", 0.6e-10},
                          {"Resolve Legacy", 0.6e-6},
                          {"High Precision", 0.6e-12},
                          {"Iridas/Adobe", 0.6e-6}};
    for (const auto& c : cases) {
        for (auto [lower, upper] : {std::pair{0.0, 1.0}, std::pair{-0.25, 3.5}}) {
            auto original = cubeFrom(5, lower, upper, twisted);
            original->setTitle("round trip");
            const LUTPtr back = read(cube().stringFromLUT(*original, optionsFor(c.variant)));
            ASSERT_EQ(back->size(), 5u);
            EXPECT_EQ(back->inputLowerBound(), lower);
            EXPECT_EQ(back->inputUpperBound(), upper);
            EXPECT_EQ(back->title(), "round trip");
            // Bounds 0 and 1 in "Resolve Legacy" leave no range line, and
            // the 6-decimal data then reads as that variant again.
            EXPECT_EQ(variantOf(*back), c.variant) << lower << " " << upper;
            // 125 = 5^3 points, decomposed red fastest like the file.
            for (size_t k = 0; k < 125; ++k) {
                const auto a = *original->colorAtR(k % 5, k / 5 % 5, k / 25),
                           b = *back->colorAtR(k % 5, k / 5 % 5, k / 25);
                ASSERT_NEAR(a.red(), b.red(), c.tolerance);
                ASSERT_NEAR(a.green(), b.green(), c.tolerance);
                ASSERT_NEAR(a.blue(), b.blue(), c.tolerance);
            }
        }
    }
}

} // namespace
} // namespace tintwell
