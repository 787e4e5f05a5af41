// The one dynamic value type of the library. Options dictionaries, option
// specs, metadata, userInfo and passthrough options are all JSON-like values;
// nlohmann's ordered_json keeps keys in insertion order, which is exactly what
// an OrderedDictionary needs.
#pragma once

#include <nlohmann/json.hpp>

namespace tintwell {

using Dictionary = nlohmann::ordered_json;
using OrderedDictionary = nlohmann::ordered_json;

inline Dictionary emptyDictionary() { return Dictionary::object(); }

} // namespace tintwell
