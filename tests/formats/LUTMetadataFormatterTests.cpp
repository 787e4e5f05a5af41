#include <gtest/gtest.h>

#include "lut/formats/LUTMetadataFormatter.h"

namespace tintwell {
namespace {

Dictionary read(const Lines& lines) {
    return LUTMetadataFormatter::metadataAndDescriptionFromLines(lines);
}

TEST(LUTMetadataFormatterReading, SplitsKeyValueCommentsFromDescriptionLines) {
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
    EXPECT_EQ(result["metadata"], (Dictionary{{"k", "2"}, {"other", "x"}}));
}

TEST(LUTMetadataFormatterWriting, DescriptionThenEmptyLineThenMetadata) {
    EXPECT_EQ(LUTMetadataFormatter::stringFromMetadata(Dictionary{{"k", "v"}}, "Line 1\nLine 2"),
              "# Line 1\n# Line 2\n\n# k: v\n");
}

TEST(LUTMetadataFormatterWriting, NothingGivesEmptyText) {
    EXPECT_EQ(LUTMetadataFormatter::stringFromMetadata(nullptr, std::nullopt), "");
    EXPECT_EQ(LUTMetadataFormatter::stringFromMetadata(Dictionary::object(), ""), "");
}

TEST(LUTMetadataFormatterWriting, MetadataKeepsInsertionOrder) {
    const Dictionary metadata{{"zeta", "1"}, {"alpha", "2"}};
    EXPECT_EQ(LUTMetadataFormatter::stringFromMetadata(metadata, std::nullopt), "# zeta: 1\n# alpha: 2\n");
}

TEST(LUTMetadataFormatterRoundTrip, MetadataSurvivesAndDescriptionGainsTrailingLineEnd) {
    const Dictionary metadata{{"author", "Someone"}, {"camera", "A"}};
    for (const std::string description : {"Two\nlines", "Ends with newline\n"}) {
        const std::string block = LUTMetadataFormatter::stringFromMetadata(metadata, description);
        const Dictionary back = read(splitLines(block));
        EXPECT_EQ(back["metadata"], metadata);
        const std::string expected = description.back() == '\n' ? description + " \n" : description + "\n";
        EXPECT_EQ(back["description"], expected);
    }
}

} // namespace
} // namespace tintwell
