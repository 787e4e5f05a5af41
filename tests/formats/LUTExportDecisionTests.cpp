/*
 * Tests LUTExportDecision, which holds an export choice: a writable formatter, its file-type
 * variant, named options, output dimension, output size and a preserve-size flag. The tests drive
 * it through setters and check range clamping, refusal of formatters that cannot write, options
 * dictionaries in both directions, and change notifications. They also check the bytes and
 * conformed LUT from dataFromLUTByApplyingDecision, copies, and round trips through
 * dataRepresentation, where damaged archives must decode to nothing.
 */
#include <gtest/gtest.h>

#include "lut/formats/LUTExportDecision.h"
#include "lut/formats/LUTFormatter.h"
#include "lut/model/LUT1D.h"
#include "lut/model/LUT3D.h"
#include "tests/model/LUTTestSupport.h"

using namespace tintwell;

namespace {

// Each test starts from a fresh decision whose formatter is picked by ID.
LUTExportDecision decisionFor(const std::string& formatterID) {
    LUTExportDecision decision;
    decision.setFormatterID(formatterID);
    return decision;
}

// Returns the first writable formatter with 1D output, or null when none is registered. The curve
// test skips in that case.
const LUTFormatter* firstCurveWriter() {
    for (const LUTFormatter* formatter : LUTFormatter::allWritableFormatters())
        if (formatter->outputType() == LUTFormatterOutputType::LUT1D) return formatter;
    return nullptr;
}

// A formatter that reads only: the decision must refuse it.
class ReadOnlyFormatter : public LUTFormatter {
  public:
    // Only reading is declared, so setFormatter is expected to leave the decision's current
    // formatter in place.
    ReadOnlyFormatter()
        : LUTFormatter({.formatterID = "readOnly", .canRead = true, .outputType = LUTFormatterOutputType::LUT3D}) {}
};

} // namespace

TEST(LUTExportDecision, DeviceFormatterOffersItsVariantsAndFixedSize) {
    LUTExportDecision decision = decisionFor("kvnDAT");
    // The kvnDAT variants list "v2" first, and that is the default.
    EXPECT_EQ(decision.allFileTypeVariants(), (std::vector<std::string>{"v2", "v1 (Legacy)"}));
    EXPECT_EQ(decision.fileTypeVariant(), "v2");
    EXPECT_EQ(decision.option1Name(), "lutSize");
    // lutSize has exactly one label per variant: "17" under v2 and "64" under v1. Size and
    // dimension are therefore fixed, with dimension 3.
    EXPECT_EQ(decision.option1Options(), std::vector<std::string>{"17"});
    EXPECT_EQ(decision.option1(), "17");
    EXPECT_FALSE(decision.option2Name());
    EXPECT_FALSE(decision.outputSizeIsFlexible());
    EXPECT_FALSE(decision.outputDimensionIsFlexible());
    EXPECT_EQ(decision.outputDimension(), 3);
    // The options nest under the formatter ID. lutSize comes out as the number 17, although
    // option1 holds the label "17".
    EXPECT_EQ(decision.formatterOptionsFromDecision(),
              (Dictionary{{"kvnDAT", {{"fileTypeVariant", "v2"}, {"lutSize", 17}}}}));

    // Changing the variant replaces the option list and moves option1 to the new list's only
    // label.
    decision.setFileTypeVariant("v1 (Legacy)");
    EXPECT_EQ(decision.option1Options(), std::vector<std::string>{"64"});
    EXPECT_EQ(decision.option1(), "64");
    EXPECT_EQ(decision.formatterOptionsFromDecision(),
              (Dictionary{{"kvnDAT", {{"fileTypeVariant", "v1 (Legacy)"}, {"lutSize", 64}}}}));

    // An unknown variant leaves "v1 (Legacy)" in place. A label not in option1Options is refused
    // and the old one kept.
    decision.setFileTypeVariant("v3");
    EXPECT_EQ(decision.fileTypeVariant(), "v1 (Legacy)");
    EXPECT_FALSE(decision.setOption1("33"));
    EXPECT_EQ(decision.option1(), "64");
}

