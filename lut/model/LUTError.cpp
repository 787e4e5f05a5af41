/*
 * Builds LUTError values that keep their details under fixed userInfo keys, which the accessors
 * read back.
 */
#include "lut/model/LUTError.h"

namespace tintwell {

LUTError LUTError::make(const std::string& description, const std::string& errorName,
                        const std::optional<std::string>& formatterName) {
    LUTError error;
    error.userInfo[kLocalizedDescriptionKey] = description;
    error.userInfo["errorName"] = errorName;
    // The key is left out entirely when no formatter is given, which is how lutFormatterName later
    // answers nothing.
    if (formatterName) error.userInfo["lutFormatterName"] = *formatterName;
    return error;
}

// A missing key reads as an empty string rather than failing.
std::string LUTError::localizedDescription() const { return userInfo.value(kLocalizedDescriptionKey, ""); }
std::string LUTError::errorName() const { return userInfo.value("errorName", ""); }
std::optional<std::string> LUTError::lutFormatterName() const {
    auto it = userInfo.find("lutFormatterName");
    if (it == userInfo.end()) return std::nullopt;
    return it->get<std::string>();
}

} // namespace tintwell
