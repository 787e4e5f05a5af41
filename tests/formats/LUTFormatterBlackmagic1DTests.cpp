// The ILUT and OLUT twins, checked side by side.
#include <gtest/gtest.h>

#include "lut/formats/formatters/LUTFormatterILUT.h"
#include "lut/formats/formatters/LUTFormatterOLUT.h"
#include "lut/model/LUT1D.h"
#include "lut/model/LUT3D.h"
#include "lut/model/LUTError.h"

namespace tintwell {
namespace {

// Copies each character of the text into Bytes unchanged, so CR, a byte order mark or a 0xFF byte
// reaches the reader exactly as written.
Bytes bytesOf(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// Splits at '\n' only and drops the separator, so a CR stays at the end of its line. A final line
// feed adds no empty line: "a\nb\n" gives two lines, "a\nb" gives two as well, and empty text
// gives none.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

// Holds what one format is expected to show: its shared formatter, id, variant name, error name,
// entry count and the last line it writes for an identity.
struct Twin {
    const LUTFormatterBlackmagic1D* formatter;
    std::string id, variant, errorName;
    size_t entries;
    std::string lastIdentityLine;
};

// The top code is the entry count minus one, 16383 and 4095. An ILUT line has four fields and an
// OLUT line six, which the expected first and last identity lines reflect.
const Twin kTwins[] = {
    {&LUTFormatterILUT::shared(), "ilut", "ILUT", "ILUTParserError", 16384, "16383,16383,16383,0"},
    {&LUTFormatterOLUT::shared(), "olut", "OLUT", "OLUTParserError", 4096, "4095,4095,4095,4095,4095,4095"},
};

// Only the id, variant and size come from the twin; the name and output type must be the same for
// both formatters.
TEST(LUTFormatterBlackmagic1DIdentity, TwinsDifferOnlyInTheirConstants) {
    for (const Twin& twin : kTwins) {
        const LUTFormatter& f = *twin.formatter;
        EXPECT_EQ(f.formatterID(), twin.id);
        EXPECT_EQ(f.formatterName(), "Blackmagic Design 1D LUT");
        EXPECT_EQ(f.nameWithExtensions(), "Blackmagic Design 1D LUT (." + twin.id + ")");
        EXPECT_EQ(f.utiString(), "com.blackmagicdesign." + twin.id);
        EXPECT_EQ(f.outputType(), LUTFormatterOutputType::LUT1D);
        const std::string size = std::to_string(twin.entries);
        // For ILUT the expected dump is {"ilut":{"fileTypeVariant":"ILUT","lutSize":16384}}. In
        // allOptions the size appears as a key, the string "16384", mapped to the number.
        EXPECT_EQ(f.defaultOptions().dump(), R"({")" + twin.id + R"(":{"fileTypeVariant":")" + twin.variant +
                                                 R"(","lutSize":)" + size + "}}");
        EXPECT_EQ(f.allOptions().dump(), R"([{"fileTypeVariant":")" + twin.variant + R"(","lutSize":{")" +
                                             size + R"(":)" + size + "}}]");
    }
}

TEST(LUTFormatterBlackmagic1DWriting, IdentityFillsTheEntriesAndEndsWithALineFeed) {
    for (const Twin& twin : kTwins) {
        // The identity has exactly the format's length, so entry i is written as code i on line i;
        // the last ILUT line's first three fields are therefore 16383.
        const auto lut = LUT1D::LUTIdentityOfSize(twin.entries, 0, 1);
        const std::string text = twin.formatter->stringFromLUT(*lut, twin.formatter->defaultOptions());
        ASSERT_TRUE(text.ends_with("\n"));
        const auto lines = linesOf(text);
        // A line count equal to the entry count means no header, title or blank line is written.
        ASSERT_EQ(lines.size(), twin.entries) << twin.id;
        EXPECT_EQ(lines.back(), twin.lastIdentityLine);
        EXPECT_EQ(lines.front(), twin.id == "ilut" ? "0,0,0,0" : "0,0,0,0,0,0");
    }
}

