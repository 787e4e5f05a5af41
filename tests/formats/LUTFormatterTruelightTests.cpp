// Truelight cube files (.cub). What every formatter promises is checked by
// the contract suite; here what is peculiar to this format: the input curves
// in cube-index units kept as a shaper, red fastest, and its refusals.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "../model/LUTTestSupport.h"
#include "TextFormatTestSupport.h"
#include "lut/formats/formatters/LUTFormatterHoudini.h"
#include "lut/formats/formatters/LUTFormatterTruelight.h"
#include "lut/model/LUT1D.h"
#include "lut/model/LUT3D.h"
#include "lut/model/LUTError.h"

namespace tintwell {
namespace {

using testing::bytesOf;
using testing::cubeFrom;
using testing::expectColorNear;

// The one shared Truelight formatter; writing through it and its defaultOptions keeps every test
// on the same settings that reading records as passthrough options.
const LUTFormatterTruelight& truelight() {
    return LUTFormatterTruelight::shared();
}

// Reads by the format name "truelight", not by extension. On failure the EXPECT reports the
// error's name and description but the function still returns null, so every caller follows with
// ASSERT_NE to stop the test.
LUTPtr readText(const std::string& text) {
    LUTError error;
    LUTPtr lut = LUT::LUTFromData(bytesOf(text), "truelight", &error);
    EXPECT_NE(lut, nullptr) << error.errorName() << ": " << error.localizedDescription();
    return lut;
}

// Copies the written bytes into a string so tests can match exact text. dataFromLUT throws
// LUTException for input bounds other than [0, 1], so callers hand it conformed LUTs.
std::string writtenText(const LUT& lut) {
    const Bytes bytes = truelight().dataFromLUT(lut, truelight().defaultOptions());
    return std::string(bytes.begin(), bytes.end());
}

// Gives only the v2.1 header: width is the three lattice sizes as one string, such as "2 2 2", and
// length is the number of input-curve entries. Callers append the "# InputLUT" and "# Cube"
// sections themselves.
std::string header(const std::string& width, const std::string& length) {
    return "# Truelight Cube v2.1\n# iDims 3\n# oDims 3\n# width " + width + "\n# lutLength " + length + "\n";
}

// A lattice of size 2 whose every value tells its point and channel:
// 100 r + 10 g + b, plus 0.1 for green and 0.2 for blue; red fastest.
std::string tellingCube() {
    std::string text = "# Cube\n";
    for (int b = 0; b < 2; ++b)
        for (int g = 0; g < 2; ++g)
            for (int r = 0; r < 2; ++r) {
                // For r = 1, g = 0, b = 1 the point is 101 and the line reads "101 101.1 101.2";
                // the format string puts ".1" and ".2" after the integer text. Since b is the
                // outer loop and r the inner, the second line belongs to r = 1.
                const int point = 100 * r + 10 * g + b;
                text += fmt::format("{0} {0}.1 {0}.2\n", point);
            }
    return text;
}

// Besides its names and constraints, the formatter must sit directly after the Houdini formatter
// in the registry.
TEST(LUTFormatterTruelightIdentity, DescribesItselfAndFollowsHoudini) {
    EXPECT_EQ(truelight().nameWithExtensions(), "Truelight (.cub)");
    EXPECT_EQ(truelight().outputType(), LUTFormatterOutputType::LUT3D);
    EXPECT_EQ(truelight().constantConstraints(),
              Dictionary({{"inputBounds", {0, 1}}, {"outputBounds", {nullptr, nullptr}}}));
    EXPECT_EQ(truelight().defaultOptions(), Dictionary({{"truelight", {{"fileTypeVariant", "Truelight"}}}}));
    EXPECT_EQ(truelight().parserErrorName(), "TruelightParserError");
    const auto& registry = LUTFormatter::registry();
    const auto houdini = std::find(registry.begin(), registry.end(), &LUTFormatterHoudini::shared());
    ASSERT_NE(houdini, registry.end());
    ASSERT_NE(houdini + 1, registry.end());
    EXPECT_EQ(*(houdini + 1), &truelight());
}

// With a width of 2 the cube indices run from 0 to 1, so the curve 0 0 0 to 1 1 1 maps each input
// to itself, and the reader drops it. The closing "# end" ends the data.
TEST(LUTFormatterTruelightReading, TheCubeRunsRedFastest) {
    const LUTPtr lut =
        readText(header("2 2 2", "2") + "# InputLUT\n0 0 0\n1 1 1\n\n" + tellingCube() + "# end\n");
    ASSERT_NE(lut, nullptr);
    EXPECT_FALSE(lut->hasShaper()) << "the identity input curve is folded away";
    // Each value encodes its own r, g and b, so any swapped axis or order would show at some
    // point.
    testing::forEachPoint(2, [&](size_t r, size_t g, size_t b) {
        const double point = double(100 * r + 10 * g + b);
        expectColorNear(lut->colorAtR(r, g, b).value(), {point, point + 0.1, point + 0.2}, 1e-12);
    });
    EXPECT_EQ(lut->passthroughFileOptions(), truelight().defaultOptions());
}

// Input-curve values count lattice cells: with width 3 they run 0 to 2, so 1.5 is three quarters
// of the way. Each cube value equals its index, so outputs show where on the lattice a colour
// lands.
TEST(LUTFormatterTruelightReading, InputCurvesInCubeIndexUnitsAreTheShaperPerChannel) {
    // A 3-point cube: indices 0 to 2. Red goes half-way at the middle input,
    // green three quarters of the way, blue straight.
    const std::string input = "# InputLUT\n0 0 0\n1 1.5 1\n2 2 2\n";
    std::string cube = "# Cube\n";
    for (int b = 0; b < 3; ++b)
        for (int g = 0; g < 3; ++g)
            for (int r = 0; r < 3; ++r)
                cube += std::to_string(r) + " " + std::to_string(g) + " " + std::to_string(b) + "\n";
    const LUTPtr lut = readText(header("3 3 3", "3") + input + cube);
    ASSERT_NE(lut, nullptr);
    const auto& shaped = dynamic_cast<const LUT3D&>(*lut);
    ASSERT_TRUE(shaped.hasShaper());
    // Green's entries 0, 1.5, 2 are divided by the top index 2, giving 0, 0.75, 1.
    EXPECT_EQ(shaped.shaper()->rgbCurveArray()[1], (LUT1D::Curve{0, 0.75, 1}));
    EXPECT_EQ(shaped.latticeInputLowerBound(), 0.0);
    EXPECT_EQ(shaped.latticeInputUpperBound(), 1.0);
    // Input 0.5 is the middle entry: red and blue reach index 1, green 1.5, which is half-way
    // between cells 1 and 2, hence {1, 1.5, 1}.
    expectColorNear(lut->colorAtColor({0.5, 0.5, 0.5}), {1, 1.5, 1}, 1e-12);
}

// No width line and no cube, so the curves alone become a 1D LUT; input 1 is the last entry,
// giving 1, 2, 3.
TEST(LUTFormatterTruelightReading, InputCurvesWithoutACubeAreCurves) {
    const LUTPtr lut = readText("# Truelight Cube v2.0\n# lutLength 2\n# InputLUT\n0 0.1 0.2\n1 2 3\n");
    ASSERT_NE(lut, nullptr);
    EXPECT_EQ(lut->archiveKind(), "LUT1D");
    expectColorNear(lut->colorAtColor({1, 1, 1}), {1, 2, 3}, 1e-12);
}

// Tags are matched whatever their case, and text after "# END" is not read.
TEST(LUTFormatterTruelightReading, ACubeWithoutInputCurvesAndTagsInAnyCase) {
    const LUTPtr lut = readText("# TRUELIGHT CUBE v2.1\n#WIDTH 2 2 2\n" + tellingCube() + "# END\nignored\n");
    ASSERT_NE(lut, nullptr);
    expectColorNear(lut->colorAtR(1, 1, 1).value(), {111, 111.1, 111.2}, 1e-12);
}

TEST(LUTFormatterTruelightReading, DamagedFilesAreRefusedWithTheReason) {
    struct Case {
        const char* what;
        std::string text;
        const char* reasonPart;
    };
    const std::string input = "# InputLUT\n0 0 0\n1 1 1\n";
    const Case cases[] = {
        {"no signature", "# Cube\n0 0 0\n", "must start with \"# Truelight Cube\""},
        {"empty", "", "empty"},
        {"no sections", header("2 2 2", "2"), "neither"},
        {"unequal width", "# Truelight Cube\n# width 2 2 3\n", "one size on every axis"},
        {"absurd width", "# Truelight Cube\n# width 300 300 300\n" + tellingCube(), "from 2 to 256"},
        {"width not whole", "# Truelight Cube\n# width 2.5 2 2\n", "a size must be a whole number"},
        {"absurd length", "# Truelight Cube\n# lutLength 99999999\n" + input,
         "a size must be a whole number"},
        {"cube before width", "# Truelight Cube\n" + tellingCube(), "No \"# width\" line comes before"},
        {"curves before length", "# Truelight Cube\n" + input, "No \"# lutLength\" line comes before"},
        {"length without curves", "# Truelight Cube\n# lutLength 2\n# width 2 2 2\n" + tellingCube(),
         "\"# lutLength\" but no \"# InputLUT\""},
        {"short cube", header("2 2 2", "2") + input + "# Cube\n0 0 0\n# end\n",
         "holds 1 lines where 8 are needed"},
        {"long curves", header("2 2 2", "2") + "# InputLUT\n0 0 0\n1 1 1\n1 1 1\n" + tellingCube(),
         "More data lines than the LUT size allows"},
        {"two numbers", header("2 2 2", "2") + "# InputLUT\n0 0\n1 1 1\n" + tellingCube(),
         "Line 7 is not a line of three finite numbers"},
        {"junk after a number", header("2 2 2", "2") + input + "# Cube\n0 0 0x\n",
         "is not a line of three finite numbers"},
        {"numbers outside a section", header("2 2 2", "2") + "0 0 0\n", "must follow"},
        {"section twice", header("2 2 2", "2") + input + input + tellingCube(), "gives this section twice"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LUTError error;
        EXPECT_EQ(LUT::LUTFromData(bytesOf(c.text), "truelight", &error), nullptr);
        EXPECT_EQ(error.errorName(), "TruelightParserError");
        // Only a fragment of each reason is matched, so its wording around the fragment can
        // change.
        EXPECT_NE(error.localizedDescription().find(c.reasonPart), std::string::npos)
            << error.localizedDescription();
    }
}

// The writer always puts out an input curve; for width 2 the identity spans indices 0 to 1 in two
// entries. Values carry six decimals, and the second cube line is r = 1, g = 0, b = 0, that is
// 100.
TEST(LUTFormatterTruelightWriting, APlainCubeGetsTheTwoEntryIdentityAndRedFastestLines) {
    const LUTPtr source = readText("# Truelight Cube\n# width 2 2 2\n" + tellingCube());
    ASSERT_NE(source, nullptr);
    const std::string text = writtenText(*source);
    EXPECT_TRUE(text.starts_with("# Truelight Cube v2.0\n# lutLength 2\n# iDims     3\n# oDims     3\n"
                                 "# width     2 2 2\n\n# InputLUT\n0.000000 0.000000 0.000000\n"
                                 "1.000000 1.000000 1.000000\n\n# Cube\n0.000000 0.100000 0.200000\n"
                                 "100.000000 100.100000 100.200000\n"))
        << text;
    EXPECT_TRUE(text.ends_with("111.000000 111.100000 111.200000\n# end\n")) << text;
}

// Each curve ends at 2, the upper bound of a nine-point lattice over [0, 2], whose indices run 0
// to 8.
TEST(LUTFormatterTruelightWriting, AShaperOfThreeCurvesIsKeptInCubeIndexUnits) {
    LUT1D::Curve red, green, blue;
    for (int i = 0; i < 32; ++i) {
        const double x = i / 31.0;
        red.push_back(2 * std::sqrt(x)), green.push_back(2 * x * x), blue.push_back(2 * x);
    }
    // The shaper indexes a lattice over [0, 2].
    const auto source = LUT3D::LUT3DWithShaper(LUT1D::LUT1DWithRedCurve(red, green, blue, 0, 1),
                                               *cubeFrom(9, 0, 2, testing::twisted));
    const std::string text = writtenText(*source);
    // The written length is the shaper's 32 entries.
    EXPECT_NE(text.find("# lutLength 32\n"), std::string::npos);
    EXPECT_NE(text.find("# InputLUT\n0.000000 0.000000 0.000000\n"), std::string::npos);
    // The last entry is 2 / 2 × 8 = 8 on every channel.
    EXPECT_NE(text.find("8.000000 8.000000 8.000000\n\n# Cube\n"), std::string::npos);
    const LUTPtr back = readText(text);
    ASSERT_NE(back, nullptr);
    ASSERT_TRUE(back->hasShaper());
    // Blue, at 3x mod 1, sweeps [0, 1] three times while red rises and green falls. The 2e-5
    // tolerance covers the six-decimal rounding of curve and cube values.
    for (int i = 0; i <= 100; ++i) {
        const double x = i / 100.0;
        const LUTColor input(x, 1 - x, std::fmod(3 * x, 1.0));
        expectColorNear(back->colorAtColor(input), source->colorAtColor(input), 2e-5);
    }
}

// A lattice over [-0.5, 2] is refused as it stands. Conforming it with the formatter's options
// moves its inputs to [0, 1] before writing.
TEST(LUTFormatterTruelightWriting, OtherInputBoundsAreConformedToTheUnitRangeAndRefusedUnconformed) {
    const LUTPtr source = cubeFrom(5, -0.5, 2, testing::twisted);
    LUTError error;
    EXPECT_THROW(truelight().dataFromLUT(*source, truelight().defaultOptions()), LUTException);
    const LUTPtr conformed = source->LUTByConformingLUTWithOptions(truelight().defaultOptions());
    EXPECT_EQ(conformed->inputLowerBound(), 0.0);
    const LUTPtr back = readText(writtenText(*conformed));
    ASSERT_NE(back, nullptr);
    testing::forEachPoint(5, [&](size_t r, size_t g, size_t b) {
        // Six written decimals round by up to 5e-7; the extra 1e-9 absorbs floating-point error on
        // top.
        expectColorNear(back->colorAtR(r, g, b).value(), conformed->colorAtR(r, g, b).value(), 5e-7 + 1e-9);
    });
}

} // namespace
} // namespace tintwell
