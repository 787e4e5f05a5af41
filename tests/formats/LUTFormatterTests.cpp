/*
 * Exercises the LUTFormatter base class through a minimal subclass, then checks the registry and
 * the shared text helpers. The subclass records how many lines it was handed and how often its
 * writer ran, so the tests can see what the base class's public entries pass down and when they
 * stop before the override runs. The tests cover detection by extension and file presence, text
 * splitting and non-UTF-8 input, the NotImplemented defaults, option validation ahead of writing,
 * description defaults, not-found reporting and registry consistency. The `TempDir` fixture gives
 * each test its own folder and removes it afterwards.
 */
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "lut/formats/LUTFormatter.h"
#include "lut/formats/text/LUTTextFunctions.h"
#include "lut/model/LUT3D.h"
#include "lut/model/LUTError.h"
#include "lut/model/LUTException.h"
#include "lut/model/LUTLog.h"

using namespace tintwell;

namespace {

// A small text formatter: "SIZE n" followed by n^3 lines of three numbers.
class TestFormatter : public LUTFormatter {
public:
    // The prefix "Test" becomes the start of the writer error name checked below
    // ("TestWriterError").
    TestFormatter()
        : LUTFormatter({.formatterID = "test",
                        .formatterName = "Test LUT",
                        .fileExtensions = {"tst", "tlut"},
                        .canRead = true,
                        .canWrite = true,
                        .outputType = LUTFormatterOutputType::LUT3D,
                        .errorNamePrefix = "Test"}) {}
    // Two option specs: "Plain" with a size menu of 2 or 3, and "Fancy".
    Dictionary allOptions() const override {
        return Dictionary::array({{{"fileTypeVariant", "Plain"}, {"lutSize", {{"2", 2}, {"3", 3}}}},
                                  {{"fileTypeVariant", "Fancy"}}});
    }
    Dictionary defaultOptions() const override { return {{"test", {{"fileTypeVariant", "Plain"}}}}; }

