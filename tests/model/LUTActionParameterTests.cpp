// Actions whose parameters cannot make sense are refused by name, whether
// made by a factory, from a recipe record or on the command line, instead of
// returning an emptied or untouched LUT.
#include <cmath>
#include <functional>
#include <limits>

#include <gtest/gtest.h>

#include "lut/model/LUT1D.h"
#include "lut/model/LUT3D.h"
#include "lut/model/LUTAction.h"
#include "lut/model/LUTActionCatalogue.h"
#include "lut/model/LUTException.h"

using namespace tintwell;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// The name of the error `make` raises, or "" when it raises none.
std::string errorName(const std::function<void()>& make) {
    try {
        make();
    } catch (const LUTException& exception) {
        return exception.name();
    }
    return "";
}

// A cube whose outputs leave [0, 1] on a domain other than [0, 1].
LUTPtr gradedCube() {
    return LUT3D::LUTIdentityOfSize(5, -0.5, 2.0)->LUTByMultiplyingByColor(LUTColor(1.5, 0.8, 1.2));
}

TEST(LUTActionParameters, FactoriesRefuseParametersThatCannotMakeSense) {
    using A = LUTAction;
    struct Case {
        const char* what;
        std::function<void()> make;
    };
    const Case cases[] = {
        {"clamp with crossed bounds", [] { A::actionWithLUTByClampingLowerBound(1, 0); }},
        {"clamp with NaN", [] { A::actionWithLUTByClampingLowerBound(kNaN, 1); }},
        {"scale output from an empty range",
         [] { A::actionWithLUTByRemappingValuesWithInputLow(0.5, 0.5, 0, 1); }},
        {"scale output with NaN", [] { A::actionWithLUTByRemappingValuesWithInputLow(0, 1, kNaN, 1); }},
        {"scale output with infinity",
         [] { A::actionWithLUTByRemappingValuesWithInputLow(0, kInfinity, 0, 1); }},
        {"scale output RGB from a channel's empty range",
         [] {
             A::actionWithLUTByRemappingValuesWithInputLowColor(LUTColor(0, 0, 0.2), LUTColor(1, 1, 0.2),
                                                                LUTColor(0, 0, 0), LUTColor(1, 1, 1));
         }},
        {"matrix with NaN",
         [] { A::actionWithLUT3DByApplyingColorMatrixColumnMajorM00(1, 0, 0, 0, kNaN, 0, 0, 0, 1); }},
        {"matrix of 1e308, infinite in single precision",
         [] {
             A::actionWithLUT3DByApplyingColorMatrixColumnMajorM00(1e308, 0, 0, 0, 1e308, 0, 0, 0, 1e308);
         }},
        {"matrix with infinity",
         [] { A::actionWithLUT3DByApplyingColorMatrixColumnMajorM00(1, 0, 0, 0, 1, 0, 0, 0, -kInfinity); }},
        {"input bounds crossed", [] { A::actionWithLUTByChangingInputLowerBound(1, 0); }},
        {"input bounds empty", [] { A::actionWithLUTByChangingInputLowerBound(0.25, 0.25); }},
        {"input bounds with NaN", [] { A::actionWithLUTByChangingInputLowerBound(kNaN, 1); }},
    };
    for (const Case& c : cases)
        EXPECT_EQ(errorName(c.make), "ActionParameterError") << c.what;
    // What is left open stays open: equal clamp bounds flatten on purpose,
    // an infinite clamp bound leaves that side free.
    EXPECT_EQ(errorName([] { LUTAction::actionWithLUTByClampingLowerBound(0.5, 0.5); }), "");
    EXPECT_EQ(errorName([] { LUTAction::actionWithLUTByClampingLowerBound(0, kInfinity); }), "");
}

// The same refusals reach a record that a recipe replays.
TEST(LUTActionParameters, RecordsAreRefusedTheSameWay) {
    const OrderedDictionary records[] = {
        OrderedDictionary{{"id", "Clamp"}, {"lowerBound", 1}, {"upperBound", 0}},
        OrderedDictionary{
            {"id", "ScaleOutput"}, {"inputLow", 2}, {"inputHigh", 2}, {"outputLow", 0}, {"outputHigh", 1}},
        OrderedDictionary{{"id", "ChangeInputBounds"}, {"inputLowerBound", 3}, {"inputUpperBound", -3}},
    };
    for (const OrderedDictionary& record : records)
        EXPECT_EQ(errorName([&] { LUTActionFromMetadata(record); }), "ActionParameterError") << record.dump();
}

