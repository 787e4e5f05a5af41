/*
 * Flattens an array of one-entry dictionaries into one ordered dictionary and raises on any other
 * element.
 */
#include "lut/model/Dictionary.h"

#include "lut/model/LUTException.h"

namespace tintwell {

OrderedDictionary orderedDictionaryFromPairArray(const Dictionary& pairs) {
    OrderedDictionary result = OrderedDictionary::object();
    for (const auto& element : pairs) {
        if (!element.is_object() || element.size() != 1)
            raise("OrderedDictionary generator failed.", "A dictionary in the array was not of count 1");
        // A repeated key keeps its first position and takes the later value.
        result[element.begin().key()] = element.begin().value();
    }
    return result;
}

} // namespace tintwell
