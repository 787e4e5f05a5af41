// Header numbers, keywords and XML structure that are damaged must be refused
// by name, never read as some nearby value: each case starts from a sample
// file that reads, damages one field and expects the format's parser error.
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "lut/formats/LUTFormatter.h"
#include "lut/formats/text/LUTNumberText.h"
#include "lut/model/LUT3D.h"
#include "lut/model/LUTException.h"
#include "tests/formats/TextFormatTestSupport.h"

namespace tintwell {
namespace {

using testing::sampleFilesFolder;

// What the formatter's reader says about `text`: the error name and reason,
// or "(read)". The class is asked directly: not every format is registered.
std::string openingReport(const std::string& text, const std::string& formatterID) {
    // The class is looked up by ID rather than through the registered list, and a missing ID comes
    // back as a report string, so the test's comparison fails with a readable message instead of
    // crashing.
    const LUTFormatter* formatter = LUTFormatter::LUTFormatterClassWithID(formatterID);
    if (!formatter) return "no formatter " + formatterID;
    try {
        // A null result without an exception is reported as "(nothing)". That text starts with
        // neither "(read)" nor any parser error name, so a parser that gives up quietly fails both
        // the intact check and the damaged check.
        return formatter->LUTFromData(testing::bytesOf(text)) ? "(read)" : "(nothing)";
    } catch (const LUTException& error) {
        // Only LUTException is turned into a report. Any other exception leaves this function and
        // fails the test on its own.
        return error.name() + ": " + error.reason();
    }
}

// Binary mode hands the sample's bytes to the parser exactly as stored, including CRLF line
// endings.
std::string sampleText(const std::string& formatterID, const std::string& name) {
    std::ifstream in(sampleFilesFolder(formatterID) / name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Surrounding whitespace and one leading sign are allowed, then digits only. A decimal point,
// exponent, inner space, trailing junk, empty text or a bare sign gives nullopt.
// "9223372036854775807" is INT64_MAX exactly, and one more is refused rather than wrapped or
// clamped.
TEST(ExactIntegerValue, AcceptsOnlyASignAndDigits) {
    struct Case {
        const char* text;
        std::optional<int64_t> value;
    };
    const Case cases[] = {
        {"33", 33},
        {" 33\t", 33},
        {"+7", 7},
        {"-12", -12},
        {"0", 0},
        {"2.5.5", std::nullopt},
        {"2-3", std::nullopt},
        {"2e1", std::nullopt},
        {"2abc", std::nullopt},
        {"33.0", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"+-5", std::nullopt},
        {"3 3", std::nullopt},
        {"9223372036854775807", INT64_MAX},
        {"9223372036854775808", std::nullopt},
    };
    // The quoted text is streamed so a failure shows which row broke, including rows made only of
    // whitespace.
    for (const Case& c : cases)
        EXPECT_EQ(exactIntegerValue(c.text), c.value) << '"' << c.text << '"';
}

// One textual substitution applied to a sample that reads.
struct Damage {
    const char* formatterID;
    const char* sample;
    const char* intact;  // text in the sample, replaced once
    const char* damaged; // what replaces it
    const char* report;  // expected start of the report
};

// gtest prints a parameter through this operator in failure output, so each failing row is named
// by format, sample and damaged text.
std::ostream& operator<<(std::ostream& out, const Damage& d) {
    return out << d.formatterID << '/' << d.sample << ": \"" << d.damaged << '"';
}

class DamagedField : public ::testing::TestWithParam<Damage> {};

TEST_P(DamagedField, IsRefusedByTheFormatsParserError) {
    const Damage& d = GetParam();
    std::string text = sampleText(d.formatterID, d.sample);
    // The sample must read before any damage, so a refusal afterwards can only come from the
    // replacement.
    ASSERT_EQ(openingReport(text, d.formatterID), "(read)") << "the intact sample must read";
    const size_t at = text.find(d.intact);
    ASSERT_NE(at, std::string::npos) << d.intact;
    // Searching again from at + 1 catches a second occurrence of the intact text. It must appear
    // exactly once, so the edit lands on a known spot.
    ASSERT_EQ(text.find(d.intact, at + 1), std::string::npos) << "ambiguous: " << d.intact;
    text.replace(at, std::string(d.intact).size(), d.damaged);
    // rfind(report, 0) == 0 is a prefix test. A row may give just the error name (for example
    // "CubeParserError") or the full reason. The report is computed again only to show it on
    // failure.
    EXPECT_EQ(openingReport(text, d.formatterID).rfind(d.report, 0), 0u)
        << openingReport(text, d.formatterID);
}

// These shared reports serve formats whose different damaged header fields all give the same
// reason.
constexpr const char* kCubeSize = "CubeParserError: Size parameter is invalid.";
constexpr const char* k3DLHeader = "3DLParserError: Size or Max Output invalid.";
constexpr const char* kQuantelHeader = "QuantelParserError: Size or Max Output invalid.";

// Each row leaves a valid integer prefix followed by junk. A reader that parsed only the prefix
// would take "LUT_3D_SIZE 2e1" as 2, and a float reader would take it as 20. Both must be refused.
// The three Discreet rows also show that each position in "LUT: 3 4 4096" has its own reason:
// damage at 4 names the size, at 3 the channels, and at 4096 the output scale.
const Damage kJunkAfterIntegers[] = {
    {"cube", "identity-2.cube", "LUT_3D_SIZE 2", "LUT_3D_SIZE 2.5.5", kCubeSize},
    {"cube", "identity-2.cube", "LUT_3D_SIZE 2", "LUT_3D_SIZE 2-3", kCubeSize},
    {"cube", "identity-2.cube", "LUT_3D_SIZE 2", "LUT_3D_SIZE 2e1", kCubeSize},
    {"cube", "identity-2.cube", "LUT_3D_SIZE 2", "LUT_3D_SIZE 2.0", kCubeSize},
    {"nucoda", "v3-cube-2.cms", "LUT_3D_SIZE 2", "LUT_3D_SIZE 2abc",
     "NucodaCMSParserError: Size parameter is invalid."},
    {"nucoda", "v3-cube-2.cms", "NUCODA_3D_CUBE 3", "NUCODA_3D_CUBE 3.9",
     "NucodaCMSParserError: Version parameter is invalid."},
    {"3dl", "lustre-5-12bit.3dl", "Mesh 2 12", "Mesh 2abc 12", k3DLHeader},
    {"3dl", "lustre-5-12bit.3dl", "Mesh 2 12", "Mesh 2 12.5", k3DLHeader},
    {"3dl", "flame-4-10bit-data.3dl", "0 341 682 1023", "0 341 682 1023abc", k3DLHeader},
    {"resolveDAT", "graded3.dat", "3DLUTSIZE 3", "3DLUTSIZE 3e0",
     "ResolveDATParserError: Size parameter is invalid."},
    {"matchLight", "look.mlc", "# lutSize 4", "# lutSize 4.0",
     "MatchLightParserError: Size parameter is invalid."},
    {"matchLight", "look.mlc", "# cubeSize 3", "# cubeSize 3x",
     "MatchLightParserError: Size parameter is invalid."},
    {"quantel", "quantel-2-12bit.txt", "vertices 2", "vertices 2e0", kQuantelHeader},
    {"quantel", "quantel-2-12bit.txt", "max value 4095", "max value 4095abc", kQuantelHeader},
    {"discreet", "three-curves-12bit.lut", "LUT: 3 4 4096", "LUT: 3 4.5 4096",
     "Discreet1DParserError: Invalid LUT size"},
    {"discreet", "three-curves-12bit.lut", "LUT: 3 4 4096", "LUT: 3x 4 4096",
     "Discreet1DParserError: Invalid LUT channels"},
    {"discreet", "three-curves-12bit.lut", "LUT: 3 4 4096", "LUT: 3 4 4096x",
     "Discreet1DParserError: Invalid output scale"},
    {"discreet", "nuke-mono.lut", "Scale: 1023", "Scale: 1023abc",
     "Discreet1DParserError: Invalid output scale"},
    {"clipster", "two-point.xml", "N='2'", "N='3e1'", "ClipsterParserError: Invalid LUT size \"3e1\""},
    {"clipster", "two-point.xml", "BitDepth='16'", "BitDepth='16bit'",
     "ClipsterParserError: Invalid bit depth"},
    {"arriLook", "warm-look-5-rows.xml", "rows=\"5\"", "rows=\"5abc\"",
     "ArriLookParserError: The tone map's rows value \"5abc\" is not an integer."},
};
// IsRefusedByTheFormatsParserError runs once for each row above.
INSTANTIATE_TEST_SUITE_P(JunkAfterIntegers, DamagedField, ::testing::ValuesIn(kJunkAfterIntegers));

// These rows damage structure rather than number syntax: a renamed keyword, a second root element,
// and a repeated child element. The cols row holds a value that is a valid integer at the int64
// limit. It must be refused by range, with "is not 1", and not by the "is not an integer" reason.
const Damage kDamagedStructure[] = {
    // A keyword inside another word is no keyword: without its size line
    // the file has no size at all.
    {"cube", "identity-2.cube", "LUT_3D_SIZE 2", "XLUT_3D_SIZE_FOO 2", "CubeParserError"},
    {"nucoda", "v3-cube-2.cms", "LUT_3D_SIZE 2", "XLUT_3D_SIZE_FOO 2",
     "NucodaCMSParserError: Couldn't find LUT size."},
    {"clipster", "two-point.xml", "</LUT3D>", "</LUT3D><LUT3D N='2' BitDepth='16'/>",
     "ClipsterParserError: The file has more than one root element"},
    {"clipster", "two-point.xml", "</values>", "</values><values>0 0 0</values>",
     "ClipsterParserError: The LUT has more than one \"values\" element."},
    {"arriLook", "warm-look-5-rows.xml", "</adicam>", "</adicam><adicam version=\"1.0\"/>",
     "ArriLookParserError: The file has more than one root element"},
    {"arriLook", "warm-look-5-rows.xml", "cols=\"1\"", "cols=\"9223372036854775807\"",
     "ArriLookParserError: The tone map's cols value \"9223372036854775807\" is not 1."},
    {"arriLook", "warm-look-5-rows.xml", "<Saturation>", "<Saturation>0.5</Saturation><Saturation>",
     "ArriLookParserError: The look has more than one \"Saturation\" element."},
    {"arriLook", "warm-look-5-rows.xml", "<Slope>", "<Slope>1 1 1</Slope><Slope>",
     "ArriLookParserError: The look has more than one \"Slope\" element."},
    {"arriLook", "warm-look-5-rows.xml", "</adicam>", "<ToneMapLut rows=\"2\">0 4095</ToneMapLut></adicam>",
     "ArriLookParserError: The look has more than one \"ToneMapLut\" element."},
};
INSTANTIATE_TEST_SUITE_P(DamagedStructure, DamagedField, ::testing::ValuesIn(kDamagedStructure));

// A longer word that holds a keyword is an ordinary header line: it neither
// sets the size nor counts as a second size line.
TEST(CubeKeywords, AreMatchedAsWholeWords) {
    std::string text = sampleText("cube", "identity-2.cube");
    // Both lines go in before the real size line, so the parser meets the look-alike keywords
    // first.
    text.insert(text.find("LUT_3D_SIZE 2"), "XLUT_3D_SIZE_FOO 5\nMY_DOMAIN_MIN 7 7 7\n");
    LUTError error;
    // This goes through the registered "cube" reader, with LUTError as an out-parameter instead of
    // an exception. Its description is shown if reading fails.
    const LUTPtr lut = LUT::LUTFromData(testing::bytesOf(text), "cube", &error);
    ASSERT_TRUE(lut) << error.localizedDescription();
    // The cast confirms a 3D result before its size is checked.
    const auto cube = std::dynamic_pointer_cast<LUT3D>(lut);
    ASSERT_TRUE(cube);
    // A size of 2 and a lower bound of 0.0 show that neither XLUT_3D_SIZE_FOO 5 nor MY_DOMAIN_MIN
    // 7 7 7 was taken for LUT_3D_SIZE or DOMAIN_MIN.
    EXPECT_EQ(cube->size(), 2u);
    EXPECT_EQ(cube->inputLowerBound(), 0.0);
}

} // namespace
} // namespace tintwell