// Actions whose trouble shows only on the LUT they run on.
TEST(LUTActionParameters, RunsThatWouldEmptyTheLUTAreRefused) {
    const LUTPtr flatCube = LUT3D::LUTIdentityOfSize(4, 0, 1)->LUTByClampingLowerBound(0.3, 0.3);
    const LUTPtr flatCurves = LUT1D::LUTIdentityOfSize(16, -1, 3)->LUTByClampingLowerBound(0.7, 0.7);
    // Flat in blue only: the per-channel scalings have nothing to scale there.
    const LUTPtr flatBlue = LUT3D::LUTIdentityOfSize(4, 0, 1)->LUTByMultiplyingByColor(LUTColor(1, 1, 0));
    struct Case {
        const char* what;
        LUTActionPtr action;
        LUTPtr input;
    };
    const Case cases[] = {
        {"scale to 0..1 a flat cube", LUTAction::actionWithLUTByScalingTo01(), flatCube},
        {"scale to 0..1 flat curves", LUTAction::actionWithLUTByScalingTo01(), flatCurves},
        {"scale curves to 0..1 a flat cube", LUTAction::actionWithLUTByScalingCurvesTo01(), flatCube},
        {"scale RGB to 0..1 a cube flat in blue", LUTAction::actionWithLUTByScalingRGBTo01(), flatBlue},
        {"scale curves RGB to 0..1 a cube flat in blue", LUTAction::actionWithLUTByScalingCurvesRGBTo01(),
         flatBlue},
        {"a matrix of 1e38 on values up to 3 (single precision)",
         LUTAction::actionWithLUT3DByApplyingColorMatrixColumnMajorM00(1e38, 0, 0, 0, 1e38, 0, 0, 0, 1e38),
         gradedCube()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(errorName([&] { c.action->LUTByUsingActionBlockOnLUT(c.input); }), "ActionParameterError")
            << c.what;
    // The same actions on LUTs they suit still work: the scale maps the
    // graded cube's outputs onto [0, 1] and the large matrix is fine on a
    // cube whose values it cannot overflow.
    const LUTPtr scaled = LUTAction::actionWithLUTByScalingTo01()->LUTByUsingActionBlockOnLUT(gradedCube());
    EXPECT_DOUBLE_EQ(scaled->minimumOutputValue(), 0.0);
    EXPECT_DOUBLE_EQ(scaled->maximumOutputValue(), 1.0);
    const LUTPtr tiny =
        LUT3D::LUTIdentityOfSize(3, 0, 1)->LUTByMultiplyingByColor(LUTColor(1e-30, 1e-30, 1e-30));
    const LUTPtr large =
        LUTAction::actionWithLUT3DByApplyingColorMatrixColumnMajorM00(1e30, 0, 0, 0, 1e30, 0, 0, 0, 1e30)
            ->LUTByUsingActionBlockOnLUT(tiny);
    EXPECT_NEAR(large->maximumOutputValue(), 1.0, 1e-6);
}

// A size beyond the lattice limit is refused before anything is allocated:
// asking for 1e9 points per axis must not reach the allocator.
TEST(LUTActionParameters, ResizeAndResampleRefuseOversizeBeforeAllocating) {
    const LUTPtr cube = gradedCube();
    for (size_t size : {size_t(LUT3D::kMaximumSize) + 1, size_t(100000000), size_t(1000000000),
                        std::numeric_limits<size_t>::max()}) {
        EXPECT_EQ(errorName([&] {
                      LUTAction::actionWithLUTByResizingToSize(size)->LUTByUsingActionBlockOnLUT(cube);
                  }),
                  "LUTCreationError")
            << size;
        EXPECT_EQ(errorName([&] { cube->LUTByResamplingToSize(size, 0, 1); }), "LUTCreationError") << size;
    }
    EXPECT_EQ(cube->LUTByResizingToSize(LUT3D::kMaximumSize / 8)->size(), LUT3D::kMaximumSize / 8);
}

} // namespace
