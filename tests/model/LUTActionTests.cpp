/*
 * Tests actions made from a function, a display name and a metadata record, run through
 * LUTByUsingActionBlockOnLUT, and the catalogue of built-in action factories. A run keeps one
 * cached input and output, matched by pointer identity rather than equal content, and cleared when
 * a run fails. Each result takes the title, description and metadata of the LUT it was run on,
 * even when it comes from the cache. A copy of an action starts with the original's cache and the
 * same function, but its later runs do not change the original's cache. The catalogue tests check
 * each factory's name, the order of its metadata keys and what it does to sample LUTs built by
 * shapedCube.
 */
#include <gtest/gtest.h>

#include "lut/model/LUT1D.h"
#include "lut/model/LUT3D.h"
#include "lut/model/LUTAction.h"
#include "lut/model/LUTException.h"

using namespace tintwell;

namespace {

// An action that counts its runs and answers a fresh copy of its input.
struct CountingAction {
    // Held through a shared_ptr so that the count the lambda increments and the count the test
    // reads are one integer, even after the struct is copied or moved.
    std::shared_ptr<int> runs = std::make_shared<int>(0);
    LUTActionPtr action;

    CountingAction() {
        // Captures a copy of the shared_ptr rather than `this`, so the function does not depend on
        // where this struct lives once it is moved.
        auto counter = runs;
        action = LUTAction::actionWithBlock(
            [counter](const LUTPtr& lut) {
                ++*counter;
                // A fresh copy is a distinct object, so the tests can tell a cached answer from a
                // new run by comparing pointers.
                return lut->copy();
            },
            "Count", OrderedDictionary{{"id", "Count"}});
    }
};

// With the default size of 2, the cube has two points per axis on [0, 1], which is 8 points.
LUTPtr identityCube(size_t size = 2) {
    return LUT3D::LUTIdentityOfSize(size, 0, 1);
}

// Returns the reason of the LUTActionInitError raised while creating an action from `metadata`, or
// "no error" if creation succeeds. If the exception has a different name, the EXPECT fails but the
// reason is still returned.
std::string initErrorReason(const std::optional<OrderedDictionary>& metadata) {
    try {
        // The name is left empty, so only the metadata decides whether creation fails.
        LUTAction::actionWithBlock([](const LUTPtr& lut) { return lut; }, std::nullopt, metadata);
    } catch (const LUTException& e) {
        EXPECT_EQ(e.name(), "LUTActionInitError");
        return e.reason();
    }
    return "no error";
}

} // namespace

TEST(LUTAction, CreationChecksMetadataAndDefaultsTheName) {
    EXPECT_EQ(initErrorReason(std::nullopt), "Action metadata must not be nil.");
    EXPECT_EQ(initErrorReason(OrderedDictionary{{"size", 3}}), "Action metadata doesn't contain an ID.");
    // An array is refused in the same way as a dictionary without "id", and not for being the
    // wrong kind of value.
    EXPECT_EQ(initErrorReason(OrderedDictionary::array()), "Action metadata doesn't contain an ID.");

    auto action = LUTAction::actionWithBlock([](const LUTPtr& lut) { return lut; }, std::nullopt,
                                             OrderedDictionary{{"id", "Bypass"}});
    // A missing name falls back to "Untitled Action", while the ID always comes from the metadata.
    EXPECT_EQ(action->actionName(), "Untitled Action");
    EXPECT_EQ(action->actionID(), "Bypass");
}

