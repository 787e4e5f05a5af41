// Pandora files, and Apple Color files, which are Pandora files under
// another name.
#include <cstdio>

#include <gtest/gtest.h>

#include "../model/LUTTestSupport.h"
#include "lut/formats/formatters/LUTFormatterAppleColor.h"
#include "lut/formats/formatters/LUTFormatterPandora.h"
#include "lut/model/LUT3D.h"
#include "lut/model/LUTError.h"

namespace tintwell {
namespace {

using testing::cubeFrom;
using testing::twisted;

const LUTFormatterPandora& pandora() {
    return LUTFormatterPandora::shared();
}

const LUTFormatterAppleColor& appleColor() {
    return LUTFormatterAppleColor::shared();
}

// The maximum is taken as a Dictionary, so tests can also pass a string or zero and check that the
// writer refuses them.
Dictionary pandoraOptions(const Dictionary& maximum) {
    return Dictionary{{"pandora", {{"fileTypeVariant", "Pandora"}, {"integerMaxOutput", maximum}}}};
}

Dictionary appleOptions(const Dictionary& maximum) {
    return Dictionary{{"appleColor", {{"fileTypeVariant", "Apple"}, {"integerMaxOutput", maximum}}}};
}

const std::string kHeader = "channel 3d\nin 8\nout 4096\n\nformat lut\n\nvalues\tred\tgreen\tblue\n";

// Entry k holds (k, 10 k, 100 k).
std::string eightEntries(const char* separator = "\t") {
    std::string text;
    for (long k = 0; k < 8; ++k)
        text += std::to_string(k) + separator + std::to_string(k) + separator + std::to_string(10 * k) +
                separator + std::to_string(100 * k) + "\n";
    return text;
}

// Opens through the registry by formatter ID, expects no LUT, and hands back the filled error for
// the caller to check.
LUTError openError(const std::string& text, const char* formatterID = "pandora") {
    LUTError error;
    EXPECT_EQ(LUT::LUTFromData(Bytes(text.begin(), text.end()), formatterID, &error), nullptr) << text;
    return error;
}

TEST(LUTFormatterPandoraIdentity, DescribeThemselves) {
    EXPECT_EQ(pandora().nameWithExtensions(), "Pandora 3D LUT (.m3d)");
    EXPECT_EQ(appleColor().nameWithExtensions(), "Apple Color 3D LUT (.mga)");
    EXPECT_EQ(pandora().defaultOptions(), pandoraOptions(65535));
    EXPECT_EQ(appleColor().defaultOptions(), appleOptions(65535));
    for (const LUTFormatter* formatter :
         {static_cast<const LUTFormatter*>(&pandora()), static_cast<const LUTFormatter*>(&appleColor())}) {
        EXPECT_EQ(formatter->constantConstraints(),
                  Dictionary({{"inputBounds", {0, 1}}, {"outputBounds", {0, 1}}}));
        // Compared as a dumped string, so the 16-, 12- and 10-bit keys must come in this order.
        EXPECT_EQ(formatter->allOptions()[0]["integerMaxOutput"].dump(),
                  R"({"16-bit":65535,"12-bit":4095,"10-bit":1023})");
    }
    const auto& registry = LUTFormatter::registry();
    ASSERT_GE(registry.size(), 2u);
    EXPECT_EQ(registry[1], &appleColor()) << "Apple Color is the second registered formatter";
}

TEST(LUTFormatterPandoraReading, EntriesRunBlueFastestAndDivideByOutMinusOne) {
    // A file's "out 4096" comes back as the option integerMaxOutput 4095.
    const LUTPtr lut = pandora().LUTFromString(kHeader + eightEntries());
    EXPECT_EQ(lut->passthroughFileOptions(), pandoraOptions(4095));
    // Blue fastest makes the entry index k = 4 r + 2 g + b. For (1, 0, 1), k = 5, so red is 5 /
    // 4095. For (0, 1, 0), k = 2, so blue is 200 / 4095. For (1, 1, 1), k = 7, so green is 70 /
    // 4095.
    EXPECT_EQ(lut->colorAtR(1, 0, 1)->red(), 5.0 / 4095);
    EXPECT_EQ(lut->colorAtR(0, 1, 0)->blue(), 200.0 / 4095);
    EXPECT_EQ(lut->colorAtR(1, 1, 1)->green(), 70.0 / 4095);
    // Single spaces separate as well as tabs, and values may be decimals.
    const LUTPtr spaced = pandora().LUTFromString("in 8\nout 4096\n" + eightEntries(" ") + "\n");
    EXPECT_TRUE(spaced->equalsLUT(*lut));
    // "out 3" divides by 2: point (0, 0, 1) is entry 1, whose blue is 0.5 / 2 = 0.25.
    const LUTPtr decimals = pandora().LUTFromString("in 8\nout 3\n0 0 0 0\n1 0 0 0.5\n2 0 1 0\n3 0 1 1\n"
                                                    "4 1 0 0\n5 1 0 1\n6 1 1 0\n7 1 1 1\n");
    EXPECT_EQ(decimals->colorAtR(0, 0, 1)->blue(), 0.25);
}

// Files aligned by hand or by other tools (OpenColorIO's own sample among
// them) put runs of blanks between the columns, and around them.
TEST(LUTFormatterPandoraReading, AlignedColumnsReadAsTabSeparatedOnes) {
    const LUTPtr tabs = pandora().LUTFromString(kHeader + eightEntries());
    const std::string aligned[] = {
        kHeader + eightEntries("   "),
        kHeader + eightEntries(" \t "),
        "channel 3d\nin    8\nout\t\t4096\nformat lut\nvalues  red  green  blue\n" + eightEntries("  "),
    };
    for (const std::string& text : aligned) {
        const LUTPtr lut = pandora().LUTFromString(text);
        EXPECT_TRUE(lut->equalsLUT(*tabs)) << text;
        EXPECT_EQ(lut->passthroughFileOptions(), pandoraOptions(4095)) << text;
    }
    // Right-aligned columns, with blanks before the first and after the last.
    std::string padded = kHeader;
    for (long k = 0; k < 8; ++k) {
        char line[64];
        // %2ld and %5ld pad each number on the left, and two blanks follow the last column before
        // the line end.
        std::snprintf(line, sizeof line, "  %2ld %5ld %5ld %5ld  \n", k, k, 10 * k, 100 * k);
        padded += line;
    }
    EXPECT_TRUE(pandora().LUTFromString(padded)->equalsLUT(*tabs));
}

TEST(LUTFormatterPandoraReading, SizeIsTheExactCubeRootOfIn) {
    // Each "in" count is an exact cube: 17³ = 4913, 33³ = 35937 and 65³ = 274625. Every entry
    // holds only its index and zeros.
    for (const auto& [entries, size] : {std::pair{4913, 17}, std::pair{35937, 33}, std::pair{274625, 65}}) {
        std::string text = "channel 3d\nin " + std::to_string(entries) + "\nout 65536\n";
        for (int k = 0; k < entries; ++k)
            text += std::to_string(k) + "\t0\t0\t0\n";
        EXPECT_EQ(pandora().LUTFromString(text)->size(), size_t(size)) << entries;
    }
}

TEST(LUTFormatterPandoraReading, BadFilesGiveNamedErrors) {
    struct Case {
        std::string text;
        std::string reason;
    };
    // A file without "out" fails first, even when "in" is present, and without "in" it reports the
    // size. The value 1000000000 is 1000³, an exact cube, yet it is refused, so the size also has
    // an upper limit. "out 1" would leave a largest value of 0.
    const Case cases[] = {
        {"", "Couldn't find output bit-depth."},
        {"\n\n", "Couldn't find output bit-depth."},
        {"channel 3d\nin 8\n" + eightEntries(), "Couldn't find output bit-depth."},
        {"channel 3d\nout 4096\n" + eightEntries(), "Couldn't find LUT size."},
        {"in 1000000000\nout 4096\n" + eightEntries(), "LUT size invalid."}, // absurd lattice
        {"in 0\nout 4096\n" + eightEntries(), "LUT size invalid."},
        {"in 8\nout 1\n" + eightEntries(), "Output bit-depth invalid."},
        {kHeader + "0\t0\t0\t0\n# note\n", "Invalid line. (9:# note)"},
        {kHeader + "0\t0\t0\t0\n1\t0\t0\n", "Invalid line. (9:1\t0\t0)"},
        {kHeader + "0\t0\t0\t0\n1  0  0  0  0\n", "Invalid line. (9:1  0  0  0  0)"},
        {kHeader + "0\t0\t0\t0\n1\t0\t0\t0 # note\n", "Invalid line. (9:1\t0\t0\t0 # note)"},
        {kHeader + "0\t0\t0\t0\n1\t0\t0\t1e+3\n", "Invalid line. (9:1\t0\t0\t1e+3)"},
        {kHeader + "0\t0\t0\t0\n1\t0\tnan\t0\n", "Invalid line. (9:1\t0\tnan\t0)"},
        {kHeader + "0\t0\t0\t0\n", "Incomplete data lines"},
        {kHeader, "Incomplete data lines"}, // no data at all
        {kHeader + eightEntries() + "8\t0\t0\t0\n", "More data lines than the LUT size allows"},
    };
    for (const auto& c : cases) {
        // Apple Color reports its parse failures under the same error name and reason as Pandora.
        for (const char* id : {"pandora", "appleColor"}) {
            const LUTError error = openError(c.text, id);
            EXPECT_EQ(error.errorName(), "PandoraParserError") << c.text;
            EXPECT_EQ(error.localizedDescription(), c.reason) << c.text;
        }
    }
}

TEST(LUTFormatterPandoraReading, CarriageReturnsAndByteOrderMarkReadAlike) {
    const std::string text = kHeader + eightEntries();
    const LUTPtr plain = pandora().LUTFromString(text);
    std::string crlf;
    for (char c : text)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    // The three bytes EF BB BF are the UTF-8 byte order mark, which must be skipped before the
    // header.
    for (const std::string& other : {crlf, "\xEF\xBB\xBF" + text}) {
        const LUTPtr lut = LUT::LUTFromData(Bytes(other.begin(), other.end()), "pandora");
        ASSERT_NE(lut, nullptr);
        EXPECT_TRUE(lut->equalsLUT(*plain));
    }
}

TEST(LUTFormatterPandoraWriting, HeaderAndTabSeparatedRoundedIntegers) {
    auto cube = LUT3D::LUTIdentityOfSize(2, 0, 1);
    // Nearest integers, halves away from zero: 0.5 is 2047.5, written 2048.
    cube->setColor(LUTColor(0.99999, 0.5, 0.25), 0, 0, 1);
    // "out" is written as the maximum plus one, and the last entry has no line end after it.
    EXPECT_EQ(pandora().stringFromLUT(*cube, pandoraOptions(4095)),
              kHeader + "0\t0\t0\t0\n1\t4095\t2048\t1024\n2\t0\t4095\t0\n3\t0\t4095\t4095\n4\t4095\t0\t0\n"
                        "5\t4095\t0\t4095\n6\t4095\t4095\t0\n7\t4095\t4095\t4095");
    const std::string big =
        pandora().stringFromLUT(*LUT3D::LUTIdentityOfSize(33, 0, 1), pandoraOptions(65535));
    const std::string head =
        "channel 3d\nin 35937\nout 65536\n\nformat lut\n\nvalues\tred\tgreen\tblue\n0\t0\t0\t0\n";
    EXPECT_EQ(big.substr(0, head.size()), head);
}

TEST(LUTFormatterPandoraWriting, TakesAnyDepthButNeedsOne) {
    const auto cube = LUT3D::LUTIdentityOfSize(2, 0, 1);
    // The writer does not check the variant or the listed depths.
    EXPECT_NE(pandora()
                  .stringFromLUT(*cube, Dictionary{{"pandora", {{"integerMaxOutput", 999}}}})
                  .find("out 1000\n"),
              std::string::npos);
    // A missing maximum, a zero, a string value and an empty options object are each refused with
    // PandoraWriterError.
    for (const Dictionary& options : {Dictionary{{"pandora", {{"fileTypeVariant", "Pandora"}}}},
                                      pandoraOptions(0), pandoraOptions("65535"), Dictionary::object()}) {
        const auto error = testing::caughtLUTException([&] { pandora().stringFromLUT(*cube, options); });
        EXPECT_EQ(error.name(), "PandoraWriterError") << options.dump();
    }
}

TEST(LUTFormatterPandoraRoundTrip, BothNamesKeepDepthAndValuesWithinOneStep) {
    const auto cube = cubeFrom(17, 0, 1, twisted);
    for (int maximum : {65535, 4095, 1023}) {
        const std::string text = pandora().stringFromLUT(*cube, pandoraOptions(maximum));
        const LUTPtr back = pandora().LUTFromString(text);
        EXPECT_EQ(back->passthroughFileOptions(), pandoraOptions(maximum));
        // Reading back must land within one integer step, 1 / maximum, of the source cube for each
        // depth.
        EXPECT_LE(back->maximumAbsoluteError(*cube).maximumValue(), 1.0 / maximum);
        EXPECT_EQ(pandora().stringFromLUT(*back, back->passthroughFileOptions()), text);

        // Apple Color writes the same text and reads it under its own name.
        EXPECT_EQ(appleColor().stringFromLUT(*cube, appleOptions(maximum)), text);
        // The bytes from dataFromLUT, opened by the "appleColor" ID, must keep Apple's options and
        // hold the same values as the Pandora read.
        const LUTPtr apple =
            LUT::LUTFromData(appleColor().dataFromLUT(*cube, appleOptions(maximum)), "appleColor");
        ASSERT_NE(apple, nullptr);
        EXPECT_EQ(apple->passthroughFileOptions(), appleOptions(maximum));
        EXPECT_TRUE(apple->equalsLUT(*back));
    }
}

} // namespace
} // namespace tintwell
