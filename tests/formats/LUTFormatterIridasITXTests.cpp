// What is peculiar to Iridas ITX files: Cube text read and written through
// the Cube formatter under the ITX identity, always in the "Resolve Legacy"
// layout, over inputs 0 to 1 (no ITX reader takes a range line) and any
// outputs.
#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

#include "../model/LUTTestSupport.h"
#include "TextFormatTestSupport.h"
#include "lut/formats/formatters/LUTFormatterCube.h"
#include "lut/formats/formatters/LUTFormatterIridasITX.h"
#include "lut/formats/formatters/LUTFormatterKVNDAT.h"
#include "lut/model/LUT1D.h"
#include "lut/model/LUT3D.h"

namespace tintwell {
namespace {

using testing::bytesOf;
using testing::cubeFrom;
using testing::openingReport;
using testing::twisted;

// Shorthand for the single shared ITX formatter; the identity test compares its address with what
// the ID lookup and the registry hold, so a second instance would fail there.
const LUTFormatterIridasITX& itx() {
    return LUTFormatterIridasITX::shared();
}

// Cube options naming the "Resolve Legacy" variant; the writing test renders each LUT through the
// Cube formatter with these to get the exact text the ITX writer must produce.
const Dictionary kResolveLegacy{{"cube", {{"fileTypeVariant", "Resolve Legacy"}}}};

TEST(LUTFormatterIridasITXIdentity, DescribesItself) {
    EXPECT_EQ(itx().formatterID(), "iridasITX");
    EXPECT_EQ(itx().formatterName(), "Iridas ITX LUT");
    EXPECT_EQ(itx().fileExtensions(), std::vector<std::string>{"itx"});
    EXPECT_EQ(itx().utiString(), "com.iridas.itx");
    EXPECT_EQ(itx().formatterRole(), LUTFormatterRole::ReadAndWrite);
    EXPECT_EQ(itx().outputType(), LUTFormatterOutputType::Either);
    // The defaults sit under the ITX formatter's own key, not under "cube", and "Iridas" is the
    // only variant that allOptions offers.
    EXPECT_EQ(itx().defaultOptions(), (Dictionary{{"iridasITX", {{"fileTypeVariant", "Iridas"}}}}));
    EXPECT_EQ(itx().allOptions(), Dictionary::array({{{"fileTypeVariant", "Iridas"}}}));
    // Inputs are pinned to [0, 1], while null at both output ends leaves outputs free, which the
    // writing tests rely on with outputs of 1.5 and 2.0.
    EXPECT_EQ(itx().constantConstraints(),
              (Dictionary{{"inputBounds", {0, 1}}, {"outputBounds", {nullptr, nullptr}}}));
    EXPECT_EQ(LUTFormatter::LUTFormatterWithID("iridasITX"), &itx());
    // Registered at 13: after the device DAT formatter (10).
    const auto& registry = LUTFormatter::registry();
    // Index of a formatter in the registry; std::find yields end() when it is absent, so an
    // unregistered formatter would get the registry's size.
    const auto at = [&](const LUTFormatter* f) {
        return std::find(registry.begin(), registry.end(), f) - registry.begin();
    };
    // Only the relative order is checked, not an exact slot.
    EXPECT_GT(at(&itx()), at(&LUTFormatterKVNDAT::shared()));
}

TEST(LUTFormatterIridasITXReading, CubeTextOfBothKindsRecordsTheIridasVariant) {
    // A unit cube, a cube over -0.25 to 2.0, and curves, so the ITX reader is shown to accept
    // every shape that Cube text can carry.
    const std::vector<LUTPtr> luts = {cubeFrom(5, 0, 1, twisted), cubeFrom(3, -0.25, 2.0, twisted),
                                      LUT1D::LUT1DWithRedCurve(testing::powerCurve(9, 2.2),
                                                               testing::powerCurve(9, 1.0),
                                                               testing::powerCurve(9, 0.5), 0, 1)};
    for (const auto& lut : luts) {
        for (const char* variant : {"Resolve", "Iridas/Adobe", "High Precision"}) {
            const Bytes file =
                LUTFormatterCube::shared().dataFromLUT(*lut, {{"cube", {{"fileTypeVariant", variant}}}});
            const LUTPtr ours = LUT::LUTFromData(file, "iridasITX");
            ASSERT_NE(ours, nullptr) << variant;
            const LUTPtr asCube = LUT::LUTFromData(file, "cube");
            // Reading as ITX must match reading the same bytes as Cube in kind, bounds and every
            // lattice value.
            EXPECT_EQ(ours->archiveKind(), lut->archiveKind());
            EXPECT_EQ(ours->inputLowerBound(), asCube->inputLowerBound());
            EXPECT_EQ(ours->inputUpperBound(), asCube->inputUpperBound());
            testing::expectSameLattice(*ours, *asCube);
            // Whatever Cube variant wrote the file, the LUT records the ITX defaults, so saving it
            // again keeps the ITX identity.
            EXPECT_EQ(ours->passthroughFileOptions(), itx().defaultOptions()) << variant;
        }
    }
}

TEST(LUTFormatterIridasITXReading, FailuresAreTheCubeReadersUnderTheITXName) {
    // The report is the expected opening message, or "(read)" for text that must open without
    // error.
    struct Case {
        std::string name;
        std::string text;
        std::string report;
    };
    const std::string data = "0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1";
    const Case cases[] = {
        {"no data", "TITLE \"x\"\n", "CubeParserError: Couldn't find start of LUT data lines."},
        {"no size", data, "CubeParserError: Couldn't find LUT size in file."},
        {"absurd size", "LUT_3D_SIZE 100000\n" + data, "CubeParserError: Size parameter is invalid."},
        {"NaN text", "LUT_3D_SIZE 2\n0 0 0\nnan 0 0\n" + data.substr(12),
         "CubeParserError: NaN detected at line 3"},
        {"overflowing value", "LUT_3D_SIZE 2\n0 0 1e999\n" + data.substr(6),
         "CubeParserError: NaN detected at line 2"},
        {"byte-order mark",
         "\xEF\xBB\xBF"
         "LUT_3D_SIZE 2\n" +
             data,
         "CubeParserError: The file starts with a UTF-8 byte-order mark, which Iridas ITX files don't have."},
        {"binary", std::string("LUT_3D_SIZE 2\n\xC0\xAF", 16),
         "CubeParserError: Couldn't find start of LUT data lines."},
        {"CR LF",
         "LUT_3D_SIZE 2\r\n" +
             std::string("0 0 0\r\n1 0 0\r\n0 1 0\r\n1 1 0\r\n0 0 1\r\n1 0 1\r\n0 1 1\r\n1 1 1"),
         "(read)"},
        {"CR", "LUT_3D_SIZE 2\r0 0 0\r1 0 0\r0 1 0\r1 1 0\r0 0 1\r1 0 1\r0 1 1\r1 1 1", "(read)"},
    };
    // Every parser failure keeps its Cube wording under the ITX reader, including the
    // byte-order-mark message, which names ITX files.
    for (const auto& c : cases)
        EXPECT_EQ(openingReport(c.text, "iridasITX"), c.report) << c.name;

    // Text with no size line fails, and the error carries the ITX formatter's name even though the
    // report says CubeParserError.
    LUTError error;
    EXPECT_EQ(LUT::LUTFromData(bytesOf(data), "iridasITX", &error), nullptr);
    EXPECT_EQ(error.lutFormatterName(), "Iridas ITX LUT");
}

// The options passed in (the defaults, an unknown variant, a Cube High Precision request) have no
// effect; the output is always the Resolve Legacy Cube text.
TEST(LUTFormatterIridasITXWriting, AlwaysTheResolveLegacyCubeLayout) {
    // Outputs beyond [0, 1] are written as they are.
    auto lut =
        cubeFrom(4, 0, 1, [](const LUTColor& c) { return LUTColor(c.red() * 1.5 - 0.2, c.green(), 2.0); });
    // A title and a description make the header lines part of the byte-for-byte comparison.
    lut->setTitle("Look");
    lut->setDescriptionText("graded");
    const auto curves = LUT1D::LUT1DWithRedCurve(testing::powerCurve(9, 2.2), testing::powerCurve(9, 1.0),
                                                 testing::powerCurve(9, 0.5), 0, 1);
    const Dictionary givenOptions[] = {
        itx().defaultOptions(),
        {{"iridasITX", {{"fileTypeVariant", "Some other"}}}},
        {{"cube", {{"fileTypeVariant", "High Precision"}}}},
    };
    for (const LUTPtr& written : std::vector<LUTPtr>{lut, curves})
        for (const auto& options : givenOptions) {
            const std::string expected = LUTFormatterCube::shared().stringFromLUT(*written, kResolveLegacy);
            // The string and byte paths are checked separately, since either could pass the
            // options on differently.
            EXPECT_EQ(itx().stringFromLUT(*written, options), expected) << options.dump();
            const Bytes bytes = itx().dataFromLUT(*written, options);
            EXPECT_EQ(std::string(bytes.begin(), bytes.end()), expected) << options.dump();
        }
}

// Input -0.1 to 1.1 and outputs beyond 1: the inputs are re-expressed over
// [0, 1], the outputs kept.
TEST(LUTFormatterIridasITXWriting, ConformingReexpressesTheInputsAndKeepsTheOutputs) {
    const auto lut = cubeFrom(5, -0.1, 1.1,
                              [](const LUTColor& c) { return LUTColor(c.red() * 1.5, c.green(), c.blue()); });
    // The only step is a change of input bounds; nothing clamps the outputs, because outputBounds
    // is null.
    const auto steps = itx().conformanceLUTActionsForLUT(*lut, itx().defaultOptions());
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0]->actionID(), "ChangeInputBounds");

