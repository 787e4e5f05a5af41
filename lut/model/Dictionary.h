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

// The keys and values of an array of one-entry dictionaries, in array order.
// Raises "OrderedDictionary generator failed." for an element that is not a
// one-entry dictionary: option and action tables are built by the library
// itself, so that is a defect in a table.
OrderedDictionary orderedDictionaryFromPairArray(const Dictionary& pairs);

} // namespace tintwell