TEST(LUTExportDecision, CubeIsFlexibleInDimensionAndSize) {
    LUTExportDecision decision = decisionFor("cube");
    // Cube offers four variants, defaults to "Resolve", has no named options, and starts at size
    // 64 with preserve-size on.
    EXPECT_EQ(decision.allFileTypeVariants(),
              (std::vector<std::string>{"Resolve", "Resolve Legacy", "Iridas/Adobe", "High Precision"}));
    EXPECT_EQ(decision.fileTypeVariant(), "Resolve");
    EXPECT_TRUE(decision.outputDimensionIsFlexible());
    EXPECT_TRUE(decision.outputSizeIsFlexible());
    EXPECT_TRUE(decision.preserveOutputSizeWhenPossible());
    EXPECT_EQ(decision.outputSize(), 64u);
    EXPECT_FALSE(decision.option1Name());
    // With no options, the description is the formatter's name with its extensions.
    EXPECT_EQ(decision.description(), LUTFormatter::LUTFormatterWithID("cube")->nameWithExtensions());
}

TEST(LUTExportDecision, CurveWriterStartsAtFullCurveLength) {
    const LUTFormatter* curves = firstCurveWriter();
    if (!curves) GTEST_SKIP() << "no 1D-only writer registered yet";
    LUTExportDecision decision;
    decision.setFormatter(curves);
    EXPECT_EQ(decision.outputDimension(), 1);
    // A 1D writer starts at 65536 entries.
    EXPECT_EQ(decision.outputSize(), 65536u);
}

TEST(LUTExportDecision, SizeIsClampedToTheDimensionsRange) {
    LUTExportDecision decision = decisionFor("cube");
    struct Step {
        std::optional<int> dimension;
        size_t size;
        size_t expected;
    };
    // In dimension 3 the range is 2 to 64: 100 clamps to 64, and both 1 and 0 clamp to 2. After
    // switching to dimension 1, 4096 is kept and 70000 clamps to 65536. Back in dimension 3, 33 is
    // kept.
    const Step steps[] = {{std::nullopt, 100, 64}, {std::nullopt, 1, 2}, {std::nullopt, 0, 2},
                          {1, 4096, 4096},         {1, 70000, 65536},    {3, 33, 33}};
    for (const auto& step : steps) {
        if (step.dimension) decision.setOutputDimension(*step.dimension);
        decision.setOutputSize(step.size);
        EXPECT_EQ(decision.outputSize(), step.expected) << step.size;
    }
    // Going back to cubes re-clamps the size at once.
    decision.setOutputDimension(1);
    decision.setOutputSize(4096);
    decision.setOutputDimension(3);
    // The size of 4096 set in dimension 1 becomes 64 on the dimension change alone, without
    // another setOutputSize.
    EXPECT_EQ(decision.outputSize(), 64u);
}

TEST(LUTExportDecision, RefusesFormattersThatCannotWrite) {
    LUTExportDecision decision = decisionFor("kvnDAT");
    ReadOnlyFormatter readOnly;
    // A read-only formatter, null, and an unknown ID must each leave kvnDAT as the formatter.
    decision.setFormatter(&readOnly);
    decision.setFormatter(nullptr);
    decision.setFormatterID("no such formatter");
    EXPECT_EQ(decision.formatter(), LUTFormatter::LUTFormatterWithID("kvnDAT"));
    // A decision with no formatter describes itself as "None" and produces no options dictionary.
    EXPECT_EQ(LUTExportDecision().description(), "None");
    EXPECT_FALSE(LUTExportDecision().formatterOptionsFromDecision());
}

TEST(LUTExportDecision, TakesAnOptionsDictionary) {
    LUTExportDecision decision = decisionFor("cube");
    // The dictionary's outer key picks the formatter, so this switches the decision from cube to
    // kvnDAT.
    EXPECT_TRUE(decision.setWithFormatterOptions(
        {{"kvnDAT", {{"fileTypeVariant", "v1 (Legacy)"}, {"lutSize", 64}}}}));
    EXPECT_EQ(decision.formatter()->formatterID(), "kvnDAT");
    EXPECT_EQ(decision.fileTypeVariant(), "v1 (Legacy)");
    EXPECT_EQ(decision.option1(), "64");

    // A value no label maps to leaves the label absent and out of the options.
    EXPECT_TRUE(decision.setWithFormatterOptions({{"kvnDAT", {{"fileTypeVariant", "v2"}, {"lutSize", 33}}}}));
    EXPECT_FALSE(decision.option1());
    EXPECT_EQ(decision.formatterOptionsFromDecision(), (Dictionary{{"kvnDAT", {{"fileTypeVariant", "v2"}}}}));

    // An unknown variant answers false and changes nothing.
    decision.resetOptions();
    // An unknown variant, or an empty inner dictionary, returns false and leaves the state
    // restored by resetOptions, v2 with 17.
    EXPECT_FALSE(decision.setWithFormatterOptions({{"kvnDAT", {{"fileTypeVariant", "v3"}}}}));
    EXPECT_FALSE(decision.setWithFormatterOptions({{"kvnDAT", Dictionary::object()}}));
    EXPECT_EQ(decision.fileTypeVariant(), "v2");
    EXPECT_EQ(decision.option1(), "17");
}