    const LUTPtr conformed = lut->LUTByConformingLUTWithOptions(itx().defaultOptions());
    const std::string text = itx().stringFromLUT(*conformed, itx().defaultOptions());
    // Neither range keyword may appear after conforming, since no ITX reader takes a range line.
    for (const char* keyword : {"INPUT_RANGE", "DOMAIN_"})
        EXPECT_EQ(text.find(keyword), std::string::npos) << keyword;
    // Red is scaled by 1.5, so kept outputs reach about 1.5; clipping to 1 would fail this check.
    EXPECT_GT(conformed->maximumOutputValue(), 1.4);
}

// Written as it stands, a LUT over other inputs would need the range line
// that no ITX reader takes: refused by name instead.
TEST(LUTFormatterIridasITXWriting, ALUTNotConformedToTheUnitInputsIsRefused) {
    // Both ends off, the upper end off, and a range inside [0, 1]: any domain other than exactly
    // [0, 1] is refused, even a narrower one.
    for (const auto& [lower, upper] : {std::pair{-0.25, 1.5}, std::pair{0.0, 2.0}, std::pair{0.0, 0.5}}) {
        const auto lut = cubeFrom(3, lower, upper, twisted);
        for (const auto& write :
             std::vector<std::function<void()>>{[&] { itx().stringFromLUT(*lut, itx().defaultOptions()); },
                                                [&] { itx().dataFromLUT(*lut, itx().defaultOptions()); }}) {
            // Both write paths must throw the same named error, and its reason must open with the
            // ITX-specific wording.
            const auto refused = testing::caughtLUTException(write);
            EXPECT_EQ(refused.name(), "CubeWriterError");
            EXPECT_TRUE(refused.reason().starts_with("Iridas ITX files have no input range"))
                << refused.reason();
        }
    }
}

} // namespace
} // namespace tintwell