// The description is the name and ": ", then one "key: value" line for each metadata entry except
// "id", in insertion order, with numbers in their shortest form.
TEST(LUTAction, DescriptionListsParametersInMetadataOrder) {
    auto block = [](const LUTPtr& lut) { return lut; };
    auto plain = LUTAction::actionWithBlock(block, "Convert to 3D", OrderedDictionary{{"id", "ConvertTo3D"}});
    EXPECT_EQ(plain->description(), "Convert to 3D: ");
    // With only an "id" in the metadata there are no details at all.
    EXPECT_EQ(plain->actionDetails(), "");

    OrderedDictionary metadata{{"id", "X"},   {"upperBound", 1.0},      {"lowerBound", 0.25},
                               {"size", 17u}, {"lutPath", "/a/b.cube"}, {"offset", -2}};
    auto detailed = LUTAction::actionWithBlock(block, "Name", metadata);
    // 1.0 prints as "1" and 17u as "17", and the lines follow insertion order rather than key
    // order.
    EXPECT_EQ(detailed->description(),
              "Name: \nupperBound: 1\nlowerBound: 0.25\nsize: 17\nlutPath: /a/b.cube\noffset: -2");
}

TEST(LUTAction, RunningTwiceOnTheSameObjectUsesTheCache) {
    CountingAction counting;
    LUTPtr input = identityCube();
    LUTPtr first = counting.action->LUTByUsingActionBlockOnLUT(input);
    LUTPtr second = counting.action->LUTByUsingActionBlockOnLUT(input);
    // EXPECT_EQ on shared_ptrs compares addresses, so this proves the second call returned the
    // cached object itself.
    EXPECT_EQ(first, second);
    EXPECT_EQ(*counting.runs, 1);
    EXPECT_EQ(counting.action->cachedInLUT(), input);
    EXPECT_EQ(counting.action->cachedOutLUT(), first);

    // Equal but distinct: the function runs again.
    LUTPtr twin = identityCube();
    // Equal content is confirmed first, so the rerun below can only be caused by the input being a
    // different object.
    ASSERT_TRUE(twin->equalsLUT(*input));
    LUTPtr third = counting.action->LUTByUsingActionBlockOnLUT(twin);
    EXPECT_NE(third, first);
    EXPECT_EQ(*counting.runs, 2);
}

// Meta properties are copied from the input on every call, so changes made after the first run
// show up in a cached answer.
TEST(LUTAction, ResultCarriesTheInputsMetaPropertiesAlsoWhenCached) {
    CountingAction counting;
    LUTPtr input = identityCube();
    input->setTitle("First");
    input->metadata()["model"] = "K1";
    LUTPtr result = counting.action->LUTByUsingActionBlockOnLUT(input);
    EXPECT_EQ(result->title(), "First");
    EXPECT_EQ(result->metadata()["model"], "K1");

    input->setTitle("Renamed");
    input->setDescriptionText("note");
    // This is a cache hit, because the input is the same object, yet it carries the new title and
    // description.
    LUTPtr cached = counting.action->LUTByUsingActionBlockOnLUT(input);
    EXPECT_EQ(*counting.runs, 1);
    EXPECT_EQ(cached->title(), "Renamed");
    EXPECT_EQ(cached->descriptionText(), "note");
}

TEST(LUTAction, AFailedRunLeavesTheCacheEmpty) {
    // Both flags are shared with the function, so the test can switch it to fail after the action
    // has been created.
    auto fail = std::make_shared<bool>(false);
    auto runs = std::make_shared<int>(0);
    auto action = LUTAction::actionWithBlock(
        [fail, runs](const LUTPtr& lut) -> LUTPtr {
            ++*runs;
            if (*fail) raise("InvalidInputs", "boom");
            return lut->copy();
        },
        "Flaky", OrderedDictionary{{"id", "Flaky"}});
    LUTPtr a = identityCube(), b = identityCube(3);
    // This successful run fills the cache with `a` and its result.
    action->LUTByUsingActionBlockOnLUT(a);
    *fail = true;
    // `b` is a different object, so the function runs and raises.
    EXPECT_THROW(action->LUTByUsingActionBlockOnLUT(b), LUTException);
    // The failure empties the cache instead of leaving `a`'s entry in place.
    EXPECT_EQ(action->cachedInLUT(), nullptr);
    EXPECT_EQ(action->cachedOutLUT(), nullptr);
    // The same input again must run the function, not answer a's result.
    EXPECT_THROW(action->LUTByUsingActionBlockOnLUT(b), LUTException);
    // One success and two failures make 3, so the second call on `b` ran the function instead of
    // being answered from the cache.
    EXPECT_EQ(*runs, 3);
}

