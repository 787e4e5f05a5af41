// Iridas look files (.look): the baked cube in hex floats, red fastest, and
// the refusals of damaged data. Read only.
#include <gtest/gtest.h>

#include "../model/LUTTestSupport.h"
#include "GradeSupport.h"
#include "IridasLookTestSupport.h"
#include "TextFormatTestSupport.h"
#include "lut/formats/formatters/LUTFormatterIridasLook.h"
#include "lut/model/LUT3D.h"
#include "lut/model/LUTError.h"
#include "lut/model/LUTException.h"

namespace tintwell {
namespace {

using testing::bytesOf;
using testing::caughtLUTException;

// Each test reaches the formatter through its shared() instance, so the identity test can compare
// addresses with the registry.
const LUTFormatterIridasLook& look() {
    return LUTFormatterIridasLook::shared();
}

// Differs per channel and leaves [0, 1], so a swapped channel, a reversed
// order or a wrong byte order shows.
const auto grade = tintwell::testing::gradeLeavingUnitRange;

// Replaces only the first occurrence of `from`; `from` must be present, since a failed find gives
// npos and std::string::replace then throws std::out_of_range.
std::string replacedIn(std::string text, const std::string& from, const std::string& to) {
    text.replace(text.find(from), from.size(), to);
    return text;
}

// The formatter only reads and has no output type; the extension lookup must return exactly this
// one formatter for "look".
TEST(LUTFormatterIridasLookIdentity, DescribesItselfAsAReaderOnly) {
    EXPECT_EQ(look().nameWithExtensions(), "Iridas Look (.look)");
    EXPECT_EQ(look().formatterRole(), LUTFormatterRole::ReadOnly);
    EXPECT_EQ(look().outputType(), LUTFormatterOutputType::None);
    EXPECT_EQ(look().parserErrorName(), "IridasLookParserError");
    EXPECT_EQ(LUTFormatter::LUTFormattersForFileExtension("look"), std::vector<const LUTFormatter*>{&look()});
}

// Every case must read to a LUT3D of the stated size over [0, 1], with each point equal to the
// grade rounded to float.
TEST(LUTFormatterIridasLookReading, EveryLayoutGivesTheSamplesRedFastest) {
    struct Case {
        const char* what;
        std::string text;
        size_t size;
    };
    // Each sample takes 8 hex digits: the 2-point cube's 24 samples make 192 digits, as the
    // refusal cases show.
    std::string blanksInsideSamples = testing::lookHex(testing::lookSamples(3, grade));
    // The loop walks backwards from 3 before the end in steps of 7, so an insertion never shifts
    // an offset still to be visited. Because 7 is not a multiple of 8, the breaks land inside
    // samples. Odd offsets get a space and even ones get CR LF and a tab. The loop stops once i
    // would fall below 7, so the unsigned index never wraps.
    for (size_t i = blanksInsideSamples.size() - 3; i >= 7; i -= 7)
        blanksInsideSamples.insert(i, i % 2 ? " " : "\r\n\t");
    // A bare size of 2 with the data in a CDATA section and no shaders element at all.
    const std::string cdata = "<look><LUT><size>2</size><data><![CDATA[" +
                              testing::lookHex(testing::lookSamples(2, grade)) + "]]></data></LUT></look>";
    // Each case gives its own expected size, because the layouts are built with different cube
    // sizes from 2 to 5.
    const Case cases[] = {
        {"as SpeedGrade writes it", testing::lookFile(5, grade), 5},
        {"without quotes, in lower case, on one line",
         testing::lookFile(4, grade, {.digitsPerLine = 0, .quoted = false, .lowerCase = true}), 4},
        {"blanks and line ends inside samples", testing::lookDocument("'3'", blanksInsideSamples), 3},
        {"CDATA and no shaders", cdata, 2},
        {"an empty mask applies to all",
         replacedIn(testing::lookFile(2, grade), "<look>", "<look><mask></mask>"), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LUTPtr lut;
        // A thrown LUTException becomes a named test failure showing its name and reason, rather
        // than an uncaught exception that ends the test.
        try {
            lut = look().LUTFromData(bytesOf(c.text));
        } catch (const LUTException& failure) {
            FAIL() << failure.name() << ": " << failure.reason();
        }
        // These are ASSERTs so that a wrong kind or size stops the case before colorAtR indexes
        // points that are not there.
        ASSERT_EQ(lut->archiveKind(), "LUT3D");
        ASSERT_EQ(lut->size(), c.size);
        EXPECT_EQ(lut->inputLowerBound(), 0.0);
        EXPECT_EQ(lut->inputUpperBound(), 1.0);
        EXPECT_EQ(lut->passthroughFileOptions(), look().defaultOptions());
        // Maps a lattice index to its input: with size 5, indices 0 to 4 give 0, 0.25, 0.5, 0.75
        // and 1.
        const auto at = [&](size_t i) { return double(i) / double(c.size - 1); };
        testing::forEachPoint(c.size, [&](size_t r, size_t g, size_t b) {
            const LUTColor wanted = grade({at(r), at(g), at(b)});
            // Single precision in the file.
            const LUTColor single(float(wanted.red()), float(wanted.green()), float(wanted.blue()));
            // The tolerance is zero: after the expected value is rounded to float, the read value
            // must match it exactly.
            testing::expectColorNear(*lut->colorAtR(r, g, b), single, 0);
        });
    }
}

// Each damaged file must fail with the format's own error name, and its reason must contain the
// given part.
TEST(LUTFormatterIridasLookReading, RefusesDamagedFilesByName) {
    struct Case {
        const char* what;
        std::string text;
        const char* reasonPart;
    };
    // For the 2-point cube, 8 points times 3 channels make 24 samples. Dropping 8 digits leaves 23
    // samples, adding "0000" makes 196 digits, and the first 24 digits are the 3 samples that size
    // 1 would need.
    const std::string hex2 = testing::lookHex(testing::lookSamples(2, grade));
    const std::string good = testing::lookFile(2, grade);
    auto replaced = [&](const std::string& from, const std::string& to) {
        return replacedIn(good, from, to);
    };
    const Case cases[] = {
        {"a size of 1", testing::lookDocument("1", hex2.substr(0, 24)),
         "Invalid LUT size \"1\" (2 to 256 only)"},
        {"an absurd size, before any allocation", testing::lookDocument("100000", hex2), "Invalid LUT size"},
        {"a size that is no integer", testing::lookDocument("2.5", hex2), "Invalid LUT size"},
        {"no size", replaced("<size>\"2\"</size>", ""), "The LUT element has no \"size\" element"},
        {"no data", replacedIn(replaced("<data>", "<date>"), "</data>", "</date>"),
         "The LUT element has no \"data\" element"},
        {"digits that are no whole sample", testing::lookDocument("2", hex2 + "0000"),
         "196 hex digits, which is not a whole number of samples"},
        {"a sample short", testing::lookDocument("2", hex2.substr(8)),
         "holds 23 samples where a cube of 2 points"},
        {"a sample more", testing::lookDocument("2", hex2 + "0000803F"), "holds 25 samples"},
        {"a foreign character, with its line",
         testing::lookDocument("2", hex2.substr(0, 100) + "G" + hex2.substr(101)),
         "Line 12: the data holds \"G\", which is not a hex digit"},
        {"NaN in the data", testing::lookDocument("2", "0000C07F" + hex2.substr(8)),
         "Sample 1 of the data is not a finite number"},
        {"infinity in the data",
         testing::lookDocument("2", hex2.substr(0, 16) + "0000807F" + hex2.substr(24)),
         "Sample 3 of the data is not a finite number"},
        {"a mask", replaced("<shaders>", "<mask><shape/></mask><shaders>"), "The look has a mask"},
        {"no LUT", "<look><shaders/></look>", "The look has no LUT element"},
        {"two LUTs", replaced("</look>", "<LUT/></look>"), "more than one \"LUT\" element"},
        {"an element in the data", replaced("<data>", "<data><b/>"), "holds a \"b\" element"},
        {"another root", "<adicam version=\"1.0\"/>", "The root element is \"adicam\", not \"look\""},
        {"a document type", "<!DOCTYPE look [<!ENTITY e \"2\">]>" + good.substr(good.find("<look>")),
         "Document type declarations"},
        {"two roots", good + "<look/>", "more than one root element"},
        {"not XML", "size 2", "not well-formed XML"},
    };
    // The case name is traced so that a failing row can be told apart from the others.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const LUTException failure = caughtLUTException([&] { look().LUTFromData(bytesOf(c.text)); });
        EXPECT_EQ(failure.name(), "IridasLookParserError");
        EXPECT_NE(failure.reason().find(c.reasonPart), std::string::npos) << failure.reason();
    }
}

// The format is read only, so the contract suite has no file of its own
// making to cut: a look cut anywhere reads or is refused by name.
TEST(LUTFormatterIridasLookReading, EveryTruncatedFileReadsOrFailsWithTheFormatsError) {
    // Every prefix is tried, from empty up to one byte short of the whole file.
    const std::string whole = testing::lookFile(3, grade);
    for (size_t length = 0; length < whole.size(); ++length) {
        // Each length gets its own LUTError, so one case's error cannot show up in the next.
        LUTError error;
        // A prefix that still reads is acceptable. Any refusal through the generic entry with id
        // "iridasLook" must carry the format's error name, not a generic one.
        if (LUT::LUTFromData(bytesOf(whole.substr(0, length)), "iridasLook", &error)) continue;
        EXPECT_EQ(error.errorName(), "IridasLookParserError")
            << length << ": " << error.localizedDescription();
    }
}

} // namespace
} // namespace tintwell
