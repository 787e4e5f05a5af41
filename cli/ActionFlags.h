// The catalogue's actions as command-line flags: each action is the flag
// named after its ID in lower case with hyphens ("Resize" -> --resize),
// taking its parameters in catalogue order (a colour as three numbers).
#pragma once

#include <string>
#include <vector>

#include "lut/model/LUTActionCatalogue.h"

namespace tintwell::cli {

// "--resize", "--apply-color-matrix".
std::string actionFlagName(const LUTActionCatalogueEntry& entry);
// One placeholder per value the flag takes: "LOWER_BOUND", "M00", and for a
// colour "INPUT_LOW_COLOR_R INPUT_LOW_COLOR_G INPUT_LOW_COLOR_B".
std::vector<std::string> actionFlagPlaceholders(const LUTActionCatalogueEntry& entry);
// The display name with the placeholders where its template shows the
// values: "Clamp LUT to [LOWER_BOUND, UPPER_BOUND]", "Resize to SIZE"; a
// single slot for several values takes them all ("Offset with (RED_OFFSET,
// GREEN_OFFSET, BLUE_OFFSET)").
std::string actionDisplayNameWithPlaceholders(const LUTActionCatalogueEntry& entry);
// The number of values the flag takes.
size_t actionFlagValueCount(const LUTActionCatalogueEntry& entry);
// The parameter type as `tintwell actions --json` names it.
std::string actionParameterTypeName(LUTActionParameterType type);

// The action's metadata made from the flag's values, checked: a UsageFailure
// names the flag, the parameter and the value it could not take.
OrderedDictionary actionMetadataFromFlagValues(const LUTActionCatalogueEntry& entry,
                                               const std::vector<std::string>& values);

} // namespace tintwell::cli