TEST(LUTExportDecision, SwitchingFormatterDropsThePreviousChoices) {
    LUTExportDecision decision = decisionFor("kvnDAT");
    // After the switch, with the second argument false, cube's defaults apply and no kvnDAT choice
    // carries over.
    decision.setFormatter(LUTFormatter::LUTFormatterWithID("cube"), false);
    EXPECT_EQ(decision.fileTypeVariant(), "Resolve");
    EXPECT_FALSE(decision.option1Name());
    EXPECT_FALSE(decision.option1());
}

TEST(LUTExportDecision, ObserversHearDependentProperties) {
    LUTExportDecision decision;
    std::vector<std::string> heard;
    decision.setChangeObserver([&](const std::string& property) { heard.push_back(property); });
    // Setting the formatter also reports the properties that depend on it, not only "formatter".
    decision.setFormatterID("kvnDAT");
    for (const char* property : {"formatter", "fileTypeVariant", "option1Options", "outputSizeIsFlexible"})
        EXPECT_NE(std::find(heard.begin(), heard.end(), property), heard.end()) << property;
    // The test expects a change made through the copy to reach this callback not at all.
    LUTExportDecision copy = decision;
    heard.clear();
    copy.setOutputSize(30);
    EXPECT_TRUE(heard.empty());
}

TEST(LUTExportDecision, BytesFollowSizeAndDimensionChoices) {
    LUTExportDecision decision = decisionFor("cube");
    decision.setFileTypeVariant("Resolve Legacy");
    LUTPtr conformed;
    auto cube17 = LUT3D::LUTIdentityOfSize(17, 0, 1);

    // With preserve-size on, the 17-point cube stays at 17 even though outputSize is 64.
    ASSERT_TRUE(decision.dataFromLUTByApplyingDecision(*cube17, &conformed));
    EXPECT_EQ(conformed->size(), 17u);

    decision.setPreserveOutputSizeWhenPossible(false);
    decision.setOutputSize(33);
    // With preserve-size off, the chosen size of 33 applies and the cube is resampled.
    ASSERT_TRUE(decision.dataFromLUTByApplyingDecision(*cube17, &conformed));
    EXPECT_EQ(conformed->size(), 33u);

    decision.setPreserveOutputSizeWhenPossible(true);
    struct Case {
        size_t curveSize;
        size_t cubeSize;
    };
    // Curves written as a cube under preserve-size: a 1024-point curve becomes a 64-point cube,
    // the top of the cube range, and a 16-point curve stays at 16. The written text must carry the
    // same size in its LUT_3D_SIZE line.
    for (const Case c : {Case{1024, 64}, Case{16, 16}}) {
        auto curves = LUT1D::LUTIdentityOfSize(c.curveSize, 0, 1);
        auto bytes = decision.dataFromLUTByApplyingDecision(*curves, &conformed);
        ASSERT_TRUE(bytes);
        EXPECT_EQ(conformed->archiveKind(), "LUT3D");
        EXPECT_EQ(conformed->size(), c.cubeSize);
        const std::string text(bytes->begin(), bytes->end());
        EXPECT_NE(text.find("LUT_3D_SIZE " + std::to_string(c.cubeSize)), std::string::npos);
    }

    decision.setOutputDimension(1);
    // In dimension 1 with preserve-size on, the 17-point cube becomes 17-point curves.
    ASSERT_TRUE(decision.dataFromLUTByApplyingDecision(*cube17, &conformed));
    EXPECT_EQ(conformed->archiveKind(), "LUT1D");
    EXPECT_EQ(conformed->size(), 17u);
}

