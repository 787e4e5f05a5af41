// Nuke vector field files (.vf), read only: blue-fastest data, the global
// transform's matrix part ahead of the lattice, and the refusals.
#include <algorithm>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "../model/LUTTestSupport.h"
#include "TextFormatTestSupport.h"
#include "lut/formats/formatters/LUTFormatterNukeVF.h"
#include "lut/formats/formatters/LUTFormatterTruelight.h"
#include "lut/model/LUT3D.h"
#include "lut/model/LUTError.h"

namespace tintwell {
namespace {

using testing::bytesOf;
using testing::expectColorNear;

LUTPtr readText(const std::string& text) {
    LUTError error;
    LUTPtr lut = LUT::LUTFromData(bytesOf(text), "nukeVF", &error);
    EXPECT_NE(lut, nullptr) << error.errorName() << ": " << error.localizedDescription();
    return lut;
}

// A 2-point lattice, blue fastest, whose every value tells its point:
// 100 r + 10 g + b, plus 0.1 for green and 0.2 for blue.
std::string tellingData() {
    std::string text = "data\n";
    for (int r = 0; r < 2; ++r)
        for (int g = 0; g < 2; ++g)
            for (int b = 0; b < 2; ++b) {
                const int point = 100 * r + 10 * g + b;
                text += fmt::format("{0} {0}.1 {0}.2\n", point);
            }
    return text;
}

// The identity lattice of size 2 (outputs = inputs), blue fastest.
std::string identityData() {
    return "data\n0 0 0\n0 0 1\n0 1 0\n0 1 1\n1 0 0\n1 0 1\n1 1 0\n1 1 1\n";
}

std::string vf(const std::string& transform, const std::string& data) {
    return "#Inventor V2.1 ascii\n#Nuke Vectorfield File\ngrid_size 2 2 2\nelement_size 1 1 1\n" +
           (transform.empty() ? std::string() : "global_transform " + transform + "\n") + data;
}

TEST(LUTFormatterNukeVFIdentity, ReadsOnlyAndFollowsTruelight) {
    const auto& nukeVF = LUTFormatterNukeVF::shared();
    EXPECT_EQ(nukeVF.nameWithExtensions(), "Nuke VF (.vf)");
    EXPECT_EQ(nukeVF.formatterRole(), LUTFormatterRole::ReadOnly);
    EXPECT_EQ(nukeVF.parserErrorName(), "NukeVFParserError");
    const auto& registry = LUTFormatter::registry();
    const auto truelight = std::find(registry.begin(), registry.end(), &LUTFormatterTruelight::shared());
    ASSERT_NE(truelight, registry.end());
    ASSERT_NE(truelight + 1, registry.end());
    EXPECT_EQ(*(truelight + 1), &nukeVF);
}

TEST(LUTFormatterNukeVFReading, TheDataRunsBlueFastest) {
    // The identity transform, pre-scaled by the size as Nuke writes it.
    const LUTPtr lut = readText(vf("0.5 0 0 0 0 0.5 0 0 0 0 0.5 0 0 0 0 1", tellingData()));
    ASSERT_NE(lut, nullptr);
    EXPECT_FALSE(lut->hasShaper());
    testing::forEachPoint(2, [&](size_t r, size_t g, size_t b) {
        const double point = double(100 * r + 10 * g + b);
        expectColorNear(lut->colorAtR(r, g, b).value(), {point, point + 0.1, point + 0.2}, 1e-12);
    });
    EXPECT_EQ(lut->passthroughFileOptions(), Dictionary({{"nukeVF", {{"fileTypeVariant", "Nuke"}}}}));
}

TEST(LUTFormatterNukeVFReading, TheMatrixPartAppliesAheadOfTheLattice) {
    struct Case {
        const char* what;
        std::string transform;
        bool shaped;
        // What the identity lattice gives for (0.5, 0.25, 0.125).
        LUTColor expected;
    };
    const Case cases[] = {
        {"no transform", "", false, {0.5, 0.25, 0.125}},
        {"scales without cross terms", "0.25 0 0 0 0 0.5 0 0 0 0 1 0 0 0 0 1", true, {0.25, 0.25, 0.25}},
        // Rows are outputs: red is the mean of red and green. Folded into
        // the lattice, which is exact here: the map stays within the cube
        // and is straight.
        {"cross terms", "0.25 0.25 0 0 0 0.5 0 0 0 0 0.5 0 0 0 0 1", false, {0.375, 0.25, 0.125}},
        // The fourth column and row touch alpha only.
        {"alpha terms", "0.5 0 0 0.3 0 0.5 0 0.3 0 0 0.5 0.3 0.2 0.2 0.2 1", false, {0.5, 0.25, 0.125}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const LUTPtr lut = readText(vf(c.transform, identityData()));
        ASSERT_NE(lut, nullptr);
        EXPECT_EQ(lut->hasShaper(), c.shaped);
        expectColorNear(lut->colorAtColor({0.5, 0.25, 0.125}), c.expected, 1e-12);
    }
}

TEST(LUTFormatterNukeVFReading, DamagedFilesAreRefusedWithTheReason) {
    struct Case {
        const char* what;
        std::string text;
        const char* reasonPart;
    };
    const Case cases[] = {
        {"no signature", "grid_size 2 2 2\n" + identityData(), "must start with \"#Inventor"},
        {"empty", "", "empty"},
        {"no data line", "#Inventor V2.1 ascii\ngrid_size 2 2 2\n", "no \"data\" line"},
        {"data before the size", "#Inventor V2.1 ascii\n" + identityData(), "No \"grid_size\" line"},
        {"unequal sizes", "#Inventor V2.1 ascii\ngrid_size 2 3 2\n" + identityData(),
         "one size on every axis"},
        {"absurd size", "#Inventor V2.1 ascii\ngrid_size 4096 4096 4096\n" + identityData(),
         "outside 2 to 256"},
        {"size not whole", "#Inventor V2.1 ascii\ngrid_size 2.0 2 2\n" + identityData(), "whole number"},
        {"short transform", vf("1 0 0 0 0 1 0 0 0 0 1 0", identityData()), "sixteen numbers"},
        {"transform junk", vf("1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1x", identityData()), "not a finite number"},
        {"too few points", vf("", "data\n0 0 0\n"), "holds 1 data lines where a 2-point lattice needs 8"},
        {"too many points", vf("", identityData() + "1 1 1\n"), "More data lines"},
        {"junk in the data", vf("", "data\n0 0 0\n0 0 1x\n"), "Line 7 is not a line of three finite numbers"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LUTError error;
        EXPECT_EQ(LUT::LUTFromData(bytesOf(c.text), "nukeVF", &error), nullptr);
        EXPECT_EQ(error.errorName(), "NukeVFParserError");
        EXPECT_NE(error.localizedDescription().find(c.reasonPart), std::string::npos)
            << error.localizedDescription();
    }
}

} // namespace
} // namespace tintwell
