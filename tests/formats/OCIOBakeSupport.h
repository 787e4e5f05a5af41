// The cross-checks of the formats OpenColorIO reads and bakes: our reading
// of a file against its reading at sample points, and files its baker
// writes from a small config whose spaces leave [0, 1] (a graded space with
// channels mixed, a curved one without) with a shaper space whose range is
// -0.25 to 2, so a baked prelut carries a domain other than [0, 1].
#pragma once

#ifdef TINTWELL_HAVE_OPENCOLORIO

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "../model/LUTTestSupport.h"
#include "OCIOTestSupport.h"
#include "lut/model/LUT.h"
#include "lut/model/LUTError.h"

namespace tintwell::testing {

// The domain's corners and spread points, then points beyond it on both
// sides, where both readers hold the end values.
inline std::vector<LUTColor> samplesAroundDomain(double lower, double upper) {
    auto samples = cornersAndSpreadPoints(lower, upper, 200, 17, true);
    const double margin = 0.5 * (upper - lower);
    const auto beyond = cornersAndSpreadPoints(lower - margin, upper + margin, 100, 19, true);
    samples.insert(samples.end(), beyond.begin(), beyond.end());
    return samples;
}

// OpenColorIO reads the file as `ours` at `inputs`, within `tolerance`.
inline void expectOCIOReadsAs(const std::filesystem::path& path, const LUT& ours,
                              const std::vector<LUTColor>& inputs, double tolerance) {
    const auto theirs = ocioOutputs(path, inputs, OCIO::INTERP_BEST);
    for (size_t i = 0; i < inputs.size(); ++i) {
        SCOPED_TRACE("sample " + std::to_string(i));
        expectColorNear(ours.colorAtColor(inputs[i]), theirs[i], tolerance);
        if (::testing::Test::HasFailure()) return;
    }
}

// The file read by the registry's reader for it.
inline LUTPtr readOurs(const std::filesystem::path& path) {
    LUTError error;
    LUTPtr lut = LUT::LUTFromURL(path, &error);
    EXPECT_NE(lut, nullptr) << error.errorName() << ": " << error.localizedDescription();
    return lut;
}

#ifdef TINTWELL_OCIOBAKELUT_PATH

// lin -> shaper: s = sqrt((lin + 0.25) / 2.25); the shaper's 0 to 1 is lin
// -0.25 to 2. graded: lin^1.2 through a matrix with cross terms and
// offsets; curved: a matrix without cross terms and offsets.
inline constexpr const char* kBakeConfig = R"(ocio_profile_version: 2
roles:
  default: lin
  scene_linear: lin
file_rules:
  - !<Rule> {name: Default, colorspace: lin}
displays:
  sRGB:
    - !<View> {name: Raw, colorspace: lin}
colorspaces:
  - !<ColorSpace>
    name: lin
  - !<ColorSpace>
    name: shaper
    from_scene_reference: !<GroupTransform>
      children:
        - !<MatrixTransform> {matrix: [0.444444444444, 0, 0, 0, 0, 0.444444444444, 0, 0, 0, 0, 0.444444444444, 0, 0, 0, 0, 1], offset: [0.111111111111, 0.111111111111, 0.111111111111, 0]}
        - !<ExponentTransform> {value: [0.5, 0.5, 0.5, 1]}
  - !<ColorSpace>
    name: graded
    from_scene_reference: !<GroupTransform>
      children:
        - !<ExponentTransform> {value: [1.2, 1.2, 1.2, 1]}
        - !<MatrixTransform> {matrix: [1.3, 0.1, 0, 0, 0, 0.5, 0.3, 0, 0.2, 0, 1.1, 0, 0, 0, 0, 1], offset: [-0.15, -0.1, -0.05, 0]}
  - !<ColorSpace>
    name: curved
    from_scene_reference: !<MatrixTransform> {matrix: [1.3, 0, 0, 0, 0, 0.5, 0, 0, 0, 0, 1.1, 0, 0, 0, 0, 1], offset: [-0.15, -0.1, -0.05, 0]}
)";

inline std::string quotedPath(const std::filesystem::path& path) {
    std::string quoted(1, '\'');
    quoted.append(path.string()).push_back('\'');
    return quoted;
}

// Bakes lin -> `outputSpace` as `format` into `out`, with the extra
// arguments (shaper space and sizes); the config is written beside it.
inline void ocioBake(const std::filesystem::path& out, const std::string& format,
                     const std::string& outputSpace, const std::string& arguments) {
    const auto config = out.parent_path() / "bake.ocio";
    if (!std::filesystem::exists(config)) {
        std::FILE* file = std::fopen(config.c_str(), "w");
        ASSERT_NE(file, nullptr);
        std::fputs(kBakeConfig, file);
        std::fclose(file);
    }
    const std::string command = std::string(TINTWELL_OCIOBAKELUT_PATH) + " --iconfig " + quotedPath(config) +
                                " --inputspace lin --outputspace " + outputSpace + " --format " + format +
                                " " + arguments + " " + quotedPath(out) + " > /dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

#endif

} // namespace tintwell::testing

#endif