TEST(LUTExportDecision, ChosenSizeSamplesTheSourceOnce) {
    // Curves written as a 33-point cube: every node holds the curves at its
    // input, not an interpolation of an intermediate 64-point cube.
    LUTExportDecision decision = decisionFor("cube");
    decision.setOutputDimension(3);
    decision.setPreserveOutputSizeWhenPossible(false);
    decision.setOutputSize(33);
    // The source is a 1024-point power curve with exponent 1/2.4, mapped over 0 to 1.
    auto curves = LUT1D::LUT1DWith1DCurve(tintwell::testing::powerCurve(1024, 1 / 2.4), 0, 1);
    LUTPtr conformed;
    ASSERT_TRUE(decision.dataFromLUTByApplyingDecision(*curves, &conformed));
    ASSERT_EQ(conformed->size(), 33u);
    // Each node of the 33-point result is compared, red and blue channels, against the curves
    // evaluated at that node's own input, to 1e-12.
    conformed->LUTSerialLoopWithBlock([&](size_t r, size_t g, size_t b) {
        const LUTColor input = conformed->identityColorAtR(r, g, b);
        const LUTColor expected = curves->colorAtColor(input);
        ASSERT_NEAR(conformed->colorAtR(r, g, b)->red(), expected.red(), 1e-12);
        ASSERT_NEAR(conformed->colorAtR(r, g, b)->blue(), expected.blue(), 1e-12);
    });
}

TEST(LUTExportDecision, DeviceBytesAreConformed) {
    LUTExportDecision decision = decisionFor("kvnDAT");
    LUTPtr conformed;
    // A 33-point cube must be conformed to v2's fixed 17. The expected byte counts pin each
    // variant's output.
    auto bytes = decision.dataFromLUTByApplyingDecision(*LUT3D::LUTIdentityOfSize(33, 0, 1), &conformed);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->size(), 19780u);
    EXPECT_EQ(conformed->size(), 17u);
    decision.setFileTypeVariant("v1 (Legacy)");
    // The second call omits the conformed out-parameter, since only the bytes are checked.
    bytes = decision.dataFromLUTByApplyingDecision(*LUT3D::LUTIdentityOfSize(33, 0, 1));
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->size(), 1048704u);
}

TEST(LUTExportDecision, CopiesAndArchivesCarryEveryChoice) {
    // The DAT formatter has one option; the archive keys for all three are
    // exercised by a decision whose later options are absent.
    LUTExportDecision decision = decisionFor("kvnDAT");
    decision.setFileTypeVariant("v1 (Legacy)");
    decision.setPreserveOutputSizeWhenPossible(false);
    decision.setOutputSize(20);

    // Compares every property a decision carries, including each of the kOptionCount option slots.
    auto same = [](const LUTExportDecision& a, const LUTExportDecision& b) {
        EXPECT_EQ(a.formatter(), b.formatter());
        EXPECT_EQ(a.fileTypeVariant(), b.fileTypeVariant());
        for (size_t k = 0; k < LUTExportDecision::kOptionCount; ++k) {
            EXPECT_EQ(a.optionName(k), b.optionName(k));
            EXPECT_EQ(a.option(k), b.option(k));
        }
        EXPECT_EQ(a.outputDimension(), b.outputDimension());
        EXPECT_EQ(a.outputSize(), b.outputSize());
        EXPECT_EQ(a.preserveOutputSizeWhenPossible(), b.preserveOutputSizeWhenPossible());
    };
    LUTExportDecision copy = decision;
    same(copy, decision);
    // Changing the copy's variant must leave the original's option1 at "64", so the copy is
    // independent.
    copy.setFileTypeVariant("v2");
    EXPECT_EQ(decision.option1(), "64");

    const Bytes archive = decision.dataRepresentation();
    // The archive is CBOR. It must hold all eight keys, including option2 and option3, which have
    // no value for this formatter.
    const Dictionary record = Dictionary::from_cbor(archive);
    for (const char* key : {"formatterID", "fileTypeVariant", "option1", "option2", "option3",
                            "preserveOutputSizeWhenPossible", "outputDimension", "outputSize"})
        EXPECT_TRUE(record.contains(key)) << key;
    auto restored = LUTExportDecision::decisionFromDataRepresentation(archive);
    ASSERT_TRUE(restored);
    same(*restored, decision);

    // This second round trip covers a flexible formatter with non-default dimension, size and
    // variant.
    auto cube = decisionFor("cube");
    cube.setOutputDimension(1);
    cube.setOutputSize(4096);
    cube.setFileTypeVariant("High Precision");
    auto restoredCube = LUTExportDecision::decisionFromDataRepresentation(cube.dataRepresentation());
    ASSERT_TRUE(restoredCube);
    same(*restoredCube, cube);

    // Two arbitrary bytes decode to nothing. A decision with no formatter still round trips and
    // describes itself as "None".
    EXPECT_FALSE(LUTExportDecision::decisionFromDataRepresentation(Bytes{0xff, 0x00}));
    EXPECT_EQ(LUTExportDecision::decisionFromDataRepresentation(LUTExportDecision().dataRepresentation())
                  ->description(),
              "None");
}

