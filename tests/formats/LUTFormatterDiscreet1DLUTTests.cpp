#include <gtest/gtest.h>

#include "lut/formats/LUTError.h"
#include "lut/formats/LUTFormatterDiscreet1DLUT.h"
#include "lut/model/LUT1D.h"
#include "lut/model/LUT3D.h"
#include "lut/model/LUTAction.h"
#include "lut/model/LUTException.h"

namespace tintwell {
namespace {

const LUTFormatterDiscreet1DLUT& discreet() {
    return LUTFormatterDiscreet1DLUT::shared();
}

Bytes bytesOf(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

LUTPtr read(const std::string& text) {
    return discreet().LUTFromData(bytesOf(text));
}

// `count` data lines holding first, first + step, ...
std::string rampLines(size_t count, long first = 0, long step = 1) {
    std::string text;
    for (size_t i = 0; i < count; ++i)
        text += std::to_string(first + step * static_cast<long>(i)) + "\n";
    return text;
}

Dictionary options(const Dictionary& mine) {
    return Dictionary{{"discreet", mine}};
}

Dictionary discreetOptions(int maximum, int size, int channels) {
    return options({{"fileTypeVariant", "Discreet"},
                    {"integerMaxOutput", maximum},
                    {"lutSize", size},
                    {"lutChannels", channels}});
}

Dictionary nukeOptions(int maximum, int channels) {
    return options({{"fileTypeVariant", "Nuke"}, {"integerMaxOutput", maximum}, {"lutChannels", channels}});
}

std::shared_ptr<LUT1D> curves(std::vector<double> red, std::vector<double> green, std::vector<double> blue) {
    return LUT1D::LUT1DWithRedCurve(std::move(red), std::move(green), std::move(blue), 0, 1);
}

TEST(LUTFormatterDiscreet1DLUTIdentity, DescribesItself) {
    EXPECT_EQ(discreet().formatterID(), "discreet");
    EXPECT_EQ(discreet().nameWithExtensions(), "Discreet 1D LUT (.lut)");
    EXPECT_EQ(discreet().utiString(), "com.discreet.lut");
    EXPECT_EQ(discreet().outputType(), LUTFormatterOutputType::LUT1D);
    EXPECT_EQ(discreet().defaultOptions(), discreetOptions(4095, 4096, 3));
    EXPECT_EQ(discreet().defaultOptions()["discreet"].begin().key(), "fileTypeVariant");
    const Dictionary specs = discreet().allOptions();
    ASSERT_EQ(specs.size(), 2u);
    EXPECT_EQ(specs[0]["fileTypeVariant"], "Discreet");
    EXPECT_EQ(specs[0]["lutSize"].dump(), R"({"1024":1024,"4096":4096,"65536":65536})");
    EXPECT_EQ(specs[0]["integerMaxOutput"].dump(), R"({"10-bit":1023,"12-bit":4095,"16-bit":65535})");
    EXPECT_EQ(specs[0]["lutChannels"].dump(), R"({"RGB":3,"Mono":1})");
    EXPECT_EQ(specs[1]["fileTypeVariant"], "Nuke");
    EXPECT_FALSE(specs[1].contains("lutSize"));
    EXPECT_TRUE(discreet().optionsAreValid(nukeOptions(1023, 1)));
    EXPECT_FALSE(discreet().optionsAreValid(options({{"fileTypeVariant", "Flame"}})));
}

TEST(LUTFormatterDiscreet1DLUTReading, RangeVariantAndChannelsFromTheHeader) {
    struct Case {
        std::string header;
        size_t entries;
        size_t dataLines;
        Dictionary passthrough;
    };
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
        std::string text = c.header + rampLines(c.dataLines);
        if (c.header.find('\r') != std::string::npos)
            for (size_t at = c.header.size(); (at = text.find('\n', at)) != std::string::npos; at += 2)
                text.replace(at, 1, "\r\n");
        const LUTPtr lut = read(text);
        SCOPED_TRACE(c.header);
        EXPECT_EQ(lut->size(), c.entries);
        EXPECT_EQ(lut->passthroughFileOptions(), Dictionary({{"discreet", c.passthrough}}));
        const double maximum = c.passthrough["integerMaxOutput"].get<double>();
        const bool mono = c.passthrough["lutChannels"] == 1;
        const LUTColor last = *lut->colorAtR(c.entries - 1, c.entries - 1, c.entries - 1);
        // Red entries come first, then green, then blue; mono is one curve.
        EXPECT_DOUBLE_EQ(last.red(), double(c.entries - 1) / maximum);
        EXPECT_DOUBLE_EQ(last.green(), double(mono ? c.entries - 1 : 2 * c.entries - 1) / maximum);
        EXPECT_DOUBLE_EQ(last.blue(), double(mono ? c.entries - 1 : 3 * c.entries - 1) / maximum);
    }
}

TEST(LUTFormatterDiscreet1DLUTReading, OldMacLineEndsAndACommentBlock) {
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
    const Case cases[] = {
        {"", "Couldn't find start of LUT data lines."},
        {"LUT: 3 4\n", "Couldn't find start of LUT data lines."},
        {"LUT: 3 2\n1.5E3\n", "Couldn't find start of LUT data lines."},
        {"LUT: 2 2\n" + rampLines(4), "Invalid LUT channels (1 or 3 only)."},
        {rampLines(6), "Invalid LUT channels (1 or 3 only)."},
        {"LUT:\t3\t2\n" + rampLines(6), "Invalid LUT channels (1 or 3 only)."},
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
        EXPECT_EQ(LUT::LUTFromData(bytesOf(c.text), "discreet", &error), nullptr) << c.text;
        EXPECT_EQ(error.errorName(), "Discreet1DParserError") << c.text;
        EXPECT_EQ(error.localizedDescription(), c.reason) << c.text;
        EXPECT_EQ(error.lutFormatterName(), "Discreet 1D LUT");
    }
}

TEST(LUTFormatterDiscreet1DLUTReading, NotUTF8GivesNoLines) {
    LUTError error;
    EXPECT_EQ(LUT::LUTFromData(bytesOf("LUT: 1 2\n0\n\xFF\n"), "discreet", &error), nullptr);
    EXPECT_EQ(error.localizedDescription(), "Couldn't find start of LUT data lines.");
}

TEST(LUTFormatterDiscreet1DLUTReading, AByteOrderMarkBeforeTheHeaderIsHarmless) {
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
         "# Exported from Tintwell\n#\nLUT: 1 4\n\n0\n512\n1023\n1023\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(discreet().stringFromLUT(*lut, c.options), c.text) << c.options.dump();
}

TEST(LUTFormatterDiscreet1DLUTWriting, OutOfRangeValuesAreWrittenAsTheyAre) {
    const auto lut = curves({-0.0001, 2}, {-1, 1e300}, {0, 1});
    EXPECT_EQ(discreet().stringFromLUT(*lut, discreetOptions(1023, 2, 3)),
              "LUT: 3 2 1024\n\n0\n2046\n-1023\n9223372036854775807\n0\n1023\n");
}

TEST(LUTFormatterDiscreet1DLUTWriting, RefusesOptionsOutsideItsChoices) {
    const auto lut = LUT1D::LUTIdentityOfSize(4, 0, 1);
    const Dictionary refused[] = {
        options({{"fileTypeVariant", "Flame"}}),
        options({{"fileTypeVariant", "Discreet"}, {"integerMaxOutput", 4095}, {"lutChannels", 2}}),
        options({{"fileTypeVariant", "Discreet"}, {"integerMaxOutput", 0}, {"lutChannels", 3}}),
        options({{"fileTypeVariant", "Nuke"}, {"lutChannels", 3}}),
    };
    for (const auto& o : refused) {
        try {
            discreet().stringFromLUT(*lut, o);
            ADD_FAILURE() << o.dump();
        } catch (const LUTException& e) {
            EXPECT_EQ(e.name(), "Discreet1DWriterError");
            EXPECT_EQ(e.reason().rfind("Options don't pass the spec: ", 0), 0u) << e.reason();
        }
    }
}

TEST(LUTFormatterDiscreet1DLUTWriting, RewritingReproducesEitherDiscreetHeader) {
    for (const std::string header : {"LUT: 3 8\n\n", "LUT: 3 8 4096\n\n", "LUT: 1 8 1024\n\n"}) {
        const size_t lines = header[5] == '3' ? 24 : 8;
        const std::string text = header + rampLines(lines, 0, 7);
        const LUTPtr lut = read(text);
        EXPECT_EQ(discreet().stringFromLUT(*lut, lut->passthroughFileOptions()), text);
    }
}

TEST(LUTFormatterDiscreet1DLUTConformance, MonoAveragesTheCurvesAfterTheBaseSteps) {
    const auto lut = curves({0, 0.25, 0.5, 1}, {0, 0.5, 1, 1}, {0, 0.75, 0, 1});
    const auto mono = discreetOptions(4095, 4, 1);
    const auto steps = discreet().conformanceLUTActionsForLUT(*lut, mono);
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(discreet().conformanceLUTActionsForLUT(*lut, discreetOptions(4095, 4, 3)).size(), 0u);
    // A cube needs converting first; the averaging comes last.
    const auto cubeSteps = discreet().conformanceLUTActionsForLUT(*LUT3D::LUTIdentityOfSize(5, 0, 1), mono);
    ASSERT_EQ(cubeSteps.size(), 3u);
    EXPECT_EQ(cubeSteps.back()->actionName(), steps[0]->actionName());

    const LUTPtr conformed = lut->LUTByConformingLUTWithOptions(mono);
    const std::string text = discreet().stringFromLUT(*conformed, mono);
    // Averages 0, 0.5, 0.5 and 1; 0.5 is 2047.5, the nearest integer away
    // from zero 2048.
    EXPECT_EQ(text, "LUT: 1 4 4096\n\n0\n2048\n2048\n4095\n");
}

} // namespace
} // namespace tintwell