    // Records the line count before any check, so a test can see what the base class handed in
    // even when parsing fails.
    LUTPtr LUTFromLines(const Lines& lines) const override {
        lastLineCount = lines.size();
        // Anything but "SIZE " on the first line, including no lines at all, raises the reader's
        // own error.
        if (lines.empty() || lines[0].substr(0, 5) != "SIZE ") raise("TestParserError", "No size line.");
        // Only the first line matters: the result is an identity cube of the stated size, whatever
        // follows.
        return LUT3D::LUTIdentityOfSize(std::stoul(std::string(lines[0].substr(5))), 0, 1);
    }
    // Counts calls to the overridden writer; it is mutable because the writer is const.
    mutable size_t writeCount = 0;

protected:
    // Reached only through the public writing entries, which validate options first.
    std::string writeString(const LUT& lut, const Dictionary&) const override {
        ++writeCount;
        return "SIZE " + std::to_string(lut.size()) + "\n";
    }

public:
    mutable size_t lastLineCount = 0;
};

class TempDir : public ::testing::Test {
protected:
    // The random seed and the test name make the folder distinct per test and per run.
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("tintwell-test-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
    }
    // Removes everything written, so no test sees another's files.
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::filesystem::path write(const std::string& name, const std::string& content) {
        const auto path = dir / name;
        // Written in binary mode, so line ends reach the file exactly as given.
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    std::filesystem::path dir;
};

using FormatterBase = TempDir;

} // namespace

TEST_F(FormatterBase, ReaderCheckNeedsReachableFileAndMatchingExtensionInAnyCase) {
    const TestFormatter formatter;
    // Extensions match in any case, and either of the two listed extensions counts.
    EXPECT_TRUE(formatter.isValidReaderForURL(write("a.tst", "SIZE 2")));
    EXPECT_TRUE(formatter.isValidReaderForURL(write("B.TLUT", "SIZE 2")));
    EXPECT_FALSE(formatter.isValidReaderForURL(write("c.txt", "SIZE 2")));
    EXPECT_FALSE(formatter.isValidReaderForURL(dir / "missing.tst"));
    EXPECT_FALSE(formatter.isValidReaderForURL(dir)); // a folder is not a file
    // A bare base formatter has no extensions and cannot read, so it claims nothing.
    EXPECT_FALSE(LUTFormatter().isValidReaderForURL(write("d.tst", "")));
}

TEST_F(FormatterBase, TextReadingSplitsLinesAndRejectsNonUTF8) {
    const TestFormatter formatter;
    ASSERT_NE(formatter.LUTFromURL(write("crlf.tst", "SIZE 3\r\nx\r\n")), nullptr);
    // The text "SIZE 3\r\nx\r\n" splits into "SIZE 3", "", "x", "", "": CR and LF each end a line,
    // and the final line end leaves an empty last line.
    EXPECT_EQ(formatter.lastLineCount, 5u); // CR LF leaves an empty line between the two
    EXPECT_EQ(formatter.LUTFromURL(write("crlf.tst", "SIZE 3\r\nx\r\n"))->size(), 3u);
    try {
        // 0xFF 0xFE are not UTF-8. The subclass still runs and raises its own error.
        formatter.LUTFromData(Bytes{'S', 'I', 'Z', 'E', ' ', '2', 0xff, 0xfe});
        FAIL() << "expected the reader's own error";
    } catch (const LUTException& e) {
        EXPECT_EQ(e.name(), "TestParserError");
    }
    // A count of 0 shows the text was dropped: the subclass was handed no lines rather than the
    // bytes.
    EXPECT_EQ(formatter.lastLineCount, 0u);
}

// A bare formatter throws NotImplemented for both reading and writing, and the reason text begins
// with a quote mark.
TEST(FormatterBaseBehaviour, UnimplementedOperationsRaiseNotImplemented) {
    const LUTFormatter base;
    try {
        base.LUTFromLines({});
        FAIL();
    } catch (const LUTException& e) {
        EXPECT_EQ(e.name(), "NotImplemented");
        EXPECT_NE(e.reason().find("Not Implemented"), std::string::npos);
        EXPECT_EQ(e.reason().front(), '"');
    }
    try {
        base.stringFromLUT(*LUT3D::LUTIdentityOfSize(2, 0, 1), base.defaultOptions());
        FAIL();
    } catch (const LUTException& e) {
        EXPECT_EQ(e.name(), "NotImplemented");
    }
}

// Every writer gets its options checked by the writing entries before it
// runs: a writer never sees options its format does not offer.
TEST(FormatterBaseBehaviour, WritingEntriesRefuseInvalidOptionsBeforeTheWriterRuns) {
    const TestFormatter test;
    const LUTPtr lut = LUT3D::LUTIdentityOfSize(2, 0, 1);
    // An empty object, an unknown variant, and an entry under another formatter's key are each
    // refused.
    const Dictionary invalid[] = {Dictionary::object(), {{"test", {{"fileTypeVariant", "Unknown"}}}},
                                  {{"cube", {{"fileTypeVariant", "Plain"}}}}};
    for (const Dictionary& options : invalid) {
        for (bool asData : {false, true}) {
            try {
                // Both the string and the byte entry are tried, and each must refuse before
                // writing.
                asData ? (void)test.dataFromLUT(*lut, options) : (void)test.stringFromLUT(*lut, options);
                ADD_FAILURE() << options.dump();
            } catch (const LUTException& e) {
                EXPECT_EQ(e.name(), "TestWriterError");
                // The reason carries the rejected options serialized, so a log shows exactly what
                // was passed.
                EXPECT_EQ(e.reason(), "Options don't pass the spec: " + options.dump());
            }
        }
    }
    // None of the six refusals reached the writer.
    EXPECT_EQ(test.writeCount, 0u);
    EXPECT_EQ(test.stringFromLUT(*lut, test.defaultOptions()), "SIZE 2\n");
    EXPECT_EQ(test.writeCount, 1u);
}

TEST(FormatterBaseBehaviour, DescriptionDefaults) {
    const LUTFormatter base;
    EXPECT_EQ(base.formatterRole(), LUTFormatterRole::Neither);
    EXPECT_EQ(base.outputType(), LUTFormatterOutputType::None);
    EXPECT_TRUE(base.allOptions().is_null());
    // Without overrides, inputs span [0, 1] and outputs have no bounds.
    EXPECT_EQ(base.constantConstraints(), (Dictionary{{"inputBounds", {0, 1}}, {"outputBounds", {nullptr, nullptr}}}));
    const TestFormatter test;
    // Extensions are listed with dots, in declared order, after the name.
    EXPECT_EQ(test.nameWithExtensions(), "Test LUT (.tst, .tlut)");
    EXPECT_EQ(test.formatterRole(), LUTFormatterRole::ReadAndWrite);
    // The byte entry returns the writer's string as bytes, including the final line end.
    EXPECT_EQ(test.dataFromLUT(*LUT3D::LUTIdentityOfSize(2, 0, 1), test.defaultOptions()), (Bytes{'S', 'I', 'Z', 'E', ' ', '2', '\n'}));
}

TEST(FormatterBaseBehaviour, OptionValidation) {
    const TestFormatter test;
    struct Case {
        Dictionary options;
        bool valid;
    };
    const Case cases[] = {
        {{{"test", {{"fileTypeVariant", "Plain"}}}}, true},
        {{{"test", {{"fileTypeVariant", "Fancy"}, {"lutSize", 3}}}}, true},
        {{{"test", {{"fileTypeVariant", "Unknown"}}}}, false},
        {{{"test", {{"lutSize", 3}}}}, false},          // no variant matches no spec
        {{{"test", Dictionary::object()}}, false},      // default is not empty
        {{{"cube", {{"fileTypeVariant", "Plain"}}}}, false}, // no entry for this formatter
        {Dictionary::object(), false},
    };
    for (const auto& c : cases) EXPECT_EQ(test.optionsAreValid(c.options), c.valid) << c.options.dump();
    // A formatter without options accepts only an empty entry.
    const LUTFormatter base;
    // A formatter with no options accepts an empty entry under the empty key, and nothing with
    // content.
    EXPECT_TRUE(base.optionsAreValid({{"", Dictionary::object()}}));
    EXPECT_FALSE(base.optionsAreValid({{"", {{"fileTypeVariant", "x"}}}}));
}

TEST(FormatterBaseBehaviour, WriterValidityFollowsOutputType) {
    const TestFormatter test;
    // Only a formatter whose output type is 3D may write a 3D LUT.
    EXPECT_TRUE(test.isValidWriterForLUTType(*LUT3D::LUTIdentityOfSize(2, 0, 1)));
    EXPECT_FALSE(LUTFormatter().isValidWriterForLUTType(*LUT3D::LUTIdentityOfSize(2, 0, 1)));
}

TEST_F(FormatterBase, OpeningAFileNoFormatterClaimsReportsNotFound) {
    // None of these names has a registered extension, so each open fails the same way.
    for (const auto& name : {"shot.mlc", "profile.icc", "no-extension", "image.xyz"}) {
        LUTError error;
        EXPECT_EQ(LUT::LUTFromURL(write(name, "0 0 0\n"), &error), nullptr);
        // The error carries the library's domain, code -1, and no formatter name, since no
        // formatter was chosen.
        EXPECT_EQ(error.domain, "co.zarkmoor.tintwell.lut");
        EXPECT_EQ(error.code, -1);
        EXPECT_EQ(error.localizedDescription(), "No suitable reader was found.");
        EXPECT_EQ(error.errorName(), "LUTFormatterNotFound");
        EXPECT_FALSE(error.lutFormatterName().has_value());
    }
    // A missing file with no error slot still returns null without throwing.
    EXPECT_EQ(LUT::LUTFromURL(dir / "missing.cube"), nullptr); // no error slot: still no throw
    LUTError error;
    // An unknown ID is reported as not found, the same as an unclaimed extension.
    EXPECT_EQ(LUT::LUTFromData(Bytes{'x'}, "noSuchFormatter", &error), nullptr);
    EXPECT_EQ(error.errorName(), "LUTFormatterNotFound");
}

TEST(Registry, LookupsAreConsistentWithTheTable) {
    const auto& registry = LUTFormatter::registry();
    std::vector<std::string> ids;
    // Every registered formatter must be found by its ID and listed under each of its extensions.
    for (const auto* formatter : registry) {
        ids.push_back(formatter->formatterID());
        EXPECT_EQ(LUTFormatter::LUTFormatterWithID(formatter->formatterID()), formatter);
        for (const auto& extension : formatter->fileExtensions()) {
            const auto candidates = LUTFormatter::LUTFormattersForFileExtension(extension);
            EXPECT_NE(std::find(candidates.begin(), candidates.end(), formatter), candidates.end());
        }
    }
    EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), ids.size()) << "formatter IDs must be unique";
    // Lookup by ID is case-sensitive: "kvnDAT" exists, "KVNDAT" does not.
    EXPECT_EQ(LUTFormatter::LUTFormatterWithID("KVNDAT"), nullptr);
    EXPECT_EQ(LUTFormatter::LUTFormatterWithID(""), nullptr);
    EXPECT_TRUE(LUTFormatter::LUTFormattersForFileExtension("mlc").empty());
    EXPECT_TRUE(LUTFormatter::LUTFormattersForFileExtension("icc").empty());
}

