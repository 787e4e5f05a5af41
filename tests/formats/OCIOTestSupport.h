// OpenColorIO as the yardstick of the format cross-checks: its outputs for
// sample colours through a LUT file, the way a pipeline would apply it.
#pragma once

#ifdef TINTWELL_HAVE_OPENCOLORIO

#include <filesystem>
#include <random>
#include <vector>

#include <OpenColorIO/OpenColorIO.h>

#include "lut/model/LUTColor.h"

namespace OCIO = OCIO_NAMESPACE;

namespace tintwell::testing {

// OpenColorIO's output for every input through a file transform, unoptimised,
// in single precision as it computes.
inline std::vector<LUTColor> ocioOutputs(const std::filesystem::path& path,
                                         const std::vector<LUTColor>& inputs,
                                         OCIO::Interpolation interpolation) {
    auto transform = OCIO::FileTransform::Create();
    transform->setSrc(path.c_str());
    transform->setInterpolation(interpolation);
    auto cpu = OCIO::Config::CreateRaw()->getProcessor(transform)->getOptimizedCPUProcessor(
        OCIO::BIT_DEPTH_F32, OCIO::BIT_DEPTH_F32, OCIO::OPTIMIZATION_NONE);
    std::vector<LUTColor> outputs;
    outputs.reserve(inputs.size());
    for (const auto& input : inputs) {
        float rgb[3] = {float(input.red()), float(input.green()), float(input.blue())};
        cpu->applyRGB(rgb);
        outputs.emplace_back(rgb[0], rgb[1], rgb[2]);
    }
    return outputs;
}

// The eight corners of [lower, upper]^3, then `count` points spread inside
// it at random (seeded, so every run samples the same points), rounded to
// single precision when asked, as OpenColorIO takes its inputs.
inline std::vector<LUTColor> cornersAndSpreadPoints(double lower, double upper, int count, unsigned seed,
                                                    bool singlePrecision) {
    std::vector<LUTColor> samples;
    for (double r : {0.0, 1.0})
        for (double g : {0.0, 1.0})
            for (double b : {0.0, 1.0})
                samples.emplace_back(lower + r * (upper - lower), lower + g * (upper - lower),
                                     lower + b * (upper - lower));
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> spread(lower, upper);
    for (int i = 0; i < count; ++i)
        samples.emplace_back(spread(random), spread(random), spread(random));
    if (singlePrecision)
        for (auto& sample : samples)
            sample = LUTColor(float(sample.red()), float(sample.green()), float(sample.blue()));
    return samples;
}

} // namespace tintwell::testing

#endif
