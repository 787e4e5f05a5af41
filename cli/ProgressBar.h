// The progress bar the verbs draw on a terminal: one line, redrawn in place.
#pragma once

#include <algorithm>
#include <ostream>
#include <string>

namespace tintwell::cli {

// "[#########---------------------] text", over the current line.
inline void drawProgressBar(std::ostream& err, double fraction, const std::string& text) {
    constexpr size_t kWidth = 30;
    // The small allowance keeps 1/3 of 30 at 10 in spite of rounding.
    const auto filled = static_cast<size_t>(std::clamp(fraction, 0.0, 1.0) * kWidth + 1e-9);
    err << "\r[" << std::string(filled, '#') << std::string(kWidth - filled, '-') << "] " << text << "\x1b[K"
        << std::flush;
}

// Clears the bar's line, so that a message can take its place.
inline void clearProgressBar(std::ostream& err) {
    err << "\r\x1b[K" << std::flush;
}

} // namespace tintwell::cli