TEST(LUTFormatterBlackmagic1DWriting, OutputsAreClampedBeforeScaling) {
    // The first entry carries 1.2, -0.1 and 0.5, so red clamps to the top code and green to 0. The
    // 1e300 in blue at the third entry must clamp to 1 rather than overflow the scaled integer.
    const auto lut =
        LUT1D::LUT1DWithRedCurve({1.2, 0.5, 0.25, 1}, {-0.1, 0.5, 0.75, 1}, {0.5, 0.5, 1e300, 1}, 0, 1);
    // A LUT of another length is sampled at the format's length; the first
    // and last entries keep their values.
    const LUTPtr wide = lut->LUTByResizingToSize(16384);
    const auto ilut =
        linesOf(LUTFormatterILUT::shared().stringFromLUT(*wide, LUTFormatterILUT::shared().defaultOptions()));
    // 0.5 is 8191.5 and 2047.5 codes: the nearest integer, away from zero.
    EXPECT_EQ(ilut.front(), "16383,0,8192,0");
    // The four-entry LUT goes to OLUT as it is, yet 4096 lines come back, so the formatter samples
    // it to its own length.
    const auto olut =
        linesOf(LUTFormatterOLUT::shared().stringFromLUT(*lut, LUTFormatterOLUT::shared().defaultOptions()));
    ASSERT_EQ(olut.size(), 4096u);
    // The OLUT line repeats the three clamped channel codes in its last three fields.
    EXPECT_EQ(olut.front(), "4095,0,2048,4095,0,2048");
    EXPECT_EQ(olut.back(), "4095,4095,4095,4095,4095,4095");
}

