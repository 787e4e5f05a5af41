// Text made of runs, each optionally coloured: what a colour's channels look
// like when shown with their channel colours in a table or a tooltip. Plain
// data, so it stays independent of any widget toolkit.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "lut/model/LUTColor.h"

namespace tintwell {

struct LUTStyledRun {
    std::string text;
    // Nothing: the run takes the surrounding text colour.
    std::optional<LUTColor> color;
};

struct LUTStyledText {
    std::vector<LUTStyledRun> runs;

    // The runs' texts joined without styling.
    std::string plainText() const {
        std::string text;
        for (const auto& run : runs)
            text += run.text;
        return text;
    }
};

} // namespace tintwell
