/*
 * Tests the Quantel text LUT formatter through its shared instance. It covers the formatter's
 * self-description and option menu, reading (header numbers taken by position, entries in
 * blue-fastest order, named parse errors) and which files the reader check accepts. It also covers
 * integer rounding on write, refusal of options that do not match the LUT, and a round trip.
 * `optionsFor` builds the one-entry "quantel" dictionary in the shape that reading records as
 * passthrough options and that writing expects, so the tests compare the two directly. `kHeader`
 * plus `kEightLines` is the exact text written for a two-point identity cube at maximum 4095.
 */
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "../model/LUTTestSupport.h"
#include "lut/formats/formatters/LUTFormatterQuantel.h"
#include "lut/model/LUT3D.h"
#include "lut/model/LUTError.h"

namespace tintwell {
namespace {

using testing::cubeFrom;
using testing::twisted;

// Every test goes through this one shared instance, so reading and writing are checked on the same
// object the registry hands out.
const LUTFormatterQuantel& formatter() {
    return LUTFormatterQuantel::shared();
}

// Returns the dictionary with the variant, the integer maximum and the lattice size under the key
// "quantel"; reading a file yields this same shape, so equality checks need no conversion.
Dictionary optionsFor(int maximum, int size) {
    return Dictionary{
        {"quantel", {{"fileTypeVariant", "Quantel"}, {"integerMaxOutput", maximum}, {"lutSize", size}}}};
}

// The header the writer emits, in this order and with a blank line before "cube data"; the writing
// test compares against it byte for byte.
const std::string kHeader =
    "max value 4095\nvertices 2\nblue is fastest changing\nred is slowest changing\n\n"
    "cube data\nR G B\n";
// The 2x2x2 identity at maximum 4095, blue fastest: line n holds red n/4, green (n/2) mod 2, blue
// n mod 2, so the second line "0 0 4095" is the blue corner.
const std::string kEightLines = "0 0 0\n0 0 4095\n0 4095 0\n0 4095 4095\n4095 0 0\n4095 0 4095\n4095 4095 0\n"
                                "4095 4095 4095\n";

TEST(LUTFormatterQuantelIdentity, DescribesItself) {
    EXPECT_EQ(formatter().nameWithExtensions(), "Quantel 3D LUT (.txt)");
    EXPECT_EQ(formatter().utiString(), "public.text");
    // With no options given, the defaults are 16-bit integers (65535) on a 33-point lattice.
    EXPECT_EQ(formatter().defaultOptions(), optionsFor(65535, 33));
    // The size menu is compared as serialized JSON, so both the string-to-integer mapping and its
    // key order are fixed by this check.
    EXPECT_EQ(formatter().allOptions()[0]["lutSize"].dump(), R"({"17":17,"33":33,"65":65})");
}

TEST(LUTFormatterQuantelReading, HeaderNumbersByPositionAndBlueFastestEntries) {
    // This header has neither the "cube data" nor the "R G B" line, yet the reader still finds the
    // data lines after it.
    std::string text = "max value 4095\nvertices 2\nblue is fastest changing\n";
    // Entry k gets red k, green 10k and blue 100k, so each channel's value shows which entry it
    // came from.
    for (long k = 0; k < 8; ++k)
        text.append(std::to_string(k))
            .append(" ")
            .append(std::to_string(10 * k))
            .append(" ")
            .append(std::to_string(100 * k))
            .append("\n");
    const LUTPtr lut = formatter().LUTFromString(text);
    // Maximum and size come from the numbers on the first two lines, whatever words surround them.
    EXPECT_EQ(lut->passthroughFileOptions(), optionsFor(4095, 2));
    // Entry k is red k / 4, green (k mod 4) / 2, blue k mod 2.
    EXPECT_EQ(lut->colorAtR(1, 0, 1)->red(), 5.0 / 4095);
    // Lattice point (0,1,0) is entry 0*4 + 1*2 + 0 = 2, whose blue is 200, scaled by the file's
    // maximum of 4095.
    EXPECT_EQ(lut->colorAtR(0, 1, 0)->blue(), 200.0 / 4095);
    // Point (1,1,1) is entry 7, whose green is 70.
    EXPECT_EQ(lut->colorAtR(1, 1, 1)->green(), 70.0 / 4095);
}

// Every malformed file must come back as a null LUT through the generic data entry, with a
// QuantelParserError and the exact reason text.
TEST(LUTFormatterQuantelReading, BadFilesGiveNamedErrors) {
    struct Case {
        std::string text;
        std::string reason;
    };
    const Case cases[] = {
        {"max value 4095\nvertices 2\n", "Couldn't find start of LUT data lines."},
        {"max value  4095\nvertices 2\n" + kEightLines,
         "Size or Max Output invalid."}, // two spaces: field 2 empty
        {"max value 4095\n" + kEightLines, "Size or Max Output invalid."},
        {"max value 0\nvertices 2\n" + kEightLines, "Size or Max Output invalid."},
        {"max value 4095\nvertices 9999\n" + kEightLines, "Size or Max Output invalid."}, // absurd lattice
        {"max value 4095\nvertices 2\n0 0 0\n0 0 4O95\n", "NaN detected at line 4"},
        {"max value 4095\nvertices 2\n0 0 0\n0 0 inf\n", "NaN detected at line 4"},
        {"max value 4095\nvertices 2\n0 0 0\n", "Incomplete data lines"},
        {"max value 4095\nvertices 2\n" + kEightLines + "1 1 1\n",
         "More data lines than the LUT size allows"},
    };
    // Each case gets a fresh error object, so a reason cannot be left over from an earlier case.
    for (const auto& c : cases) {
        LUTError error;
        EXPECT_EQ(LUT::LUTFromData(Bytes(c.text.begin(), c.text.end()), "quantel", &error), nullptr)
            << c.text;
        EXPECT_EQ(error.errorName(), "QuantelParserError") << c.text;
        EXPECT_EQ(error.localizedDescription(), c.reason) << c.text;
    }
}

// The folder name carries the process id, so concurrent runs of the suite write to different
// places.
TEST(LUTFormatterQuantelReading, OnlyFilesThatSayBlueIsFastestAreOffered) {
    const auto folder =
        std::filesystem::path(::testing::TempDir()) / ("quantel-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const auto write = [&](const std::string& name, const std::string& text) {
        std::ofstream(folder / name, std::ios::binary) << text;
        return folder / name;
    };
    // The extension check ignores case (".TXT"), and the header has the blue-fastest line.
    EXPECT_TRUE(formatter().isValidReaderForURL(write("look.TXT", kHeader + kEightLines)));
    // The same numbers without "blue is fastest changing" are not offered to this reader.
    EXPECT_FALSE(
        formatter().isValidReaderForURL(write("notes.txt", "max value 4095\nvertices 2\n" + kEightLines)));
    // Bytes that are not UTF-8 make the file unreadable as text, even though the deciding phrase
    // follows them.
    EXPECT_FALSE(formatter().isValidReaderForURL(write("binary.txt", "\xff\xfe blue is fastest changing")));
    // The right content under another extension is refused.
    EXPECT_FALSE(formatter().isValidReaderForURL(write("look.3dl", kHeader + kEightLines)));
    LUTError error;
    // No formatter claims the file, so opening reports that no reader was found rather than a
    // parse failure.
    EXPECT_EQ(LUT::LUTFromURL(folder / "notes.txt", &error), nullptr);
    EXPECT_EQ(error.errorName(), "LUTFormatterNotFound");
    // The same error object is reused; ASSERT_NE prints its text if this open fails.
    const LUTPtr lut = LUT::LUTFromURL(folder / "look.TXT", &error);
    ASSERT_NE(lut, nullptr) << error.localizedDescription();
    EXPECT_TRUE(lut->equalsIdentityLUT());
    std::filesystem::remove_all(folder);
}

TEST(LUTFormatterQuantelWriting, LayoutAndRoundedIntegers) {
    // A two-point cube over the unit domain, matching the header's "vertices 2".
    auto cube = LUT3D::LUTIdentityOfSize(2, 0, 1);
    // Nearest integers, halves away from zero (the writer takes what it is
    // given; conformance keeps outputs within [0, 1] before it).
    cube->setColor(LUTColor(0.99999, 0.5, -0.25), 0, 0, 1);
    // Traced at 4095: 0.99999 gives 4094.96, so 4095; 0.5 gives 2047.5, so 2048; -0.25 gives
    // -1023.75, so -1024. The expected text has no line end after the last entry.
    EXPECT_EQ(formatter().stringFromLUT(*cube, optionsFor(4095, 2)),
              kHeader + "0 0 0\n4095 2048 -1024\n0 4095 0\n0 4095 4095\n4095 0 0\n4095 0 4095\n4095 4095 0\n"
                        "4095 4095 4095");
}

// The three option sets fail in different ways: size 33 for a 17-point cube, a missing integer
// maximum, and a variant this format does not offer. Each must throw QuantelWriterError.
TEST(LUTFormatterQuantelWriting, RefusesOptionsThatDoNotDescribeTheLUT) {
    const auto cube = LUT3D::LUTIdentityOfSize(17, 0, 1);
    for (const Dictionary& options :
         {optionsFor(4095, 33), Dictionary{{"quantel", {{"fileTypeVariant", "Quantel"}, {"lutSize", 17}}}},
          Dictionary{{"quantel", {{"fileTypeVariant", "Baselight"}}}}}) {
        // The helper runs the write and returns the LUTException it throws, so its name can be
        // checked.
        const auto error = testing::caughtLUTException([&] { formatter().stringFromLUT(*cube, options); });
        EXPECT_EQ(error.name(), "QuantelWriterError") << options.dump();
    }
}

// Two depth and size pairs, each written, read back and written again.
TEST(LUTFormatterQuantelRoundTrip, KeepsSizeDepthAndValuesWithinOneStep) {
    for (const auto& [maximum, size] : {std::pair{4095, 17}, std::pair{65535, 33}}) {
        // A 17-point cube at 12 bits and a 33-point cube at 16 bits.
        const auto cube = cubeFrom(size, 0, 1, twisted);
        const std::string text = formatter().stringFromLUT(*cube, optionsFor(maximum, size));
        const LUTPtr back = formatter().LUTFromString(text);
        // Maximum and size survive the trip through the header.
        EXPECT_EQ(back->passthroughFileOptions(), optionsFor(maximum, size));
        // Storing integers loses at most one step of 1/maximum per value, e.g. 1/4095 for 12-bit
        // files.
        EXPECT_LE(back->maximumAbsoluteError(*cube).maximumValue(), 1.0 / maximum);
        // Rewriting the read-back LUT with its own options reproduces the text exactly, so a
        // second trip changes nothing.
        EXPECT_EQ(formatter().stringFromLUT(*back, back->passthroughFileOptions()), text);
    }
}

} // namespace
} // namespace tintwell