TEST(TextFunctions, StringIsNumber) {
    // Empty text and space-separated numbers count as numbers; an uppercase E, a leading plus sign
    // and a tab do not.
    EXPECT_TRUE(stringIsNumber(""));
    EXPECT_TRUE(stringIsNumber("-1.5e-3"));
    EXPECT_TRUE(stringIsNumber("0 1 2"));
    EXPECT_FALSE(stringIsNumber("1.5E-3"));
    EXPECT_FALSE(stringIsNumber("+1"));
    EXPECT_FALSE(stringIsNumber("1\t2"));
}

TEST(TextFunctions, WhitespaceComponentsSplitAtTabsAndUnicodeSpaces) {
    // A no-break space (C2 A0) and an em space (E2 80 83) split like tabs, and the spaces at both
    // ends leave no empty pieces.
    const auto pieces = whitespaceComponents("  0.1\t0.2\xC2\xA0" "0.3\xE2\x80\x83x  ");
    ASSERT_EQ(pieces.size(), 4u);
    EXPECT_EQ(pieces[0], "0.1");
    EXPECT_EQ(pieces[1], "0.2");
    EXPECT_EQ(pieces[2], "0.3");
    EXPECT_EQ(pieces[3], "x");
    EXPECT_TRUE(whitespaceComponents("   ").empty());
    EXPECT_EQ(whitespaceComponents("a\nb").size(), 1u); // line ends do not split
}

