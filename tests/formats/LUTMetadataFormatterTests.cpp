/*
 * Checks how LUTMetadataFormatter turns '#' comment lines into a metadata dictionary and a
 * description, and how it writes both back as a comment block. The reading tests feed lines
 * through the `read` helper and compare the "metadata" and "description" entries. The writing
 * tests fix the block's layout. The round-trip and line-break tests join the two directions
 * through `splitLines`.
 */
#include <gtest/gtest.h>

#include "lut/formats/text/LUTMetadataFormatter.h"

namespace tintwell {
namespace {

Dictionary read(const Lines& lines) {
    return LUTMetadataFormatter::metadataAndDescriptionFromLines(lines);
}

TEST(LUTMetadataFormatterReading, SplitsKeyValueCommentsFromDescriptionLines) {
    // The trailing space after "A. B" is trimmed from the value, and the non-comment keyword line
    // adds nothing to either entry.
    const Dictionary result = read({"# Made for grading", "#author: A. B ", "LUT_3D_SIZE 17"});
    EXPECT_EQ(result["metadata"], (Dictionary{{"author", "A. B"}}));
    EXPECT_EQ(result["description"], "Made for grading\n");
}

TEST(LUTMetadataFormatterReading, CommentMarkerAndColonCases) {
    struct Case {
        std::string_view line;
        std::string description;
        Dictionary metadata;
    };
    // Only the first character after '#' is dropped ("#  two spaces" keeps one space). Tabs around
    // key and value are trimmed. A line that does not start with '#' in its first column is
    // ignored entirely.
    const Case cases[] = {
        {"# time: 12:30", "time: 12:30\n", Dictionary::object()}, // three pieces: text, not metadata
        {"#", "\n", Dictionary::object()},
        {"# ", " \n", Dictionary::object()},
        {"#  two spaces", " two spaces\n", Dictionary::object()},
        {"#\tkey\t:\tvalue\t", "", Dictionary{{"key", "value"}}},
        {"# key:", "", Dictionary{{"key", ""}}},
        {"not a comment", "", Dictionary::object()},
        {" # indented", "", Dictionary::object()},
        {"", "", Dictionary::object()},
    };
    for (const auto& c : cases) {
        const Dictionary result = read({c.line});
        EXPECT_EQ(result["description"], c.description) << c.line;
        EXPECT_EQ(result["metadata"], c.metadata) << c.line;
    }
}

TEST(LUTMetadataFormatterReading, LaterKeyReplacesEarlierValue) {
    const Dictionary result = read({"# k: 1", "# other: x", "# k: 2"});
    // The third line's value "2" replaces the first line's "1" for the same key.
    EXPECT_EQ(result["metadata"], (Dictionary{{"k", "2"}, {"other", "x"}}));
}

TEST(LUTMetadataFormatterWriting, DescriptionThenEmptyLineThenMetadata) {
    // Each description line gets a "# " prefix, one empty line separates description from
    // metadata, and each entry is written as "# key: value".
    EXPECT_EQ(LUTMetadataFormatter::stringFromMetadata(Dictionary{{"k", "v"}}, "Line 1\nLine 2"),
              "# Line 1\n# Line 2\n\n# k: v\n");
}

TEST(LUTMetadataFormatterWriting, NothingGivesEmptyText) {
    // Neither a null or empty dictionary nor an absent or empty description may produce a lone
    // separator line.
    EXPECT_EQ(LUTMetadataFormatter::stringFromMetadata(nullptr, std::nullopt), "");
    EXPECT_EQ(LUTMetadataFormatter::stringFromMetadata(Dictionary::object(), ""), "");
}

TEST(LUTMetadataFormatterWriting, MetadataKeepsInsertionOrder) {
    const Dictionary metadata{{"zeta", "1"}, {"alpha", "2"}};
    EXPECT_EQ(LUTMetadataFormatter::stringFromMetadata(metadata, std::nullopt), "# zeta: 1\n# alpha: 2\n");
}

TEST(LUTMetadataFormatterRoundTrip, ReadingWhatWasWrittenGivesTheSameBlockAgain) {
    // Every read closes each description line with a line end; writing must
    // not turn that into one more line, or each pass would grow the file.
    const Dictionary metadata{{"author", "Someone"}, {"camera", "A"}};
    struct Case {
        std::string description;
        std::string readBack;
    };
    // Reading turns CR and CR LF into LF and ends the last line with LF only when it has none.
    const Case cases[] = {
        {"Two\nlines", "Two\nlines\n"},
        {"Ends with newline\n", "Ends with newline\n"},
        {"Gap\n\nbelow\n", "Gap\n\nbelow\n"},
        {"\n", "\n"},
        {" indented\n", " indented\n"},
        {"CR\rand CR LF\r\nends", "CR\nand CR LF\nends\n"},
    };
    for (const auto& c : cases) {
        const std::string block = LUTMetadataFormatter::stringFromMetadata(metadata, c.description);
        const Dictionary back = read(splitLines(block));
        EXPECT_EQ(back["metadata"], metadata) << c.description;
        EXPECT_EQ(back["description"], c.readBack) << c.description;
        // Writing the read-back values must give the identical block, so repeated read/write
        // passes stay fixed.
        EXPECT_EQ(LUTMetadataFormatter::stringFromMetadata(back["metadata"], back["description"].get<std::string>()),
                  block)
            << c.description;
    }
}

TEST(LUTMetadataFormatterWriting, LineBreaksNeverLeaveTheCommentLines) {
    // Text typed by a user may hold any line end; every written line must
    // still be a comment, or the reader would take the rest for a keyword.
    const Dictionary metadata{{"key\nLUT_3D_SIZE 2", "value\r\nLUT_1D_SIZE 9"}};
    // The string literal is split after "\x0b" so the hex escape does not swallow the following
    // 'b'.
    const std::string block =
        LUTMetadataFormatter::stringFromMetadata(metadata, "a\u2028LUT_3D_SIZE 2\x0b" "b\r");
    // Only the separator line may be empty; every other line must start with '#'.
    for (std::string_view line : splitLines(block))
        EXPECT_TRUE(line.empty() || line.front() == '#') << "line \"" << line << "\" in\n" << block;
    // Each line break inside a key or value is read back as a single space.
    EXPECT_EQ(read(splitLines(block))["metadata"],
              (Dictionary{{"key LUT_3D_SIZE 2", "value LUT_1D_SIZE 9"}}));
}

} // namespace
} // namespace tintwell
