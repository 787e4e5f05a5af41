// A grade for format tests: outputs leave [0, 1] on both sides and the
// channels are mixed, so clamping, channel order and interpolation mistakes
// show.
#pragma once

#include "lut/model/LUTColor.h"

namespace tintwell::testing {

inline LUTColor gradeLeavingUnitRange(const LUTColor& c) {
    return {1.3 * c.red() * c.red() - 0.15 + 0.1 * c.green(),
            0.5 * c.green() + 0.75 * c.blue() * c.blue() - 0.1, c.blue() * (1.1 + 0.3 * c.red()) - 0.05};
}

} // namespace tintwell::testing