// A null result from the function is turned into a LUTActionError instead of being passed on to
// the caller.
TEST(LUTAction, ABlockAnsweringNothingIsANamedError) {
    auto action = LUTAction::actionWithBlock([](const LUTPtr&) { return LUTPtr(); }, "Empty",
                                             OrderedDictionary{{"id", "Empty"}});
    try {
        action->LUTByUsingActionBlockOnLUT(identityCube());
        FAIL() << "no error";
    } catch (const LUTException& e) {
        EXPECT_EQ(e.name(), "LUTActionError");
    }
}

TEST(LUTAction, CopyTakesOverTheCacheAndKeepsItsOwnMetadata) {
    CountingAction counting;
    LUTPtr input = identityCube();
    LUTPtr result = counting.action->LUTByUsingActionBlockOnLUT(input);
    // The copy starts from the original's cached input and output.
    LUTActionPtr copy = counting.action->copy();
    EXPECT_EQ(copy->actionName(), "Count");
    EXPECT_EQ(copy->actionMetadata(), counting.action->actionMetadata());
    // The cached input is the same object, so the copy answers the original's result without
    // calling the function.
    EXPECT_EQ(copy->LUTByUsingActionBlockOnLUT(input), result);
    EXPECT_EQ(*counting.runs, 1);
    // The function is shared: running the copy on a new LUT counts too.
    copy->LUTByUsingActionBlockOnLUT(identityCube());
    EXPECT_EQ(*counting.runs, 2);
    // The copy's run replaced only its own cache, and the original still holds `input`.
    EXPECT_EQ(counting.action->cachedInLUT(), input);
}

// --- the catalogue ------------------------------------------------------------

namespace {

// A cube whose every sample is `shape` of its identity colour.
LUTPtr shapedCube(size_t size, const std::function<LUTColor(const LUTColor&)>& shape) {
    // LUTOfSize gives an unset lattice, so the loop below fills every point before the cube is
    // returned.
    auto cube = LUT3D::LUTOfSize(size, 0, 1);
    LUT3D& target = *cube;
    cube->LUTLoopWithBlock([&](size_t r, size_t g, size_t b) {
        target.setColor(shape(target.identityColorAtR(r, g, b)), r, g, b);
    });
    return cube;
}

// Keys are collected in metadata order, so the cases below check order as well as names.
std::vector<std::string> metadataKeys(const LUTAction& action) {
    std::vector<std::string> keys;
    for (const auto& item : action.actionMetadata().items())
        keys.push_back(item.key());
    return keys;
}

} // namespace

