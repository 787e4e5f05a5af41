// The error value the open entry points report instead of raising.
#pragma once

#include <optional>
#include <string>

#include "lut/model/Dictionary.h"

namespace tintwell {

inline constexpr const char* kLUTErrorDomain = "co.zarkmoor.tintwell.lut";
inline constexpr const char* kLocalizedDescriptionKey = "localizedDescription";

struct LUTError {
    std::string domain = kLUTErrorDomain;
    int code = -1;
    // "localizedDescription", "errorName" and, when a reader failed,
    // "lutFormatterName".
    Dictionary userInfo = Dictionary::object();

    static LUTError make(const std::string& description, const std::string& errorName,
                         const std::optional<std::string>& formatterName = std::nullopt);

    std::string localizedDescription() const;
    std::string errorName() const;
    std::optional<std::string> lutFormatterName() const;
};

} // namespace tintwell