// Each expected entry is in file codes; the read value must equal the code divided by the format's
// top code.
TEST(LUTFormatterBlackmagic1DReading, DataLinesMarkersAndFieldsBeyondTheThird) {
    struct Case {
        const LUTFormatter& formatter;
        std::string text;
        std::vector<LUTColor> entries; // in units of the maximum
    };
    const Case cases[] = {
        {LUTFormatterILUT::shared(), "0,0,0,0\n16383,8191.9,1,16383\n", {{0, 0, 0}, {16383, 8191, 1}}},
        // Blanks around lines and fields, CR LF, comments, titles and lines
        // of another field count are skipped.
        {LUTFormatterILUT::shared(),
         "TITLE \"a,b,c,d\"\r\n# 1,2,3,4\r\n 1, 2 ,3,4 \r\n\r\n1,2,3\r\n5,6,7,8\r\n",
         {{1, 2, 3}, {5, 6, 7}}},
        // The fourth to sixth fields of an OLUT line are not read.
        {LUTFormatterOLUT::shared(),
         "LUT_1D,1,2,3,4,5\n10,20,30,1,1,1\n1,2,3,4,5\n40,50,60,9,9,9\n",
         {{10, 20, 30}, {40, 50, 60}}},
        // Values beyond the range are what the file says.
        {LUTFormatterOLUT::shared(), "-5,0,0,0,0,0\n8190,0,0,0,0,0\n", {{-5, 0, 0}, {8190, 0, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        LUTError error;
        const LUTPtr lut = LUT::LUTFromData(bytesOf(c.text), c.formatter.formatterID(), &error);
        ASSERT_NE(lut, nullptr) << error.localizedDescription();
        ASSERT_EQ(lut->size(), c.entries.size());
        // Top code per format, the entry count minus one, used to turn the expected codes into the
        // read values.
        const double maximum = c.formatter.formatterID() == "ilut" ? 16383 : 4095;
        for (size_t i = 0; i < c.entries.size(); ++i) {
            // Passing i for each of r, g and b picks entry i from every curve of the 1D result.
            const LUTColor color = *lut->colorAtR(i, i, i);
            EXPECT_DOUBLE_EQ(color.red(), c.entries[i].red() / maximum);
            EXPECT_DOUBLE_EQ(color.green(), c.entries[i].green() / maximum);
            EXPECT_DOUBLE_EQ(color.blue(), c.entries[i].blue() / maximum);
        }
        // The read LUT carries the format's default options, so writing it again gives the same
        // variant and length.
        EXPECT_EQ(lut->passthroughFileOptions(), c.formatter.defaultOptions());
    }
}

// Each case must return null and set both the format's error name and the message. A field that
// does not parse is quoted in the message, including an empty field, "nan", an overflowing "1e999"
// and a leading plus. Lines of the wrong field count do not count toward the two data lines
// needed.
TEST(LUTFormatterBlackmagic1DReading, ErrorsThroughTheOpenEntry) {
    struct Case {
        std::string id;
        std::string text;
        std::string errorName;
        std::string reason;
    };
    const std::string tooFew = "Couldn't find enough LUT data lines (2 or more).";
    const Case cases[] = {
        {"ilut", "0,0,0,0\n1,x,1,1\n", "ILUTParserError", "NaN detected in LUT: \"x\""},
        {"ilut", "0,0,0,0\n1,1.5,1,zero\n", "ILUTParserError", "NaN detected in LUT: \"zero\""},
        {"ilut", "0,0,0,0\n1,,1,1\n", "ILUTParserError", "NaN detected in LUT: \"\""},
        {"ilut", "0,0,0,0\n1,nan,1,1\n", "ILUTParserError", "NaN detected in LUT: \"nan\""},
        {"ilut", "0,0,0,0\n1,1e999,1,1\n", "ILUTParserError", "NaN detected in LUT: \"1e999\""},
        {"ilut", "0,0,0,0\n1,+1,1,1\n", "ILUTParserError", "NaN detected in LUT: \"+1\""},
        {"olut", "0,0,0,0,0,0\n1,1,1,1,1,-\n", "OLUTParserError", "NaN detected in LUT: \"-\""},
        {"ilut", "", "ILUTParserError", tooFew},
        {"ilut", "0,0,0,0\n", "ILUTParserError", tooFew},
        {"olut", "0,0,0,0\n1,1,1,1\n", "OLUTParserError", tooFew},
        // No peer reads these files, and none writes a byte order mark.
        {"ilut",
         "\xEF\xBB\xBF"
         "0,0,0,0\n1,1,1,1\n",
         "ILUTParserError",
         "NaN detected in LUT: \"\xEF\xBB\xBF"
         "0\""},
        {"olut", "0,0,0,0,0,0\n\xFF,0,0,0,0,0\n", "OLUTParserError", tooFew},
    };
    for (const auto& c : cases) {
        LUTError error;
        EXPECT_EQ(LUT::LUTFromData(bytesOf(c.text), c.id, &error), nullptr) << c.text;
        EXPECT_EQ(error.errorName(), c.errorName) << c.text;
        EXPECT_EQ(error.localizedDescription(), c.reason) << c.text;
    }
}

// One line more than kMaximumSize is written; each "1,2,3,0\n" line is eight bytes, which sets the
// reserve.
TEST(LUTFormatterBlackmagic1DReading, AnAbsurdlyLongFileIsRefusedAtTheLongestCurve) {
    std::string text;
    text.reserve((LUT1D::kMaximumSize + 1) * 8);
    for (size_t i = 0; i <= LUT1D::kMaximumSize; ++i)
        text += "1,2,3,0\n";
    LUTError error;
    EXPECT_EQ(LUT::LUTFromData(bytesOf(text), "ilut", &error), nullptr);
    EXPECT_EQ(error.errorName(), "ILUTParserError");
    EXPECT_EQ(error.localizedDescription(), "More data lines than the LUT size allows");
}

} // namespace
} // namespace tintwell
