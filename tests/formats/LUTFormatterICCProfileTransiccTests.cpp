// Cross-check of the ICC profile reader against lcms2's own converter,
// transicc (Debian package liblcms2-utils), run with the same device RGB (its
// built-in *sRGB) and the same intent (relative colorimetric, -t1): at sample
// lattice points our cube agrees with it within 16-bit precision. Profiles: a
// LUT-based one that ociobakelut bakes from a grade, and two matrix/TRC RGB
// profiles that Debian ships.
#include <cstdio>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "TextFormatTestSupport.h"
#include "lut/formats/formatters/LUTFormatterICCProfile.h"
#include "lut/model/LUT.h"

namespace tintwell {
namespace {

namespace fs = std::filesystem;

constexpr double kSixteenBitStep = 1.0 / 65535.0;
// Lattice indices sampled on each axis: the ends, the middle and points
// between, 216 colours in all.
const std::vector<size_t> kSampledIndices = {0, 5, 11, 16, 23, 32};

const char* transiccPath() {
#ifdef TINTWELL_TRANSICC_PATH
    return TINTWELL_TRANSICC_PATH;
#else
    return nullptr;
#endif
}

std::string quoted(const fs::path& path) {
    std::string text = "'";
    for (char c : path.string())
        text += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return text + "'";
}

// transicc reads and prints RGB from 0 to 255 (four decimals), one colour a
// line.
std::vector<LUTColor> transiccColors(const fs::path& profile, const std::vector<LUTColor>& colors,
                                     const fs::path& folder) {
    const fs::path input = folder / "colors.txt";
    {
        std::ofstream out(input);
        out.precision(10);
        for (const LUTColor& c : colors)
            out << c.red() * 255 << ' ' << c.green() * 255 << ' ' << c.blue() * 255 << '\n';
    }
    const std::string command = std::string(transiccPath()) + " -n -t1 '-i*sRGB' -o" + quoted(profile) +
                                " < " + quoted(input) + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return {};
    std::vector<LUTColor> converted;
    for (double r, g, b; std::fscanf(pipe, "%lf %lf %lf", &r, &g, &b) == 3;)
        converted.emplace_back(r / 255, g / 255, b / 255);
    pclose(pipe);
    return converted;
}

class ICCProfileTransiccCrossCheck : public testing::TemporaryFolderTest {
  protected:
    void SetUp() override {
        if (!transiccPath()) GTEST_SKIP() << "transicc not found (Debian package liblcms2-utils)";
        TemporaryFolderTest::SetUp();
    }

    void expectAgreesWithTransicc(const fs::path& profile) {
        std::ifstream in(profile, std::ios::binary);
        const LUTPtr lut =
            LUTFormatterICCProfile::shared().LUTFromData(Bytes(std::istreambuf_iterator<char>(in), {}));
        std::vector<LUTColor> inputs, ours;
        for (size_t r : kSampledIndices)
            for (size_t g : kSampledIndices)
                for (size_t b : kSampledIndices) {
                    inputs.emplace_back(r / 32.0, g / 32.0, b / 32.0);
                    ours.push_back(*lut->colorAtR(r, g, b));
                }
        const std::vector<LUTColor> theirs = transiccColors(profile, inputs, folder_);
        ASSERT_EQ(theirs.size(), inputs.size()) << "transicc did not convert every colour";
        for (size_t i = 0; i < inputs.size(); ++i)
            for (size_t channel = 0; channel < 3; ++channel)
                ASSERT_NEAR(ours[i].rgbArray()[channel], theirs[i].rgbArray()[channel], kSixteenBitStep)
                    << "sRGB " << inputs[i].red() << " " << inputs[i].green() << " " << inputs[i].blue()
                    << ", channel " << channel;
    }
};

TEST_F(ICCProfileTransiccCrossCheck, AProfileBakedByOCIOFromAGrade) {
#ifndef TINTWELL_OCIOBAKELUT_PATH
    GTEST_SKIP() << "ociobakelut not found (Debian package opencolorio-tools)";
#else
    // A warm grade with a lifted black, as a 5-point cube, blue slowest.
    std::ostringstream grade;
    grade << "LUT_3D_SIZE 5\n";
    for (int b = 0; b < 5; ++b)
        for (int g = 0; g < 5; ++g)
            for (int r = 0; r < 5; ++r)
                grade << 0.04 + 0.92 * r / 4 << ' ' << 0.02 + 0.9 * g / 4 << ' ' << 0.01 + 0.85 * b / 4
                      << '\n';
    const fs::path cube = write("grade.cube", grade.str());
    const fs::path profile = folder_ / "grade.icc";
    const std::string bake = std::string(TINTWELL_OCIOBAKELUT_PATH) + " --lut " + quoted(cube) +
                             " --format icc --cubesize 17 " + quoted(profile) + " > /dev/null 2>&1";
    ASSERT_EQ(std::system(bake.c_str()), 0) << bake;
    expectAgreesWithTransicc(profile);
#endif
}

TEST_F(ICCProfileTransiccCrossCheck, RGBProfilesDebianShips) {
    const std::vector<std::pair<fs::path, std::string>> profiles = {
        {"/usr/share/color/icc/compatibleWithAdobeRGB1998.icc", "icc-profiles-free"},
        {"/usr/share/color/icc/colord/ProPhotoRGB.icc", "colord-data"},
    };
    std::string missing;
    for (const auto& [profile, package] : profiles) {
        SCOPED_TRACE(profile.string());
        if (fs::exists(profile))
            expectAgreesWithTransicc(profile);
        else
            missing.append(" ").append(profile.string()).append(" (Debian package ").append(package).append(")");
    }
    if (!missing.empty()) GTEST_SKIP() << "not found:" << missing;
}

} // namespace
} // namespace tintwell
