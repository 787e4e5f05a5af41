/*
 * Tests turning an export request into a writer, a decision and then a plan for one LUT.
 * decisionForExportRequest reads the formatter ID, variant and option labels together with the
 * output path. It refuses with kLUTExportChoiceError when these name nothing on offer.
 * settleExportForLUT then checks the request's size, dimension and conform flag against the chosen
 * variant and a concrete LUT. It refuses with kLUTExportSizeError or kLUTConformanceError, or
 * returns the actions that LUTByApplyingConformanceActions carries out. Refusals are checked by
 * fragments of their reason text, so the wording around those fragments may change.
 */
#include <gtest/gtest.h>

#include "lut/formats/LUTExportRequest.h"
#include "lut/formats/LUTFormatter.h"
#include "lut/model/LUT1D.h"
#include "lut/model/LUT3D.h"
#include "lut/model/LUTKinds.h"
#include "tests/model/LUTTestSupport.h"

using namespace tintwell;
using tintwell::testing::caughtLUTException;

namespace {

// Substring test, so a refusal's reason is matched by fragment and not by its whole text.
bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Fills only the fields that choose a writer; size, dimension and conform keep LUTExportRequest's
// defaults until a test sets them.
LUTExportRequest requestFor(std::optional<std::string> formatterID, std::optional<std::string> variant = {},
                            std::vector<std::pair<std::string, std::string>> options = {}) {
    LUTExportRequest request;
    request.formatterID = std::move(formatterID);
    request.variant = std::move(variant);
    request.options = std::move(options);
    return request;
}

// Returns the first writable formatter whose output type is LUT1D, or nullptr when there is none;
// the size test asserts non-null before using it.
const LUTFormatter* firstCurveWriter() {
    for (const LUTFormatter* formatter : LUTFormatter::allWritableFormatters())
        if (formatter->outputType() == LUTFormatterOutputType::LUT1D) return formatter;
    return nullptr;
}

} // namespace

// A named formatter ID wins over the extension. Without an ID the extension decides, compared
// without regard to case. With an ID the output may have no extension or be empty.
TEST(LUTExportRequest, ChoosesTheWriterByIDElseByExtension) {
    struct Case {
        std::optional<std::string> formatterID;
        std::string output;
        std::string chosen;
    };
    const Case cases[] = {
        {std::nullopt, "grade.cube", "cube"},
        {std::nullopt, "GRADE.CUBE", "cube"},
        // Several writers take ".dat"; the product's own format owns it.
        {std::nullopt, "monitor.dat", "kvnDAT"},
        {"resolveDAT", "monitor.dat", "resolveDAT"},
        {"cube", "no-extension", "cube"},
        {"cube", "", "cube"},
    };
    for (const auto& c : cases) {
        // Labels a failing case with its output and its ID, "-" standing for no ID.
        SCOPED_TRACE(c.output + " " + c.formatterID.value_or("-"));
        EXPECT_EQ(writerForExportRequest(requestFor(c.formatterID), c.output).formatterID(), c.chosen);
    }
}

