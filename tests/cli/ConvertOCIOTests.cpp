// End to end against OpenColorIO: a Cube baked by ociobakelut, converted by
// `tintwell convert` into a Kelvane DAT file, must hold at every lattice point
// the 10-bit code of OpenColorIO's own tetrahedral resample of that Cube.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "tests/cli/CliTestSupport.h"
#include "tests/cli/ConvertTestSupport.h"

using namespace tintwell::testing;
namespace fs = std::filesystem;

namespace {

bool haveOCIOBakeLUT() {
    return std::system("command -v ociobakelut >/dev/null 2>&1") == 0;
}

bool run(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

std::string quoted(const fs::path& path) {
    return "'" + path.string() + "'";
}

// The data lines of a Cube file written by ociobakelut, red fastest.
std::vector<RGB> cubePoints(const fs::path& path) {
    std::ifstream in(path);
    std::vector<RGB> points;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || !(std::isdigit(static_cast<unsigned char>(line[0])) || line[0] == '-')) continue;
        std::istringstream fields(line);
        RGB point;
        if (fields >> point[0] >> point[1] >> point[2]) points.push_back(point);
    }
    return points;
}

// An OpenColorIO config whose "graded" space applies `cube` with
// tetrahedral interpolation, so that baking it resamples the cube.
void writeResampleConfig(const fs::path& config, const fs::path& cube) {
    std::ofstream out(config);
    out << "ocio_profile_version: 1\nsearch_path: \".\"\nstrictparsing: true\nroles:\n  default: raw\n"
        << "displays:\n  sRGB:\n    - !<View> {name: Raw, colorspace: raw}\ncolorspaces:\n"
        << "  - !<ColorSpace>\n    name: raw\n    isdata: false\n"
        << "  - !<ColorSpace>\n    name: graded\n    isdata: false\n"
        << "    from_reference: !<FileTransform> {src: " << cube.string()
        << ", interpolation: tetrahedral}\n";
}

struct Version {
    const char* variant;
    size_t size;
    double scale;
    bool bigEndian;
    // Conformance clamps before it resamples. Where the new lattice points
    // fall on old ones (33 to 17) that commutes with the reference's
    // resample-then-clamp, so values outside [0, 1] can be compared; from 33
    // to 64 points it does not, so that grade stays within range.
    bool leavesRange;
};

class ConvertAgainstOCIO : public ::testing::TestWithParam<Version> {
  protected:
    void SetUp() override {
        if (!haveOCIOBakeLUT()) GTEST_SKIP() << "ociobakelut not found; skipping the OpenColorIO comparison";
        folder = fs::temp_directory_path() /
                 ("tintwell-ocio-" + std::to_string(::getpid()) + "-" + std::to_string(GetParam().size));
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override {
        if (!folder.empty()) fs::remove_all(folder);
    }
    fs::path folder;
};

} // namespace

TEST_P(ConvertAgainstOCIO, EveryPointWithinOneCode) {
    const Version version = GetParam();
    const fs::path source = folder / "source.cube", baked = folder / "baked33.cube";
    if (version.leavesRange)
        writeCubeFile(source, 9, [](RGB c) {
            return RGB{std::pow(c[0], 0.8) * 1.1 - 0.03, 0.2 * c[0] + 0.8 * c[1],
                       std::sqrt(c[2]) * 0.95 + 0.1 * c[1]};
        });
    else
        writeCubeFile(source, 9, [](RGB c) {
            return RGB{std::pow(c[0], 0.8) * 0.95 + 0.02, 0.2 * c[0] + 0.75 * c[1] + 0.02,
                       std::sqrt(c[2]) * 0.9 + 0.08 * c[1]};
        });
    ASSERT_TRUE(
        run("ociobakelut --lut " + quoted(source) + " --format resolve_cube --cubesize 33 " + quoted(baked)));

    const fs::path config = folder / "resample.ocio", reference = folder / "reference.cube";
    writeResampleConfig(config, baked);
    ASSERT_TRUE(run("ociobakelut --iconfig " + quoted(config) +
                    " --inputspace raw --outputspace graded --format resolve_cube --cubesize " +
                    std::to_string(version.size) + " " + quoted(reference)));
    const std::vector<RGB> expected = cubePoints(reference);
    ASSERT_EQ(expected.size(), version.size * version.size * version.size);

    const fs::path dat = folder / "out.dat";
    const auto result = runCli({"convert", baked.string(), dat.string(), "--variant", version.variant});
    ASSERT_EQ(result.status, 0) << result.err;
    const auto codes = datCodes(readBytes(dat), version.bigEndian);
    ASSERT_EQ(codes.size(), expected.size());

    size_t worst = 0, mismatches = 0;
    for (size_t i = 0; i < codes.size(); ++i) {
        for (size_t c = 0; c < 3; ++c) {
            const double value = std::clamp(expected[i][c], 0.0, 1.0) * version.scale;
            // Both versions store the nearest code.
            const long code = std::lround(value);
            const size_t difference = static_cast<size_t>(std::labs(code - static_cast<long>(codes[i][c])));
            worst = std::max(worst, difference);
            if (difference > 1 && mismatches++ < 5)
                ADD_FAILURE() << "entry " << i << " channel " << c << ": ours " << codes[i][c] << ", OCIO "
                              << code;
        }
    }
    EXPECT_LE(worst, 1u);
}

INSTANTIATE_TEST_SUITE_P(Versions, ConvertAgainstOCIO,
                         ::testing::Values(Version{"v2", 17, 1023.0, true, true},
                                           Version{"v1 (Legacy)", 64, 1008.0, false, false}),
                         [](const auto& info) { return std::string(info.param.size == 17 ? "v2" : "v1"); });