TEST(LUTActionCatalogue, NamesAndMetadataKeys) {
    const LUTPtr other = identityCube();
    struct Case {
        LUTActionPtr action;
        std::string name;
        std::vector<std::string> keys;
    };
    const Case cases[] = {
        {LUTAction::actionWithBypassBlockWithName("Keep"), "Keep", {"id"}},
        {LUTAction::actionWithLUTBySwizzlingWithMethod(1),
         "Mix Curves (Rec. 709 Weighted RGB)",
         {"id", "method"}},
        {LUTAction::actionWithLUTBySwizzlingWithMethod(2), "Mix Curves (Unknown)", {"id", "method"}},
        {LUTAction::actionWithLUTByConvertingToLUT3D(), "Convert to 3D", {"id"}},
        {LUTAction::actionWithLUTByConvertingToLUT1D(), "Convert to 1D", {"id"}},
        {LUTAction::actionWithLUTByChangingInputLowerBound(0, 1),
         "Change Input Bounds to [0.000, 1.000]",
         {"id", "inputLowerBound", "inputUpperBound"}},
        {LUTAction::actionWithLUTByClampingLowerBound(-0.0625, 1.5),
         "Clamp LUT to [-0.062, 1.500]",
         {"id", "lowerBound", "upperBound"}},
        {LUTAction::actionWithLUTByCombiningWithLUT(other, "/luts/a.cube"),
         "Combine with LUT",
         {"id", "lutPath"}},
        {LUTAction::actionWithLUTByCombiningBehindWithLUT(other, "/luts/a.cube"),
         "Combine Behind LUT",
         {"id", "lutPath"}},
        {LUTAction::actionWithLUT3DByApplyingColorMatrixColumnMajorM00(1, 0, 0, 0, 1, 0, 0, 0, 1),
         "Apply Color Matrix",
         {"id", "m00", "m01", "m02", "m10", "m11", "m12", "m20", "m21", "m22"}},
        {LUTAction::actionWithLUTByRemappingValuesWithInputLow(0, 1, 0.1, 0.9),
         "Scale Output",
         {"id", "inputLow", "inputHigh", "outputLow", "outputHigh"}},
        {LUTAction::actionWithLUTByRemappingValuesWithInputLowColor(LUTColor(), LUTColor::colorWithOnes(),
                                                                    LUTColor(), LUTColor::colorWithOnes()),
         "Scale Output RGB",
         {"id", "inputLowColor", "inputHighColor", "outputLowColor", "outputHighColor"}},
        {LUTAction::actionWithLUTByScalingTo01(), "Scale Absolute 0 to 1", {"id"}},
        {LUTAction::actionWithLUTByScalingCurvesTo01(), "Scale Curves 0 to 1", {"id"}},
        {LUTAction::actionWithLUTByScalingRGBTo01(), "Scale Absolute RGB 0 to 1", {"id"}},
        {LUTAction::actionWithLUTByScalingCurvesRGBTo01(), "Scale Curves RGB 0 to 1", {"id"}},
        {LUTAction::actionWithLUTByScalingLegalToFull(), "Legal to Full", {"id"}},
        {LUTAction::actionWithLUTByScalingFullToLegal(), "Full to Legal", {"id"}},
        {LUTAction::actionWithLUTByResizingToSize(17), "Resize to 17", {"id", "size"}},
        {LUTAction::actionWithLUTByOffsettingWithColor(LUTColor(0.1, 0.2, 0.3)),
         "Offset with (0.100, 0.200, 0.300)",
         {"id", "redOffset", "greenOffset", "blueOffset"}},
        {LUTAction::actionWithLUTByMultiplyingByColor(LUTColor(2, 1, 0.5)),
         "Multiply with (2.000, 1.000, 0.500)",
         {"id", "redMultiply", "greenMultiply", "blueMultiply"}},
        {LUTAction::actionWithLUT3DBySwappingReadOrder(), "Swap Read Order", {"id"}},
    };
    // Every factory writes "id" first, then its parameters in the order the factory takes them.
    for (const auto& c : cases) {
        EXPECT_EQ(c.action->actionName(), c.name);
        EXPECT_EQ(metadataKeys(*c.action), c.keys) << c.name;
    }
    // cases[1] is swizzle method 1, and its "method" entry holds the method's display text rather
    // than the number. Method 2 has no known name, so it shows as "Unknown".
    EXPECT_EQ(cases[1].action->actionMetadata()["method"], "Rec. 709 Weighted RGB");
    // cases[7] is the combine action, which stores the path exactly as it was given.
    EXPECT_EQ(cases[7].action->actionMetadata()["lutPath"], "/luts/a.cube");
}

// The name rounds to three decimals, while the details print the shortest form, so 0 appears as
// "0.000" in the name and "0" in the details.
TEST(LUTActionCatalogue, DescriptionsPrintNumbersInShortestForm) {
    EXPECT_EQ(LUTAction::actionWithLUTByClampingLowerBound(0, 1)->description(),
              "Clamp LUT to [0.000, 1.000]: \nlowerBound: 0\nupperBound: 1");
    EXPECT_EQ(LUTAction::actionWithLUTByConvertingToLUT3D()->description(), "Convert to 3D: ");
    EXPECT_EQ(LUTAction::actionWithLUTByResizingToSize(33)->description(), "Resize to 33: \nsize: 33");
}

