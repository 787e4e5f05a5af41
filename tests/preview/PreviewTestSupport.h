// Small LUTs and images shared by the preview tests.
#pragma once

#include <cmath>
#include <random>

#include "lut/model/LUT3D.h"
#include "lut/preview/LUTImage.h"

namespace tintwell::testing {

// A smooth, clearly non-identity mapping with outputs inside [0, 1].
inline LUTColor curvedColor(double r, double g, double b) {
    return {0.1 + 0.8 * r * r * (0.5 + 0.5 * g), std::sqrt(g) * 0.7 + 0.2 * b, 0.3 * r + 0.6 * b * b + 0.05};
}

inline std::shared_ptr<LUT3D> curvedCube(size_t size, double lower = 0.0, double upper = 1.0) {
    auto lut = LUT3D::LUTOfSize(size, lower, upper);
    LUT3D& target = *lut;
    lut->LUTLoopWithBlock([&](size_t r, size_t g, size_t b) {
        const LUTColor x = target.identityColorAtR(r, g, b);
        target.setColor(curvedColor(x.red(), x.green(), x.blue()), r, g, b);
    });
    return lut;
}

// Random pixels in [0, 1] with random alpha.
inline LUTImagePtr randomImage(size_t width, size_t height, int bits, unsigned seed = 7) {
    auto image = LUTImage::imageWithSize(width, height, bits, 4);
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (size_t i = 0; i < width * height * 4; ++i)
        image->pixels()[i] = unit(random);
    return image;
}

} // namespace tintwell::testing