TEST(TextFunctions, SplitLinesAtEveryLineEnd) {
    // A CR LF pair leaves an empty line between its parts, as do the next-line and line-separator
    // characters, and the final LF leaves an empty last line.
    const Lines lines = splitLines("a\r\nb\rc\xC2\x85" "d\xE2\x80\xA8" "e\n");
    const Lines expected = {"a", "", "b", "c", "d", "e", ""};
    EXPECT_EQ(lines, expected);
}

TEST(TextFunctions, DataLineSearch) {
    const Lines lines = {"TITLE x", "", "0 0 0", "1,2,3"};
    // The search needs lines of exactly the given number of whitespace-separated numbers, starting
    // at the given index. "1,2,3" counts only when split at commas.
    EXPECT_EQ(indexOfFirstDataLine(lines, 3, 0), 2u);
    EXPECT_EQ(indexOfFirstDataLine(lines, 3, 3), kNotFound);
    EXPECT_EQ(indexOfFirstDataLine(lines, 3, 99), kNotFound);
    EXPECT_EQ(indexOfFirstDataLine(lines, 2, 0), kNotFound);
    EXPECT_EQ(indexOfFirstLineSeparatedBy(lines, ",", 3, 0), 3u);
    // The not-found value equals INT64_MAX as a size_t.
    EXPECT_EQ(kNotFound, static_cast<size_t>(INT64_MAX));
}