class LUTExportDecisionHostileArchive : public ::testing::TestWithParam<tintwell::testing::HostileArchive> {};

TEST_P(LUTExportDecisionHostileArchive, DecodesToNothing) {
    // Every archive from hostileArchives must decode to nothing. Each test is named after its
    // parameter's name.
    EXPECT_FALSE(LUTExportDecision::decisionFromDataRepresentation(GetParam().bytes()));
}

INSTANTIATE_TEST_SUITE_P(Cases, LUTExportDecisionHostileArchive,
                         ::testing::ValuesIn(tintwell::testing::hostileArchives()),
                         [](const auto& info) { return info.param.name; });

namespace {

// A case name for gtest, and a function that alters a decoded archive record in place.
struct DamagedDecisionCase {
    const char* name;
    void (*damage)(Dictionary& record);

    friend std::ostream& operator<<(std::ostream& out, const DamagedDecisionCase& c) { return out << c.name; }
};

// Each case changes one field: text that the case names say is not UTF-8, a value of the wrong
// type, a dimension beyond 32 bits, an out-of-range float, or a negative size.
const DamagedDecisionCase kDamagedDecisions[] = {
    {"FormatterIDNotUTF8", [](Dictionary& r) { r["formatterID"] = "cube\xff"; }},
    {"VariantNotUTF8", [](Dictionary& r) { r["fileTypeVariant"] = "\xc0\xaf"; }},
    {"KeyNotUTF8", [](Dictionary& r) { r["\xfe"] = nullptr; }},
    {"FormatterIDAsNumber", [](Dictionary& r) { r["formatterID"] = 7; }},
    {"OptionAsList", [](Dictionary& r) { r["option1"] = Dictionary::array({"17"}); }},
    {"PreserveFlagAsText", [](Dictionary& r) { r["preserveOutputSizeWhenPossible"] = "yes"; }},
    {"DimensionAsFloat", [](Dictionary& r) { r["outputDimension"] = 3.0; }},
    {"DimensionBeyond32Bits", [](Dictionary& r) { r["outputDimension"] = int64_t(1) << 40; }},
    {"SizeAsHugeFloat", [](Dictionary& r) { r["outputSize"] = 1e300; }},
    {"NegativeSize", [](Dictionary& r) { r["outputSize"] = -17; }},
};

} // namespace

class LUTExportDecisionDamagedArchive : public ::testing::TestWithParam<DamagedDecisionCase> {};

TEST_P(LUTExportDecisionDamagedArchive, DecodesToNothing) {
    Dictionary record = Dictionary::from_cbor(decisionFor("cube").dataRepresentation());
    // The unaltered record must first decode after re-encoding, so a later failure to decode is
    // owed to the damage alone.
    ASSERT_TRUE(LUTExportDecision::decisionFromDataRepresentation(Dictionary::to_cbor(record)));
    GetParam().damage(record);
    EXPECT_FALSE(LUTExportDecision::decisionFromDataRepresentation(Dictionary::to_cbor(record)));
}

// The case name becomes the test name suffix.
INSTANTIATE_TEST_SUITE_P(Cases, LUTExportDecisionDamagedArchive, ::testing::ValuesIn(kDamagedDecisions),
                         [](const auto& info) { return std::string(info.param.name); });
