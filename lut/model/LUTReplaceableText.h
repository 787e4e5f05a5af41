// A descriptive text of a LUT (its title or description) that one thread may
// replace while others read it: the window stores every keystroke of the
// name field in the LUT's title while the preview thread copies the LUT.
// Each read takes a whole copy and each write swaps the whole value, so a
// reader sees either the old text or the new one, never a mix.
#pragma once

#include <mutex>
#include <optional>
#include <string>

namespace tintwell {

class LUTReplaceableText {
public:
    LUTReplaceableText() = default;
    LUTReplaceableText(const LUTReplaceableText& other) : text_(other.load()) {}
    LUTReplaceableText& operator=(const LUTReplaceableText& other) {
        if (this != &other) store(other.load());
        return *this;
    }

    std::optional<std::string> load() const {
        std::lock_guard guard(lock_);
        return text_;
    }
    void store(std::optional<std::string> text) {
        std::lock_guard guard(lock_);
        text_.swap(text);
        // The old text is released after the lock, outside the critical part.
    }

private:
    mutable std::mutex lock_;
    std::optional<std::string> text_;
};

} // namespace tintwell
