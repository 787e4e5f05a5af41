// What is peculiar to the Resolve DAT and DaVinci DAVLUT formats: blue-fastest
// entries, the implied 33-point size, a reader check that tells the text file
// from the Kelvane binary DAT file, and the failures of the reader.
#include <algorithm>
#include <cstdio>

#include <gtest/gtest.h>

#include "../model/LUTTestSupport.h"
#include "TextFormatTestSupport.h"
#include "lut/formats/formatters/LUTFormatterDaVinciDAVLUT.h"
#include "lut/formats/formatters/LUTFormatterKVNDAT.h"
#include "lut/formats/formatters/LUTFormatterResolveDAT.h"
#include "lut/model/LUT1D.h"
#include "lut/model/LUT3D.h"

namespace tintwell {
namespace {

using testing::bytesOf;
using testing::caughtLUTException;
using testing::cubeFrom;
using testing::openingReport;
using testing::twisted;

// The shared Resolve DAT formatter; the DaVinci one is fetched where both are compared.
const LUTFormatterResolveDAT& resolveDAT() {
    return LUTFormatterResolveDAT::shared();
}

// The data lines of a cube of `size` points holding function(input), blue
// fastest, printed as "%.6f" by the C library.
std::string dataLines(
    size_t size, const testing::ColorFunction& function = [](const LUTColor& c) { return c; }) {
    // Entries are joined by line ends with none after the last, the same layout the writer
    // produces.
    std::string text;
    // Index i maps to i/(size-1), so a 3-point lattice gets inputs 0, 0.5 and 1.
    const double top = static_cast<double>(size - 1);
    // Blue runs fastest: red is n/size², green (n/size) mod size, blue n mod size. For size 2, n =
    // 5 gives red 1, green 0, blue 1.
    for (size_t n = 0; n < size * size * size; ++n) {
        const LUTColor input(double(n / (size * size)) / top, double((n / size) % size) / top,
                             double(n % size) / top);
        const LUTColor output = function(input);
        char line[128];
        // The line end goes before every entry but the first, so the text never ends with a line
        // end.
        std::snprintf(line, sizeof line, "%s%.6f %.6f %.6f", n == 0 ? "" : "\n", output.red(), output.green(),
                      output.blue());
        text += line;
    }
    return text;
}

// Both IDs are checked against one table of expectations, since both formatters share the same
// description apart from their names, extensions and UTIs.
TEST(LUTFormatterResolveDATIdentity, BothNamesDescribeThemselves) {
    struct Case {
        const LUTFormatter& formatter;
        std::string id, name, extension, uti;
    };
    const Case cases[] = {
        {resolveDAT(), "resolveDAT", "Resolve DAT 3D LUT", "dat", "public.dat-lut"},
        {LUTFormatterDaVinciDAVLUT::shared(), "davinciDAVLUT", "DaVinci 3D LUT", "davlut",
         "com.blackmagicdesign.davlut"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(c.formatter.formatterID(), c.id);
        EXPECT_EQ(c.formatter.formatterName(), c.name);
        EXPECT_EQ(c.formatter.fileExtensions(), std::vector<std::string>{c.extension});
        EXPECT_EQ(c.formatter.utiString(), c.uti);
        EXPECT_EQ(c.formatter.formatterRole(), LUTFormatterRole::ReadAndWrite);
        EXPECT_EQ(c.formatter.outputType(), LUTFormatterOutputType::LUT3D);
        // The defaults and the passthrough options are keyed by the formatter's own ID, not by a
        // shared one.
        EXPECT_EQ(c.formatter.defaultOptions(), (Dictionary{{c.id, {{"fileTypeVariant", "Resolve"}}}}));
        EXPECT_EQ(c.formatter.allOptions(), Dictionary::array({{{"fileTypeVariant", "Resolve"}}}));
        EXPECT_EQ(c.formatter.constantConstraints()["inputBounds"], Dictionary({0, 1}));
        // Lookup by ID returns this very instance, not a copy.
        EXPECT_EQ(LUTFormatter::LUTFormatterWithID(c.id), &c.formatter);
    }
    // The text format is asked before the device's own binary one.
    const auto datReaders = LUTFormatter::LUTFormattersForFileExtension("dat");
    // Two formatters claim "dat". The text one comes first, so it gets the first chance at such a
    // file.
    ASSERT_EQ(datReaders.size(), 2u);
    EXPECT_EQ(datReaders[0], &resolveDAT());
    EXPECT_EQ(datReaders[1], &LUTFormatterKVNDAT::shared());
}

TEST(LUTFormatterResolveDATReading, EntriesRunBlueFastestOverTheUnitDomain) {
    // An explicit size line followed by a blank line, as the writer emits for sizes other than 33.
    const LUTPtr lut = resolveDAT().LUTFromString("3DLUTSIZE 3\n\n" + dataLines(3, twisted));
    ASSERT_EQ(lut->size(), 3u);
    EXPECT_EQ(lut->inputLowerBound(), 0.0);
    EXPECT_EQ(lut->inputUpperBound(), 1.0);
    testing::forEachPoint(3, [&](size_t r, size_t g, size_t b) {
        // The tolerance is 5e-7 because "%.6f" rounds each value to within half of 1e-6.
        testing::expectColorNear(*lut->colorAtR(r, g, b), twisted(lut->identityColorAtR(r, g, b)), 5e-7);
    });
    EXPECT_EQ(lut->passthroughFileOptions(), (Dictionary{{"resolveDAT", {{"fileTypeVariant", "Resolve"}}}}));
}

TEST(LUTFormatterResolveDATReading, SizeLinesAndTheImpliedSize) {
    struct Case {
        std::string header;
        size_t size;
    };
    // With no size line the size is 33. A later size line replaces an earlier one. A line starting
    // with '#' or with other words is not a size line.
    const Case cases[] = {
        {"", 33},
        {"3DLUTSIZE 2\n", 2},
        {"  3DLUTSIZE\t2  \n", 2},           // trimmed; a tab is one separator
        {"3DLUTSIZE 5\n3DLUTSIZE 2\n", 2},   // the last one wins
        {"# 3DLUTSIZE 5\n3DLUTSIZE 2\n", 2}, // comments are not size lines
        {"Made in Resolve\n3DLUTSIZE 2\n\n", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header);
        // The data lines always match the expected size, so any size mistake shows as a failed
        // read or a wrong size.
        EXPECT_EQ(resolveDAT().LUTFromString(c.header + dataLines(c.size))->size(), c.size);
    }
}

TEST(LUTFormatterResolveDATReading, LineEndsOfEveryKindReadAlike) {
    const std::string text = "3DLUTSIZE 3\n\n" + dataLines(3, twisted);
    const LUTPtr expected = resolveDAT().LUTFromString(text);
    // Every LF is rewritten as CRLF and then as a lone CR; both must read to the same lattice as
    // the LF file.
    for (const char* lineEnd : {"\r\n", "\r"}) {
        std::string other;
        for (char c : text)
            other += c == '\n' ? std::string(lineEnd) : std::string(1, c);
        const LUTPtr lut = LUT::LUTFromData(bytesOf(other), "resolveDAT");
        // On failure, the reader's error name and reason are printed.
        ASSERT_NE(lut, nullptr) << openingReport(other, "resolveDAT");
        testing::expectSameLattice(*lut, *expected);
    }
}

TEST(LUTFormatterResolveDATReading, DaVinciFilesRecordTheirOwnFormatter) {
    // The DaVinci ID reads the same text but records its own ID as the passthrough key.
    const LUTPtr lut = LUT::LUTFromData(bytesOf("3DLUTSIZE 2\n" + dataLines(2)), "davinciDAVLUT");
    ASSERT_NE(lut, nullptr);
    EXPECT_EQ(lut->passthroughFileOptions(),
              (Dictionary{{"davinciDAVLUT", {{"fileTypeVariant", "Resolve"}}}}));
}

TEST(LUTFormatterResolveDATReading, FailuresAreNamedThroughTheOpenEntry) {
    const std::string two = dataLines(2);
    std::string nanInData = two;
    nanInData.replace(nanInData.find("\n1.000000 0.000000") + 1, 8, "nan     ");
    struct Case {
        std::string name;
        std::string text;
        std::string report;
    };
    // Reports read "name: reason", and the name is the same under both IDs.
    const std::string parser = "ResolveDATParserError: ";
    // "infinity text" keeps the tail from the second line end on: each entry is 26 characters plus
    // a line end, so searching from 30 finds the end at 53. The two dropped entries are replaced
    // by two lines, so the count stays 8.
    const Case cases[] = {
        {"empty", "", parser + "Couldn't find start of LUT data lines."},
        {"header only", "3DLUTSIZE 2\n", parser + "Couldn't find start of LUT data lines."},
        {"doubled separator", "3DLUTSIZE  2\n" + two, parser + "Size parameter is invalid."},
        {"word for a size", "3DLUTSIZE two\n" + two, parser + "Size parameter is invalid."},
        {"three fields", "3DLUTSIZE 2 2\n" + two, parser + "Size parameter is invalid."},
        {"keyword alone", "3DLUTSIZE\n" + two, parser + "Size parameter is invalid."},
        {"NaN text", "3DLUTSIZE 2\n" + nanInData, parser + "NaN detected at line 6"},
        {"one entry short", "3DLUTSIZE 2\n" + two.substr(0, two.rfind('\n')),
         parser + "Incomplete data lines"},
        {"no size line, 2-point data", two, parser + "Incomplete data lines"},
        {"one entry too many", "3DLUTSIZE 2\n" + two + "\n0 0 0",
         parser + "More data lines than the LUT size allows"},
        // Beyond the format's own failures: sizes no file can mean, refused
        // before the lattice is allocated, and values that are not finite.
        {"absurd size", "3DLUTSIZE 100000\n" + two, parser + "Size parameter is invalid."},
        {"size past the maximum", "3DLUTSIZE 257\n" + two, parser + "Size parameter is invalid."},
        {"size beyond 64 bits", "3DLUTSIZE 99999999999999999999999\n" + two,
         parser + "Size parameter is invalid."},
        {"size zero", "3DLUTSIZE 0\n" + two, parser + "Size parameter is invalid."},
        {"negative size", "3DLUTSIZE -8\n" + two, parser + "Size parameter is invalid."},
        {"largest size, tiny file", "3DLUTSIZE 256\n" + two, parser + "Incomplete data lines"},
        {"overflowing value", "3DLUTSIZE 2\n0 0 1e400\n" + two.substr(two.find('\n') + 1),
         parser + "NaN detected at line 2"},
        {"infinity text", "3DLUTSIZE 2\n0 0 0\ninf 0 0\n" + two.substr(two.find('\n', 30) + 1),
         parser + "NaN detected at line 3"},
        {"byte-order mark",
         "\xEF\xBB\xBF"
         "3DLUTSIZE 2\n" +
             two,
         parser + "The file starts with a UTF-8 byte-order mark, which Resolve DAT files don't have."},
        {"byte-order mark, no size line", "\xEF\xBB\xBF" + dataLines(33),
         parser + "The file starts with a UTF-8 byte-order mark, which Resolve DAT files don't have."},
        {"binary bytes", std::string("0 0 0\n\xFF\xFE\x99\x02", 10),
         parser + "Couldn't find start of LUT data lines."},
    };
    // Each failure is checked under both IDs, so both report through the same parser and the same
    // error name.
    for (const auto& c : cases)
        for (const char* id : {"resolveDAT", "davinciDAVLUT"})
            EXPECT_EQ(openingReport(c.text, id), c.report) << c.name << " read as " << id;
}

TEST(LUTFormatterResolveDATReading, LargeFiniteValuesAreKept) {
    // Outputs are not bounded: values far outside [0, 1] are read as written.
    std::string text = "3DLUTSIZE 2\n-1000000.5 0 0\n" + dataLines(2).substr(dataLines(2).find('\n') + 1);
    // A red of -1000000.5 is kept exactly, not clipped to the unit range.
    EXPECT_EQ(resolveDAT().LUTFromString(text)->colorAtR(0, 0, 0)->red(), -1000000.5);
}

class LUTFormatterResolveDATDetection : public testing::TemporaryFolderTest {};

TEST_F(LUTFormatterResolveDATDetection, TellsTextFromTheDeviceFileAndFromOtherText) {
    // A real device file, written by the binary DAT formatter from a 17-point identity cube.
    const Bytes device = LUTFormatterKVNDAT::shared().dataFromLUT(
        *LUT3D::LUTIdentityOfSize(17, 0, 1), LUTFormatterKVNDAT::shared().defaultOptions());
    struct Case {
        std::string name;
        std::string content;
        std::string readerID; // empty: no reader
    };
    const Case cases[] = {
        {"sized.dat", "3DLUTSIZE 2\n\n" + dataLines(2), "resolveDAT"},
        {"SHOUTING.DAT", "3DLUTSIZE 2\n\n" + dataLines(2), "resolveDAT"},
        {"plain.dat", dataLines(33), "resolveDAT"},
        {"crlf.dat", "3DLUTSIZE 2\r\n\r\n0 0 0\r\n", "resolveDAT"},
        {"keyword-late.dat", "# by hand\nnote\n3DLUTSIZE 2\n" + dataLines(2), "resolveDAT"},
        {"device.dat", std::string(device.begin(), device.end()), "kvnDAT"},
        // Readable by the reader, but nothing says it is this format.
        {"comment-first.dat", "# made by hand\n" + dataLines(33), ""},
        // A text start followed by binary bytes is not text.
        {"text-then-binary.dat", "0 0 0\n" + std::string(device.begin(), device.end()), ""},
        {"bom-first.dat", "\xEF\xBB\xBF" + dataLines(33), ""},
        {"old-name.davlut", "3DLUTSIZE 2\n\n" + dataLines(2), "davinciDAVLUT"},
        {"old-name-plain.davlut", dataLines(33), "davinciDAVLUT"},
        {"old-name-comment.davlut", "# made by hand\n" + dataLines(33), ""},
    };
    for (const auto& c : cases) {
        // The registry picks one reader per file. The extension's case does not matter
        // ("SHOUTING.DAT"), and the check does not count the data lines ("crlf.dat" has one
        // entry).
        const LUTFormatter* reader = LUTFormatter::LUTFormatterValidForReadingURL(write(c.name, c.content));
        EXPECT_EQ(reader ? reader->formatterID() : "", c.readerID) << c.name;
    }
}

TEST_F(LUTFormatterResolveDATDetection, DetectedFilesOpenAndTheRestAreNotFound) {
    LUTError error;
    // The comment line ahead of the data keeps the check from claiming the file, so opening it
    // finds no reader.
    EXPECT_EQ(LUT::LUTFromURL(write("comment-first.dat", "# note\n" + dataLines(33)), &error), nullptr);
    EXPECT_EQ(error.errorName(), "LUTFormatterNotFound");
    const LUTPtr lut = LUT::LUTFromURL(write("plain.dat", dataLines(33, twisted)), &error);
    ASSERT_NE(lut, nullptr) << error.localizedDescription();
    EXPECT_EQ(lut->size(), 33u);
    // The first passthrough key names the formatter that read the file.
    EXPECT_EQ(lut->passthroughFileOptions().begin().key(), "resolveDAT");
    // A file the check takes and the reader refuses keeps the reader's error.
    EXPECT_EQ(LUT::LUTFromURL(write("short.dat", "3DLUTSIZE 4\n0 0 0\n"), &error), nullptr);
    EXPECT_EQ(error.errorName(), "ResolveDATParserError");
    EXPECT_EQ(error.lutFormatterName(), "Resolve DAT 3D LUT");
}

TEST(LUTFormatterResolveDATWriting, SizeLineOnlyWhenNot33AndNoLineEndAtTheEnd) {
    const std::string implied =
        resolveDAT().stringFromLUT(*LUT3D::LUTIdentityOfSize(33, 0, 1), resolveDAT().defaultOptions());
    // At 33 points there is no size line, and the blue step is 1/32, printed as 0.031250.
    EXPECT_EQ(implied.substr(0, 54), "0.000000 0.000000 0.000000\n0.000000 0.000000 0.031250\n");
    // 33³ entries with no header and no final line end give 33³ - 1 line ends.
    EXPECT_EQ(std::count(implied.begin(), implied.end(), '\n'), 33 * 33 * 33 - 1);
    EXPECT_TRUE(implied.ends_with("\n1.000000 1.000000 1.000000"));

    const std::string sized =
        resolveDAT().stringFromLUT(*LUT3D::LUTIdentityOfSize(17, 0, 1), resolveDAT().defaultOptions());
    // Sizes other than 33 start with the size line and a blank line.
    EXPECT_EQ(sized.substr(0, 41), "3DLUTSIZE 17\n\n0.000000 0.000000 0.000000\n");
    // Two header line ends plus 17³ - 1 between entries give 17³ + 1.
    EXPECT_EQ(std::count(sized.begin(), sized.end(), '\n'), 17 * 17 * 17 + 1);
}

TEST(LUTFormatterResolveDATWriting, WritesBlueFastestSixDecimalsInBothNames) {
    const auto lut = cubeFrom(5, 0, 1, twisted);
    // Both IDs must write text identical to what `dataLines` prints with "%.6f".
    for (const LUTFormatter* formatter :
         std::initializer_list<const LUTFormatter*>{&resolveDAT(), &LUTFormatterDaVinciDAVLUT::shared()}) {
        const std::string text = formatter->stringFromLUT(*lut, formatter->defaultOptions());
        EXPECT_EQ(text, "3DLUTSIZE 5\n\n" + dataLines(5, twisted)) << formatter->formatterID();
    }
}

TEST(LUTFormatterResolveDATWriting, OnlyCubes) {
    const auto curves = LUT1D::LUTIdentityOfSize(16, 0, 1);
    // A 1D LUT is refused at write time with the writer's own error name.
    const LUTException refusal =
        caughtLUTException([&] { resolveDAT().stringFromLUT(*curves, resolveDAT().defaultOptions()); });
    EXPECT_EQ(refusal.name(), "ResolveDATWriterError");
    // The writer check refuses 1D LUTs, matching the exception above.
    EXPECT_FALSE(resolveDAT().isValidWriterForLUTType(*curves));
}

} // namespace
} // namespace tintwell
