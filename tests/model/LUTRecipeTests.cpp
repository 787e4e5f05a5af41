// Recipes as JSON, and the catalogue that makes actions from their records.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "lut/color/LUTColorSpace.h"
#include "lut/model/LUT1D.h"
#include "lut/model/LUT3D.h"
#include "lut/model/LUTActionCatalogue.h"
#include "lut/model/LUTError.h"
#include "lut/model/LUTException.h"
#include "lut/model/LUTRecipe.h"
#include "tests/model/LUTTestSupport.h"

using namespace tintwell;
using namespace tintwell::testing;

namespace {

// A record for `entry` with a plausible value for every parameter; a Path
// parameter names `lutPath`.
OrderedDictionary sampleMetadata(const LUTActionCatalogueEntry& entry, const std::string& lutPath) {
    // The id goes in first, so the record lists the id and then each parameter in the entry's
    // order; the dump comparison in the catalogue test depends on that order.
    OrderedDictionary metadata{{"id", entry.actionID}};
    // One running counter gives each Number and Color parameter its own value. The first Number
    // gets 0.375, and a Color after it gets (0.375, 0.875, 1.375) and moves the counter on to 0.5.
    // Steps of 0.125 are exact in binary floating point, so the values round-trip without drift.
    double next = 0.25;
    for (const auto& parameter : entry.parameters) {
        switch (parameter.type) {
        case LUTActionParameterType::Number:
            metadata[parameter.key] = (next += 0.125);
            break;
        case LUTActionParameterType::Size:
            // Sizes are stored unsigned, so they stay JSON integers rather than floats.
            metadata[parameter.key] = 5u;
            break;
        case LUTActionParameterType::Color:
            metadata[parameter.key] = {next, next + 0.5, next + 1.0};
            next += 0.125;
            break;
        case LUTActionParameterType::Choice:
            // Takes the last listed choice, so a Choice parameter must list at least one.
            metadata[parameter.key] = parameter.choices.back();
            break;
        case LUTActionParameterType::Path:
            // Every Path parameter names the temporary cube the caller wrote, because building the
            // action opens the file (see the missing-LUT case further down).
            metadata[parameter.key] = lutPath;
            break;
        case LUTActionParameterType::Text:
            // map::at throws for a key it does not list, so each new Text parameter needs an entry
            // in sampleTextParameter.
            metadata[parameter.key] = sampleTextParameter(parameter.key);
            break;
        }
    }
    return metadata;
}

// Returns the name of the LUTException that block threw, or "nothing raised" if it returned
// normally. Any other exception type propagates to the test.
std::string raisedName(const std::function<void()>& block) {
    try {
        block();
    } catch (const LUTException& exception) {
        return exception.name();
    }
    return "nothing raised";
}

} // namespace

TEST(LUTRecipe, SerialisesOneObjectPerActionInOrder) {
    const LUTRecipe recipe = LUTRecipe::recipeWithActions(
        {LUTAction::actionWithLUTByConvertingToLUT3D(), LUTAction::actionWithLUTByResizingToSize(33)});
    const std::optional<std::string> text = recipe.serializedRecipeStringWithError();
    ASSERT_TRUE(text);
    const Dictionary parsed = Dictionary::parse(*text);
    // Compared as parsed values, so only the content counts here; the layout is checked separately
    // below.
    EXPECT_EQ(parsed, Dictionary::parse(R"([{"id": "ConvertTo3D"}, {"id": "Resize", "size": 33}])"));
    EXPECT_TRUE(parsed[1]["size"].is_number_integer()) << "a size is a JSON number, not text";
    // Pretty-printed: one member per line.
    EXPECT_NE(text->find("\n    \"size\": 33"), std::string::npos) << *text;

    const std::optional<Bytes> bytes = recipe.serializedRecipeWithError();
    ASSERT_TRUE(bytes);
    // The byte form must be exactly the string form, byte for byte.
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), *text);
}

