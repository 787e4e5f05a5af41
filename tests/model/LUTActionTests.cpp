#include <gtest/gtest.h>

#include "lut/model/LUT3D.h"
#include "lut/model/LUTAction.h"
#include "lut/model/LUTException.h"

using namespace tintwell;

namespace {

// An action that counts its runs and answers a fresh copy of its input.
struct CountingAction {
    std::shared_ptr<int> runs = std::make_shared<int>(0);
    LUTActionPtr action;

    CountingAction() {
        auto counter = runs;
        action = LUTAction::actionWithBlock(
            [counter](const LUTPtr& lut) {
                ++*counter;
                return lut->copy();
            },
            "Count", OrderedDictionary{{"id", "Count"}});
    }
};

LUTPtr identityCube(size_t size = 2) {
    return LUT3D::LUTIdentityOfSize(size, 0, 1);
}

std::string initErrorReason(const std::optional<OrderedDictionary>& metadata) {
    try {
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
    EXPECT_EQ(initErrorReason(OrderedDictionary::array()), "Action metadata doesn't contain an ID.");

    auto action = LUTAction::actionWithBlock([](const LUTPtr& lut) { return lut; }, std::nullopt,
                                             OrderedDictionary{{"id", "Bypass"}});
    EXPECT_EQ(action->actionName(), "Untitled Action");
    EXPECT_EQ(action->actionID(), "Bypass");
}

TEST(LUTAction, DescriptionListsParametersInMetadataOrder) {
    auto block = [](const LUTPtr& lut) { return lut; };
    auto plain = LUTAction::actionWithBlock(block, "Convert to 3D", OrderedDictionary{{"id", "ConvertTo3D"}});
    EXPECT_EQ(plain->description(), "Convert to 3D: ");
    EXPECT_EQ(plain->actionDetails(), "");

    OrderedDictionary metadata{{"id", "X"},   {"upperBound", 1.0},      {"lowerBound", 0.25},
                               {"size", 17u}, {"lutPath", "/a/b.cube"}, {"offset", -2}};
    auto detailed = LUTAction::actionWithBlock(block, "Name", metadata);
    EXPECT_EQ(detailed->description(),
              "Name: \nupperBound: 1\nlowerBound: 0.25\nsize: 17\nlutPath: /a/b.cube\noffset: -2");
}

TEST(LUTAction, RunningTwiceOnTheSameObjectUsesTheCache) {
    CountingAction counting;
    LUTPtr input = identityCube();
    LUTPtr first = counting.action->LUTByUsingActionBlockOnLUT(input);
    LUTPtr second = counting.action->LUTByUsingActionBlockOnLUT(input);
    EXPECT_EQ(first, second);
    EXPECT_EQ(*counting.runs, 1);
    EXPECT_EQ(counting.action->cachedInLUT(), input);
    EXPECT_EQ(counting.action->cachedOutLUT(), first);

    // Equal but distinct: the function runs again.
    LUTPtr twin = identityCube();
    ASSERT_TRUE(twin->equalsLUT(*input));
    LUTPtr third = counting.action->LUTByUsingActionBlockOnLUT(twin);
    EXPECT_NE(third, first);
    EXPECT_EQ(*counting.runs, 2);
}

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
    LUTPtr cached = counting.action->LUTByUsingActionBlockOnLUT(input);
    EXPECT_EQ(*counting.runs, 1);
    EXPECT_EQ(cached->title(), "Renamed");
    EXPECT_EQ(cached->descriptionText(), "note");
}

TEST(LUTAction, AFailedRunLeavesTheCacheEmpty) {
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
    action->LUTByUsingActionBlockOnLUT(a);
    *fail = true;
    EXPECT_THROW(action->LUTByUsingActionBlockOnLUT(b), LUTException);
    EXPECT_EQ(action->cachedInLUT(), nullptr);
    EXPECT_EQ(action->cachedOutLUT(), nullptr);
    // The same input again must run the function, not answer a's result.
    EXPECT_THROW(action->LUTByUsingActionBlockOnLUT(b), LUTException);
    EXPECT_EQ(*runs, 3);
}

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
    LUTActionPtr copy = counting.action->copy();
    EXPECT_EQ(copy->actionName(), "Count");
    EXPECT_EQ(copy->actionMetadata(), counting.action->actionMetadata());
    EXPECT_EQ(copy->LUTByUsingActionBlockOnLUT(input), result);
    EXPECT_EQ(*counting.runs, 1);
    // The function is shared: running the copy on a new LUT counts too.
    copy->LUTByUsingActionBlockOnLUT(identityCube());
    EXPECT_EQ(*counting.runs, 2);
    EXPECT_EQ(counting.action->cachedInLUT(), input);
}