TEST(TextFunctions, NumbersAndStrings) {
    EXPECT_EQ(maxIntegerForBitDepth(10), 1023u);
    EXPECT_EQ(maxIntegerForBitDepth(16), 65535u);
    EXPECT_EQ(roundToDecimalPlaces(2.345, 2), 2.35);
    // Halves round away from zero: -2.5 becomes -3.
    EXPECT_EQ(roundToDecimalPlaces(-2.5, 0), -3.0);
    EXPECT_EQ(floorToMultipleOf(7.9, 2.0), 6.0);
    // Flooring goes toward minus infinity, so -0.5 becomes -1, not 0.
    EXPECT_EQ(floorToMultipleOf(-0.5, 1.0), -1.0);
    const LUTColor orange = colorFromHexString("#FF8000");
    EXPECT_EQ(orange.red(), 1.0);
    EXPECT_DOUBLE_EQ(orange.green(), 128.0 / 255.0);
    EXPECT_EQ(orange.blue(), 0.0);
    // Text that is not a hex color yields a red of 0.
    EXPECT_EQ(colorFromHexString("nothing").red(), 0.0);
    EXPECT_EQ(firstCaptureGroupOfRegex("LUT_3D_SIZE 33", R"(LUT_3D_SIZE\s+(\d+))"), "33");
    EXPECT_EQ(substringBetween("<a>text</a>", "<a>", "</a>"), "text");
    EXPECT_FALSE(systemVersionString().empty());
}

TEST(TextFunctions, OrderedDictionaryFromPairs) {
    // Order comes from the array, not from sorting the keys: "12-bit" stays first.
    const auto ordered = orderedDictionaryFromPairArray(Dictionary::array({{{"12-bit", 4095}}, {{"10-bit", 1023}}}));
    EXPECT_EQ(ordered.begin().key(), "12-bit");
    EXPECT_EQ(ordered["10-bit"], 1023);
    try {
        // An element with two keys cannot become one ordered pair, so the call raises.
        orderedDictionaryFromPairArray(Dictionary::array({{{"a", 1}, {"b", 2}}}));
        FAIL();
    } catch (const LUTException& e) {
        EXPECT_EQ(e.name(), "OrderedDictionary generator failed.");
        EXPECT_EQ(e.reason(), "A dictionary in the array was not of count 1");
    }
}

TEST(TextFunctions, TimeBlockLogsStartAndFinish) {
    std::vector<std::string> lines;
    // The sink catches the log lines, and resetting it to null afterwards keeps other tests'
    // logging unaffected.
    setLUTLogSink([&](const std::string& line) { lines.push_back(line); });
    bool ran = false;
    timeBlock("resize", [&] { ran = true; });
    setLUTLogSink(nullptr);
    EXPECT_TRUE(ran);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Starting resize");
    // rfind from position 0 checks that the line starts with the text, and the line ends with "s",
    // the unit of the elapsed time.
    EXPECT_EQ(lines[1].rfind("resize finished in ", 0), 0u);
    EXPECT_EQ(lines[1].back(), 's');
}