TEST(LUTRecipe, EmptyRecipeIsAnEmptyArrayAndLeavesTheLUT) {
    const LUTRecipe recipe;
    EXPECT_EQ(Dictionary::parse(*recipe.serializedRecipeStringWithError()), Dictionary::array());
    const LUTPtr cube = LUT3D::LUTIdentityOfSize(3, 0, 1);
    // Applying an empty recipe returns the very same pointer, not a copy.
    EXPECT_EQ(recipe.LUTByApplyingRecipeToLUT(cube), cube);
}

TEST(LUTRecipe, KeepsItsOwnSequenceAndWritesColoursAsArrays) {
    std::vector<LUTActionPtr> actions{LUTAction::actionWithLUTByRemappingValuesWithInputLowColor(
        {0, 0, 0}, {1, 1, 1}, {0.1, 0.2, 0.3}, {0.9, 0.8, 0.7})};
    // recipeWithActions keeps its own vector, so pushing to the caller's vector afterwards does
    // not reach the recipe, while pushing through actions() does. The recipe therefore ends up
    // with the remap and SwapReadOrder: two entries.
    LUTRecipe recipe = LUTRecipe::recipeWithActions(actions);
    actions.push_back(LUTAction::actionWithLUTByScalingTo01());
    recipe.actions().push_back(LUTAction::actionWithLUT3DBySwappingReadOrder());
    EXPECT_EQ(actions.size(), 2u);
    const Dictionary array = recipe.serializableArray();
    ASSERT_EQ(array.size(), 2u);
    // Colours serialise as three-element number arrays.
    EXPECT_EQ(array[0]["outputLowColor"], Dictionary::parse("[0.1, 0.2, 0.3]"));
    EXPECT_EQ(array[1]["id"], "SwapReadOrder");
}

TEST(LUTRecipe, TextThatIsNotUTF8IsAnErrorNotAFile) {
    const LUTRecipe recipe = LUTRecipe::recipeWithActions({LUTAction::actionWithLUTByCombiningWithLUT(
        LUT3D::LUTIdentityOfSize(2, 0, 1), std::string("look\xff.cube"))});
    LUTError error;
    // The path holds a byte that is not valid UTF-8, so serialisation returns an empty optional
    // and fills the error instead of producing bytes.
    EXPECT_FALSE(recipe.serializedRecipeWithError(&error));
    EXPECT_EQ(error.errorName(), "RecipeSerializationError");
    EXPECT_FALSE(error.localizedDescription().empty());
}

TEST(LUTRecipe, JSONReplaysToTheSameLUT) {
    // Separable, so that its curves can be mixed.
    const auto cube = cubeFrom(9, 0, 1, gamma22);
    const LUTRecipe recipe = LUTRecipe::recipeWithActions(
        {LUTAction::actionWithLUTByResizingToSize(5), LUTAction::actionWithLUTByClampingLowerBound(0.1, 0.8),
         LUTAction::actionWithLUTByMultiplyingByColor({1.1, 1, 0.9}),
         LUTAction::actionWithLUTBySwizzlingWithMethod(1)});
    // Each parsed record is turned back into an action through the catalogue, one action per
    // record and in the same order.
    LUTRecipe replayed;
    for (const auto& record : Dictionary::parse(*recipe.serializedRecipeStringWithError()))
        replayed.actions().push_back(LUTActionFromMetadata(record));
    ASSERT_EQ(replayed.actions().size(), recipe.actions().size());
    for (size_t i = 0; i < replayed.actions().size(); ++i)
        EXPECT_EQ(replayed.actions()[i]->actionName(), recipe.actions()[i]->actionName());
    const LUTPtr expected = recipe.LUTByApplyingRecipeToLUT(cube);
    const LUTPtr actual = replayed.LUTByApplyingRecipeToLUT(cube);
    EXPECT_EQ(actual->size(), 5u);
    // Replaying the rebuilt actions must give the same LUT as the original recipe, at the resized
    // point count.
    EXPECT_TRUE(actual->equalsLUT(*expected));
}

