/*
 * Tests how formatters plan conformance, apply it and refuse data or files that don't conform.
 * conformanceLUTActionsForLUT returns an ordered plan whose action names the tests compare as
 * whole lists. LUTByConformingLUTWithOptions applies that plan to a copy, while
 * dataFromLUTWithFormatterID and writeToURL refuse, log or throw. Helpers build cubes whose
 * samples are a function of each node's identity colour, a formatter whose constraints each case
 * supplies, and a capture of the log sink. Later tests check, node by node, that conformed LUTs
 * hold the clamped source at their inputs, and the file tests run in a per-test temporary folder
 * made in SetUp and removed in TearDown.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <random>

#include "../model/LUTTestSupport.h"
#include "lut/formats/LUTFormatter.h"
#include "lut/model/LUT1D.h"
#include "lut/model/LUT3D.h"
#include "lut/model/LUTError.h"
#include "lut/model/LUTException.h"
#include "lut/model/LUTLog.h"

using namespace tintwell;
namespace fs = std::filesystem;

namespace {

// kvnDAT options naming variant v2 at size 17; under them the plans below target size 17 and input
// and output bounds of [0, 1].
const Dictionary kDATv2 = {{"kvnDAT", {{"fileTypeVariant", "v2"}, {"lutSize", 17}}}};
// Options under which the cube formatter plans no step at all, as CubeImposesNothing shows.
const Dictionary kCube = {{"cube", {{"fileTypeVariant", "Resolve"}}}};

// A cube whose every sample is `shape` of its identity colour.
LUTPtr cubeOf(size_t size, double lower, double upper,
              const std::function<LUTColor(const LUTColor&)>& shape) {
    // The block reads only the node's identity colour and writes only that node, so the result
    // does not depend on the order in which the nodes are visited.
    auto cube = LUT3D::LUTOfSize(size, lower, upper);
    LUT3D& target = *cube;
    cube->LUTLoopWithBlock([&](size_t r, size_t g, size_t b) {
        target.setColor(shape(target.identityColorAtR(r, g, b)), r, g, b);
    });
    return cube;
}

LUTPtr identityCube(size_t size, double lower = 0, double upper = 1) {
    // Each node keeps its identity colour, so outputs span exactly [lower, upper].
    return cubeOf(size, lower, upper, [](const LUTColor& c) { return c; });
}

// Every sample scaled so that the outputs reach `top`.
LUTPtr scaledCube(size_t size, double top) {
    // Only red is scaled: with top 1.2 the red output reaches 1.2 at the last red index, while
    // green and blue stay in [0, 1]; this is enough to make a device plan add a clamp.
    return cubeOf(size, 0, 1,
                  [top](const LUTColor& c) { return LUTColor(c.red() * top, c.green(), c.blue()); });
}

// Keeps the action names in plan order, so a comparison also checks the order of the steps.
std::vector<std::string> stepNames(const std::vector<LUTActionPtr>& steps) {
    std::vector<std::string> names;
    for (const auto& step : steps)
        names.push_back(step->actionName());
    return names;
}

// The looked-up formatter is dereferenced unchecked, so the ID must be a registered one.
std::vector<std::string> stepsFor(const char* formatterID, const LUT& lut, const Dictionary& options) {
    return stepNames(
        LUTFormatter::LUTFormatterWithID(formatterID)->conformanceLUTActionsForLUT(lut, options));
}

// A writer whose constraints each test chooses; it has no options.
class ConstrainedFormatter : public LUTFormatter {
  public:
    // The base formatter is set up as a writer of the given output type, and constantConstraints
    // hands back the dictionary unchanged, so each case sets bounds and sizes directly.
    ConstrainedFormatter(Dictionary constraints, LUTFormatterOutputType type)
        : LUTFormatter({.formatterID = "constrained", .canWrite = true, .outputType = type}),
          constraints_(std::move(constraints)) {}
    Dictionary constantConstraints() const override { return constraints_; }

  private:
    Dictionary constraints_;
};

// Captures the library's log lines for the lifetime of the object.
struct LogCapture {
    std::vector<std::string> lines;
    // The sink is replaced on construction and cleared in the destructor, so only lines logged
    // while the object lives are captured.
    LogCapture() {
        setLUTLogSink([this](const std::string& line) { lines.push_back(line); });
    }
    ~LogCapture() { setLUTLogSink(nullptr); }
};

class ConformanceFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        // Process ID plus test name keeps separate processes and separate tests from sharing a
        // folder; remove_all first clears anything left from an earlier run.
        folder =
            fs::temp_directory_path() / ("tintwell-conform-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }
    fs::path folder;
};

} // namespace

// Expected plans keep one order: input bounds, then clamp, then resize, with a 1D-to-3D conversion
// ahead of the resize. In "wide input bounds" the domain is [0, 1.5] and red and green are divided
// by 1.5, so the outputs already lie in [0, 1] and only the bounds change. In "everything at once"
// the identity over [-0.5, 1.5] has outputs outside [0, 1], so it needs all three steps.
TEST(Conformance, DevicePlansFollowTheFixedOrder) {
    struct Case {
        const char* name;
        LUTPtr lut;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"33-point cube in range", identityCube(33), {"Resize to 17"}},
        {"1024-entry curves", LUT1D::LUTIdentityOfSize(1024, 0, 1), {"Convert to 3D", "Resize to 17"}},
        {"wide input bounds",
         cubeOf(17, 0, 1.5, [](const LUTColor& c) { return LUTColor(c.red() / 1.5, c.green() / 1.5, 0); }),
         {"Change Input Bounds to [0.000, 1.000]"}},
        {"outputs reach 1.2", scaledCube(17, 1.2), {"Clamp LUT to [0.000, 1.000]"}},
        {"everything at once",
         cubeOf(33, -0.5, 1.5, [](const LUTColor& c) { return c; }),
         {"Change Input Bounds to [0.000, 1.000]", "Clamp LUT to [0.000, 1.000]", "Resize to 17"}},
        {"already conforming", identityCube(17), {}},
    };
    // The case name is printed on failure to tell the cases apart.
    for (const auto& c : cases)
        EXPECT_EQ(stepsFor("kvnDAT", *c.lut, kDATv2), c.expected) << c.name;
}

TEST(Conformance, CubeImposesNothing) {
    // Outputs up to 1.2, a domain of [-0.25, 2] and 1024-entry curves all pass unchanged.
    EXPECT_TRUE(stepsFor("cube", *scaledCube(33, 1.2), kCube).empty());
    EXPECT_TRUE(stepsFor("cube", *identityCube(9, -0.25, 2), kCube).empty());
    EXPECT_TRUE(stepsFor("cube", *LUT1D::LUTIdentityOfSize(1024, 0, 1), kCube).empty());
}

// Nucoda version 3 states its input range, so a LUT over -0.25 to 1.5 keeps
// it through a file; versions 1 and 2 mean 0 to 1, so the LUT is resampled
// there and keeps its outputs at the inputs both share.
TEST(Conformance, NucodaKeepsTheRangeItsVariantStates) {
    // Red is squared, so at the top node, input 1.5, red is 2.25; green falls and blue is shifted,
    // so each channel differs.
    const LUTPtr source = cubeOf(5, -0.25, 1.5, [](const LUTColor& c) {
        return LUTColor(c.red() * c.red(), 1.0 - c.green() * 0.5, c.blue() + 0.25);
    });
    struct Case {
        const char* variant;
        std::vector<std::string> steps;
        double lower, upper;
    };
    const Case cases[] = {
        {"v3", {}, -0.25, 1.5},
        {"v2", {"Change Input Bounds to [0.000, 1.000]"}, 0.0, 1.0},
        {"v1", {"Change Input Bounds to [0.000, 1.000]"}, 0.0, 1.0},
    };
    for (const Case& c : cases) {
        const Dictionary options = {{"nucoda", {{"fileTypeVariant", c.variant}}}};
        EXPECT_EQ(stepsFor("nucoda", *source, options), c.steps) << c.variant;
        // The conformed copy is written with the same options; an empty result means the writer
        // refused.
        const std::optional<Bytes> data =
            source->LUTByConformingLUTWithOptions(options)->dataFromLUTWithFormatterID("nucoda", options);
        ASSERT_TRUE(data) << c.variant;
        LUTError error;
        // The error is filled on failure and printed by the next assertion.
        const LUTPtr back = LUT::LUTFromData(*data, "nucoda", &error);
        ASSERT_TRUE(back) << c.variant << ": " << error.localizedDescription();
        EXPECT_EQ(back->inputLowerBound(), c.lower) << c.variant;
        EXPECT_EQ(back->inputUpperBound(), c.upper) << c.variant;
        // Inside the shared range the outputs stay where they were (the
        // points are nodes of both lattices; the file keeps six decimals).
        for (const double x : {0.0, 0.25, 0.5, 1.0}) {
            const LUTColor expected = source->colorAtColor(LUTColor(x, x, x));
            const LUTColor actual = back->colorAtColor(LUTColor(x, x, x));
            EXPECT_NEAR(actual.red(), expected.red(), 1e-6) << c.variant << " at " << x;
            EXPECT_NEAR(actual.green(), expected.green(), 1e-6) << c.variant << " at " << x;
            EXPECT_NEAR(actual.blue(), expected.blue(), 1e-6) << c.variant << " at " << x;
        }
        // Only v3 keeps the domain down to -0.25, and no clamp was planned, so the top node's red
        // value of 1.5 * 1.5 survives the file.
        if (c.lower < 0) {
            const LUTColor top = back->colorAtColor(LUTColor(1.5, 1.5, 1.5));
            EXPECT_NEAR(top.red(), 2.25, 1e-6);
        }
    }
}

TEST(Conformance, OneSidedConstraintsKeepTheFreeSide) {
    using Type = LUTFormatterOutputType;
    // An empty object under the formatter's key: options present but with nothing set.
    const Dictionary options = {{"constrained", Dictionary::object()}};
    struct Case {
        const char* name;
        Dictionary constraints;
        Type type;
        LUTPtr lut;
        std::vector<std::string> expected;
    };
    // Two nulls leave both sides of a bound free.
    const Dictionary nulls = {nullptr, nullptr};
    // A null side is left as it was: bounds [0, null] on a [-1, 2] cube give [0, 2]. Red output 2r
    // - 0.5 over [0, 1] spans [-0.5, 1.5], so a top of 1 clamps to [-0.5, 1] and a bottom of 0 to
    // [0, 1.5]. Sizes are [minimum, maximum]: [2, 16] shrinks 33 to 16, [40, 64] leaves 33 alone,
    // and [9, null] grows 5 to 9.
    const Case cases[] = {
        {"low input side only",
         {{"inputBounds", {0, nullptr}}},
         Type::Either,
         identityCube(5, -1, 2),
         {"Change Input Bounds to [0.000, 2.000]"}},
        {"high input side only",
         {{"inputBounds", {nullptr, 1}}},
         Type::Either,
         identityCube(5, -1, 2),
         {"Change Input Bounds to [-1.000, 1.000]"}},
        {"high output side only",
         {{"outputBounds", {nullptr, 1}}},
         Type::Either,
         cubeOf(5, 0, 1, [](const LUTColor& c) { return LUTColor(c.red() * 2 - 0.5, c.green(), c.blue()); }),
         {"Clamp LUT to [-0.500, 1.000]"}},
        {"low output side only",
         {{"outputBounds", {0, nullptr}}},
         Type::Either,
         cubeOf(5, 0, 1, [](const LUTColor& c) { return LUTColor(c.red() * 2 - 0.5, c.green(), c.blue()); }),
         {"Clamp LUT to [0.000, 1.500]"}},
        {"free bounds",
         {{"inputBounds", nulls}, {"outputBounds", nulls}},
         Type::Either,
         identityCube(5, -1, 2),
         {}},
        {"size above maximum", {{"lutSize", {2, 16}}}, Type::Either, identityCube(33), {"Resize to 16"}},
        {"maximum wins over minimum", {{"lutSize", {40, 64}}}, Type::Either, identityCube(33), {}},
        {"size below minimum", {{"lutSize", {9, nullptr}}}, Type::Either, identityCube(5), {"Resize to 9"}},
        {"cube for a curve writer", {}, Type::LUT1D, identityCube(5), {"Convert to 1D"}},
        {"curves for a cube writer", {}, Type::LUT3D, LUT1D::LUTIdentityOfSize(5, 0, 1), {"Convert to 3D"}},
    };
    for (const auto& c : cases) {
        // A fresh formatter per case, since the constraints are fixed at construction.
        ConstrainedFormatter formatter(c.constraints, c.type);
        EXPECT_EQ(stepNames(formatter.conformanceLUTActionsForLUT(*c.lut, options)), c.expected) << c.name;
    }
}

TEST(Conformance, InvalidOptionsRaiseBeforeAnything) {
    // Each entry fails the kvnDAT spec: the variant v3, a missing variant, and options only under
    // another formatter's key.
    const Dictionary badOptions[] = {
        {{"kvnDAT", {{"fileTypeVariant", "v3"}}}},
        {{"kvnDAT", {{"lutSize", 17}}}},
        {{"cube", {{"fileTypeVariant", "Resolve"}}}},
    };
    for (const auto& options : badOptions) {
        try {
            // A 17-point identity over [0, 1] needs no step, so any exception comes from the
            // options check.
            LUTFormatter::LUTFormatterWithID("kvnDAT")->conformanceLUTActionsForLUT(*identityCube(17),
                                                                                    options);
            ADD_FAILURE() << "no error for " << options.dump();
        } catch (const LUTException& e) {
            EXPECT_EQ(e.name(), "LUTActionsForLUTError");
            // The reason embeds the dump of the rejected options.
            EXPECT_EQ(e.reason(), "Provided options don't pass the spec: " + options.dump());
        }
    }
}

TEST(Conformance, ConformingWorksOnACopy) {
    // Red reaches 1.3 * 1.5 = 1.95 over the [0, 1.5] domain, so conforming changes the bounds,
    // clamps and resizes from 33 to 17.
    LUTPtr source =
        cubeOf(33, 0, 1.5, [](const LUTColor& c) { return LUTColor(c.red() * 1.3, c.green(), c.blue()); });
    source->setTitle("Night");
    LUTPtr conformed = source->LUTByConformingLUTWithOptions(kDATv2);
    EXPECT_EQ(conformed->size(), 17u);
    EXPECT_EQ(conformed->inputLowerBound(), 0.0);
    EXPECT_EQ(conformed->inputUpperBound(), 1.0);
    EXPECT_LE(conformed->maximumOutputValue(), 1.0);
    EXPECT_EQ(conformed->title(), "Night");
    // Input 1.0 of the old domain is the new top sample, before the clamp 1.3/1.5 * 1.3.
    EXPECT_NEAR(conformed->colorAtR(16, 0, 0)->red(), 1.0, 1e-9);
    // Node 8 of 17 is input 0.5, where red is 0.65, below the clamp.
    EXPECT_NEAR(conformed->colorAtR(8, 0, 0)->red(), 0.5 * 1.3, 1e-3);
    // The source keeps its size and domain: conforming builds a new LUT.
    EXPECT_EQ(source->size(), 33u);
    EXPECT_EQ(source->inputUpperBound(), 1.5);

    LUTPtr already = identityCube(17);
    LUTPtr copy = already->LUTByConformingLUTWithOptions(kDATv2);
    // Even with an empty plan a distinct object is returned, with equal contents.
    EXPECT_NE(copy, already);
    EXPECT_TRUE(copy->equalsLUT(*already));
    // An unknown formatter leaves a plain copy.
    EXPECT_TRUE(source->LUTByConformingLUTWithOptions({{"nope", Dictionary::object()}})->equalsLUT(*source));
}

TEST(Conformance, DataRefusalsAreLoggedInOrder) {
    // Each of the three refusals below returns no data and logs exactly one line, in call order.
    LogCapture log;
    LUTPtr curves = LUT1D::LUTIdentityOfSize(16, 0, 1);
    EXPECT_FALSE(identityCube(17)->dataFromLUTWithFormatterID("kvnDAT", std::nullopt));
    EXPECT_FALSE(identityCube(17)->dataFromLUTWithFormatterID("nope", kDATv2));
    EXPECT_FALSE(curves->dataFromLUTWithFormatterID("kvnDAT", kDATv2));
    ASSERT_EQ(log.lines.size(), 3u);
    EXPECT_EQ(log.lines[0], "Options can't be nil.");
    EXPECT_EQ(log.lines[1], "Formatter can't be nil.");
    // The third line starts with the writer's name and the LUT kind and carries the options dump.
    EXPECT_EQ(log.lines[2].rfind("KVN DAT 3D LUT is not a valid writer for LUT (LUT1D", 0), 0u)
        << log.lines[2];
    EXPECT_NE(log.lines[2].find(kDATv2.dump()), std::string::npos);

    // It does not conform: a 33-point cube reaches the writer and is refused there.
    try {
        identityCube(33)->dataFromLUTWithFormatterID("kvnDAT", kDATv2);
        FAIL() << "no error";
    } catch (const LUTException& e) {
        EXPECT_EQ(e.name(), "KVNDATWriterError");
        EXPECT_EQ(e.reason(), "LUT is not size 17");
    }
    // A conforming cube writes without error.
    auto bytes = identityCube(17)->dataFromLUTWithFormatterID("kvnDAT", kDATv2);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->size(), 19780u);
}

TEST_F(ConformanceFiles, WritingConformsAndCreatesTheFolder) {
    const fs::path target = folder / "new" / "deeper" / "grade.dat";
    // The target's parent folders don't exist yet, and the last argument true conforms before
    // writing, so the 1.2 outputs are clamped and the top red node reads back as 1.0.
    ASSERT_TRUE(scaledCube(33, 1.2)->writeToURL(target, true, "kvnDAT", kDATv2, true));
    LUTPtr back = LUT::LUTFromURL(target);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->size(), 17u);
    EXPECT_NEAR(back->colorAtR(16, 16, 16)->red(), 1.0, 1e-9);
    // No options: the formatter's defaults, here version 2.
    ASSERT_TRUE(identityCube(33)->writeToURL(folder / "default.dat", true, "kvnDAT", std::nullopt, true));
    // The default size matches the size written under kDATv2.
    EXPECT_EQ(fs::file_size(folder / "default.dat"), 19780u);
}

TEST_F(ConformanceFiles, RefusedWritesLogAndLeaveNoFile) {
    LogCapture log;
    const fs::path target = folder / "refused.dat";
    // With the last argument false nothing is conformed: a LUT that needs steps is refused, and
    // the single log line lists the plan's names after "Info:".
    EXPECT_FALSE(scaledCube(33, 1.2)->writeToURL(target, true, "kvnDAT", kDATv2, false));
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0],
              "LUT requires conformance before saving. Info:\nClamp LUT to [0.000, 1.000]\nResize to 17");

    EXPECT_FALSE(identityCube(17)->writeToURL(target, true, "nope", kDATv2, true));
    EXPECT_EQ(log.lines.back(), "Formatter not found for ID \"nope\".");
    EXPECT_FALSE(fs::exists(target));

    const fs::path unborn = folder / "unborn" / "x.dat";
    // Options that fail the spec throw, and the missing parent folder is not created first.
    EXPECT_THROW(identityCube(17)->writeToURL(unborn, true, "kvnDAT",
                                              {{{"kvnDAT", {{"fileTypeVariant", "v3"}}}}}, true),
                 LUTException);
    EXPECT_FALSE(fs::exists(unborn.parent_path()));

    // A folder in the way of the file: the write fails and says why.
    fs::create_directories(folder / "taken.dat");
    EXPECT_FALSE(identityCube(17)->writeToURL(folder / "taken.dat", true, "kvnDAT", kDATv2, true));
    // The logged reason names the path.
    EXPECT_NE(log.lines.back().find("taken.dat"), std::string::npos) << log.lines.back();
}

namespace {

// Variant v1 at size 64, a second device target for the node checks.
const Dictionary kDATv1 = {{"kvnDAT", {{"fileTypeVariant", "v1 (Legacy)"}, {"lutSize", 64}}}};
// One step of ten-bit code values, the tolerance for random cubes.
constexpr double kTenBitCode = 1.0 / 1023.0;

// The largest distance, over every node of `conformed` and every channel,
// between the node and clamp01(source at the node's input).
double worstNodeError(const LUT& conformed, const LUT& source) {
    double worst = 0;
    // worst is shared by every call of the block, which here is run through the serial loop.
    conformed.LUTSerialLoopWithBlock([&](size_t r, size_t g, size_t b) {
        // The reference is the source sampled at the conformed node's input and clamped to [0, 1],
        // matching the device's output bounds.
        const LUTColor expected =
            source.colorAtColor(conformed.identityColorAtR(r, g, b)).clampedWithLowerBound(0, 1);
        const LUTColor actual = conformed.colorAtR(r, g, b).value();
        for (int channel = 0; channel < 3; ++channel)
            worst = std::max(worst, std::fabs(actual.rgbArray()[channel] - expected.rgbArray()[channel]));
    });
    return worst;
}

// A smooth grade with cross-channel terms and outputs outside [0, 1].
LUTColor overshootingGrade(const LUTColor& c) {
    // At (1, 1, 1) red is 1.35 and green 1.2; at (0, 0, 0) every channel is below 0, so conforming
    // must clamp both ways.
    return {1.33 * c.red() * c.red() - 0.08 + 0.1 * c.blue(), 1.25 * std::sqrt(std::fabs(c.green())) - 0.05,
            0.9 * c.blue() * c.green() + 0.2 * c.red() - 0.06};
}

// An ACES-proxy-like log encoding: a steep lift of the shadows whose
// outputs leave [0, 1] at both ends of the domain.
LUTColor logProxy(const LUTColor& c) {
    // Inputs are floored at 1e-4 before the log, so zero and negative inputs give a finite value;
    // at x = 8 the output is about 1.115.
    auto encode = [](double x) { return (std::log2(std::max(x, 1e-4) + 0.01) + 9.72) * 0.09 - 0.03; };
    return {encode(c.red()), encode(c.green()), encode(c.blue())};
}

} // namespace

// Cases cover upsampling a 4-point cube, a narrow [0, 0.1] domain that must be widened, a wide
// [-1, 3] domain, and 32 points to 64 under v1. A 1e-9 bound means each node takes the source at
// its own input, with no intermediate resample.
TEST(Conformance, DeviceNodesHoldTheClampedSourceAtTheirInputs) {
    struct Case {
        const char* name;
        LUTPtr source;
        // A reference is safe here because every case uses one of the namespace-scope option
        // constants.
        const Dictionary& options;
        size_t size;
    };
    const Case cases[] = {
        {"4-point cube with outputs in [-0.08, 1.25]", cubeOf(4, 0, 1, overshootingGrade), kDATv2, 17},
        {"domain [0, 0.1]", cubeOf(9, 0, 0.1, overshootingGrade), kDATv2, 17},
        {"domain [-1, 3]", cubeOf(33, -1, 3, overshootingGrade), kDATv2, 17},
        {"log proxy cube as Version 1", cubeOf(32, 0, 1, logProxy), kDATv1, 64},
        {"log proxy cube with a wide domain as Version 1", cubeOf(32, -0.5, 8, logProxy), kDATv1, 64},
    };
    for (const auto& c : cases) {
        const LUTPtr conformed = c.source->LUTByConformingLUTWithOptions(c.options);
        ASSERT_EQ(conformed->size(), c.size) << c.name;
        EXPECT_EQ(conformed->inputLowerBound(), 0.0) << c.name;
        EXPECT_EQ(conformed->inputUpperBound(), 1.0) << c.name;
        EXPECT_LE(worstNodeError(*conformed, *c.source), 1e-9) << c.name;
    }
}

TEST(Conformance, RandomCubesConformExactlyAtEveryNode) {
    // A fixed seed keeps every trial repeatable.
    std::mt19937 random(20261215);
    auto uniform = [&random](double low, double high) {
        return std::uniform_real_distribution<double>(low, high)(random);
    };
    for (int trial = 0; trial < 12; ++trial) {
        // Sizes from 2 to 65 points, domains starting in [-1, 0.5] and spanning 0.05 to 4, and
        // outputs in [-0.3, 1.3], so most trials need bounds, clamp and resize steps together.
        const size_t size = std::uniform_int_distribution<size_t>(2, 65)(random);
        const double lower = uniform(-1.0, 0.5);
        const double upper = lower + uniform(0.05, 4.0);
        auto source = LUT3D::LUTOfSize(size, lower, upper);
        // The block draws from the shared random engine, so node order fixes which values land
        // where.
        source->LUTSerialLoopWithBlock([&](size_t r, size_t g, size_t b) {
            source->setColor(LUTColor(uniform(-0.3, 1.3), uniform(-0.3, 1.3), uniform(-0.3, 1.3)), r, g, b);
        });
        // The same source is conformed under both device variants, at sizes 17 and 64.
        for (const Dictionary* options : {&kDATv2, &kDATv1}) {
            const LUTPtr conformed = source->LUTByConformingLUTWithOptions(*options);
            EXPECT_LE(worstNodeError(*conformed, *source), kTenBitCode)
                << "size " << size << " over [" << lower << ", " << upper << "] to " << options->dump();
        }
    }
}

TEST(Conformance, CurvesBecomeACubeExactAtItsNodes) {
    // A 1D LUT for a cube-only device: the cube's nodes hold the curves at
    // the node inputs, not a second interpolation of an intermediate cube.
    const LUTPtr curves = LUT1D::LUT1DWithRedCurve(tintwell::testing::powerCurve(1024, 1 / 2.4),
                                                   tintwell::testing::powerCurve(1024, 2.2),
                                                   tintwell::testing::powerCurve(1024, 1.0), 0, 1);
    // The three 1024-entry curves differ per channel, so the converted cube's nodes are checked on
    // every channel, to within 1e-12.
    const LUTPtr conformed = curves->LUTByConformingLUTWithOptions(kDATv2);
    ASSERT_EQ(conformed->archiveKind(), "LUT3D");
    ASSERT_EQ(conformed->size(), 17u);
    EXPECT_LE(worstNodeError(*conformed, *curves), 1e-12);
}
