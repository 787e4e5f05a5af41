// OpenColorIO as the yardstick of the format cross-checks: its outputs for
// sample colours through a LUT file, the way a pipeline would apply it.
#pragma once

#ifdef TINTWELL_HAVE_OPENCOLORIO

#include <filesystem>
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

} // namespace tintwell::testing

#endif
