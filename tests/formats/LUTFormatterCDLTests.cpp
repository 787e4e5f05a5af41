// ASC CDL files (.cc, .ccc, .cdl): which correction is read, how it is
// sampled and clamped, what is refused, and why only a LUT that still is its
// correction is written. What every formatter promises is checked by the
// contract suite.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "../model/LUTTestSupport.h"
#include "TextFormatTestSupport.h"
#include "lut/formats/LUTFormatter.h"
#include "lut/formats/formatters/LUTFormatterCDL.h"
#include "lut/model/LUT1D.h"
#include "lut/model/LUT3D.h"
#include "lut/model/LUTError.h"
#include "lut/model/LUTException.h"

namespace tintwell {
namespace {

using testing::bytesOf;
using testing::caughtLUTException;

const LUTFormatterCDL& cdl() {
    return LUTFormatterCDL::shared();
}

// The formula as ASC CDL v1.2 writes it, computed here apart from the
// library: slope, offset, clamp, power, saturation with Rec. 709 luma,
// clamp; without the clamps a negative value passes the power unchanged.
struct Numbers {
    double slope[3], offset[3], power[3], saturation;
};

// Each channel runs slope, offset, optional clamp and power before luma is taken from all three,
// so the two loops cannot merge. Traced for kChannels at input 0 without clamps: red gives -0.05,
// which skips the power and stays -0.05. Green gives 0.1, and 0.1 to the power 1 is 0.1. Blue
// gives 0, and 0 to the power 2.2 is 0.
LUTColor reference(const Numbers& n, const LUTColor& in, bool clamps) {
    double v[3] = {in.red(), in.green(), in.blue()};
    for (int k = 0; k < 3; ++k) {
        v[k] = v[k] * n.slope[k] + n.offset[k];
        if (clamps) v[k] = std::min(1.0, std::max(0.0, v[k]));
        // std::pow of a negative base with a non-integer exponent gives NaN, so the guard lets
        // negatives through untouched instead.
        if (v[k] >= 0) v[k] = std::pow(v[k], n.power[k]);
    }
    const double luma = 0.2126 * v[0] + 0.7152 * v[1] + 0.0722 * v[2];
    for (double& x : v) {
        // With saturation 1 this leaves each channel at its own value, which is why a correction
        // with no mixing can be read as three curves.
        x = luma + n.saturation * (x - luma);
        if (clamps) x = std::min(1.0, std::max(0.0, x));
    }
    return {v[0], v[1], v[2]};
}

// kGrade's red runs from -0.1 at input 0 to 1.4 at input 1, so its clamps matter on both sides,
// and its saturation 1.3 mixes the channels. kChannels has saturation 1, so its channels stay
// apart.
const Numbers kGrade = {{1.5, 1.0, 0.8}, {-0.1, 0.02, 0.2}, {1.2, 1.0, 0.9}, 1.3};
const Numbers kChannels = {{1.25, 0.9, 1.1}, {-0.05, 0.1, 0.0}, {0.8, 1.0, 2.2}, 1.0};

// fmt's "{}" writes each double in its shortest form that reads back to the same value, so the
// numbers in the text are exactly those in the Numbers.
std::string sop(const Numbers& n) {
    return fmt::format(
        "<SOPNode><Slope>{} {} {}</Slope><Offset>{} {} {}</Offset><Power>{} {} {}</Power></SOPNode>",
        n.slope[0], n.slope[1], n.slope[2], n.offset[0], n.offset[1], n.offset[2], n.power[0], n.power[1],
        n.power[2]);
}

std::string sat(double saturation) {
    return fmt::format("<SatNode><Saturation>{}</Saturation></SatNode>", saturation);
}

// The id goes into the attribute as given, so an id holding & or a quote must be passed already
// escaped, as the writing test does.
std::string correction(const std::string& id, const std::string& body) {
    return "<ColorCorrection id=\"" + id + "\">" + body + "</ColorCorrection>";
}

// The collection uses the v1.01 namespace, while the writer is expected to write v1.2, so reading
// accepts a namespace other than the one written.
std::string collection(const std::string& corrections) {
    return "<ColorCorrectionCollection xmlns=\"urn:ASC:CDL:v1.01\">" + corrections +
           "</ColorCorrectionCollection>";
}

// A refusal becomes a test failure that names the exception, and the null return lets the caller's
// ASSERT_TRUE stop only that case.
LUTPtr readOrFail(const std::string& text, const LUTReaderOptions& options = {}) {
    try {
        return cdl().LUTFromDataWithReaderOptions(bytesOf(text), options);
    } catch (const LUTException& failure) {
        ADD_FAILURE() << failure.name() << ": " << failure.reason();
        return nullptr;
    }
}

// Every node of the LUT (every entry of curves) against the formula.
void expectSamplesOf(const LUT& lut, const Numbers& n, bool clamps) {
    const size_t size = lut.size();
    // at maps a node index to [0, 1], so size 5 gives 0, 0.25, 0.5, 0.75 and 1. A size below 2
    // would divide by zero, and the reader refuses size 1.
    auto at = [&](size_t i) { return double(i) / double(size - 1); };
    // Curves are checked along the gray diagonal, where every channel's input is the same. A cube
    // is checked node by node through colorAtR, which reads the stored point with no
    // interpolation.
    if (lut.archiveKind() == "LUT1D") {
        for (size_t i = 0; i < size; ++i)
            testing::expectColorNear(lut.colorAtColor({at(i), at(i), at(i)}),
                                     reference(n, {at(i), at(i), at(i)}, clamps), 1e-12);
        return;
    }
    testing::forEachPoint(size, [&](size_t r, size_t g, size_t b) {
        const LUTColor input(at(r), at(g), at(b));
        testing::expectColorNear(*lut.colorAtR(r, g, b), reference(n, input, clamps), 1e-12);
    });
}

// --- identity ---------------------------------------------------------------------

TEST(LUTFormatterCDLIdentity, DescribesItselfAndComesAfterTheImageworksFormats) {
    EXPECT_EQ(cdl().nameWithExtensions(), "ASC CDL (.cc, .ccc, .cdl)");
    EXPECT_EQ(cdl().formatterRole(), LUTFormatterRole::ReadAndWrite);
    EXPECT_EQ(cdl().outputType(), LUTFormatterOutputType::Either);
    EXPECT_EQ(cdl().parserErrorName(), "CDLParserError");
    EXPECT_EQ(cdl().writerErrorName(), "CDLWriterError");
    EXPECT_EQ(cdl().constantConstraints(),
              Dictionary({{"inputBounds", {nullptr, nullptr}}, {"outputBounds", {nullptr, nullptr}}}));
    // These three keys are the only options read. Any other key, such as "cccid", is refused with
    // "Unknown reader option".
    EXPECT_EQ(cdl().readerOptionKeys(), (std::vector<std::string>{"id", "size", "style"}));
    const auto& registry = LUTFormatter::registry();
    // When the id is missing from the registry, std::find returns end, so the position equals the
    // registry's size.
    const auto position = [&](const std::string& id) {
        return std::find(registry.begin(), registry.end(), LUTFormatter::LUTFormatterWithID(id)) -
               registry.begin();
    };
    // The three checks together pin the order: cdl somewhere after spimtx, then iridasLook
    // directly after cdl and last of all.
    EXPECT_LT(position("spimtx"), position("cdl"));
    EXPECT_EQ(position("cdl") + 1, position("iridasLook"));
    EXPECT_EQ(position("iridasLook") + 1, static_cast<ptrdiff_t>(registry.size()));
    // Each of the three extensions leads to this formatter and no other.
    for (const char* extension : {"cc", "ccc", "cdl"})
        EXPECT_EQ(LUTFormatter::LUTFormattersForFileExtension(extension),
                  std::vector<const LUTFormatter*>{&cdl()});
}

// --- reading --------------------------------------------------------------------

TEST(LUTFormatterCDLReading, SamplesTheChosenCorrectionAsACubeOrAsCurves) {
    // numbers is the reference the samples must match. variant, id and clamps are what the LUT
    // must carry afterwards in its "cdl" file options.
    struct Case {
        const char* what;
        std::string text;
        LUTReaderOptions options;
        const Numbers* numbers;
        const char* kind;
        size_t size;
        const char* variant;
        const char* id;
        bool clamps;
    };
    // The first correction has no SatNode, yet its carried saturation must equal kChannels' 1.0,
    // so a missing SatNode reads as saturation 1.
    const std::string two =
        correction("first", sop(kChannels)) + correction("second", sop(kGrade) + sat(1.3));
    // Each correction sits in its own ColorDecision, so lookup by id has to search inside the
    // decisions.
    const std::string list = "<ColorDecisionList><ColorDecision>" + correction("first", sop(kChannels)) +
                             "</ColorDecision><ColorDecision>" +
                             correction("second", sop(kGrade) + sat(1.3)) +
                             "</ColorDecision></ColorDecisionList>";
    // The defaults are 33 points for a cube and 4096 entries for curves. An id of "1" is read as a
    // zero-based position, so it picks "second". The size option sets the length of curves too, as
    // the case with 64 shows.
    const Case cases[] = {
        {"a correction with saturation is a cube of 33",
         correction("g", sop(kGrade) + sat(1.3)),
         {},
         &kGrade,
         "LUT3D",
         33,
         "ColorCorrection",
         "g",
         true},
        {"saturation 1 keeps the channels apart: curves of 4096",
         correction("c", sop(kChannels)),
         {},
         &kChannels,
         "LUT1D",
         4096,
         "ColorCorrection",
         "c",
         true},
        {"a size of the reader's choosing",
         correction("g", sop(kGrade) + sat(1.3)),
         {{"size", "9"}},
         &kGrade,
         "LUT3D",
         9,
         "ColorCorrection",
         "g",
         true},
        {"no clamp, as OpenColorIO reads",
         correction("g", sop(kGrade) + sat(1.3)),
         {{"size", "17"}, {"style", "noClamp"}},
         &kGrade,
         "LUT3D",
         17,
         "ColorCorrection",
         "g",
         false},
        {"a collection gives its first",
         collection(two),
         {{"size", "64"}},
         &kChannels,
         "LUT1D",
         64,
         "ColorCorrectionCollection",
         "first",
         true},
        {"or the one named",
         collection(two),
         {{"id", "second"}, {"size", "5"}},
         &kGrade,
         "LUT3D",
         5,
         "ColorCorrectionCollection",
         "second",
         true},
        {"or the one at a position",
         collection(two),
         {{"id", "1"}, {"size", "5"}},
         &kGrade,
         "LUT3D",
         5,
         "ColorCorrectionCollection",
         "second",
         true},
        {"a decision list's correction by id",
         list,
         {{"id", "second"}, {"size", "5"}},
         &kGrade,
         "LUT3D",
         5,
         "ColorDecisionList",
         "second",
         true},
        {"the first versions' SATNode",
         correction("s", sop(kGrade) + "<SATNode><Saturation>1.3</Saturation></SATNode>"),
         {{"size", "5"}},
         &kGrade,
         "LUT3D",
         5,
         "ColorCorrection",
         "s",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const LUTPtr lut = readOrFail(c.text, c.options);
        ASSERT_TRUE(lut);
        EXPECT_EQ(lut->archiveKind(), c.kind);
        EXPECT_EQ(lut->size(), c.size);
        EXPECT_EQ(lut->inputLowerBound(), 0.0);
        EXPECT_EQ(lut->inputUpperBound(), 1.0);
        expectSamplesOf(*lut, *c.numbers, c.clamps);
        // The carried options record the variant, id, style and saturation the file was read with.
        // The writing tests rely on these to write the correction back.
        const Dictionary& carried = lut->passthroughFileOptions().at("cdl");
        EXPECT_EQ(carried.at("fileTypeVariant"), c.variant);
        EXPECT_EQ(carried.at("id"), c.id);
        EXPECT_EQ(carried.at("style"), c.clamps ? "asc" : "noClamp");
        EXPECT_EQ(carried.at("saturation").get<double>(), c.numbers->saturation);
        // What the reader carries must itself pass as valid options, or writing straight from a
        // read LUT could not work.
        EXPECT_TRUE(cdl().optionsAreValid(lut->passthroughFileOptions()));
    }
}

TEST(LUTFormatterCDLReading, ClampingIsWhatTellsTheStylesApart) {
    // Outputs leave [0, 1] on both sides without the clamp, and a negative
    // value passes the power.
    const Numbers wide = {{2.0, 1.0, 1.0}, {-0.25, 0.0, 0.5}, {2.0, 1.0, 1.0}, 1.0};
    const std::string text = correction("w", sop(wide));
    const LUTPtr asc = readOrFail(text, {{"size", "5"}});
    const LUTPtr free = readOrFail(text, {{"size", "5"}, {"style", "noClamp"}});
    ASSERT_TRUE(asc && free);
    EXPECT_EQ(asc->minimumOutputValue(), 0.0);
    EXPECT_EQ(asc->maximumOutputValue(), 1.0);
    // Red at 0: -0.25 passes the power; at 1: 1.75 squared. Blue at 1: 1.5.
    testing::expectColorNear(free->colorAtColor({0, 0, 0}), {-0.25, 0, 0.5}, 1e-12);
    testing::expectColorNear(free->colorAtColor({1, 1, 1}), {1.75 * 1.75, 1, 1.5}, 1e-12);
    // Clamped, red's 1.75 becomes 1, and 1 squared is 1. Blue's 1.5 becomes 1, so the asc style
    // gives (1, 1, 1).
    testing::expectColorNear(asc->colorAtColor({1, 1, 1}), {1, 1, 1}, 1e-12);
}

// The fixture supplies write(), which puts a file into a temporary folder and returns its path.
class LUTFormatterCDLFiles : public testing::TemporaryFolderTest {};

TEST_F(LUTFormatterCDLFiles, OpeningAFileTakesReaderOptionsAndOtherReadersRefuseThem) {
    const auto file = write(
        "two.ccc", collection(correction("a", sop(kChannels)) + correction("b", sop(kGrade) + sat(0.5))));
    LUTError error;
    // With no formatter named, the .ccc file still ends up with this formatter, since it carries
    // "cdl" options with the chosen id "b" and the asked size 3.
    const LUTPtr second = LUTFromURLWithReaderOptions(file, {{"id", "b"}, {"size", "3"}}, nullptr, &error);
    ASSERT_TRUE(second) << error.localizedDescription();
    EXPECT_EQ(second->passthroughFileOptions()["cdl"]["id"], "b");
    EXPECT_EQ(second->size(), 3u);
    // An id the file lacks is refused as a CDLParserError. The error gives the formatter's short
    // name, without its extensions.
    EXPECT_FALSE(LUTFromURLWithReaderOptions(file, {{"id", "c"}}, &cdl(), &error));
    EXPECT_EQ(error.errorName(), "CDLParserError");
    EXPECT_EQ(error.lutFormatterName(), std::optional<std::string>("ASC CDL"));
    // A reader that takes no options says so rather than ignoring them.
    const auto cube = write("x.cube", std::string("LUT_1D_SIZE 2\n0 0 0\n1 1 1\n"));
    EXPECT_FALSE(LUTFromURLWithReaderOptions(cube, {{"id", "b"}}, nullptr, &error));
    EXPECT_EQ(error.errorName(), "CubeParserError");
    EXPECT_NE(error.localizedDescription().find("takes no reader options"), std::string::npos);
}

// A damaged file or a wrong option, and what the refusal must say.
struct Refusal {
    const char* what;
    std::string text;
    LUTReaderOptions options;
    const char* reasonPart;
};

TEST(LUTFormatterCDLReading, RefusesDamagedCorrectionsByName) {
    const std::string good = correction("g", sop(kGrade) + sat(1.3));
    // The identity SOP gives replaced a plain text to damage one piece at a time.
    const std::string sopWith =
        "<SOPNode><Slope>1 1 1</Slope><Offset>0 0 0</Offset><Power>1 1 1</Power></SOPNode>";
    // Each edit starts from a fresh correction, so only one thing is damaged per case. from must
    // occur in the text, since replacing at npos throws std::out_of_range.
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = correction("g", sopWith + sat(1.2));
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    // Among the cases, "1e400" overflows a double and is refused as not a number. A DOCTYPE is
    // refused whatever it declares. "\xFF\xFE" is not valid UTF-8. Cube sizes run from 2 to 256,
    // and this correction saturates, so it must be a cube. A position past the end lists the ids
    // the file does hold.
    const Refusal cases[] = {
        {"neither node",
         correction("e", "<Description>empty</Description>"),
         {},
         "neither a SOPNode nor a SatNode"},
        {"two numbers", replaced("<Slope>1 1 1", "<Slope>1 1"), {}, "Slope holds 2 numbers, not 3"},
        {"four numbers", replaced("<Offset>0 0 0", "<Offset>0 0 0 0"), {}, "Offset holds 4 numbers, not 3"},
        {"a word", replaced("<Power>1 1 1", "<Power>1 one 1"), {}, "Power holds \"one\", not a number"},
        {"junk after a number", replaced("<Power>1 1 1", "<Power>1 1x 1"), {}, "holds \"1x\", not a number"},
        {"an overflowing number", replaced("<Slope>1 1 1", "<Slope>1 1e400 1"), {}, "not a number"},
        {"no Power", replaced("<Power>1 1 1</Power>", ""), {}, "SOPNode has no Power"},
        {"two saturations",
         replaced("<Saturation>1.2", "<Saturation>1.2 1"),
         {},
         "Saturation holds 2 numbers, not 1"},
        {"no saturation number",
         replaced("<Saturation>1.2", "<Saturation>"),
         {},
         "Saturation holds 0 numbers"},
        {"a negative slope", replaced("<Slope>1 1 1", "<Slope>1 -0.5 1"), {}, "Slope -0.5 is negative"},
        {"a power of 0", replaced("<Power>1 1 1", "<Power>1 1 0"), {}, "Power 0 is not above 0"},
        {"a negative power", replaced("<Power>1 1 1", "<Power>-1 1 1"), {}, "Power -1 is not above 0"},
        {"a negative saturation",
         replaced("<Saturation>1.2", "<Saturation>-0.1"),
         {},
         "Saturation -0.1 is negative"},
        {"two SOPNodes",
         replaced("</ColorCorrection>", sopWith + "</ColorCorrection>"),
         {},
         "more than one \"SOPNode\""},
        {"a document type", "<!DOCTYPE x [<!ENTITY a \"1 1 1\">]>" + good, {}, "Document type declarations"},
        {"two roots", good + good, {}, "more than one root element"},
        {"not XML", "Slope 1 1 1", {}, "not well-formed XML"},
        {"not UTF-8", correction("\xFF\xFE", sopWith), {}, "not UTF-8 text"},
        {"another root",
         "<LUT3D N='2'/>",
         {},
         "not ColorCorrection, ColorCorrectionCollection or ColorDecisionList"},
        {"an empty collection", collection(""), {}, "holds no ColorCorrection"},
        {"an unknown id lists the ids",
         collection(good + correction("h", sopWith)),
         {{"id", "zz"}},
         "No ColorCorrection has the id \"zz\"; the file holds \"g\", \"h\""},
        {"a position past the end", collection(good), {{"id", "1"}}, "the file holds \"g\""},
        {"a size too small", good, {{"size", "1"}}, "Invalid size \"1\" for a cube (2 to 256 only)"},
        {"a size too large for a cube", good, {{"size", "257"}}, "Invalid size \"257\""},
        {"a size that is no integer", good, {{"size", "9.5"}}, "Invalid size \"9.5\""},
        {"an unknown style", good, {{"style", "v1.3"}}, "Unknown style \"v1.3\""},
        {"an unknown option", good, {{"cccid", "g"}}, "Unknown reader option \"cccid\""},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.what);
        // caughtLUTException runs the reader and hands back what it threw, so each case can check
        // the name and the reason.
        const LUTException failure =
            caughtLUTException([&] { cdl().LUTFromDataWithReaderOptions(bytesOf(c.text), c.options); });
        EXPECT_EQ(failure.name(), "CDLParserError");
        EXPECT_NE(failure.reason().find(c.reasonPart), std::string::npos) << failure.reason();
    }
}

// --- writing --------------------------------------------------------------------

TEST(LUTFormatterCDLWriting, EachVariantWritesTheCarriedCorrectionAndReadsBackTheSame) {
    // The reader decodes the escaped id, and the writer has to escape it again, so the same
    // attribute text must come back.
    const std::string text = collection(correction("a&amp;b &quot;1&quot;", sop(kGrade) + sat(1.3)));
    const LUTPtr lut = readOrFail(text, {{"size", "9"}});
    ASSERT_TRUE(lut);
    for (const char* variant : {"ColorCorrection", "ColorCorrectionCollection", "ColorDecisionList"}) {
        SCOPED_TRACE(variant);
        // Only the variant is given. The id, style and saturation that get written come from the
        // LUT's own carried options.
        const Dictionary options = {{"cdl", {{"fileTypeVariant", variant}}}};
        const std::string written = cdl().stringFromLUT(*lut, options);
        // The file was read in the v1.01 namespace, but each variant is written in v1.2.
        EXPECT_NE(written.find(std::string("<") + variant + " xmlns=\"urn:ASC:CDL:v1.2\""), std::string::npos)
            << written;
        EXPECT_NE(written.find("id=\"a&amp;b &quot;1&quot;\""), std::string::npos) << written;
        // Reading back at the same size 9 gives the same lattice, so the comparison is point for
        // point.
        const LUTPtr back = readOrFail(written, {{"size", "9"}});
        ASSERT_TRUE(back);
        testing::expectSameLattice(*back, *lut);
        // Apart from the variant just chosen, the carried options must come back unchanged.
        Dictionary expected = lut->passthroughFileOptions();
        expected["cdl"]["fileTypeVariant"] = variant;
        EXPECT_EQ(back->passthroughFileOptions(), expected);
        // Writing what was read back must give the same text again, so the output is stable
        // through any number of round trips.
        EXPECT_EQ(cdl().stringFromLUT(*back, back->passthroughFileOptions()), written);
    }
}

TEST(LUTFormatterCDLWriting, NumbersAreWrittenSoTheyReadBackBitForBit) {
    // Thirds, sevenths, tiny and huge numbers have no short decimal form, yet each must come back
    // equal by EXPECT_EQ, bit for bit.
    const Numbers odd = {{0.1, 1.0 / 3.0, 2.5e-7}, {-1e-9, 0.3, 1e20}, {1.0 / 7.0, 3.0, 0.999999999}, 0.7};
    // An empty id and the smallest cube size, 2, are enough, because the numbers are checked, not
    // the samples.
    const LUTPtr lut = readOrFail(correction("", sop(odd) + sat(0.7)), {{"size", "2"}});
    ASSERT_TRUE(lut);
    const std::string written = cdl().stringFromLUT(*lut, cdl().defaultOptions());
    EXPECT_EQ(written.find("id="), std::string::npos) << "no id, no attribute";
    // correctionFromText parses the numbers straight from the text, with no sampling, so any loss
    // would come from writing alone.
    const LUTFormatterCDL::Correction back = LUTFormatterCDL::correctionFromText(written, {});
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(back.slope[k], odd.slope[k]);
        EXPECT_EQ(back.offset[k], odd.offset[k]);
        EXPECT_EQ(back.power[k], odd.power[k]);
    }
    EXPECT_EQ(back.saturation, 0.7);
}

TEST(LUTFormatterCDLWriting, RefusesLUTsThatAreNotTheirCorrectionByName) {
    const LUTPtr grade = readOrFail(correction("g", sop(kGrade) + sat(1.3)), {{"size", "9"}});
    const LUTPtr channels = readOrFail(correction("c", sop(kChannels)), {{"size", "64"}});
    ASSERT_TRUE(grade && channels);
    // A changed point, a resampling whose nodes fall between the
    // correction's, curves claiming a saturation, a table from elsewhere.
    auto changed = std::dynamic_pointer_cast<LUT3D>(
        readOrFail(correction("g", sop(kGrade) + sat(1.3)), {{"size", "9"}}));
    // Index 4 of a 9-point lattice is input 4/8 = 0.5, which is the input the refusal reason
    // names.
    changed->setColor(LUTColor(0.5, 0.5, 0.5), 4, 4, 4);
    // Identity curves given grade's carried options, including saturation 1.3, claim a correction
    // that curves cannot hold.
    auto mixedCurves = LUT1D::LUTIdentityOfSize(16, 0, 1);
    mixedCurves->setPassthroughFileOptions(grade->passthroughFileOptions());
    struct Case {
        const char* what;
        LUTPtr lut;
        const char* reasonPart;
    };
    // Six points sit at multiples of 0.2, and 0.2 is not among the 9-point lattice's eighths.
    // Fifty entries at i/49 likewise miss most of the 64 entries at k/63. So neither resampling
    // can be the correction.
    const Case cases[] = {
        {"a table never read from a CDL", LUT3D::LUTIdentityOfSize(5, 0, 1), "carries no correction"},
        {"a changed point", changed, "has been changed since: at input (0.5, 0.5, 0.5)"},
        {"resampled between nodes", grade->LUTByResizingToSize(6), "has been changed since"},
        {"resampled curves", channels->LUTByResizingToSize(50), "has been changed since"},
        {"curves can't saturate", mixedCurves, "mixes the channels"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const LUTException failure =
            caughtLUTException([&] { cdl().stringFromLUT(*c.lut, cdl().defaultOptions()); });
        EXPECT_EQ(failure.name(), "CDLWriterError");
        EXPECT_NE(failure.reason().find(c.reasonPart), std::string::npos) << failure.reason();
    }
    // A resampling onto nodes the correction had is still the correction.
    EXPECT_NO_THROW(cdl().stringFromLUT(*grade->LUTByResizingToSize(5), cdl().defaultOptions()));
}

} // namespace
} // namespace tintwell