// Each refusal must be kLUTExportChoiceError and must quote the rejected value together with what
// is offered. "out.mlc" and "matchLight" name a format that only reads. "trailing." counts as
// having no extension.
TEST(LUTExportRequest, ChoicesThatNameNothingOfferedAreRefusedWithWhatIsOffered) {
    struct Case {
        LUTExportRequest request;
        std::string output;
        std::vector<std::string> mentions;
    };
    const Case cases[] = {
        {requestFor("nope"), "out.cube", {"No writable format has the ID \"nope\"", "kvnDAT", "cube"}},
        {requestFor("matchLight"), "out.cube", {"\"matchLight\"", "only reads files", "Writable formats: "}},
        {requestFor(std::nullopt), "out.mlc", {"\"matchLight\"", "only reads files"}},
        {requestFor(std::nullopt), "out.xyz", {"No format writes \".xyz\" files", "kvnDAT"}},
        {requestFor(std::nullopt), "folder/noext", {"\"folder/noext\" has no extension", "cube"}},
        {requestFor(std::nullopt), "trailing.", {"has no extension"}},
        {requestFor("kvnDAT", "v3"), "out.dat", {"has no variant \"v3\"", "\"v1 (Legacy)\"", "\"v2\""}},
        {requestFor("kvnDAT", "v2", {{"lutSize", "33"}}), "out.dat", {"offers no label \"33\"", "\"17\""}},
        {requestFor("kvnDAT", std::nullopt, {{"depth", "10"}}),
         "out.dat",
         {"has no option \"depth\"", "\"lutSize\""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output + " " + c.request.formatterID.value_or("-"));
        const LUTException refusal =
            caughtLUTException([&] { decisionForExportRequest(c.request, c.output); });
        EXPECT_EQ(refusal.name(), kLUTExportChoiceError);
        for (const auto& part : c.mentions)
            EXPECT_TRUE(contains(refusal.reason(), part)) << refusal.reason();
    }
}

// A named variant and an option label are applied in that order: "v1 (Legacy)" takes "64", while
// the default "v2" offers "17".
TEST(LUTExportRequest, VariantAndOptionLabelsAreSetInOrder) {
    const LUTExportDecision decision =
        decisionForExportRequest(requestFor("kvnDAT", "v1 (Legacy)", {{"lutSize", "64"}}), "out.dat");
    EXPECT_EQ(decision.fileTypeVariant(), "v1 (Legacy)");
    EXPECT_EQ(decision.option1(), "64");
    // Without a variant the format's default is kept, and its options offered.
    const LUTExportDecision byDefault = decisionForExportRequest(requestFor(std::nullopt), "out.dat");
    EXPECT_EQ(byDefault.fileTypeVariant(), "v2");
    EXPECT_EQ(byDefault.option1(), "17");
}

// These refusals come from settleExportForLUT and not from the choice. The output "out" has no
// extension, but a named ID still yields a decision. A dimension of 1 switches the range check to
// the curve bounds: 65537 fails [2, 65536].
TEST(LUTExportRequest, SizesAndDimensionsTheVariantCannotTakeAreRefused) {
    const auto cube = LUT3D::LUTIdentityOfSize(9, 0, 1);
    const LUTFormatter* curveWriter = firstCurveWriter();
    ASSERT_NE(curveWriter, nullptr);
    struct Case {
        std::string formatterID;
        std::optional<size_t> size;
        std::optional<int> dimension;
        std::string mentions;
    };
    const Case cases[] = {
        {"cube", std::nullopt, 2, "dimension is 1 or 3, not 2"},
        {"cube", 1, std::nullopt, "must lie in [2, 64], not 1"},
        {"cube", 65, std::nullopt, "must lie in [2, 64], not 65"},
        {"cube", 65537, 1, "must lie in [2, 65536], not 65537"},
        {"kvnDAT", 33, std::nullopt, "has a fixed size"},
        {"kvnDAT", std::nullopt, 1, "writes only 3D LUTs"},
        {curveWriter->formatterID(), std::nullopt, 3, "writes only 1D LUTs"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.formatterID + " " + c.mentions);
        LUTExportRequest request = requestFor(c.formatterID);
        request.size = c.size;
        request.dimension = c.dimension;
        // The choice succeeds here; only settling against the 9-point identity cube is expected to
        // throw.
        LUTExportDecision decision = decisionForExportRequest(request, "out");
        const LUTException refusal =
            caughtLUTException([&] { settleExportForLUT(decision, *cube, request); });
        EXPECT_EQ(refusal.name(), kLUTExportSizeError);
        EXPECT_TRUE(contains(refusal.reason(), c.mentions)) << refusal.reason();
    }
}

// A 256-entry 1D identity stays 1D unless dimension 3 is asked. A size alone resamples the curve,
// 256 to 1024. Dimension 3 with size 17 yields a 17-point cube.
TEST(LUTExportRequest, TheLUTKeepsItsKindUnlessADimensionIsAsked) {
    const auto curves = LUT1D::LUTIdentityOfSize(256, 0, 1);
    struct Case {
        std::optional<int> dimension;
        std::optional<size_t> size;
        bool cubeExpected;
        size_t sizeExpected;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, false, 256},
        {std::nullopt, 1024, false, 1024},
        {3, 17, true, 17},
    };
    for (const auto& c : cases) {
        LUTExportRequest request = requestFor("cube");
        request.dimension = c.dimension;
        request.size = c.size;
        LUTExportDecision decision = decisionForExportRequest(request, "out.cube");
        const auto plan = settleExportForLUT(decision, *curves, request);
        // Applies the settled plan to the shared LUT; an empty plan leaves its kind and size as
        // they were.
        const LUTPtr written = LUTByApplyingConformanceActions(curves, plan);
        EXPECT_EQ(isLUT3D(*written), c.cubeExpected);
        EXPECT_EQ(written->size(), c.sizeExpected);
    }
}

// With conforming off, a LUT that already fits gives an empty plan. A 17-point identity fits
// kvnDAT "v2", which takes 17 points.
TEST(LUTExportRequest, ConformingTurnedOffRefusesOnlyALUTThatNeedsIt) {
    LUTExportRequest request = requestFor("kvnDAT", "v2");
    request.conform = false;
    LUTExportDecision decision = decisionForExportRequest(request, "out.dat");
    EXPECT_TRUE(settleExportForLUT(decision, *LUT3D::LUTIdentityOfSize(17, 0, 1), request).empty());

    // A 33-point cube must be resized for the 17-point device file.
    const auto bright = tintwell::testing::cubeFrom(
        33, 0, 1, [](const LUTColor& c) { return c.colorByMultiplyingByNumber(1.5); });
    // The refusal names the action it would have needed, "Resize to 17", and the reason it was not
    // taken.
    const LUTException refusal = caughtLUTException([&] { settleExportForLUT(decision, *bright, request); });
    EXPECT_EQ(refusal.name(), kLUTConformanceError);
    EXPECT_TRUE(contains(refusal.reason(), "Resize to 17")) << refusal.reason();
    EXPECT_TRUE(contains(refusal.reason(), "conforming is turned off.")) << refusal.reason();

    // A format of integers names why it clamps outputs above 1.
    LUTExportRequest integers = requestFor("3dl");
    integers.conform = false;
    LUTExportDecision integerDecision = decisionForExportRequest(integers, "out.3dl");
    const LUTException clamped =
        caughtLUTException([&] { settleExportForLUT(integerDecision, *bright, integers); });
    EXPECT_TRUE(contains(clamped.reason(), "(the format stores integers from 0 to its maximum)"))
        << clamped.reason();

    // Conforming on, the same LUT is planned rather than refused.
    request.conform = true;
    // Turning conform back on makes the same decision plan actions for this LUT instead of
    // refusing it.
    EXPECT_FALSE(settleExportForLUT(decision, *bright, request).empty());
}
