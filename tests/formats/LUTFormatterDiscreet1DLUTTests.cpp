/*
 * Unit tests for the Discreet 1D LUT formatter that need no other library. Text goes through the
 * shared formatter, and the tests check the parsed header (channel count, entry count, optional
 * depth field, the Nuke comment block), comments and metadata, and each parser error text. LUTs
 * are written under every Discreet and Nuke option layout and compared as exact text or read back.
 * Other tests check the conformance steps each layout asks for, and tables of 65536 entries
 * indexed by half-float codes, which rely on halfFloatValue and halfIndexedInput. Helpers at the
 * top build option dictionaries and ramps of data lines, so each case is a header plus lines.
 */
#include <cmath>
#include <functional>
#include <sstream>

#include <gtest/gtest.h>

#include "lut/formats/formatters/LUTFormatterDiscreet1DLUT.h"
#include "lut/formats/formatters/LUTHalfFloatCurves.h"
#include "lut/model/LUT1D.h"
#include "lut/model/LUT3D.h"
#include "lut/model/LUTAction.h"
#include "lut/model/LUTError.h"
#include "lut/model/LUTException.h"

namespace tintwell {
namespace {

const LUTFormatterDiscreet1DLUT& discreet() {
    return LUTFormatterDiscreet1DLUT::shared();
}

// Copies the characters byte for byte, so invalid UTF-8 and a byte order mark reach the reader
// exactly as written.
Bytes bytesOf(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// Reads through the formatter directly, with no format detection; tests that need the error use
// LUT::LUTFromData with the "discreet" id instead.
LUTPtr read(const std::string& text) {
    return discreet().LUTFromData(bytesOf(text));
}

// `count` data lines holding first, first + step, ...
std::string rampLines(size_t count, long first = 0, long step = 1) {
    // For example, rampLines(3, 0, 7) gives "0\n7\n14\n", and rampLines(4) gives the entries 0 to
    // 3.
    std::string text;
    for (size_t i = 0; i < count; ++i)
        text += std::to_string(first + step * static_cast<long>(i)) + "\n";
    return text;
}

// The formatter's own keys sit under the single top-level key "discreet", both in options and in
// passthrough file options.
Dictionary options(const Dictionary& mine) {
    return Dictionary{{"discreet", mine}};
}

// Mirrors the Discreet spec's keys; defaultOptions must equal discreetOptions(4095, 4096, 3).
Dictionary discreetOptions(int maximum, int size, int channels) {
    return options({{"fileTypeVariant", "Discreet"},
                    {"integerMaxOutput", maximum},
                    {"lutSize", size},
                    {"lutChannels", channels}});
}

// The Nuke layout has no lutSize: the table length follows from the LUT's own size through
// nukeTableLength during conformance.
Dictionary nukeOptions(int maximum, int channels) {
    return options({{"fileTypeVariant", "Nuke"}, {"integerMaxOutput", maximum}, {"lutChannels", channels}});
}

// All three curves span inputs from 0 to 1.
std::shared_ptr<LUT1D> curves(std::vector<double> red, std::vector<double> green, std::vector<double> blue) {
    return LUT1D::LUT1DWithRedCurve(std::move(red), std::move(green), std::move(blue), 0, 1);
}

TEST(LUTFormatterDiscreet1DLUTIdentity, DescribesItself) {
    EXPECT_EQ(discreet().formatterID(), "discreet");
    EXPECT_EQ(discreet().nameWithExtensions(), "Discreet 1D LUT (.lut)");
    EXPECT_EQ(discreet().utiString(), "com.discreet.lut");
    EXPECT_EQ(discreet().outputType(), LUTFormatterOutputType::LUT1D);
    // The defaults are 12-bit outputs, 4096 entries and RGB, with fileTypeVariant listed first.
    EXPECT_EQ(discreet().defaultOptions(), discreetOptions(4095, 4096, 3));
    EXPECT_EQ(discreet().defaultOptions()["discreet"].begin().key(), "fileTypeVariant");
    const Dictionary specs = discreet().allOptions();
    // Two specs, one per variant; only the Discreet one offers lutSize.
    ASSERT_EQ(specs.size(), 2u);
    EXPECT_EQ(specs[0]["fileTypeVariant"], "Discreet");
    EXPECT_EQ(specs[0]["lutSize"].dump(), R"({"1024":1024,"4096":4096,"65536":65536})");
    EXPECT_EQ(specs[0]["integerMaxOutput"].dump(), R"({"10-bit":1023,"12-bit":4095,"16-bit":65535})");
    EXPECT_EQ(specs[0]["lutChannels"].dump(), R"({"RGB":3,"Mono":1})");
    EXPECT_EQ(specs[1]["fileTypeVariant"], "Nuke");
    EXPECT_FALSE(specs[1].contains("lutSize"));
    EXPECT_TRUE(discreet().optionsAreValid(nukeOptions(1023, 1)));
    // A variant that appears in neither spec fails validation.
    EXPECT_FALSE(discreet().optionsAreValid(options({{"fileTypeVariant", "Flame"}})));
}

TEST(LUTFormatterDiscreet1DLUTReading, RangeVariantAndChannelsFromTheHeader) {
    struct Case {
        std::string header;
        size_t entries;
        size_t dataLines;
        Dictionary passthrough;
    };
    // Without a depth field the maximum is one less than the entry count (1024 gives 1023, 16
    // gives 15). A third field is a count, so 4096 gives 4095.
    const Case cases[] = {
        {"LUT: 3 1024\n\n",
         1024,
         3072,
         {{"fileTypeVariant", "Discreet"},
          {"lutSize", 1024},
          {"integerMaxOutput", 1023},
          {"lutChannels", 3}}},
        {"LUT: 3 1024 4096\n\n",
         1024,
         3072,
         {{"fileTypeVariant", "Discreet"},
          {"lutSize", 1024},
          {"integerMaxOutput", 4095},
          {"lutChannels", 3}}},
        {"LUT: 1 16\n",
         16,
         16,
         {{"fileTypeVariant", "Discreet"}, {"lutSize", 16}, {"integerMaxOutput", 15}, {"lutChannels", 1}}},
        // The Nuke flavour names its maximum whatever the entry count.
        {"#\n# Discreet LUT file\n#\tChannels: 3\n# Input Samples: 16\n# Ouput Scale: 4095\n#\nLUT: 3 16\n\n",
         16,
         48,
         {{"fileTypeVariant", "Nuke"}, {"integerMaxOutput", 4095}, {"lutChannels", 3}}},
        // Windows and old Mac line ends.
        {"LUT: 3 4\r\n\r\n",
         4,
         12,
         {{"fileTypeVariant", "Discreet"}, {"lutSize", 4}, {"integerMaxOutput", 3}, {"lutChannels", 3}}},
    };
    for (const auto& c : cases) {
        // Each data line is the running index 0, 1, 2…, so every entry's value shows where in the
        // file it was read from.
        std::string text = c.header + rampLines(c.dataLines);
        // The loop starts after the header, which already ends in \r\n. It steps two places past
        // each replacement so that the '\n' it just wrote is not matched again.
        if (c.header.find('\r') != std::string::npos)
            for (size_t at = c.header.size(); (at = text.find('\n', at)) != std::string::npos; at += 2)
                text.replace(at, 1, "\r\n");
        const LUTPtr lut = read(text);
        SCOPED_TRACE(c.header);
        EXPECT_EQ(lut->size(), c.entries);
        EXPECT_EQ(lut->passthroughFileOptions(), Dictionary({{"discreet", c.passthrough}}));
        const double maximum = c.passthrough["integerMaxOutput"].get<double>();
        const bool mono = c.passthrough["lutChannels"] == 1;
        // Reads entry entries - 1 of each curve, that is, the last line of every channel's block.
        const LUTColor last = *lut->colorAtR(c.entries - 1, c.entries - 1, c.entries - 1);
        // Red entries come first, then green, then blue; mono is one curve.
        EXPECT_DOUBLE_EQ(last.red(), double(c.entries - 1) / maximum);
        EXPECT_DOUBLE_EQ(last.green(), double(mono ? c.entries - 1 : 2 * c.entries - 1) / maximum);
        EXPECT_DOUBLE_EQ(last.blue(), double(mono ? c.entries - 1 : 3 * c.entries - 1) / maximum);
    }
}

TEST(LUTFormatterDiscreet1DLUTReading, OldMacLineEndsAndACommentBlock) {
    // Lone \r ends each line. A "key: value" comment becomes metadata and any other comment goes
    // to the description. With no depth field and two entries the maximum is 1, so the entry 3
    // reads as 3.
    const LUTPtr lut = read("# graded by: A. B\r# first pass\rLUT: 1 2\r0\r3\r");
    EXPECT_EQ(lut->metadata(), Dictionary({{"graded by", "A. B"}}));
    EXPECT_EQ(lut->descriptionText(), "first pass\n");
    EXPECT_EQ(*lut->colorAtR(1, 1, 1), LUTColor(3 / 1.0, 3 / 1.0, 3 / 1.0));
}

TEST(LUTFormatterDiscreet1DLUTReading, DecimalsCountByTheirIntegerPartAndExtremesStay) {
    // Values outside the range are kept: they are what the file says.
    const LUTPtr lut = read("LUT: 1 4 4096\n4095.9\n-10\n8190\n2047.5\n");
    EXPECT_DOUBLE_EQ(lut->colorAtR(0, 0, 0)->red(), 1.0);
    EXPECT_DOUBLE_EQ(lut->colorAtR(1, 1, 1)->red(), -10 / 4095.0);
    EXPECT_DOUBLE_EQ(lut->colorAtR(2, 2, 2)->red(), 2.0);
    EXPECT_DOUBLE_EQ(lut->colorAtR(3, 3, 3)->red(), 2047 / 4095.0);
}

TEST(LUTFormatterDiscreet1DLUTReading, ErrorsThroughTheOpenEntry) {
    struct Case {
        std::string text;
        std::string reason;
    };
    // The first three cases fail before any data is found. A ramp with no header at all fails on
    // its channel count. "LUT: 3 4" needs 12 lines, so 11 are incomplete. Sizes must lie from 2 to
    // 1048576, and the output scale, whether from the depth field or from the Nuke "Ouput Scale"
    // comment, must be at least 1.
    const Case cases[] = {
        {"", "Couldn't find start of LUT data lines."},
        {"LUT: 3 4\n", "Couldn't find start of LUT data lines."},
        {"LUT: 3 2\n1.5E3\n", "Couldn't find start of LUT data lines."},
        {"LUT: 2 2\n" + rampLines(4), "Invalid LUT channels (1 or 3 only)."},
        {rampLines(6), "Invalid LUT channels (1 or 3 only)."},
        {"LUT: 3 4\n" + rampLines(11), "Incomplete data lines."},
        {"LUT: 1 4\n0\n1\nzwei\n3\n", "NaN detected in LUT: \"zwei\""},
        {"LUT: 1 2\n0\n1\n2 3\n", "NaN detected in LUT: \"2 3\""},
        // Lines beyond the curves are not read, but must still be numbers.
        {"LUT: 1 2\n0\n1\n2\nEnd\n", "NaN detected in LUT: \"End\""},
        {"LUT: 1 2\n0\nnan\n", "NaN detected in LUT: \"nan\""},
        {"LUT: 1 2\n0\ninf\n", "NaN detected in LUT: \"inf\""},
        {"LUT: 1 2\n0\n1e400\n", "NaN detected in LUT: \"1e400\""},
        {"LUT: 1 2\n0\n1.5.2\n", "NaN detected in LUT: \"1.5.2\""},
        {"LUT: 1 2\n0\n-\n", "NaN detected in LUT: \"-\""},
        // Sizes and ranges that would allocate without bound or divide by zero.
        {"LUT: 3 999999999999\n" + rampLines(6), "Invalid LUT size (2 to 1048576 only)."},
        {"LUT: 3 2097152\n" + rampLines(6), "Invalid LUT size (2 to 1048576 only)."},
        {"LUT: 3 -5\n" + rampLines(6), "Invalid LUT size (2 to 1048576 only)."},
        {"LUT: 1 1\n7\n", "Invalid LUT size (2 to 1048576 only)."},
        {"LUT: 1\n7\n8\n", "Invalid LUT size (2 to 1048576 only)."},
        {"LUT: 1 2 0\n7\n8\n", "Invalid output scale (1 or more only)."},
        {"LUT: 1 2 -9223372036854775808\n7\n8\n", "Invalid output scale (1 or more only)."},
        {"# Ouput Scale: 0\nLUT: 1 2\n7\n8\n", "Invalid output scale (1 or more only)."},
        {"# Ouput Scale\nLUT: 1 2\n7\n8\n", "Invalid output scale (1 or more only)."},
    };
    for (const auto& c : cases) {
        LUTError error;
        // Going through LUT::LUTFromData with the "discreet" id fills in the parser's error name
        // and the formatter's display name.
        EXPECT_EQ(LUT::LUTFromData(bytesOf(c.text), "discreet", &error), nullptr) << c.text;
        EXPECT_EQ(error.errorName(), "Discreet1DParserError") << c.text;
        EXPECT_EQ(error.localizedDescription(), c.reason) << c.text;
        EXPECT_EQ(error.lutFormatterName(), "Discreet 1D LUT");
    }
}

TEST(LUTFormatterDiscreet1DLUTReading, NotUTF8GivesNoLines) {
    LUTError error;
    // The 0xFF byte makes the text invalid UTF-8. The reader then sees no lines at all, which
    // gives the same error as empty input.
    EXPECT_EQ(LUT::LUTFromData(bytesOf("LUT: 1 2\n0\n\xFF\n"), "discreet", &error), nullptr);
    EXPECT_EQ(error.localizedDescription(), "Couldn't find start of LUT data lines.");
}

TEST(LUTFormatterDiscreet1DLUTReading, AByteOrderMarkBeforeTheHeaderIsHarmless) {
    // The three bytes are the UTF-8 byte order mark, which must not stop "LUT:" from being found
    // as the header.
    const LUTPtr lut = read("\xEF\xBB\xBFLUT: 1 2\n0\n1\n");
    EXPECT_EQ(lut->size(), 2u);
    EXPECT_DOUBLE_EQ(lut->colorAtR(1, 1, 1)->red(), 1.0);
}

TEST(LUTFormatterDiscreet1DLUTWriting, HeadersOfBothFlavours) {
    const auto lut = curves({0, 0.5, 1, 1}, {0, 0.25, 0.75, 1}, {0, 1 / 3.0, 2 / 3.0, 1});
    struct Case {
        Dictionary options;
        std::string text;
    };
    // With maximum 3 and 4 entries the maximum equals the size minus one, so no depth field is
    // written; 4095 with 4 entries writes "4096". The Nuke block says "Channels: 3" even for one
    // channel, and its "LUT:" line always carries the depth.
    const Case cases[] = {
        {discreetOptions(3, 4, 3), "LUT: 3 4\n\n0\n2\n3\n3\n0\n1\n2\n3\n0\n1\n2\n3\n"},
        // The nearest integer, halves away from zero: 0.5 is 2048 at 12 bits
        // and 0.75 is 3071, so a file read and written again keeps its
        // integers.
        {discreetOptions(4095, 4, 3),
         "LUT: 3 4 4096\n\n0\n2048\n4095\n4095\n0\n1024\n3071\n4095\n0\n1365\n2730\n4095\n"},
        {discreetOptions(4095, 4, 1), "LUT: 1 4 4096\n\n0\n2048\n4095\n4095\n"},
        {nukeOptions(1023, 1),
         "#\n# Discreet LUT file\n#\tChannels: 3\n# Input Samples: 4\n# Ouput Scale: 1023\n#\n"
         "# Exported from Tintwell\n#\nLUT: 1 4 1024\n\n0\n512\n1023\n1023\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(discreet().stringFromLUT(*lut, c.options), c.text) << c.options.dump();
}

TEST(LUTFormatterDiscreet1DLUTWriting, OutOfRangeValuesAreWrittenAsTheyAre) {
    // At a maximum of 1023: -0.0001 rounds to 0, 2 becomes 2046 and -1 becomes -1023, while 1e300
    // becomes the largest long.
    const auto lut = curves({-0.0001, 2}, {-1, 1e300}, {0, 1});
    EXPECT_EQ(discreet().stringFromLUT(*lut, discreetOptions(1023, 2, 3)),
              "LUT: 3 2 1024\n\n0\n2046\n-1023\n9223372036854775807\n0\n1023\n");
}

TEST(LUTFormatterDiscreet1DLUTWriting, RefusesOptionsOutsideItsChoices) {
    const auto lut = LUT1D::LUTIdentityOfSize(4, 0, 1);
    // Refused in turn: an unknown variant, two channels, a maximum of 0, and Nuke with no
    // integerMaxOutput.
    const Dictionary refused[] = {
        options({{"fileTypeVariant", "Flame"}}),
        options({{"fileTypeVariant", "Discreet"}, {"integerMaxOutput", 4095}, {"lutChannels", 2}}),
        options({{"fileTypeVariant", "Discreet"}, {"integerMaxOutput", 0}, {"lutChannels", 3}}),
        options({{"fileTypeVariant", "Nuke"}, {"lutChannels", 3}}),
    };
    for (const auto& o : refused) {
        try {
            discreet().stringFromLUT(*lut, o);
            // Reached only when stringFromLUT returns instead of throwing.
            ADD_FAILURE() << o.dump();
        } catch (const LUTException& e) {
            EXPECT_EQ(e.name(), "Discreet1DWriterError");
            // rfind at position 0 succeeds only if the reason starts with the prefix.
            EXPECT_EQ(e.reason().rfind("Options don't pass the spec: ", 0), 0u) << e.reason();
        }
    }
}

TEST(LUTFormatterDiscreet1DLUTWriting, RewritingReproducesEitherDiscreetHeader) {
    // header[5] is the channel digit after "LUT: ". Step 7 takes entries beyond the maximum of 7,
    // and they must still be written back unchanged. The passthrough options must bring back the
    // depth field exactly as it was, present or absent.
    for (const std::string header : {"LUT: 3 8\n\n", "LUT: 3 8 4096\n\n", "LUT: 1 8 1024\n\n"}) {
        const size_t lines = header[5] == '3' ? 24 : 8;
        const std::string text = header + rampLines(lines, 0, 7);
        const LUTPtr lut = read(text);
        EXPECT_EQ(discreet().stringFromLUT(*lut, lut->passthroughFileOptions()), text);
    }
}

TEST(LUTFormatterDiscreet1DLUTConformance, MonoAveragesTheCurvesAfterTheBaseSteps) {
    // Channel averages per entry: (0+0+0)/3 = 0, (0.25+0.5+0.75)/3 = 0.5, (0.5+1+0)/3 = 0.5 and 1.
    const auto lut = curves({0, 0.25, 0.5, 1}, {0, 0.5, 1, 1}, {0, 0.75, 0, 1});
    const auto mono = discreetOptions(4095, 4, 1);
    const auto steps = discreet().conformanceLUTActionsForLUT(*lut, mono);
    ASSERT_EQ(steps.size(), 1u);
    // An RGB layout of matching size needs no steps at all.
    EXPECT_EQ(discreet().conformanceLUTActionsForLUT(*lut, discreetOptions(4095, 4, 3)).size(), 0u);
    // A cube needs converting first; the averaging comes last.
    const auto cubeSteps = discreet().conformanceLUTActionsForLUT(*LUT3D::LUTIdentityOfSize(5, 0, 1), mono);
    // A 3D cube needs two steps before the averaging, and the averaging must come last.
    ASSERT_EQ(cubeSteps.size(), 3u);
    EXPECT_EQ(cubeSteps.back()->actionName(), steps[0]->actionName());

    const LUTPtr conformed = lut->LUTByConformingLUTWithOptions(mono);
    const std::string text = discreet().stringFromLUT(*conformed, mono);
    // Averages 0, 0.5, 0.5 and 1; 0.5 is 2047.5, the nearest integer away
    // from zero 2048.
    EXPECT_EQ(text, "LUT: 1 4 4096\n\n0\n2048\n2048\n4095\n");
}

// --- the forms other writers use -------------------------------------------

TEST(LUTFormatterDiscreet1DLUTReading, DepthFieldsAndSeparatorsOtherWritersUse) {
    struct Case {
        std::string header;
        std::vector<long> entries;
        std::vector<double> outputs;
        int64_t recordedMaximum;
    };
    // For a float depth, entries are half-float bit patterns: 15360 is 1.0, 14336 is 0.5 and 48128
    // is -1. The recorded maximum is still 65535. Tabs, runs of spaces, trailing blanks and a
    // lower-case "lut:" all have to read the same as the plain form.
    const Case cases[] = {
        // Flame and Smoke write the bits of half floats for float outputs.
        {"LUT: 1 4 65536f", {0, 15360, 14336, 48128}, {0, 1, 0.5, -1}, 65535},
        // The largest half, infinity (held as the largest), NaN (0), the
        // smallest subnormal.
        {"LUT: 1 4 65536F", {31743, 31744, 32256, 1}, {65504, 65504, 0, std::ldexp(1, -24)}, 65535},
        // Only 65536 with an "f" is a float depth.
        {"LUT: 1 4 4096f", {0, 4095, 2048, 1}, {0, 1, 2048 / 4095.0, 1 / 4095.0}, 4095},
        {"LUT: 1 4 65536", {0, 65535, 15360, 1}, {0, 1, 15360 / 65535.0, 1 / 65535.0}, 65535},
        {"LUT:\t1\t4", {0, 3, 2, 1}, {0, 1, 2 / 3.0, 1 / 3.0}, 3},
        {"LUT:   1    4    1024", {0, 1023, 512, 1}, {0, 1, 512 / 1023.0, 1 / 1023.0}, 1023},
        {"LUT: \t1 \t 4 \t 4096  ", {0, 4095, 2048, 1}, {0, 1, 2048 / 4095.0, 1 / 4095.0}, 4095},
        {"lut: 1 4 1024", {0, 1023, 512, 1}, {0, 1, 512 / 1023.0, 1 / 1023.0}, 1023},
    };
    for (const auto& c : cases) {
        // A comment that itself holds "LUT" and two numbers must not be taken for the header, and
        // the comment after the entries must be ignored.
        std::string text = "# a comment that names a LUT 5 6\n" + c.header + "\n";
        for (long entry : c.entries)
            text += std::to_string(entry) + "\n";
        text += "# end of the LUT\n";
        SCOPED_TRACE(text);
        const LUTPtr lut = read(text);
        ASSERT_EQ(lut->size(), c.entries.size());
        for (size_t i = 0; i < c.outputs.size(); ++i)
            EXPECT_DOUBLE_EQ(lut->colorAtR(i, i, i)->red(), c.outputs[i]) << i;
        EXPECT_EQ(lut->passthroughFileOptions()["discreet"]["integerMaxOutput"], c.recordedMaximum);
        EXPECT_EQ(lut->passthroughFileOptions()["discreet"]["lutChannels"], 1);
    }
}

TEST(LUTFormatterDiscreet1DLUTReading, OtherFilesNamedLutAndBadHalfFloatsAreRefused) {
    struct Case {
        std::string text;
        std::string reason;
    };
    // A Houdini file is recognised by "Version", even after a blank line and leading spaces. Half
    // entries must be codes from 0 to 65535.
    const Case cases[] = {
        {"Version\t\t1\nFormat\t\tany\nType\t\tRGB\nLength\t\t2\nLUT:\nR {\n\t0.0\n\t1.0\n}\n",
         "This is a Houdini LUT (it starts with \"Version\"), not a Discreet 1D LUT."},
        {"\n  Version 3\nLUT: 1 2\n0\n1\n",
         "This is a Houdini LUT (it starts with \"Version\"), not a Discreet 1D LUT."},
        {"LUT: 1 2 65536f\n0\n65536\n", "Half float out of range (0 to 65535): \"65536\""},
        {"LUT: 1 2 65536f\n-1\n0\n", "Half float out of range (0 to 65535): \"-1\""},
    };
    for (const auto& c : cases) {
        LUTError error;
        EXPECT_EQ(LUT::LUTFromData(bytesOf(c.text), "discreet", &error), nullptr) << c.text;
        EXPECT_EQ(error.errorName(), "Discreet1DParserError") << c.text;
        EXPECT_EQ(error.localizedDescription(), c.reason) << c.text;
    }
}

// --- tables of 65536 entries: indexed by half floats -------------------------

// A table of 65536 half-float entries, one line per code, per channel.
std::string halfTable(const std::vector<std::function<uint16_t(uint16_t)>>& channels) {
    // Writes the channel count, 65536 entries and a float depth, then a blank line, then each
    // channel's 65536 codes in turn.
    std::string text = "LUT: " + std::to_string(channels.size()) + " 65536 65536f\n\n";
    for (const auto& entry : channels)
        for (uint32_t code = 0; code < 65536; ++code)
            text += std::to_string(entry(static_cast<uint16_t>(code))) + "\n";
    return text;
}

// Half codes whose order follows their values: 0x0000 (0) to 0x3C00 (1) to
// 0x4400 (4) to 0x7BFF (65504); 0x8000 (-0) to 0xBC00 (-1) to 0xFBFF (-65504).
constexpr uint16_t kHalfOne = 0x3C00, kHalfFour = 0x4400, kHalfMinusOne = 0xBC00;
// The sign bit is the top bit of a half code, so 0x8000 (-0) and every larger code is negative.
bool isNegativeCode(uint16_t code) {
    return code >= 0x8000;
}

TEST(LUTFormatterDiscreet1DLUTHalfIndexed, IdentityOfHalfOutputsCoversTheWholeHalfRange) {
    // Each code maps to itself, so outputs move across the whole finite half range and the domain
    // comes out as ±65504.
    const LUTPtr lut = read(halfTable({[](uint16_t code) { return code; }}));
    EXPECT_EQ(lut->inputLowerBound(), -65504.0);
    EXPECT_EQ(lut->inputUpperBound(), 65504.0);
    for (double x : {-65504.0, -300.25, -1.0, -0.001, 0.0, 0.1, 0.234, 1.0, 2.5, 1000.0, 65504.0}) {
        // Straight between any two codes, so the even curve is exact too.
        EXPECT_NEAR(lut->colorAtColor(LUTColor(x, x, x)).green(), x, 1e-7 * std::max(1.0, std::abs(x))) << x;
    }
    // Beyond the largest half a lookup stays at it, as OpenColorIO's does.
    EXPECT_NEAR(lut->colorAtColor(LUTColor(1e6, 1e6, 1e6)).red(), 65504.0, 1e-6);
}

TEST(LUTFormatterDiscreet1DLUTHalfIndexed, DomainIsWhereAnyChannelMovesWidenedToZeroToOne) {
    // Red clamps to [0, 1], green to [0, 4], blue to [-1, 1]: flat beyond.
    auto clampCode = [](uint16_t code, uint16_t low, uint16_t high) -> uint16_t {
        // Among negative codes a larger code is more negative, so any code above low is cut back
        // to low. Low 0x8000 holds red and green at -0, and kHalfMinusOne holds blue at -1.
        if (isNegativeCode(code)) return code > low ? low : code; // larger codes, more negative
        return code > high ? high : code;
    };
    const std::string text = halfTable({[&](uint16_t c) { return clampCode(c, 0x8000, kHalfOne); },
                                        [&](uint16_t c) { return clampCode(c, 0x8000, kHalfFour); },
                                        [&](uint16_t c) { return clampCode(c, kHalfMinusOne, kHalfOne); }});
    // Outputs move only over [0, 1], [0, 4] and [-1, 1], so the domain is their union, [-1, 4].
    const LUTPtr lut = read(text);
    EXPECT_EQ(lut->inputLowerBound(), -1.0);
    EXPECT_EQ(lut->inputUpperBound(), 4.0);
    // Reading records the 65536 size, so a rewrite keeps the half-indexed layout.
    EXPECT_EQ(lut->passthroughFileOptions()["discreet"]["lutSize"], 65536);
    for (double x : {-100.0, -1.0, -0.5, -1e-5, 0.0, 1e-5, 0.2, 0.7, 1.0, 1.5, 3.999, 4.0, 9.0, 60000.0}) {
        const LUTColor out = lut->colorAtColor(LUTColor(x, x, x));
        // Half spacing is 2^-10 of the value at most; the kinks fall between
        // even samples, which cuts their corners by a quarter step.
        const double tolerance = std::max(std::abs(x) * std::ldexp(1, -10), 1e-4);
        EXPECT_NEAR(out.red(), std::clamp(x, 0.0, 1.0), tolerance) << x;
        EXPECT_NEAR(out.green(), std::clamp(x, 0.0, 4.0), tolerance) << x;
        EXPECT_NEAR(out.blue(), std::clamp(x, -1.0, 1.0), tolerance) << x;
    }
}

TEST(LUTFormatterDiscreet1DLUTHalfIndexed, EveryCodeOfTheDomainReadsBackWithinOneStep) {
    // Integer outputs at 10, 12 and 16 bits of curves steep near zero, where
    // half codes crowd. Pure power curves rise without bound at 0, which even
    // samples cannot follow just above it: they are held to a step from 1e-4.
    auto rec709 = [](double x) { return x < 0.018 ? 4.5 * x : 1.099 * std::pow(x, 0.45) - 0.099; };
    struct Case {
        std::string name;
        int64_t maximum;
        std::function<double(double)> curve;
        double checkedFrom;
    };
    const Case cases[] = {
        {"log toe", 1023,
         [](double x) { return std::clamp((std::log2(std::max(x, 1e-9)) + 12) / 16, 0.0, 1.0); }, -INFINITY},
        {"video gamma", 65535, [&](double x) { return rec709(std::clamp(x, 0.0, 1.0)); }, -INFINITY},
        {"video gamma over 0 to 8", 4095, [&](double x) { return rec709(std::clamp(x / 8, 0.0, 1.0)); },
         -INFINITY},
        {"square root", 65535, [](double x) { return std::sqrt(std::clamp(x, 0.0, 1.0)); }, 1e-4},
        {"power over 0 to 8", 4095, [](double x) { return std::pow(std::clamp(x / 8, 0.0, 1.0), 1 / 2.4); },
         1e-4},
    };
    for (const auto& c : cases) {
        std::vector<long> entries(65536);
        // The depth field is the maximum plus one, for example 1024 for 10-bit entries.
        std::string text = "LUT: 1 65536 " + std::to_string(c.maximum + 1) + "\n";
        for (uint32_t code = 0; code < 65536; ++code) {
            // halfIndexedInput maps infinities to ±65504 and NaN to 0, so every code gets a finite
            // input.
            const double x = halfIndexedInput(static_cast<uint16_t>(code));
            entries[code] = std::lround(c.curve(x) * double(c.maximum));
            text += std::to_string(entries[code]) + "\n";
        }
        const LUTPtr lut = read(text);
        SCOPED_TRACE(c.name);
        double worst = 0;
        for (uint32_t code = 0; code < 65536; ++code) {
            const double x = halfFloatValue(static_cast<uint16_t>(code));
            // Infinite and NaN codes, -0, and positive inputs below checkedFrom are skipped. For
            // the power curves that leaves out the region just above 0, where the slope grows
            // without bound.
            if (!std::isfinite(x) || code == 0x8000 || (x > 0 && x < c.checkedFrom)) continue;
            const double mine = lut->colorAtColor(LUTColor(x, x, x)).red();
            // The lookup is scaled back to integers and compared with the entry written for that
            // code. Over all codes checked, the largest difference must stay within one integer.
            worst = std::max(worst, std::abs(mine * double(c.maximum) - double(entries[code])));
        }
        EXPECT_LE(worst, 1.0);
        EXPECT_LE(lut->inputLowerBound(), 0.0);
        EXPECT_GE(lut->inputUpperBound(), 1.0);
    }
}

TEST(LUTFormatterDiscreet1DLUTHalfIndexed, HalfFloatsOfTheFormat) {
    struct Case {
        uint16_t bits;
        double value;
    };
    // Subnormals step by 2^-24 up to 0x03FF; 0x0400 is the smallest normal half, 2^-14. For finite
    // codes halfIndexedInput agrees with halfFloatValue.
    const Case cases[] = {
        {0x0000, 0.0},
        {0x0001, std::ldexp(1, -24)},
        {0x03FF, std::ldexp(1023, -24)},
        {0x0400, std::ldexp(1, -14)},
        {0x3555, 0.333251953125},
        {0x3C00, 1.0},
        {0x3C01, 1.0 + std::ldexp(1, -10)},
        {0x7BFF, 65504.0},
        {0xC000, -2.0},
        {0xFBFF, -65504.0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(halfFloatValue(c.bits), c.value) << c.bits;
        EXPECT_EQ(halfIndexedInput(c.bits), c.value) << c.bits;
    }
    EXPECT_EQ(halfFloatValue(0x7C00), INFINITY);
    EXPECT_EQ(halfFloatValue(0xFC00), -INFINITY);
    EXPECT_TRUE(std::isnan(halfFloatValue(0x7E00)));
    EXPECT_TRUE(std::signbit(halfFloatValue(0x8000)));
    // A lookup clamps the infinities to the largest half and treats NaN as 0.
    EXPECT_EQ(halfIndexedInput(0x7C00), 65504.0);
    EXPECT_EQ(halfIndexedInput(0xFC00), -65504.0);
    // 0x7E01 is a NaN with a different payload from 0x7E00, and it too maps to 0.
    EXPECT_EQ(halfIndexedInput(0x7E01), 0.0);
}

// 0.375 + x / 8 over [-3, 5]: outputs within [0, 1], inputs beyond.
std::shared_ptr<LUT1D> wideGrade() {
    // Nine samples at x = -3 to 5 in steps of 1; x = -3 gives 0 and x = 5 gives 1.
    LUT1D::Curve curve;
    for (int i = 0; i < 9; ++i)
        curve.push_back((i - 3) / 8.0 + 0.375);
    return LUT1D::LUT1DWithRedCurve(curve, curve, curve, -3, 5);
}

// Line `code` of the first table of a written file ("LUT:" line, blank line,
// then the entries).
long entryAt(const std::string& text, size_t code, size_t channel = 0) {
    std::istringstream lines(text);
    std::string line;
    // The counter advances only when a line is read, so a short text ends the loop early. The skip
    // covers the "LUT:" line, the blank line, 65536 lines per earlier channel and then `code`
    // lines.
    for (size_t i = 0; i < 2 + channel * 65536 + code && std::getline(lines, line);)
        ++i;
    std::getline(lines, line);
    // Throws if that line is not a number.
    return std::stol(line);
}

TEST(LUTFormatterDiscreet1DLUTHalfIndexed, WritingSamplesTheCurvesAtEveryHalfFloat) {
    // A domain other than [0, 1] is kept, not re-bounded.
    const auto lut = wideGrade();
    const auto options = discreetOptions(65535, 65536, 3);
    // A half-indexed layout keeps the grade's own domain, so no bound change or resize is needed.
    EXPECT_TRUE(discreet().conformanceLUTActionsForLUT(*lut, options).empty());
    const std::string text = discreet().stringFromLUT(*lut->LUTByConformingLUTWithOptions(options), options);
    // At 16 bits the maximum is the size minus one, so no depth field is written.
    EXPECT_EQ(text.substr(0, 14), "LUT: 3 65536\n\n");
    struct Case {
        uint16_t code;
        double output;
    };
    // Inputs are the half values of the codes: 2 (0x4000) gives 0.625; 5 and 6 lie at or beyond
    // the top of the domain, as does +inf, and give 1; -3 and -4 give 0, as does -inf. NaN and -0
    // are sampled at 0, giving 0.375.
    const Case cases[] = {
        {0x0000, 0.375},
        {0x3C00, 0.5},
        {0x4000, 0.625},
        {0x4500, 1.0},
        {0x4600, 1.0},
        {0xC000, 0.125},
        {0xC200, 0.0},
        {0xC400, 0.0},
        {0x7C00, 1.0},
        {0xFC00, 0.0},
        {0x7E00, 0.375},
        {0x8000, 0.375},
        {0x2E66, 0.375 + 0.0999755859375 / 8},
    };
    for (const auto& c : cases)
        for (size_t channel : {0, 2})
            // Truncated or rounded, the integer is within one of the value.
            EXPECT_NEAR(double(entryAt(text, c.code, channel)), c.output * 65535, 1.0) << c.code;

    // Read back: the same curve over its own domain.
    const LUTPtr back = read(text);
    // The re-read domain must still cover [-3, 5].
    EXPECT_LE(back->inputLowerBound(), -3.0);
    EXPECT_GE(back->inputUpperBound(), 5.0);
    for (double x : {-3.0, -1.5, 0.0, 0.3, 1.0, 2.75, 5.0})
        EXPECT_NEAR(back->colorAtColor(LUTColor(x, x, x)).blue(), lut->colorAtColor(LUTColor(x, x, x)).blue(),
                    2.0 / 65535)
            << x;
}

TEST(LUTFormatterDiscreet1DLUTConformance, StepsPerLayout) {
    const auto wide = wideGrade();
    const auto cube = LUT3D::LUTIdentityOfSize(5, 0, 1);
    // Reduces the steps to their ids so whole sequences can be compared.
    auto ids = [](const std::vector<LUTActionPtr>& steps) {
        std::vector<std::string> names;
        for (const auto& step : steps)
            names.push_back(step->actionID());
        return names;
    };
    using Names = std::vector<std::string>;
    // Half-indexed tables are sampled from the curves as they are.
    EXPECT_EQ(ids(discreet().conformanceLUTActionsForLUT(*wide, discreetOptions(4095, 65536, 3))), Names{});
    EXPECT_EQ(ids(discreet().conformanceLUTActionsForLUT(*cube, discreetOptions(4095, 65536, 3))),
              Names{"ConvertTo1D"});
    // Mono still needs its averaging step, but no resize, because the half-indexed table is
    // sampled from the curves as they are.
    const auto monoSteps =
        ids(discreet().conformanceLUTActionsForLUT(*wide, discreetOptions(4095, 65536, 1)));
    ASSERT_EQ(monoSteps.size(), 1u);
    EXPECT_NE(monoSteps[0], "Resize");
    // Evenly indexed tables are re-bounded to [0, 1] and resized.
    EXPECT_EQ(ids(discreet().conformanceLUTActionsForLUT(*wide, discreetOptions(4095, 1024, 3))),
              (Names{"ChangeInputBounds", "Resize"}));
}

TEST(LUTFormatterDiscreet1DLUTConformance, NukeLengthsAreOnesEveryReaderMapsToADepth) {
    // Sizes up to 256 become 256, up to 1024 become 1024, and anything larger, 65536 included,
    // becomes 4096.
    const std::pair<size_t, size_t> cases[] = {{2, 256},     {33, 256},    {256, 256},
                                               {257, 1024},  {1024, 1024}, {1025, 4096},
                                               {4096, 4096}, {4097, 4096}, {65536, 4096}};
    for (const auto& [size, length] : cases) {
        EXPECT_EQ(LUTFormatterDiscreet1DLUT::nukeTableLength(size), length) << size;
        const auto lut = LUT1D::LUTIdentityOfSize(size, 0, 1);
        const auto options = nukeOptions(4095, 3);
        const LUTPtr conformed = lut->LUTByConformingLUTWithOptions(options);
        EXPECT_EQ(conformed->size(), length) << size;
        const std::string text = discreet().stringFromLUT(*conformed, options);
        // At 4096 entries the 12-bit maximum is the size minus one, so the depth field is left
        // out; shorter tables write " 4096".
        EXPECT_NE(text.find("\nLUT: 3 " + std::to_string(length) + (length == 4096 ? "\n" : " 4096\n")),
                  std::string::npos)
            << size;
    }
}

TEST(LUTFormatterDiscreet1DLUTWriting, EveryLayoutReadsBackAsWritten) {
    // Three different curves, outputs within [0, 1].
    LUT1D::Curve red, green, blue;
    for (int i = 0; i < 700; ++i) {
        const double x = i / 699.0;
        red.push_back(std::pow(x, 2.2));
        green.push_back(0.05 + 0.9 * std::sqrt(x));
        blue.push_back(0.5 - 0.5 * std::cos(x * 3.141592653589793));
    }
    const auto source = LUT1D::LUT1DWithRedCurve(red, green, blue, 0, 1);
    std::vector<Dictionary> layouts;
    // Three depths by two channel counts by four table forms (three Discreet sizes and Nuke) make
    // 18 layouts.
    for (int maximum : {1023, 4095, 65535})
        for (int channels : {3, 1}) {
            for (int size : {1024, 4096, 65536})
                layouts.push_back(discreetOptions(maximum, size, channels));
            layouts.push_back(nukeOptions(maximum, channels));
        }
    for (const auto& options : layouts) {
        SCOPED_TRACE(options.dump());
        const double maximum = options["discreet"]["integerMaxOutput"].get<double>();
        const LUTPtr conformed = source->LUTByConformingLUTWithOptions(options);
        const std::string text = discreet().stringFromLUT(*conformed, options);
        const LUTPtr back = read(text);
        // Every option written must come back in the passthrough options with the same value.
        for (const auto& [key, value] : options["discreet"].items())
            EXPECT_EQ(back->passthroughFileOptions()["discreet"][key], value) << key;
        // Sampled at 41 evenly spaced inputs from 0 to 1.
        for (int i = 0; i <= 40; ++i) {
            const double x = i / 40.0;
            const LUTColor meant = conformed->colorAtColor(LUTColor(x, x, x));
            const LUTColor got = back->colorAtColor(LUTColor(x, x, x));
            // One integer step; half-indexed tables also interpolate between
            // codes (2^-11 apart just below 1).
            const double tolerance = 1.0 / maximum + 1e-6;
            EXPECT_NEAR(got.red(), meant.red(), tolerance) << x;
            EXPECT_NEAR(got.green(), meant.green(), tolerance) << x;
            EXPECT_NEAR(got.blue(), meant.blue(), tolerance) << x;
        }
        // Written again as read, the file is the same, or within a step for
        // half-indexed tables, which come back re-sampled.
        const std::string again = discreet().stringFromLUT(*back, back->passthroughFileOptions());
        // Evenly indexed files must be rewritten byte for byte.
        if (options["discreet"].value("lutSize", 0) != 65536) {
            EXPECT_EQ(again, text);
        } else {
            // Half-indexed rewrites only need the same length rounded down to thousands of bytes.
            // Re-sampled entries may change a digit, so every 97th code is compared within one
            // integer.
            ASSERT_EQ(again.size() / 1000, text.size() / 1000);
            for (uint32_t code = 0; code < 65536; code += 97)
                EXPECT_NEAR(entryAt(again, code), entryAt(text, code), 1) << code;
        }
    }
}

} // namespace
} // namespace tintwell