// Every entry makes, from its own parameters, an action whose record has
// exactly the entry's keys in the entry's order: the catalogue and the
// factories can't drift apart.
TEST(LUTActionCatalogue, EveryEntryMakesTheActionItDescribes) {
    // The process id in the file name keeps concurrent test runs from overwriting each other's
    // file.
    const std::string lutPath = (std::filesystem::temp_directory_path() /
                                 ("tintwell-catalogue-look-" + std::to_string(::getpid()) + ".cube"))
                                    .string();
    {
        // The inner block closes the stream, so the file is flushed before any Combine entry opens
        // it.
        std::ofstream out(lutPath);
        out << "LUT_3D_SIZE 2\n";
        for (int i = 0; i < 8; ++i)
            out << (i & 1) << " " << ((i >> 1) & 1) << " " << ((i >> 2) & 1) << "\n";
    }
    std::set<std::string> ids;
    for (const auto& entry : LUTActionCatalogue()) {
        SCOPED_TRACE(entry.actionID);
        // set::insert reports false in second when the id is already present.
        EXPECT_TRUE(ids.insert(entry.actionID).second) << "listed twice";
        // The lookup by id must return the address of this same entry, not a copy.
        EXPECT_EQ(LUTActionCatalogueEntryWithID(entry.actionID), &entry);
        const OrderedDictionary metadata = sampleMetadata(entry, lutPath);
        const LUTActionPtr action = LUTActionFromMetadata(metadata);
        // Comparing dumped text also checks key order and value types, not just the values.
        EXPECT_EQ(action->actionMetadata().dump(), metadata.dump());
        EXPECT_FALSE(entry.displayName.empty());
        if (entry.parameters.empty()) {
            // An action without parameters uses the entry's display name as its action name.
            EXPECT_EQ(action->actionName(), entry.displayName);
        }
    }
    std::filesystem::remove(lutPath);
    EXPECT_GE(ids.size(), 21u);
}

TEST(LUTActionCatalogue, BadRecordsAreRefusedByName) {
    // A record with no id or a non-string id fails as LUTActionInitError, and an unknown id fails
    // as UnknownActionError. A known id with a missing, wrongly typed, out-of-range or unlisted
    // parameter fails as ActionParameterError; for example, "Rec709" is refused where the accepted
    // name is "Rec. 709".
    const struct {
        const char* record;
        const char* error;
    } cases[] = {
        {R"({"size": 3})", "LUTActionInitError"},
        {R"({"id": 7})", "LUTActionInitError"},
        {R"({"id": "Sharpen"})", "UnknownActionError"},
        {R"({"id": "Resize"})", "ActionParameterError"},
        {R"({"id": "Resize", "size": -1})", "ActionParameterError"},
        {R"({"id": "Resize", "size": 2.5})", "ActionParameterError"},
        {R"({"id": "Clamp", "lowerBound": "low", "upperBound": 1})", "ActionParameterError"},
        {R"({"id": "ScaleOutputRGB", "inputLowColor": [0, 0], "inputHighColor": [1, 1, 1],
             "outputLowColor": [0, 0, 0], "outputHighColor": [1, 1, 1]})",
         "ActionParameterError"},
        {R"({"id": "MixCurves", "method": "No such method"})", "ActionParameterError"},
        {R"({"id": "Combine"})", "ActionParameterError"},
        {R"({"id": "ConvertColorTemperature", "sourceColorSpace": "Rec709", "sourceTransferFunction": "BT.1886",
             "sourceColorTemperature": "5600K", "destinationColorTemperature": "3200K"})",
         "ActionParameterError"},
        {R"({"id": "ConvertColorTemperature", "sourceColorSpace": "Rec. 709", "sourceTransferFunction": "BT.1886",
             "sourceColorTemperature": "30000K", "destinationColorTemperature": "3200K"})",
         "ActionParameterError"},
        {R"({"id": "ConvertColorTemperature", "sourceColorSpace": "Rec. 709", "sourceTransferFunction": 1886,
             "sourceColorTemperature": "5600K", "destinationColorTemperature": "3200K"})",
         "ActionParameterError"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.record);
        const OrderedDictionary record = OrderedDictionary::parse(c.record);
        EXPECT_EQ(raisedName([&] { LUTActionFromMetadata(record); }), c.error);
    }
    // A LUT that can't be opened is reported with the open error and its path.
    try {
        LUTActionFromMetadata(OrderedDictionary{{"id", "Combine"}, {"lutPath", "/nonexistent/look.cube"}});
        ADD_FAILURE() << "a missing LUT was accepted";
    } catch (const LUTException& exception) {
        // The open failure's reason must carry the path that could not be opened.
        EXPECT_NE(exception.reason().find("/nonexistent/look.cube"), std::string::npos) << exception.reason();
    }
}

