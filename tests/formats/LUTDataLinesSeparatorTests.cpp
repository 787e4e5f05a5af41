// The shared data-line reader with a format's own separator character.
#include <gtest/gtest.h>

#include "lut/formats/text/LUTDataLines.h"
#include "lut/model/LUTException.h"

namespace tintwell {
namespace {

LUTDataLineRules commaRules(size_t fields) {
    return {.fieldCount = fields,
            .separator = ',',
            .errorName = "TestParserError",
            .nanReason = "line %1$i: \"%2$s\""};
}

LineNumbering byLine(std::string_view text) {
    return editorLineNumbering(text);
}

TEST(LUTDataLinesSeparator, SectionAndSingleLinesReadTheSame) {
    const std::string text = "1,2,3,4,5,6\n 7 , 8,9 ,10,11,12 \n1,2,3\n# 0,0,0,0,0,0\n13,14,15,16,17,18";
    LUTDataLineReader section(commaRules(6), 4, byLine(text));
    section.readSection(text);
    LUTDataLineReader single(commaRules(6), 4, byLine(text));
    for (std::string_view line : splitLines(text))
        single.readLine(line);
    // Samples are stored flat, six per entry. Entry 1 starts at index 6, which holds 7, and index
    // 17 is the last field of entry 2, which holds 18.
    ASSERT_EQ(section.count(), 3u);
    EXPECT_EQ(single.count(), 3u);
    // Storage beyond the entries read is not initialised.
    for (size_t i = 0; i < 3 * 6; ++i)
        EXPECT_EQ(section.samples()[i], single.samples()[i]) << i;
    EXPECT_EQ(section.samples()[6], 7.0);
    EXPECT_EQ(section.samples()[17], 18.0);
}

TEST(LUTDataLinesSeparator, EmptyAndDamagedFieldsAreNamed) {
    struct Case {
        std::string text;
        std::string reason;
    };
    // The cases cover an empty middle field, a trailing comma that leaves an empty last field, "5
    // 5" kept as one field because spaces do not split under comma rules, and CRLF input where
    // '\r' is not part of the reported field.
    const Case cases[] = {
        {"1,2,3\n4,,6\n", "line 2: \"\""},
        {"1,2,3\n4,5,\n", "line 2: \"\""},
        {"1,2,3\n\n4,5 5,6\n", "line 3: \"5 5\""},
        {"1,2,3\r\n4,5,x\r\n", "line 2: \"x\""},
    };
    for (const auto& c : cases) {
        LUTDataLineReader reader(commaRules(3), 4, byLine(c.text));
        try {
            reader.readSection(c.text);
            // Reaching this line means readSection accepted damaged text.
            ADD_FAILURE() << c.text;
        } catch (const LUTException& e) {
            EXPECT_EQ(e.name(), "TestParserError");
            EXPECT_EQ(e.reason(), c.reason) << c.text;
        }
    }
}

TEST(LUTDataLinesSeparator, WhitespaceFormatsDoNotSplitAtCommas) {
    const std::string text = "1,2,3\n4 5 6\n";
    // With no separator set, fields split at whitespace only. "1,2,3" is then a single field, so
    // that line does not count as an entry, and the first sample comes from "4 5 6".
    LUTDataLineReader reader({.fieldCount = 3, .errorName = "TestParserError"}, 2, byLine(text));
    reader.readSection(text);
    EXPECT_EQ(reader.count(), 1u);
    EXPECT_EQ(reader.samples()[0], 4.0);
}

} // namespace
} // namespace tintwell