TEST(LUTActionCatalogue, BypassAndKindConversions) {
    LUTPtr cube = identityCube(17);
    // Bypass returns the very object it was given, not a copy.
    EXPECT_EQ(LUTAction::actionWithBypassBlockWithName("Keep")->LUTByUsingActionBlockOnLUT(cube), cube);

    LUTPtr fromCurves = LUTAction::actionWithLUTByConvertingToLUT3D()->LUTByUsingActionBlockOnLUT(
        LUT1D::LUTIdentityOfSize(1024, 0, 1));
    EXPECT_EQ(fromCurves->archiveKind(), "LUT3D");
    // Converting 1024-point curves to 3D gives a 64-point cube that is equal to a 64-point
    // identity cube.
    EXPECT_EQ(fromCurves->size(), 64u);
    EXPECT_TRUE(fromCurves->equalsLUT(*identityCube(64)));

    LUTPtr same = LUTAction::actionWithLUTByConvertingToLUT3D()->LUTByUsingActionBlockOnLUT(cube);
    // Converting a cube to 3D still gives a new object with equal content.
    EXPECT_NE(same, cube);
    EXPECT_TRUE(same->equalsLUT(*cube));

    LUTPtr curves = LUTAction::actionWithLUTByConvertingToLUT1D()->LUTByUsingActionBlockOnLUT(cube);
    EXPECT_EQ(curves->archiveKind(), "LUT1D");
    // Converting to curves keeps the cube's size of 17.
    EXPECT_EQ(curves->size(), 17u);
}

TEST(LUTActionCatalogue, ScalingActionsMapTheStatedValues) {
    // Outputs span [0.1, 0.8].
    LUTPtr narrow = shapedCube(5, [](const LUTColor& c) {
        return LUTColor(0.1 + 0.7 * c.red(), 0.1 + 0.7 * c.green(), 0.1 + 0.7 * c.blue());
    });
    LUTPtr scaled = LUTAction::actionWithLUTByScalingTo01()->LUTByUsingActionBlockOnLUT(narrow);
    // Scaling maps each value v to (v - 0.1) / 0.7, so the minimum of 0.1 becomes 0 and the
    // maximum of 0.8 becomes 1.
    EXPECT_NEAR(scaled->colorAtR(0, 0, 0)->red(), 0.0, 1e-12);
    EXPECT_NEAR(scaled->colorAtR(4, 4, 4)->red(), 1.0, 1e-12);

    LUTPtr legal = shapedCube(2, [](const LUTColor& c) {
        // Red runs from 0 to kLegalLow, green stays at kLegalHigh and blue stays at kLegalLow.
        // After legal to full, these become 1 and 0, and the red at 0 lands below 0.
        return LUTColor(c.red() * LUTAction::kLegalLow, LUTAction::kLegalHigh, LUTAction::kLegalLow);
    });
    LUTPtr full = LUTAction::actionWithLUTByScalingLegalToFull()->LUTByUsingActionBlockOnLUT(legal);
    const LUTColor corner = *full->colorAtR(0, 0, 0);
    EXPECT_LT(corner.red(), -0.07); // 0 is below legal black: no clamping
    EXPECT_NEAR(corner.green(), 1.0, 1e-12);
    EXPECT_NEAR(corner.blue(), 0.0, 1e-12);

    LUTPtr back = LUTAction::actionWithLUTByScalingFullToLegal()->LUTByUsingActionBlockOnLUT(identityCube());
    // In the 2-point identity cube, point (1,1,1) has the value 1.0, which full to legal maps to
    // 940/1023.
    EXPECT_NEAR(back->colorAtR(1, 1, 1)->red(), 940.0 / 1023.0, 1e-12);
}