TEST(LUTActionCatalogue, TheColorTemperatureActionReplaysFromItsRecord) {
    const auto space = LUTColorSpace::knownColorSpaceWithName("S-Gamut3.Cine");
    const auto curve = LUTColorTransferFunction::knownTranferFunctionWithName("S-Log3");
    const auto from = LUTColorSpaceWhitePoint::whitePointFromColorTemperature(6500);
    const auto to = LUTColorSpaceWhitePoint::whitePointWithName("Tungsten (3200K)");
    // Each lookup by name returns an optional, so the test stops here if any of them is not known.
    ASSERT_TRUE(space && curve && from && to);
    const LUTActionPtr action = LUTAction::actionWithLUT3DByConvertingColorTemperatureFromSourceColorSpace(
        *space, *curve, *from, *to);
    const LUTActionPtr replayed = LUTActionFromMetadata(
        Dictionary::parse(*LUTRecipe::recipeWithActions({action}).serializedRecipeStringWithError())[0]);
    EXPECT_EQ(replayed->actionMetadata().dump(), action->actionMetadata().dump());
    const LUTPtr cube = cubeFrom(5, 0, 1, twisted);
    const LUTPtr expected = action->LUTByUsingActionBlockOnLUT(cube);
    EXPECT_TRUE(replayed->LUTByUsingActionBlockOnLUT(cube)->equalsLUT(*expected));
    // Guards against a no-op conversion, which would make the equality check above prove nothing.
    EXPECT_FALSE(expected->equalsLUT(*cube)) << "the white balance must change the cube";
}

TEST(LUTActionCatalogue, CombineOpensThroughTheGivenOpener) {
    const LUTPtr look = cubeFrom(3, 0, 1, gamma22);
    std::vector<std::string> opened;
    // The second argument is an opener that is called with the record's path instead of reading a
    // file. Here it records the path and hands back look.
    const LUTActionPtr action = LUTActionFromMetadata(
        OrderedDictionary{{"id", "Combine"}, {"lutPath", "look"}}, [&](const std::string& path) {
            opened.push_back(path);
            return look;
        });
    // The opener is called exactly once, while the action is being built, and not again when it is
    // applied.
    EXPECT_EQ(opened, std::vector<std::string>{"look"});
    const LUTPtr cube = cubeFrom(3, 0, 1, twisted);
    // Applying the action must equal combining the cube with look directly.
    EXPECT_TRUE(action->LUTByUsingActionBlockOnLUT(cube)->equalsLUT(*cube->LUTByCombiningWithLUT(*look)));
}

TEST(LUTActionCatalogue, IDsBecomeHyphenatedLowercaseNames) {
    const std::pair<const char*, const char*> cases[] = {
        {"Resize", "resize"},
        {"ApplyColorMatrix", "apply-color-matrix"},
        {"SwapReadOrder", "swap-read-order"},
        {"ConvertTo3D", "convert-to-3d"},
        {"ScaleTo01", "scale-to-01"},
        {"ScaleOutputRGB", "scale-output-rgb"},
        {"ScaleCurvesRGBTo01", "scale-curves-rgb-to-01"},
        {"ConvertColorTemperature", "convert-color-temperature"},
    };
    // Per these cases, each capital letter starts a new lowercase word. A run of capitals such as
    // RGB stays one word, and a digit run starts a word that keeps a trailing capital, as in
    // "ConvertTo3D" -> "convert-to-3d".
    for (const auto& [id, name] : cases)
        EXPECT_EQ(hyphenatedLowercaseName(id), name) << id;
}
