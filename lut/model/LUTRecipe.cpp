/*
 * Holds a recipe's actions, turns their metadata into a JSON array of objects, and applies them in
 * sequence to a LUT.
 */
#include "lut/model/LUTRecipe.h"

#include "lut/model/LUTError.h"
#include "lut/model/LUTException.h"

namespace tintwell {

namespace {

constexpr int kJSONIndent = 2;

} // namespace

LUTRecipe LUTRecipe::recipeWithActions(std::vector<LUTActionPtr> actions) {
    LUTRecipe recipe;
    recipe.actions_ = std::move(actions);
    return recipe;
}

Dictionary LUTRecipe::serializableArray() const {
    Dictionary array = Dictionary::array();
    for (const auto& action : actions_) {
        Dictionary entry = Dictionary::object();
        // Each metadata entry is copied key by key into a fresh object, one array element per
        // action in recipe order.
        for (const auto& [key, value] : action->actionMetadata().items())
            entry[key] = value;
        array.push_back(std::move(entry));
    }
    return array;
}

std::optional<std::string> LUTRecipe::serializedRecipeStringWithError(LUTError* error) const {
    try {
        // Strict: text that is not UTF-8 is an error, not silently replaced.
        return serializableArray().dump(kJSONIndent, ' ', false, Dictionary::error_handler_t::strict) + "\n";
    } catch (const Dictionary::exception& exception) {
        // Only Dictionary exceptions become errors, named RecipeSerializationError with no
        // formatter name; the caller may pass a null error to ignore details.
        if (error) *error = LUTError::make(exception.what(), "RecipeSerializationError");
        return std::nullopt;
    }
}

std::optional<Bytes> LUTRecipe::serializedRecipeWithError(LUTError* error) const {
    const std::optional<std::string> text = serializedRecipeStringWithError(error);
    if (!text) return std::nullopt;
    return Bytes(text->begin(), text->end());
}

LUTPtr LUTRecipe::LUTByApplyingRecipeToLUT(const LUTPtr& lut) const {
    LUTPtr result = lut;
    for (const auto& action : actions_)
        result = action->LUTByUsingActionBlockOnLUT(result);
    return result;
}

} // namespace tintwell
