/*
 * These tests drive the shared 3dl formatter through its self-description, option checks, reading,
 * writing and round trips, building each file's text from small helpers. optionsFor builds the
 * nested "3dl" option dictionary, and shaperLine, integerData and identityData produce shaper
 * header lines and integer data in file order. openError opens raw bytes through LUT::LUTFromData
 * to capture the LUTError. The reading cases pin how the header and the largest data value choose
 * the variant, lattice size and recorded maximum. The writing cases pin headers, rounding and
 * refusals, and the round trips check that the passthrough options write the same file again.
 */
#include <cmath>
#include <functional>
#include <sstream>

#include <gtest/gtest.h>

#include "../model/LUTTestSupport.h"
#include "lut/formats/formatters/LUTFormatter3DL.h"
#include "lut/model/LUT3D.h"
#include "lut/model/LUTError.h"
#include "lut/model/LUTException.h"

namespace tintwell {
namespace {

using testing::cubeFrom;
using testing::twisted;

// Every test reaches the formatter through its shared instance rather than building its own.
const LUTFormatter3DL& formatter() {
    return LUTFormatter3DL::shared();
}

// Wraps one variant's options under the "3dl" key. A nullopt maximum leaves integerMaxOutput out
// altogether, which is how the tests state Assimilate options and an invalid Nuke option alike.
Dictionary optionsFor(const std::string& variant, std::optional<int> maximum, int size) {
    Dictionary mine{{"fileTypeVariant", variant}};
    if (maximum) mine["integerMaxOutput"] = *maximum;
    mine["lutSize"] = size;
    return Dictionary{{"3dl", mine}};
}

// Space-separated values with no leading or trailing space; an empty vector gives an empty string.
std::string joined(const std::vector<long>& values) {
    std::string text;
    for (long value : values)
        text.append(text.empty() ? "" : " ").append(std::to_string(value));
    return text;
}

// The input code values of a shaper line: n values from 0 to `last`.
std::string shaperLine(size_t n, long last) {
    std::vector<long> values;
    for (size_t i = 0; i < n; ++i)
        values.push_back(std::lround(double(i) * double(last) / double(n - 1)));
    return joined(values);
}

// n^3 data lines in file order (blue fastest), entry (r, g, b) holding
// value(r, g, b) as three integers.
std::string integerData(size_t n, const std::function<std::array<long, 3>(size_t, size_t, size_t)>& value) {
    std::string text;
    // Red outermost and blue innermost, so blue varies fastest and the k-th line is entry r * n *
    // n + g * n + b.
    for (size_t r = 0; r < n; ++r)
        for (size_t g = 0; g < n; ++g)
            for (size_t b = 0; b < n; ++b) {
                const auto v = value(r, g, b);
                text += joined({v[0], v[1], v[2]}) + "\n";
            }
    return text;
}

// The identity at `maximum`: index * maximum / (n - 1), truncated.
std::string identityData(size_t n, long maximum) {
    return integerData(n, [=](size_t r, size_t g, size_t b) {
        // Truncated rather than rounded: with n = 5 and maximum 1023, index 1 gives 255.75, kept
        // as 255. The depth test below relies on this truncation.
        auto at = [&](size_t i) { return long(double(i) * double(maximum) / double(n - 1)); };
        return std::array<long, 3>{at(r), at(g), at(b)};
    });
}

// Copies the characters byte for byte, so line ends and any prefix bytes reach the reader
// unchanged.
Bytes bytesOf(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// The open entry's error for a file's text.
LUTError openError(const std::string& text) {
    LUTError error;
    // A failure is recorded if the text does open, but the error is returned either way. Only the
    // first 200 characters are printed with a failure.
    EXPECT_EQ(LUT::LUTFromData(bytesOf(text), "3dl", &error), nullptr) << text.substr(0, 200);
    return error;
}

TEST(LUTFormatter3DLIdentity, DescribesItselfAndItsVariants) {
    EXPECT_EQ(formatter().nameWithExtensions(), "Autodesk 3D LUT (.3dl)");
    EXPECT_EQ(formatter().utiString(), "com.autodesk.3dl");
    EXPECT_EQ(formatter().outputType(), LUTFormatterOutputType::LUT3D);
    // The 3dl formatter must be registry entry 0; entries 1 to 3 are pinned in the ARRI look
    // tests.
    EXPECT_EQ(LUTFormatter::registry().front(), &formatter()) << "3dl is the first registered formatter";
    EXPECT_EQ(formatter().defaultOptions(), optionsFor("Nuke", 65535, 32));
    std::vector<std::string> variants;
    for (const auto& spec : formatter().allOptions())
        variants.push_back(spec["fileTypeVariant"]);
    EXPECT_EQ(variants, (std::vector<std::string>{"Lustre", "Flame", "Nuke", "Assimilate", "Legacy"}));
    // Flame offers the three listed depths by label, each mapped to its integer white.
    EXPECT_EQ(formatter().allOptions()[1]["integerMaxOutput"].dump(),
              R"({"10-bit":1023,"12-bit":4095,"16-bit":65535})");
    // Entry 3 is Assimilate, whose data are decimals, so it offers no integer maximum.
    EXPECT_FALSE(formatter().allOptions()[3].contains("integerMaxOutput"));
}

// A maximum must be a positive number: a missing one, zero and the string "4095" are all refused.
// An unknown variant, or options held under another format's key, are refused too.
TEST(LUTFormatter3DLIdentity, OptionsNeedAPositiveMaximumExceptForAssimilate) {
    struct Case {
        Dictionary options;
        bool valid;
    };
    const Case cases[] = {
        {optionsFor("Nuke", 4095, 32), true},
        {optionsFor("Flame", 1000, 64), true}, // any positive maximum, not only the listed depths
        {optionsFor("Assimilate", std::nullopt, 32), true},
        {optionsFor("Nuke", std::nullopt, 32), false},
        {optionsFor("Lustre", 0, 17), false},
        {Dictionary{{"3dl", {{"fileTypeVariant", "Nuke"}, {"integerMaxOutput", "4095"}}}}, false},
        {optionsFor("Baselight", 4095, 32), false},
        {Dictionary{{"cube", {{"fileTypeVariant", "Resolve"}}}}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatter().optionsAreValid(c.options), c.valid) << c.options.dump();
}

// Each header is followed by identity data at the stated maximum. A Mesh line "Mesh a d" gives 2^a
// + 1 points and a white of 2^d - 1: "Mesh 4 12" gives 17 points at 4095, and "Mesh 5 16" gives 33
// at 65535. Without a Mesh line, the shaper's length and last value decide between Legacy, Flame
// and Nuke.
TEST(LUTFormatter3DLReading, HeaderDecidesSizeDepthAndVariant) {
    struct Case {
        std::string header;
        size_t size;
        long dataMaximum;
        Dictionary passthrough;
    };
    const Case cases[] = {
        {"3DMESH\nMesh 4 12\n" + shaperLine(17, 1024) + "\n",
         17,
         4095,
         {{"fileTypeVariant", "Lustre"}, {"integerMaxOutput", 4095}, {"lutSize", 17}}},
        {"3DMESH\nMesh 5 16\n" + shaperLine(33, 1024) + "\n",
         33,
         65535,
         {{"fileTypeVariant", "Lustre"}, {"integerMaxOutput", 65535}, {"lutSize", 33}}},
        // A 1023 shaper means 12-bit data; the common sizes are the legacy layout.
        {shaperLine(17, 1023) + "\n",
         17,
         4095,
         {{"fileTypeVariant", "Legacy"}, {"integerMaxOutput", 4095}, {"lutSize", 17}}},
        {shaperLine(32, 1023) + "\n",
         32,
         4095,
         {{"fileTypeVariant", "Flame"}, {"integerMaxOutput", 4095}, {"lutSize", 32}}},
        {shaperLine(32, 4095) + "\n",
         32,
         4095,
         {{"fileTypeVariant", "Nuke"}, {"integerMaxOutput", 4095}, {"lutSize", 32}}},
        // "3DMESH" is not a Mesh line, and a comment that mentions one decides nothing.
        {"# Mesh 9 9\n3DMESH\n" + shaperLine(17, 65535) + "\n",
         17,
         65535,
         {{"fileTypeVariant", "Nuke"}, {"integerMaxOutput", 65535}, {"lutSize", 17}}},
    };
    for (const auto& c : cases) {
        // The extra line end leaves a blank line between header and data, which the reader must
        // skip.
        const LUTPtr lut = formatter().LUTFromString(c.header + "\n" + identityData(c.size, c.dataMaximum));
        EXPECT_EQ(lut->passthroughFileOptions(), Dictionary({{"3dl", c.passthrough}})) << c.header;
        EXPECT_EQ(lut->size(), c.size);
        // The identity's top value equals dataMaximum, and in every case the recorded maximum is
        // that same number, so full red reads back as exactly 1.
        EXPECT_DOUBLE_EQ(lut->colorAtR(c.size - 1, 0, 0)->red(), 1.0) << c.header;
        EXPECT_TRUE(lut->equalsIdentityLUT()) << c.header;
    }
}

// A decimal header with two values marks Assimilate with a lattice of 2. No integer maximum is
// recorded, and values outside [0, 1] are kept as written.
TEST(LUTFormatter3DLReading, AssimilateReadsDecimalsAsTheyStand) {
    const LUTPtr lut = formatter().LUTFromString("0.000000 1.000000\n"
                                                 "0 0 0\n0 0 1.25\n0 1 0\n0 1 1\n"
                                                 "1 0 0\n1 0 1\n1 1 512\n-0.5 1 1\n");
    EXPECT_EQ(lut->passthroughFileOptions()["3dl"],
              Dictionary({{"fileTypeVariant", "Assimilate"}, {"lutSize", 2}}));
    // The second data line is entry (0, 0, 1), because blue runs fastest; the last two lines are
    // (1, 1, 0) and (1, 1, 1).
    EXPECT_EQ(lut->colorAtR(0, 0, 1)->blue(), 1.25);
    EXPECT_EQ(lut->colorAtR(1, 1, 1)->red(), -0.5);
    EXPECT_EQ(lut->colorAtR(1, 1, 0)->blue(), 512) << "decimals are not scaled by a guessed depth";
}

// A two-value header gives a lattice of 2, so the eight lines are entries k = 4r + 2g + b. The
// largest value, 3700, is above 2047 and at most 8191, so the data count as 12-bit.
TEST(LUTFormatter3DLReading, EntriesRunBlueFastestAndDivideByTheMaximum) {
    // Entry k holds (k, 10 k, 3000 + 100 k): 12-bit data, as the largest
    // value, 3700, tells.
    std::string text = "0 4095\n";
    for (long k = 0; k < 8; ++k)
        text += joined({k, 10 * k, 3000 + 100 * k}) + "\n";
    const LUTPtr lut = formatter().LUTFromString(text);
    for (size_t r = 0; r < 2; ++r)
        for (size_t g = 0; g < 2; ++g)
            for (size_t b = 0; b < 2; ++b) {
                const double k = double(r * 4 + g * 2 + b);
                const LUTColor color = *lut->colorAtR(r, g, b);
                EXPECT_EQ(color.red(), k / 4095) << r << g << b;
                EXPECT_EQ(color.green(), 10 * k / 4095);
                EXPECT_EQ(color.blue(), (3000 + 100 * k) / 4095);
            }
}

// A depth's white w holds the data when the largest value is at most 2w + 1: 2047 stays 10-bit and
// 2048 becomes 12-bit; 8191 stays 12-bit and 8192 becomes 16-bit; 511 is 8-bit. A largest value
// below 128 keeps the header's depth, while 128 already reads as 8-bit.
TEST(LUTFormatter3DLReading, DataDepthFollowsTheLargestValueWhateverTheHeaderSays) {
    // The depth is the smallest of 8, 10, 12 and 16 bits whose white, doubled,
    // holds the largest value (OpenColorIO's reading); a data set too dark to
    // tell keeps the header's depth.
    const std::string flame = shaperLine(5, 1023) + "\n\n";
    const std::string nuke = shaperLine(5, 4095) + "\n\n";
    const std::string legacy = shaperLine(17, 1023) + "\n\n";
    auto mesh = [](int depth) {
        return "3DMESH\nMesh 2 " + std::to_string(depth) + "\n0 256 512 768 1023\n\n";
    };
    struct Case {
        std::string header;
        long dataMaximum;
        const char* variant;
        int recordedMaximum;
    };
    const Case cases[] = {
        {flame, 1023, "Flame", 1023}, // Nuke's "for Flame" export: 10-bit data
        {flame, 1228, "Flame", 1023},       {flame, 2047, "Flame", 1023}, // up to twice the white
        {flame, 2048, "Flame", 4095},       {flame, 4095, "Flame", 4095},
        {flame, 8191, "Flame", 4095},       {flame, 8192, "Flame", 65535}, // 14-bit is taken as 16-bit
        {flame, 65535, "Flame", 65535},     {flame, 131071, "Flame", 65535},
        {flame, 200000, "Flame", 65535}, // beyond every depth: the largest
        {flame, 511, "Flame", 255},         {flame, 128, "Flame", 255},
        {flame, 127, "Flame", 4095}, // too dark to tell: the header's depth
        {flame, 0, "Flame", 4095},          {mesh(16), 4095, "Lustre", 4095},
        {mesh(10), 65535, "Lustre", 65535}, {mesh(12), 1023, "Lustre", 1023},
        {mesh(16), 100, "Lustre", 65535},   {nuke, 1023, "Nuke", 1023},
        {nuke, 65535, "Nuke", 65535},       {legacy, 1023, "Legacy", 1023},
        {legacy, 65535, "Legacy", 65535},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header.substr(0, 20) + " / " + std::to_string(c.dataMaximum));
        // The legacy header carries a 17-point shaper, so its data need 17^3 lines; every other
        // header here describes 5 points.
        const size_t size = c.header == legacy ? 17 : 5;
        const LUTPtr lut = formatter().LUTFromString(c.header + identityData(size, c.dataMaximum));
        const Dictionary& options = lut->passthroughFileOptions()["3dl"];
        EXPECT_EQ(options["fileTypeVariant"], c.variant);
        EXPECT_EQ(options["integerMaxOutput"], c.recordedMaximum);
        // The top value divided by the recorded maximum can exceed 1. For example, 1228 / 1023 is
        // left unclamped.
        EXPECT_EQ(lut->colorAtR(size - 1, size - 1, size - 1)->blue(),
                  double(c.dataMaximum) / c.recordedMaximum);
        // The first step up in blue is identityData's truncated value over the recorded maximum.
        // For Flame at 1228: long(1228 / 4) = 307, read as 307 / 1023.
        EXPECT_EQ(lut->colorAtR(0, 0, 1)->blue(),
                  double(long(double(c.dataMaximum) / double(size - 1))) / c.recordedMaximum);
    }
}

// Only the largest value sets the depth; negatives such as -4200 simply scale with it. Since 1200
// is at most 2047, every value is divided by 1023, although the shaper ends at 4095.
TEST(LUTFormatter3DLReading, NegativeValuesScaleWithTheDepthOfTheLargest) {
    // Entry k holds (-600 k, k, 1200 - 40 k) under a 12-bit Nuke shaper: the
    // largest value, 1200, makes the data 10-bit.
    std::string text = "0 4095\n";
    for (long k = 0; k < 8; ++k)
        text += joined({-600 * k, k, 1200 - 40 * k}) + "\n";
    const LUTPtr lut = formatter().LUTFromString(text);
    EXPECT_EQ(lut->passthroughFileOptions()["3dl"]["integerMaxOutput"], 1023);
    EXPECT_EQ(lut->colorAtR(1, 1, 1)->red(), -4200.0 / 1023);
    EXPECT_EQ(lut->colorAtR(0, 0, 0)->blue(), 1200.0 / 1023);
}

// Reads a file, writes it back with the options it was read with, and requires the integers to
// come back unchanged and the options to survive a second read.
TEST(LUTFormatter3DLRoundTrip, FilesWhoseHeaderMisstatesTheDepthKeepTheirValues) {
    // Read and written again with the options read, the data integers stay
    // as they were: the recorded depth is the one the values were read at.
    auto integersOf = [](const std::string& text) {
        std::vector<long> integers;
        std::istringstream lines(text);
        std::string line;
        // A line counts only when it holds exactly three integers and is consumed to its end.
        // Shaper lines with 5 or 17 fields, blank lines, "3DMESH" and Mesh lines are dropped,
        // leaving only the data integers to compare.
        while (std::getline(lines, line)) {
            std::istringstream fields(line);
            std::vector<long> values;
            long value = 0;
            while (fields >> value)
                values.push_back(value);
            if (values.size() == 3 && fields.eof())
                integers.insert(integers.end(), values.begin(), values.end());
        }
        return integers;
    };
    // A 10-bit grade of the lattice coordinates 0..4 that leaves [0, 1]:
    // -100 to 1200.
    const auto graded = [](long r, long g, long b) {
        // With coordinates 0 to 4, red spans -100 to 1020, green 0 to 1004 and blue 0 to 1200.
        return std::array<long, 3>{r * r * 70 - 100, g * 250 + b, b * 300};
    };
    struct Case {
        std::string header;
        size_t size;
        long scale; // the data are `graded` times scale / 1023
        const char* variant;
        int recordedMaximum;
    };
    // Each scale sets the largest value against the depth rule: 1200 * 4 = 4800 reads as 12-bit,
    // 1200 * 64 = 76800 as 16-bit, and 1200 as 10-bit, whatever the header states.
    const Case cases[] = {
        {"3DMESH\nMesh 2 16\n0 256 512 768 1023\n\n", 5, 4, "Lustre", 4095},   // 16-bit mesh, 12-bit values
        {"3DMESH\nMesh 2 10\n0 256 512 768 1023\n\n", 5, 64, "Lustre", 65535}, // 10-bit mesh, 16-bit values
        {shaperLine(5, 1023) + "\n\n", 5, 1, "Flame", 1023},                   // Nuke "for Flame", 10/10
        {shaperLine(17, 1023) + "\n\n", 17, 1, "Legacy", 1023},                // the same at 17 points
        {shaperLine(5, 4095) + "\n\n", 5, 64, "Nuke", 65535},                  // 12-bit shaper, 16-bit values
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header);
        const std::string text =
            c.header + integerData(c.size, [&](size_t r, size_t g, size_t b) {
                // Maps lattice indices onto coordinates 0 to 4 by integer division. At 17 points,
                // indices 0 to 3 all give coordinate 0.
                const auto at = [&](size_t i) { return long(i * 4 / (c.size - 1)); };
                const auto v = graded(at(r), at(g), at(b));
                return std::array<long, 3>{v[0] * c.scale, v[1] * c.scale, v[2] * c.scale};
            });
        const LUTPtr lut = formatter().LUTFromString(text);
        const Dictionary& options = lut->passthroughFileOptions()["3dl"];
        EXPECT_EQ(options["fileTypeVariant"], c.variant);
        EXPECT_EQ(options["integerMaxOutput"], c.recordedMaximum);
        // Written with the read options, so each value times the recorded maximum must land back
        // on the original integer.
        const std::string written = formatter().stringFromLUT(*lut, lut->passthroughFileOptions());
        EXPECT_EQ(integersOf(written), integersOf(text));
        EXPECT_EQ(formatter().LUTFromString(written)->passthroughFileOptions(),
                  lut->passthroughFileOptions());
    }
}

// Header comments become the description and, as "key: value", the metadata. The "# halfway" line
// among the data joins neither. Blank lines and stray lines such as "LUT8" and "gamma 1.0" are
// skipped, and the data still make an 8-entry, 12-bit identity.
TEST(LUTFormatter3DLReading, CommentsAndOtherLinesAmongTheDataAreSkipped) {
    const std::string text = "# made by hand\n# author: A. B\n0 4095\n"
                             "0 0 0\n0 0 4095\n# halfway\n0 4095 0\n\n0 4095 4095\n"
                             "4095 0 0\n4095 0 4095\n4095 4095 0\n4095 4095 4095\nLUT8\ngamma 1.0\n";
    const LUTPtr lut = formatter().LUTFromString(text);
    EXPECT_TRUE(lut->equalsIdentityLUT());
    EXPECT_EQ(lut->descriptionText(), "made by hand\n");
    EXPECT_EQ(lut->metadata(), Dictionary({{"author", "A. B"}}));
}

TEST(LUTFormatter3DLReading, LineEndsAndAByteOrderMarkReadAlike) {
    const std::string text = "3DMESH\nMesh 2 12\n0 256 512 768 1023\n\n" + identityData(5, 4095);
    const LUTPtr plain = formatter().LUTFromString(text);
    // Swaps every "\n" in the text for the given line end, leaving all other characters as they
    // were.
    auto replaced = [&](const std::string& end) {
        std::string result;
        for (char c : text)
            result += c == '\n' ? end : std::string(1, c);
        return result;
    };
    // CR LF ends, bare CR ends and the byte order mark prefix must each give the same LUT and
    // options as the plain text.
    for (const std::string& variant : {replaced("\r\n"), replaced("\r"), "\xEF\xBB\xBF" + text}) {
        const LUTPtr lut = LUT::LUTFromData(bytesOf(variant), "3dl");
        ASSERT_NE(lut, nullptr);
        EXPECT_TRUE(lut->equalsLUT(*plain));
        EXPECT_EQ(lut->passthroughFileOptions(), plain->passthroughFileOptions());
    }
}

TEST(LUTFormatter3DLReading, BadFilesGiveNamedErrors) {
    const std::string header = "0 4095\n";
    const std::string eightLines = "0 0 0\n0 0 1\n0 1 0\n0 1 1\n1 0 0\n1 0 1\n1 1 0\n1 1 1\n";
    struct Case {
        std::string text;
        std::string reason;
    };
    const Case cases[] = {
        {"", "Couldn't find start of LUT data lines."},
        {"3DMESH\nMesh 4 12\n", "Couldn't find start of LUT data lines."},
        {eightLines, "Size or Max Output invalid."},                                // no header
        {"Mesh 4 0\n" + eightLines, "Size or Max Output invalid."},                 // 2^0 - 1 = 0
        {"Mesh 4\n" + eightLines, "Size or Max Output invalid."},                   // no depth field
        {"Mesh 40 16\n" + eightLines, "Size or Max Output invalid."},               // absurd lattice
        {"Mesh 4 90\n" + eightLines, "Size or Max Output invalid."},                // absurd depth
        {shaperLine(300, 4095) + "\n" + eightLines, "Size or Max Output invalid."}, // 300 shaper fields
        {header + "0 0 0\n0 zero 1\n", "NaN detected at line 3"},
        {header + "0 0 0\r\n0 0 1e+3\r\n", "NaN detected at line 3"}, // editor lines, CR LF as one
        {header + "0 0 0\nnan 0 0\n", "NaN detected at line 3"},
        {header + "0 0 0\n0 inf 0\n", "NaN detected at line 3"},
        {header + "0 0 1e400\n", "NaN detected at line 2"},
        {header + "0 0 0\n0 0 1\n", "Incomplete data lines"},
        {header + eightLines + "1 1 1\n", "More data lines than the LUT size allows"},
    };
    for (const auto& c : cases) {
        // openError also fails the test if the text opens.
        const LUTError error = openError(c.text);
        EXPECT_EQ(error.errorName(), "3DLParserError") << c.text.substr(0, 80);
        EXPECT_EQ(error.localizedDescription(), c.reason) << c.text.substr(0, 80);
        EXPECT_EQ(error.lutFormatterName(), "Autodesk 3D LUT");
    }
}

// Every header begins with an empty line. Legacy and Lustre carry a 17-point shaper up to 1023,
// Lustre adding "3DMESH" and a Mesh line that matches 17 points at 16 bits. Flame's shaper ends at
// 1023 and Nuke's at the data maximum, while Assimilate writes six-decimal inputs followed by a
// single line end.
TEST(LUTFormatter3DLWriting, HeaderOfEachVariant) {
    struct Case {
        Dictionary options;
        size_t size;
        std::string header;
    };
    const Case cases[] = {
        {optionsFor("Legacy", 4095, 17), 17,
         "\n0 64 128 192 256 320 384 448 512 576 640 704 768 832 896 960 1023\n\n"},
        {optionsFor("Lustre", 65535, 17), 17,
         "\n3DMESH\nMesh 4 16\n0 64 128 192 256 320 384 448 512 576 640 704 768 832 896 960 1023\n\n"},
        {optionsFor("Flame", 4095, 32), 32, std::string("\n").append(shaperLine(32, 1023)).append("\n\n")},
        {optionsFor("Nuke", 4095, 32), 32, std::string("\n").append(shaperLine(32, 4095)).append("\n\n")},
        {optionsFor("Assimilate", std::nullopt, 3), 3, "\n0.000000 0.500000 1.000000\n"},
    };
    for (const auto& c : cases) {
        const std::string text =
            formatter().stringFromLUT(*LUT3D::LUTIdentityOfSize(c.size, 0, 1), c.options);
        EXPECT_EQ(text.substr(0, c.header.size()), c.header) << c.options.dump();
    }
    // These pin shaperLine's rounding: 3 * 1023 / 31 = 99 exactly, and 6 * 4095 / 31 = 792.58
    // rounds to 793.
    EXPECT_EQ(shaperLine(32, 1023).substr(0, 9), "0 33 66 9");
    EXPECT_EQ(shaperLine(32, 4095).substr(0, 26), "0 132 264 396 528 660 793 ");
}

TEST(LUTFormatter3DLWriting, IntegersAreRoundedAndRightAligned) {
    const auto identity = LUT3D::LUTIdentityOfSize(32, 0, 1);
    const std::string text = formatter().stringFromLUT(*identity, optionsFor("Nuke", 4095, 32));
    const size_t data = text.find("\n\n") + 2;
    // At 12 bits each column is four characters wide. The second entry's blue is 4095 / 31 =
    // 132.1, written 132.
    EXPECT_EQ(text.substr(data, 30), "   0    0    0\n   0    0  132\n");
    EXPECT_NE(text.back(), '\n') << "the last data line has no line end";

    auto cube = LUT3D::LUTIdentityOfSize(2, 0, 1);
    // The writer takes what it is given (conformance keeps outputs within
    // [0, 1] before it); each value is the nearest integer, halves away from
    // zero.
    cube->setColor(LUTColor(0.99999, -0.5, 2.0), 1, 1, 1);
    const std::string sixteen = formatter().stringFromLUT(*cube, optionsFor("Nuke", 65535, 2));
    // 0.99999 * 65535 = 65534.3 gives 65534, -0.5 * 65535 = -32767.5 rounds away from zero to
    // -32768, and 2.0 gives 131070. This relies on the last line having no line end.
    EXPECT_EQ(sixteen.substr(sixteen.rfind('\n') + 1), "65534 -32768 131070");
    cube->setColor(LUTColor(0.5, 0.25, 0.75), 1, 1, 1);
    const std::string twelve = formatter().stringFromLUT(*cube, optionsFor("Nuke", 4095, 2));
    // 0.5 * 4095 = 2047.5 gives 2048, 1023.75 gives 1024, and 3071.25 gives 3071.
    EXPECT_EQ(twelve.substr(twelve.rfind('\n') + 1), "2048 1024 3071");
}

// A Lustre file needs a 2^x + 1 lattice, which 32 is not, and options failing optionsAreValid are
// refused before writing. The rfind call checks only the reason's opening words.
TEST(LUTFormatter3DLWriting, RefusesWhatItCannotWrite) {
    const auto cube = LUT3D::LUTIdentityOfSize(32, 0, 1);
    const auto lustre = testing::caughtLUTException(
        [&] { formatter().stringFromLUT(*cube, optionsFor("Lustre", 4095, 32)); });
    EXPECT_EQ(lustre.name(), "3DLWriterError");
    EXPECT_EQ(lustre.reason(), "Lustre lut size invalid. Size must be 2^x + 1");
    const auto options = testing::caughtLUTException(
        [&] { formatter().stringFromLUT(*cube, optionsFor("Nuke", std::nullopt, 32)); });
    EXPECT_EQ(options.name(), "3DLWriterError");
    EXPECT_EQ(options.reason().rfind("Options don't pass the spec: ", 0), 0u) << options.reason();
}

// Each case writes a graded cube with a description and metadata, reads it back, and checks the
// options, the metadata and the values within one output step. Assimilate's 1e-6 bound matches its
// six decimals.
TEST(LUTFormatter3DLRoundTrip, EveryVariantKeepsItsFlavourAndItsValuesWithinOneStep) {
    struct Case {
        Dictionary options;
        size_t size;
        double step;
    };
    const Case cases[] = {
        {optionsFor("Lustre", 4095, 17), 17, 1.0 / 4095},
        {optionsFor("Lustre", 65535, 33), 33, 1.0 / 65535},
        {optionsFor("Flame", 1023, 32), 32, 1.0 / 1023},
        {optionsFor("Flame", 4095, 32), 32, 1.0 / 4095},
        {optionsFor("Flame", 65535, 32), 32, 1.0 / 65535},
        {optionsFor("Nuke", 4095, 32), 32, 1.0 / 4095},
        {optionsFor("Legacy", 4095, 33), 33, 1.0 / 4095},
        {optionsFor("Assimilate", std::nullopt, 32), 32, 1e-6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options.dump());
        // Outputs reach 1.0, as a Flame file's depth is told by its largest value.
        auto lut = cubeFrom(c.size, 0, 1, [](const LUTColor& x) {
            // Red and green reach 1 only at input 1, and blue is the identity. The largest written
            // value is therefore the depth's white, and the reader recovers the written depth.
            return LUTColor(std::pow(x.red(), 0.8), 0.5 * x.green() + 0.5 * x.blue() * x.blue(), x.blue());
        });
        lut->setDescriptionText("graded\n");
        lut->setMetadata({{"camera", "B"}});
        const std::string text = formatter().stringFromLUT(*lut, c.options);
        const LUTPtr back = formatter().LUTFromString(text);
        EXPECT_EQ(back->passthroughFileOptions(), Dictionary({{"3dl", c.options["3dl"]}}));
        EXPECT_EQ(back->metadata(), lut->metadata());
        EXPECT_LE(back->maximumAbsoluteError(*lut).maximumValue(), c.step);
        // The passthrough options write the same file again.
        EXPECT_EQ(formatter().stringFromLUT(*back, back->passthroughFileOptions()), text);
    }
}

} // namespace
} // namespace tintwell
