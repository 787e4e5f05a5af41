// Named library exceptions: every failure inside the library carries a short
// name ("CubeParserError", "LUTCreationError", ...) and a human reason text.
#pragma once

#include <stdexcept>
#include <string>

#include <fmt/printf.h>

namespace tintwell {

class LUTException : public std::runtime_error {
public:
    LUTException(std::string name, std::string reason)
        : std::runtime_error(name + ": " + reason), name_(std::move(name)), reason_(std::move(reason)) {}

    const std::string& name() const noexcept { return name_; }
    const std::string& reason() const noexcept { return reason_; }

private:
    std::string name_;
    std::string reason_;
};

[[noreturn]] inline void raise(const std::string& name, const std::string& reason) {
    throw LUTException(name, reason);
}

// Reason texts follow C printf rules ("%f" prints six decimals), so they are
// built with fmt's printf-compatible formatter.
template <typename... Args>
[[noreturn]] void raisef(const std::string& name, const char* format, const Args&... args) {
    throw LUTException(name, fmt::sprintf(format, args...));
}

} // namespace tintwell
