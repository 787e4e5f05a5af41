// What is peculiar to ARRI look files: the camera pipeline a look is read
// through, the tone map's integer entries and their count, the fixed neutral
// look the writer stores a curve in, and detection by the root's attributes.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "TextFormatTestSupport.h"
#include "lut/color/LUTResourceBundles.h"
#include "lut/formats/formatters/LUTFormatterArriLook.h"
#include "lut/formats/formatters/LUTFormatterClipster.h"
#include "lut/model/LUT1D.h"
#include "lut/model/LUT3D.h"
#include "tests/model/LUTTestSupport.h"

namespace tintwell {
namespace {

using testing::bytesOf;
using testing::expectColorNear;
using testing::openingReport;
using Look = LUTFormatterArriLook::Look;

// Every test here reaches the formatter through its shared instance.
const LUTFormatterArriLook& arriLook() {
    return LUTFormatterArriLook::shared();
}

// A default Look with its tone map replaced by a 4096-entry identity, so whatever the tests see
// comes from the other pipeline steps.
Look neutralLookWithIdentityToneMap() {
    Look look;
    look.toneMap = LUT1D::LUTIdentityOfSize(4096, 0, 1);
    return look;
}

// A look document with `elements` inside the root element.
std::string document(const std::string& rootAttributes, const std::string& elements) {
    // rootAttributes must begin with a space, as every caller's does, since it is joined directly
    // after the root element's name.
    return "<adicam" + rootAttributes + ">\n" + elements + "</adicam>";
}

// The rows attribute is taken as text, so tests can give an empty or oversized value; there is
// always one column.
std::string toneMapElement(const std::string& rows, const std::string& entries) {
    return "<ToneMapLut rows=\"" + rows + "\" cols=\"1\">\n" + entries + "\n</ToneMapLut>\n";
}

// The lattice point of a 64-point cube nearest to an input that lies on it.
LUTColor colorAtLatticeInput(const LUTPtr& lut, double r, double g, double b) {
    // Scales by 63 and rounds, so inputs such as 21 / 63 land exactly on their lattice index.
    auto index = [](double x) { return static_cast<size_t>(std::lround(x * 63)); };
    return *lut->colorAtR(index(r), index(g), index(b));
}

// --- identity -------------------------------------------------------------------

TEST(LUTFormatterArriLookIdentity, DescribesItself) {
    EXPECT_EQ(arriLook().nameWithExtensions(), "Arri Look (.xml)");
    EXPECT_EQ(arriLook().utiString(), "public.xml");
    // Reading gives a cube, yet the writer is a 1D formatter. It is destructive with its defaults,
    // and its constraints keep inputs and outputs within [0, 1].
    EXPECT_EQ(arriLook().outputType(), LUTFormatterOutputType::LUT1D);
    EXPECT_TRUE(arriLook().isDestructiveWithOptions(arriLook().defaultOptions()));
    EXPECT_EQ(arriLook().defaultOptions().dump(),
              R"({"arriLook":{"fileTypeVariant":"Arri","mixCurvesMethod":0,"lutSize":4096}})");
    EXPECT_EQ(
        arriLook().allOptions().dump(),
        R"([{"fileTypeVariant":"Arri","mixCurvesMethod":{"Averaged RGB":0,"Rec. 709 Weighted RGB":1,)"
        R"("Copy Red Channel":3,"Copy Green Channel":4,"Copy Blue Channel":5},"lutSize":{"4096":4096}}])");
    EXPECT_EQ(arriLook().constantConstraints().dump(), R"({"inputBounds":[0,1],"outputBounds":[0,1]})");
}

TEST(LUTFormatterArriLookIdentity, IsThirdInTheRegistryAndFirstOfferedAnXMLFile) {
    const auto& registry = LUTFormatter::registry();
    ASSERT_GE(registry.size(), 4u);
    // Entry 0 is the 3dl formatter, pinned in its own tests. The extension lookup is given in
    // upper case and still offers this formatter first.
    EXPECT_EQ(registry[1]->formatterID(), "appleColor");
    EXPECT_EQ(registry[2]->formatterID(), "arriLook");
    EXPECT_EQ(registry[3]->formatterID(), "clipster");
    EXPECT_EQ(LUTFormatter::LUTFormattersForFileExtension("XML").front(), &arriLook());
}

TEST(LUTFormatterArriLookIdentity, OptionsOutsideTheChoicesAreRefused) {
    // Copies the default options and overrides one key under "arriLook".
    auto options = [](const char* key, int value) {
        Dictionary options = LUTFormatterArriLook::shared().defaultOptions();
        options["arriLook"][key] = value;
        return options;
    };
    // Method 2 is the one number the mixing methods skip.
    for (const Dictionary& refused : {options("mixCurvesMethod", 2), options("lutSize", 17)}) {
        SCOPED_TRACE(refused.dump());
        EXPECT_FALSE(arriLook().optionsAreValid(refused));
        EXPECT_THROW(arriLook().stringFromLUT(*LUT1D::LUTIdentityOfSize(4096, 0, 1), refused), LUTException);
    }
    EXPECT_TRUE(arriLook().optionsAreValid(options("mixCurvesMethod", 5)));
}

// --- the pipeline -------------------------------------------------------------------

TEST(LUTFormatterArriLookPipeline, ANeutralLookKeepsGreysAndSendsPrimariesThroughTheMatrix) {
    const LUTPtr lut = LUTFormatterArriLook::LUTFromLook(neutralLookWithIdentityToneMap());
    // 64 points, the lattice colorAtLatticeInput assumes.
    EXPECT_EQ(lut->size(), 64u);
    // Each row of the matrix sums to 1, so greys come back unchanged.
    for (double grey : {0.0, 21 / 63.0, 42 / 63.0, 1.0})
        expectColorNear(colorAtLatticeInput(lut, grey, grey, grey), LUTColor(grey, grey, grey), 1e-6);
    // Red: 1.485007 is clamped to 1, green's -0.033732 has no real root and
    // becomes 0, blue is 0.010776 ^ (1 / 2.4).
    expectColorNear(colorAtLatticeInput(lut, 1, 0, 0), LUTColor(1, 0, 0.1514226), 1e-6);
}

TEST(LUTFormatterArriLookPipeline, EachLookParameterActsAtItsStep) {
    struct Case {
        const char* name;
        void (*change)(Look&);
        LUTColor input, expected;
    };
    // Greys on the 64-point lattice, which the matrix leaves alone; slope,
    // offset and power act after it.
    constexpr double third = 21 / 63.0, twoThirds = 42 / 63.0;
    const Case cases[] = {
        // Luma of the matrixed red is 0.292366; 0.292366 ^ (1 / 2.4).
        {"saturation 0", [](Look& l) { l.saturation = 0; }, {1, 0, 0}, {0.5990584, 0.5990584, 0.5990584}},
        {"printer light",
         [](Look& l) {
             // Added per channel: one third plus 0.1.
             l.printerLight = {0.1, 0.1, 0.1};
         },
         {third, third, third},
         {third + 0.1, third + 0.1, third + 0.1}},
        {"printer light before the clamp",
         [](Look& l) {
             // 2/3 + 0.5 = 1.167, which comes out as 1; the printer light is applied before the
             // clamp.
             l.printerLight = {0.5, 0.5, 0.5};
         },
         {twoThirds, twoThirds, twoThirds},
         {1, 1, 1}},
        {"slope",
         [](Look& l) {
             // Multiplies per channel, doubling red and halving blue.
             l.slope = {2, 1, 0.5};
         },
         {third, third, third},
         {2 * third, third, third / 2}},
        {"offset",
         [](Look& l) {
             l.offset = {0.1, 0, -0.1};
         },
         {third, third, third},
         {third + 0.1, third, third - 0.1}},
        {"power",
         [](Look& l) {
             // Raises red to the power 2: (1/3)^2 = 0.111.
             l.power = {2, 1, 1};
         },
         {third, third, third},
         {third * third, third, third}},
        {"tone map",
         [](Look& l) {
             // A two-entry tone map ending at 0.5 halves white.
             l.toneMap = LUT1D::LUT1DWith1DCurve({0, 0.5}, 0, 1);
         },
         {1, 1, 1},
         {0.5, 0.5, 0.5}},
        {"the result is clamped",
         [](Look& l) {
             // Red's 2/3 + 0.5 is clamped to 1, while green's 2/3 - 0.5 = 0.167 is kept.
             l.offset = {0.5, -0.5, 0};
         },
         {twoThirds, twoThirds, twoThirds},
         {1, twoThirds - 0.5, twoThirds}},
    };
    // Each case starts from a fresh neutral look, so exactly one parameter differs from it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Look look = neutralLookWithIdentityToneMap();
        c.change(look);
        const LUTPtr lut = LUTFormatterArriLook::LUTFromLook(look);
        expectColorNear(colorAtLatticeInput(lut, c.input.red(), c.input.green(), c.input.blue()), c.expected,
                        1e-5);
    }
}

// --- reading --------------------------------------------------------------------------

TEST(LUTFormatterArriLookReading, AVersionAloneIsReadWithTheResourceToneMap) {
    const LUTPtr toneMap = LUTFormatterArriLook::k1s1ToneMap();
    // On failure, k1s1ToneMapProblem says why the resource tone map could not be loaded.
    ASSERT_TRUE(toneMap) << k1s1ToneMapProblem();
    const LUTPtr lut = arriLook().LUTFromData(bytesOf(document(" version=\"1.0\"", "")));
    EXPECT_EQ(lut->size(), 64u);
    // Only the variant passes through; the mixing method and size are not recorded.
    EXPECT_EQ(lut->passthroughFileOptions().dump(), R"({"arriLook":{"fileTypeVariant":"Arri"}})");
    EXPECT_FALSE(lut->title());
    // Neutral saturation, slope, offset and power: a grey is the tone map's
    // grey, the matrix leaving greys alone.
    for (double grey : {0.0, 18 / 63.0, 40 / 63.0, 1.0}) {
        const double mapped = toneMap->colorAtColor(LUTColor(grey, grey, grey)).red();
        expectColorNear(colorAtLatticeInput(lut, grey, grey, grey), LUTColor(mapped, mapped, mapped), 1e-5);
    }
    // Reading a version-only file must equal the pipeline run on a default Look with the resource
    // tone map.
    Look look;
    look.toneMap = toneMap;
    EXPECT_TRUE(lut->equalsLUT(*LUTFormatterArriLook::LUTFromLook(look)));
}

TEST(LUTFormatterArriLookReading, EveryElementOfAFileIsRead) {
    // Numbers may be padded with spaces or split across lines. Tone map entries are integers over
    // 4095, so 2047 becomes 2047 / 4095.
    const std::string file =
        document(" version=\"1.0\" camera=\"alexa\"", "<Saturation> 0.5 </Saturation>\n"
                                                      "<PrinterLight>\n 0.1 0 0 \n</PrinterLight>\n"
                                                      "<SOPNode><Slope>1 2 1</Slope><Offset>0 0 0.1</Offset>"
                                                      "<Power>1\n1\n2</Power></SOPNode>\n" +
                                                          toneMapElement("3", "0\n2047\n4095"));
    Look look;
    look.saturation = 0.5;
    look.printerLight = {0.1, 0, 0};
    look.slope = {1, 2, 1};
    look.offset = {0, 0, 0.1};
    look.power = {1, 1, 2};
    look.toneMap = LUT1D::LUT1DWith1DCurve({0, 2047 / 4095.0, 1}, 0, 1);
    EXPECT_TRUE(arriLook().LUTFromData(bytesOf(file))->equalsLUT(*LUTFormatterArriLook::LUTFromLook(look)));
}

TEST(LUTFormatterArriLookReading, ToneMapEntriesCountByTheirIntegerPart) {
    const LUTPtr lut =
        arriLook().LUTFromData(bytesOf(document(" version=\"1.0\"", toneMapElement("2", "0.5 2047.9"))));
    expectColorNear(colorAtLatticeInput(lut, 0, 0, 0), LUTColor(0, 0, 0), 1e-9);
    const double top = 2047 / 4095.0;
    expectColorNear(colorAtLatticeInput(lut, 1, 1, 1), LUTColor(top, top, top), 1e-6);
}

// count lines holding 0 to count - 1, one entry per line.
std::string entries(size_t count) {
    std::string text;
    for (size_t i = 0; i < count; ++i)
        text += std::to_string(i) + "\n";
    return text;
}

TEST(LUTFormatterArriLookReading, RefusedFilesNameTheirFault) {
    const std::string version = " version=\"1.0\"";
    struct Case {
        std::string file, report;
    };
    // The number of entries must equal the rows value exactly, with a missing rows attribute
    // counting as 0. At least two entries are needed, and rows may not exceed 1048576. An entry is
    // refused as "12a" and "+1" are, while "1e3" is accepted. Each SOP value needs three numbers,
    // and malformed XML, DTDs and empty files are refused.
    const Case cases[] = {
        {document(" camera=\"alexa\"", ""), "Arri Look Version not 1.0"},
        {document(" version=\"1.00\"", ""), "Arri Look Version not 1.0"},
        {document(version, toneMapElement("4096", entries(4095))), "Number of tonemap lines != rows value!"},
        {document(version, toneMapElement("4096", entries(4097))), "Number of tonemap lines != rows value!"},
        {document(version, toneMapElement("3", "0 1e3 12a")), "NaN detected in LUT: \"12a\""},
        {document(version, toneMapElement("3", "0 +1 2")), "NaN detected in LUT: \"+1\""},
        // No rows attribute: its value is 0.
        {document(version, toneMapElement("", "0 1")), "Number of tonemap lines != rows value!"},
        {document(version, toneMapElement("1", "0")), "A tone map needs at least 2 entries."},
        {document(version, toneMapElement("99999999999999", "0 1")),
         "The tone map's rows value \"99999999999999\" is more than the 1048576 entries a curve can hold."},
        {document(version, "<SOPNode><Slope>1 1</Slope></SOPNode>"),
         "\"SOPNode.Slope\" holds 2 numbers, not three."},
        {document(version, "<Saturation>1</Saturation"),
         "The file is not well-formed XML: Error parsing end element tag (line 2)."},
        {"<!DOCTYPE adicam [<!ENTITY a \"aaaa\">]>\n" + document(version, ""),
         "Document type declarations are not allowed."},
        {"", "The file is not well-formed XML: No document element found (line 1)."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(openingReport(c.file, "arriLook"), "ArriLookParserError: " + c.report)
            << c.file.substr(0, 200);
}

// --- detection ------------------------------------------------------------------------

class LUTFormatterArriLookDetection : public testing::TemporaryFolderTest {};

TEST_F(LUTFormatterArriLookDetection, TheRootsVersionOrCameraClaimsAFile) {
    struct Case {
        std::string file;
        bool claimed;
    };
    // Either a version of 1.0 or a camera attribute on the root claims the file, even if the body
    // is damaged. A root with version 2.0 and another camera is not claimed, nor is another XML
    // root or text that is not XML.
    const Case cases[] = {
        {document(" version=\"1.0\"", ""), true},
        {document(" camera=\"alexa\"", ""), true},
        // A damaged look is still offered, so its reader can say what is wrong.
        {document(" version=\"1.0\"", "<Saturation>"), true},
        {document(" version=\"2.0\" camera=\"amira\"", ""), false},
        {"<LUT3D name='x' N='2' BitDepth='10'>\n<values>\n</values>\n</LUT3D>", false},
        {"not XML at all", false},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        // The index in each name keeps the temporary files apart.
        const auto path = write("look" + std::to_string(i) + ".xml", cases[i].file);
        EXPECT_EQ(arriLook().isValidReaderForURL(path), cases[i].claimed) << cases[i].file;
    }
    // The extension comes first.
    EXPECT_FALSE(arriLook().isValidReaderForURL(write("look.txt", document(" version=\"1.0\"", ""))));
}

// Detection is looser than reading: a camera-only root is picked out by the registry, but opening
// it fails on the version.
TEST_F(LUTFormatterArriLookDetection, ACameraWithoutAVersionIsOfferedButFailsReading) {
    const auto path = write("alexa.xml", document(" camera=\"alexa\"", toneMapElement("2", "0 4095")));
    EXPECT_EQ(LUTFormatter::LUTFormatterValidForReadingURL(path), &arriLook());
    LUTError error;
    EXPECT_FALSE(LUT::LUTFromURL(path, &error));
    EXPECT_EQ(error.errorName(), "ArriLookParserError");
    EXPECT_EQ(error.localizedDescription(), "Arri Look Version not 1.0");
}

// --- writing ----------------------------------------------------------------------------

std::vector<std::string> toneMapLines(const std::string& file) {
    // Takes the text after the opening tag's `cols="1">` and its line end, ten characters in all,
    // up to the tab-indented closing tag, so it depends on the writer's layout.
    const size_t start = file.find("cols=\"1\">\n") + 10;
    std::istringstream lines(file.substr(start, file.find("\t</ToneMapLut>") - start));
    std::vector<std::string> result;
    for (std::string line; std::getline(lines, line);)
        result.push_back(line);
    return result;
}

TEST(LUTFormatterArriLookWriting, ANeutralLookAroundFourThousandNinetySixRoundedEntries) {
    LUT1D::Curve red(4096, 0.5), green(4096, 0.25);
    red[0] = 1.0;
    red[1] = 0.99999;
    red[2] = -0.0001;
    const auto curves = LUT1D::LUT1DWithRedCurve(red, green, green, 0, 1);
    const std::string file = arriLook().stringFromLUT(*curves, arriLook().defaultOptions());
    EXPECT_TRUE(file.starts_with(
        "<!-- ARRI Digital Camera Look File -->\n"
        "<!-- This XML format is used to import color settings into the camera(\"look file\")-->\n"
        "<adicam version=\"1.0\" camera=\"alexa\">\n\t<Saturation>\n\t\t1.000000\n\t</Saturation>\n"
        "\t<PrinterLight>\n\t\t0.000000 0.000000 0.000000\n\t</PrinterLight>\n\t<SOPNode>\n"
        "\t\t<Slope>1.000000 1.000000 1.000000</Slope>\n\t\t<Offset>0.000000 0.000000 0.000000</Offset>\n"
        "\t\t<Power>1.000000 1.000000 1.000000</Power>\n\t</SOPNode>\n"
        "\t<ToneMapLut rows=\"4096\" cols=\"1\">\n\t4095\n\t4095\n\t0\n\t2048\n"));
    // Nearest integers, halves away from zero: 0.5 is 2047.5, written 2048.
    EXPECT_TRUE(file.ends_with("\t2048\n\t</ToneMapLut>\n</adicam>"));
    // One entry line per tone map row.
    EXPECT_EQ(toneMapLines(file).size(), 4096u);
}

// A 17-point curve and a 5-point cube are written unconformed, and each must still yield 4096
// entries.
TEST(LUTFormatterArriLookWriting, AnyLUTGivesFourThousandNinetySixEntries) {
    // Handed over unconformed, a short curve or a cube is sampled at the
    // tone map's length rather than read past its end.
    for (const LUTPtr& lut :
         {LUTPtr(LUT1D::LUTIdentityOfSize(17, 0, 1)), LUTPtr(LUT3D::LUTIdentityOfSize(5, 0, 1))}) {
        // An identity's entry i is about i, within 1 for sampling and rounding.
        const auto lines = toneMapLines(arriLook().stringFromLUT(*lut, arriLook().defaultOptions()));
        ASSERT_EQ(lines.size(), 4096u);
        // An identity: entry i is i / 4095, rounded.
        for (size_t i : {size_t{0}, size_t{1}, size_t{2048}, size_t{4000}, size_t{4095}})
            EXPECT_NEAR(std::stod(lines[i]), static_cast<double>(i), 1) << i;
    }
}

// Red is x / 2, green x and blue x^2. Conforming with the options chooses or mixes the curves
// before writing. At i = 3000 the average is (0.3663 + 0.7326 + 0.5367) / 3 = 0.5452, and 0.5452 *
// 4095 = 2232.6, written 2233.
TEST(LUTFormatterArriLookWriting, TheMixingMethodChoosesTheCurveWritten) {
    LUT1D::Curve red(4096), green(4096), blue(4096);
    for (size_t i = 0; i < 4096; ++i) {
        const double x = static_cast<double>(i) / 4095;
        red[i] = x * 0.5;
        green[i] = x;
        blue[i] = x * x;
    }
    const LUTPtr curves = LUT1D::LUT1DWithRedCurve(red, green, blue, 0, 1);
    struct Case {
        int method;
        std::function<double(size_t)> entry;
    };
    const Case cases[] = {
        {4, [&](size_t i) { return green[i]; }},
        {5, [&](size_t i) { return blue[i]; }},
        {0, [&](size_t i) { return (red[i] + green[i] + blue[i]) / 3; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        Dictionary options = arriLook().defaultOptions();
        options["arriLook"]["mixCurvesMethod"] = c.method;
        // The mixing happens here in conforming, not in stringFromLUT, so the writer is handed the
        // already mixed curve.
        const LUTPtr conformed = curves->LUTByConformingLUTWithOptions(options);
        const auto lines = toneMapLines(arriLook().stringFromLUT(*conformed, options));
        ASSERT_EQ(lines.size(), 4096u);
        for (size_t i : {size_t{1}, size_t{1000}, size_t{3000}, size_t{4095}})
            EXPECT_NEAR(std::stod(lines[i]), std::round(c.entry(i) * 4095), 1) << i;
    }
}

} // namespace
} // namespace tintwell
