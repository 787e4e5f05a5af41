/*
 * Tests the Panasonic VLT formatter end to end: how it describes itself, how it writes, how it
 * reads back, and how it refuses damaged files. Writing gives a fixed header and then 17 × 17 × 17
 * lines of 12-bit integers, red fastest, with no line end after the last entry. Cubes of other
 * sizes and 1D curves are sampled down to 17 points before writing. The helpers build the expected
 * identity text that the writer's output must match character for character: identityLines gives
 * the entries, joined glues them, and kHeader goes in front.
 */
#include <cmath>
#include <gtest/gtest.h>
#include <sstream>

#include "../model/LUTTestSupport.h"
#include "lut/formats/formatters/LUTFormatterPanasonicVLT.h"
#include "lut/formats/text/LUTTextFunctions.h"
#include "lut/model/LUT1D.h"
#include "lut/model/LUT3D.h"
#include "lut/model/LUTError.h"

namespace tintwell {
namespace {

using testing::cubeFrom;
using testing::twisted;

const LUTFormatterPanasonicVLT& vlt() {
    return LUTFormatterPanasonicVLT::shared();
}

// Copies the text's characters into Bytes, so a file can be handed to LUTFromData as if it had
// been read from disk.
Bytes bytesOf(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

const std::string kHeader = "# panasonic vlt file version 1.0\n# source vlt file \"\"\nLUT_3D_SIZE 17\n\n";

// The lines of a 17-point identity, red fastest, at 12 bits (4095 / 16 is
// not whole, so the steps are rounded to the nearest integer).
std::vector<std::string> identityLines() {
    std::vector<std::string> lines;
    // Rounds i × 4095 / 16 half away from zero: i = 8 gives 2047.5, written 2048, and i = 16 gives
    // 4095.
    auto code = [](size_t i) { return std::to_string(std::lround(double(i) * 4095.0 / 16)); };
    // Entry n runs from 0 to 4912: red is n % 17, green is n / 17 % 17 and blue is n / 289 (289 =
    // 17 × 17). For example, n = 18 is red 1, green 1, blue 0.
    for (size_t n = 0; n < 4913; ++n)
        lines.push_back(code(n % 17) + " " + code(n / 17 % 17) + " " + code(n / 289));
    return lines;
}

// The separator goes only between lines, so the text has no trailing line end, as the writer
// produces.
std::string joined(const std::vector<std::string>& lines, const std::string& separator = "\n") {
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i)
        text += (i ? separator : "") + lines[i];
    return text;
}

TEST(LUTFormatterPanasonicVLTIdentity, DescribesItself) {
    EXPECT_EQ(vlt().formatterID(), "pansonicVLT");
    EXPECT_EQ(vlt().nameWithExtensions(), "Panasonic VLT 3D LUT (.vlt)");
    EXPECT_EQ(vlt().utiString(), "net.panasonic.vlt");
    EXPECT_EQ(vlt().outputType(), LUTFormatterOutputType::LUT3D);
    // The option dumps are compared as exact strings, so key order and number formatting matter
    // here.
    EXPECT_EQ(vlt().defaultOptions().dump(), R"({"pansonicVLT":{"fileTypeVariant":"v1.0","lutSize":17}})");
    EXPECT_EQ(vlt().allOptions().dump(), R"([{"fileTypeVariant":"v1.0","lutSize":{"17":17}}])");
    EXPECT_EQ(vlt().constantConstraints().dump(), R"({"inputBounds":[0,1],"outputBounds":[0,1]})");
}

TEST(LUTFormatterPanasonicVLTWriting, HeaderAnd4913LinesRedFastest) {
    // An exact match with the expected text holds only if the writer rounds each code the way
    // lround does in identityLines.
    const std::string text = vlt().stringFromLUT(*LUT3D::LUTIdentityOfSize(17, 0, 1), vlt().defaultOptions());
    EXPECT_EQ(text, kHeader + joined(identityLines()));
    // 1.0 is 4095, and the file has no line end after the last entry.
    EXPECT_TRUE(text.ends_with("\n4095 4095 4095"));
}

TEST(LUTFormatterPanasonicVLTWriting, OtherSizesAndKindsAreSampledAt17) {
    const std::string fromCube =
        vlt().stringFromLUT(*LUT3D::LUTIdentityOfSize(33, 0, 1), vlt().defaultOptions());
    const std::string fromCurves =
        vlt().stringFromLUT(*LUT1D::LUTIdentityOfSize(1024, 0, 1), vlt().defaultOptions());
    // Sampled, the identity's 8 / 16 * 4095 = 2047.5 may land a hair either
    // side of the half: every value is within half a code of the identity.
    for (const std::string* text : {&fromCube, &fromCurves}) {
        ASSERT_TRUE(text->starts_with(kHeader));
        std::istringstream numbers(text->substr(kHeader.size()));
        size_t n = 0;
        // Reads triplets until the stream fails, so any stray fourth number would shift every
        // later entry and break the index check.
        for (long red, green, blue; numbers >> red >> green >> blue; ++n) {
            const size_t index[3] = {n % 17, n / 17 % 17, n / 289};
            const long written[3] = {red, green, blue};
            for (int c = 0; c < 3; ++c)
                ASSERT_LE(std::abs(double(written[c]) - double(index[c]) * 4095.0 / 16), 0.5 + 1e-9) << n;
        }
        // Exactly 4913 triplets must be present: a short or an overlong body both fail here.
        EXPECT_EQ(n, 4913u);
    }
}

TEST(LUTFormatterPanasonicVLTReading, ReadsRedFastestAndRewritesTheSameText) {
    const auto cube = cubeFrom(17, 0, 1, twisted);
    const std::string text = vlt().stringFromLUT(*cube, vlt().defaultOptions());
    // CR LF line ends read the same.
    std::string windows = text;
    // Advancing by 2 steps past the inserted "\r\n"; otherwise find would land on the same '\n'
    // forever.
    for (size_t at = 0; (at = windows.find('\n', at)) != std::string::npos; at += 2)
        windows.replace(at, 1, "\r\n");
    for (const std::string& file : {text, windows}) {
        const LUTPtr lut = vlt().LUTFromData(bytesOf(file));
        EXPECT_EQ(lut->size(), 17u);
        EXPECT_EQ(lut->passthroughFileOptions(), vlt().defaultOptions());
        const LUTColor corner = *lut->colorAtR(16, 0, 0), expected = *cube->colorAtR(16, 0, 0);
        // The tolerance is one 12-bit step, 1 / 4095.
        EXPECT_NEAR(corner.red(), expected.red(), 1 / 4095.0);
        EXPECT_NEAR(corner.green(), expected.green(), 1 / 4095.0);
        EXPECT_NEAR(corner.blue(), expected.blue(), 1 / 4095.0);
        // Even the CR LF input must rewrite to the LF text, so the line ends are not carried into
        // the passthrough options.
        EXPECT_EQ(vlt().stringFromLUT(*lut, lut->passthroughFileOptions()), text);
    }
}

TEST(LUTFormatterPanasonicVLTReading, ErrorsThroughTheOpenEntry) {
    std::vector<std::string> lines = identityLines();
    struct Case {
        std::string text;
        std::string reason;
    };
    auto with = [&](size_t index, const std::string& line) {
        std::vector<std::string> changed = lines;
        changed[index] = line;
        return kHeader + joined(changed);
    };
    const Case cases[] = {
        {"", "Couldn't find start of LUT data lines."},
        {kHeader, "Couldn't find start of LUT data lines."},
        // Line 5 holds the first entry.
        {with(1, "255 0 0 "), "Invalid line. (6:255 0 0 )"},
        {with(1, "255  0 0"), "Invalid line. (6:255  0 0)"},
        {with(2, "# a comment"), "Invalid line. (7:# a comment)"},
        {with(2, "1 2"), "Invalid line. (7:1 2)"},
        {with(2, "1 nan 2"), "Invalid line. (7:1 nan 2)"},
        {with(2, "1 1e999 2"), "Invalid line. (7:1 1e999 2)"},
        {with(4912, "- . e"), "Invalid line. (4917:- . e)"},
        {kHeader + joined({lines.begin(), lines.end() - 1}), "Incomplete data lines."},
        {kHeader + joined(lines) + "\n0 0 0", "More data lines than the LUT size allows"},
    };
    for (const auto& c : cases) {
        LUTError error;
        // Opening goes through the registry by formatter ID, which returns null and fills error
        // instead of throwing.
        EXPECT_EQ(LUT::LUTFromData(bytesOf(c.text), "pansonicVLT", &error), nullptr) << c.reason;
        EXPECT_EQ(error.errorName(), "PanasonicVLUTParserError");
        EXPECT_EQ(error.localizedDescription(), c.reason);
    }
}

TEST(LUTFormatterPanasonicVLTReading, LinesWithoutTextThroughTheLineEntryNumberByPosition) {
    // Without the text (LUTFromLines), lines are numbered by their index.
    const std::vector<std::string> lines = identityLines();
    Lines view = {"# panasonic", ""};
    for (const auto& line : lines)
        view.push_back(line);
    view[3] = "x y z w";
    try {
        vlt().LUTFromLines(view);
        // LUTFromLines throws LUTException on bad input, so reaching this line means nothing was
        // thrown.
        ADD_FAILURE();
    } catch (const LUTException& e) {
        EXPECT_EQ(e.reason(), "Invalid line. (4:x y z w)");
    }
}

} // namespace
} // namespace tintwell
