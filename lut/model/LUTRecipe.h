// An ordered list of actions that can be written out as JSON, one object per
// action holding its metadata, so that a sequence of transformations can be
// stored or shown. LUTActionFromMetadata (LUTActionCatalogue.h) makes the
// actions of such a record again.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "lut/model/Dictionary.h"
#include "lut/model/LUTAction.h"

namespace tintwell {

struct LUTError;

class LUTRecipe {
  public:
    // A recipe holding its own copy of the sequence (the actions themselves
    // are shared).
    static LUTRecipe recipeWithActions(std::vector<LUTActionPtr> actions);

    std::vector<LUTActionPtr>& actions() { return actions_; }
    const std::vector<LUTActionPtr>& actions() const { return actions_; }

    // One plain object per action, each with the entries of its metadata.
    Dictionary serializableArray() const;
    // Pretty-printed UTF-8 JSON text of serializableArray; nothing, with
    // `error` set, when it can't be serialised (a metadata string that is
    // not valid UTF-8).
    std::optional<Bytes> serializedRecipeWithError(LUTError* error = nullptr) const;
    std::optional<std::string> serializedRecipeStringWithError(LUTError* error = nullptr) const;

    // Runs the actions in order on `lut`; the recipe without actions answers
    // `lut` itself.
    LUTPtr LUTByApplyingRecipeToLUT(const LUTPtr& lut) const;

  private:
    std::vector<LUTActionPtr> actions_;
};

} // namespace tintwell