TEST(LUTActionCatalogue, CombineOrderFollowsTheName) {
    LUTPtr doubled =
        shapedCube(5, [](const LUTColor& c) { return LUTColor(2 * c.red(), c.green(), c.blue()); });
    LUTPtr clamp = identityCube(5)->LUTByClampingLowerBound(0, 0.5);
    // The input first, then the given LUT: doubling then clamping.
    LUTPtr combined =
        LUTAction::actionWithLUTByCombiningWithLUT(clamp, "clamp.cube")->LUTByUsingActionBlockOnLUT(doubled);
    // At (4,0,0) the doubled red is 2, and clamping it afterwards gives 0.5.
    EXPECT_NEAR(combined->colorAtR(4, 0, 0)->red(), 0.5, 1e-9);
    // The given LUT first: clamping then doubling.
    LUTPtr behind = LUTAction::actionWithLUTByCombiningBehindWithLUT(clamp, "clamp.cube")
                        ->LUTByUsingActionBlockOnLUT(doubled);
    // The input red of 1 is clamped to 0.5 first, and doubling it afterwards gives 1.0.
    EXPECT_NEAR(behind->colorAtR(4, 0, 0)->red(), 1.0, 1e-9);
}

TEST(LUTActionCatalogue, CubeOnlyActionsRefuseCurves) {
    LUTPtr curves = LUT1D::LUTIdentityOfSize(8, 0, 1);
    for (auto action :
         {LUTAction::actionWithLUT3DBySwappingReadOrder(),
          LUTAction::actionWithLUT3DByApplyingColorMatrixColumnMajorM00(1, 0, 0, 0, 1, 0, 0, 0, 1)}) {
        try {
            action->LUTByUsingActionBlockOnLUT(curves);
            ADD_FAILURE() << action->actionName();
        } catch (const LUTException& e) {
            // Both cube-only actions refuse 1D curves with InvalidInputs.
            EXPECT_EQ(e.name(), "InvalidInputs");
        }
    }
    // Swapping twice gives the starting cube back.
    LUTPtr skewed = shapedCube(3, [](const LUTColor& c) { return LUTColor(c.red() * 0.7, c.green(), 0); });
    auto swap = LUTAction::actionWithLUT3DBySwappingReadOrder();
    LUTPtr once = swap->LUTByUsingActionBlockOnLUT(skewed);
    // Red depends only on the red index, and after the swap the value from red index 2 (1 × 0.7)
    // is read at blue index 2, so the red and blue indices trade places.
    EXPECT_NEAR(once->colorAtR(0, 0, 2)->red(), 0.7, 1e-12);
    EXPECT_TRUE(LUTAction::actionWithLUT3DBySwappingReadOrder()->LUTByUsingActionBlockOnLUT(once)->equalsLUT(
        *skewed));
}

TEST(LUTActionCatalogue, MixCurvesCollapsesChannels) {
    LUTPtr curves = LUT1D::LUT1DWithRedCurve({0, 1}, {0, 0.5}, {0, 0.25}, 0, 1);
    LUTPtr mixed = LUTAction::actionWithLUTBySwizzlingWithMethod(0)->LUTByUsingActionBlockOnLUT(curves);
    // Method 0 gives each channel the mean of the three curves, so at the top point the value is
    // (1 + 0.5 + 0.25) / 3.
    EXPECT_NEAR(mixed->colorAtR(1, 1, 1)->red(), (1 + 0.5 + 0.25) / 3, 1e-12);
    EXPECT_NEAR(mixed->colorAtR(1, 1, 1)->blue(), (1 + 0.5 + 0.25) / 3, 1e-12);
    // A cube whose grey axis is not monotonic cannot be collapsed: a named error, not a crash.
    LUTPtr folded =
        shapedCube(3, [](const LUTColor& c) { return LUTColor(1 - c.red(), c.green(), c.blue()); });
    try {
        // Red runs backwards here, and the cube is refused with MixCurvesError.
        LUTAction::actionWithLUTBySwizzlingWithMethod(0)->LUTByUsingActionBlockOnLUT(folded);
        FAIL() << "no error";
    } catch (const LUTException& e) {
        EXPECT_EQ(e.name(), "MixCurvesError");
    }
}
