// The action catalogue as data: every ready-made action with its ID, its
// display name and its parameters (the metadata keys after "id", in order),
// and how to make it from a metadata record. Recipes are replayed through
// it, and the command line derives its `transform` flags from it, so an
// action added here appears everywhere at once.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "lut/model/Dictionary.h"
#include "lut/model/LUTAction.h"

namespace tintwell {

enum class LUTActionParameterType {
    // Any finite number.
    Number,
    // A whole number of at least 0 (a lattice size or curve length).
    Size,
    // Three finite numbers: red, green, blue.
    Color,
    // One of the parameter's `choices`.
    Choice,
    // The location of a LUT file, opened when the action is made.
    Path,
    // Text such as the name of a colour space, taken as given; the action
    // refuses a name it does not know when it is made.
    Text,
};

struct LUTActionParameter {
    std::string key;
    LUTActionParameterType type = LUTActionParameterType::Number;
    std::vector<std::string> choices;

    // How many plain values the parameter takes: 3 for a colour, else 1.
    size_t valueCount() const { return type == LUTActionParameterType::Color ? 3 : 1; }
};

// Opens the LUT a "Combine" or "CombineBehind" record names. The default
// opens it through the registry and raises the open error's name and reason.
using LUTActionLUTOpener = std::function<LUTPtr(const std::string& path)>;

struct LUTActionCatalogueEntry {
    std::string actionID;
    // The action's display name; where it shows parameters, in the printf
    // form the action fills in ("Resize to %i").
    std::string displayName;
    std::vector<LUTActionParameter> parameters;
    // Makes the action from a record already checked against `parameters`.
    std::function<LUTActionPtr(const OrderedDictionary& metadata, const LUTActionLUTOpener& open)> make;
};

// Every catalogue action in display order.
const std::vector<LUTActionCatalogueEntry>& LUTActionCatalogue();
// The entry with this ID, or null.
const LUTActionCatalogueEntry* LUTActionCatalogueEntryWithID(const std::string& actionID);

// The action a metadata record (as an action records it, and a recipe
// stores it) describes. Raises "LUTActionInitError" for a record without an
// "id", "UnknownActionError" for an ID the catalogue lacks, and
// "ActionParameterError" for a parameter that is missing or of the wrong
// type. Keys the action does not take are ignored.
LUTActionPtr LUTActionFromMetadata(const OrderedDictionary& metadata, const LUTActionLUTOpener& open = {});

// The text parameter `key` of a record. Raises "ActionParameterError" when it
// is missing or not a string.
std::string LUTActionTextParameter(const OrderedDictionary& metadata, const std::string& key);
// "ActionParameterError": the record's action needs `key` as `wanted`.
[[noreturn]] void raiseActionParameterError(const OrderedDictionary& metadata, const std::string& key,
                                            const std::string& wanted);

// The entries of the actions that live above the model's floor: the
// colour-temperature action ("ConvertColorTemperature") runs the colour
// science, which builds on the model. Declared here and defined with that
// action in lut/color, so the catalogue lists it while the model knows no
// colour spaces. They follow the model's own entries.
std::vector<LUTActionCatalogueEntry> colorScienceCatalogueEntries();

// The name a command-line flag or file would give an ID: lower case, words
// joined by hyphens ("ScaleCurvesRGBTo01" -> "scale-curves-rgb-to-01",
// "ConvertTo3D" -> "convert-to-3d").
std::string hyphenatedLowercaseName(const std::string& camelCaseName);

} // namespace tintwell
