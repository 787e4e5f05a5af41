/*
 * Tests the LUT3D operations that derive a new cube from an existing one: reading tone curves off
 * the grey diagonal, checking separability, splitting out the colour shift, swizzling one curve
 * onto all channels, mono conversion, colour matrices, swapping the read order, the false-colour
 * guide, and the helpers that convert between curves and cubes. Three local builders supply the
 * fixtures: a per-channel gamma cube with no cross-channel effect, a red/green swap cube that has
 * only a cross-channel effect, and a 2-point cube filled with one colour. Results are compared
 * with equalsLUT, or with a maximum absolute error below 0.01 where resampling or inverting curves
 * adds rounding. A failed operation shows up either as a null result or as a LUTException whose
 * name is checked.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "lut/model/LUT1D.h"
#include "lut/model/LUT3D.h"
#include "lut/model/LUTException.h"
#include "tests/model/LUTTestSupport.h"
#include "lut/model/LUTKinds.h"

using namespace tintwell;
using tintwell::testing::caughtLUTException;
using tintwell::testing::powerCurve;

namespace {

// A cube with different tone curves per channel, no cross-channel effect.
std::shared_ptr<LUT3D> gammaCube(size_t size) {
    // Exponents 2.2, 1.8 and 2.6 over bounds 0..1 give each channel its own curve, and the curves
    // are sampled into a cube of the same size, so each output channel depends only on its own
    // input channel.
    return LUT1D::LUT1DWithRedCurve(powerCurve(size, 2.2), powerCurve(size, 1.8), powerCurve(size, 2.6), 0, 1)
        ->LUT3DOfSize(size);
}

// Output red and green exchanged: a pure cross-channel effect.
std::shared_ptr<LUT3D> redGreenSwapCube(size_t size) {
    // The identity serves only as a source of input colours; the blank cube is filled point by
    // point, and each call writes only its own index.
    auto cube = LUT3D::LUTIdentityOfSize(size, 0, 1);
    auto swapped = LUT3D::LUTOfSize(size, 0, 1);
    swapped->LUTLoopWithBlock([&](size_t r, size_t g, size_t b) {
        // Every identity point is set, so dereferencing the optional is always valid here.
        const LUTColor c = *cube->colorAtR(r, g, b);
        // Points with r == g == b come out unchanged, so the grey axis of this cube is the
        // identity.
        swapped->setColor(LUTColor(c.green(), c.red(), c.blue()), r, g, b);
    });
    return swapped;
}

// A 2-point cube whose every point holds `color`.
std::shared_ptr<LUT3D> constantCube(const LUTColor& color) {
    // Size 2 holds only the 8 corners, and every one is set, so any index in 0..1 reads back
    // `color`.
    auto cube = LUT3D::LUTOfSize(2, 0, 1);
    cube->LUTLoopWithBlock([&](size_t r, size_t g, size_t b) { cube->setColor(color, r, g, b); });
    return cube;
}

} // namespace

// --- tone curves and separability ---------------------------------------------

TEST(LUT3DToneCurves, AreReadOffTheGreyDiagonal) {
    // An identity cube's diagonal must yield identity curves of the same size.
    EXPECT_TRUE(LUT3D::LUTIdentityOfSize(17, 0, 1)->LUT1D()->equalsLUT(*LUT1D::LUTIdentityOfSize(17, 0, 1)));
    // Bounds -1..2 and a decreasing blue curve check that the extracted curves keep the bounds and
    // are not assumed to rise; size 3 matches the cube, so the curves come back exactly.
    const auto curves = LUT1D::LUT1DWithRedCurve({0, 0.3, 1}, {0.2, 0.4, 0.5}, {1, 0.5, 0}, -1, 2);
    auto cube = curves->LUT3DOfSize(3);
    cube->setTitle("graded");
    const auto extracted = cube->LUT1D();
    EXPECT_EQ(extracted->rgbCurveArray(), curves->rgbCurveArray());
    EXPECT_EQ(extracted->inputLowerBound(), -1.0);
    EXPECT_EQ(extracted->title(), "graded");
    // A cube built only from curves has no colour shift, so keeping only its contrast reproduces
    // it.
    EXPECT_TRUE(cube->LUT3DByExtractingContrastOnly()->equalsLUT(*cube));
}

TEST(LUT3DToneCurves, ContrastOnlyDropsTheColourShift) {
    const auto swapped = redGreenSwapCube(5);
    // The swap leaves the grey axis alone, so only the identity is left.
    EXPECT_TRUE(swapped->LUT3DByExtractingContrastOnly()->equalsLUT(*LUT3D::LUTIdentityOfSize(5, 0, 1)));
}

TEST(LUT3DSeparability, HoldsForCurveCubesOnly) {
    // Every size must give the same answers, from the 2-point minimum up to 33.
    for (size_t size : {2u, 17u, 33u}) {
        EXPECT_TRUE(LUT3D::LUTIdentityOfSize(size, 0, 1)->is1DLUT()) << size;
        EXPECT_TRUE(gammaCube(size)->is1DLUT()) << size;
        EXPECT_FALSE(redGreenSwapCube(size)->is1DLUT()) << size;
    }
    // A 1-point cube has nothing that could mix channels, so it still counts as separable.
    EXPECT_TRUE(LUT3D::LUTIdentityOfSize(1, 0, 1)->is1DLUT());
}

// --- colour shift -------------------------------------------------------------------

TEST(LUT3DColorShift, OfACurveCubeIsTheIdentity) {
    const auto cube = gammaCube(17);
    const auto identity = LUT3D::LUTIdentityOfSize(17, 0, 1);
    // Both extraction variants are given strictness 0, which the clipped-cube test below shows
    // refuses flat steps; this gamma cube's grey axis rises strictly, so both succeed.
    for (auto shift : {cube->LUT3DByExtractingColorShiftWithReverseStrictnessType(0),
                       cube->LUT3DByExtractingColorShiftContrastReferredWithReverseStrictnessType(0)}) {
        ASSERT_TRUE(shift);
        EXPECT_EQ(shift->size(), 17u);
        // The shift is the cube with its tone curves taken out, so for a curve cube it lands
        // within 0.01 of the identity.
        EXPECT_LT(shift->maximumAbsoluteError(*identity).maximumValue(), 0.01);
    }
}

TEST(LUT3DColorShift, KeepsTheCrossChannelPart) {
    // A swap of red and green after a common gamma: the shift is the swap.
    const auto gamma = LUT1D::LUT1DWith1DCurve(powerCurve(17, 2.2), 0, 1)->LUT3DOfSize(17);
    // The combination is returned through the base LUT type and cast back to a cube; the gamma
    // applies first and the swap second.
    const auto graded = std::dynamic_pointer_cast<LUT3D>(gamma->LUTByCombiningWithLUT(*redGreenSwapCube(17)));
    const auto shift = graded->LUT3DByExtractingColorShiftWithReverseStrictnessType(0);
    ASSERT_TRUE(shift);
    EXPECT_LT(shift->maximumAbsoluteError(*redGreenSwapCube(17)).maximumValue(), 0.01);
}

TEST(LUT3DColorShift, AFlatGreyAxisNeedsFlatStepsAllowed) {
    // Clipping at 0.8 makes the top of the grey axis flat.
    const auto clipped = LUT3D::LUTIdentityOfSize(9, 0, 1)->LUTByClampingUpperBoundOnly(0.8);
    // The clamp returns the base type; a reference cast would throw if the result were not a cube.
    const auto& cube = dynamic_cast<const LUT3D&>(*clipped);
    EXPECT_EQ(cube.LUT3DByExtractingColorShiftWithReverseStrictnessType(0), nullptr);
    EXPECT_EQ(cube.LUT3DByExtractingColorShiftContrastReferredWithReverseStrictnessType(0), nullptr);
    // Strictness 1 accepts the flat step where 0 refused it.
    EXPECT_NE(cube.LUT3DByExtractingColorShiftWithReverseStrictnessType(1), nullptr);
    // Swizzling with 0 as its second argument also gives null on this flat axis.
    EXPECT_EQ(cube.LUT3DBySwizzling1DChannelsWithMethod(0, 0), nullptr);
}

TEST(LUT3DColorShift, SwizzlingGivesOneToneCurveAndKeepsTheShift) {
    auto cube = gammaCube(9);
    cube->setTitle("graded");
    // Method 3 copies the red curve, and the second argument is 0 as in the flat-axis case.
    const auto result = cube->LUT3DBySwizzling1DChannelsWithMethod(3, 0); // copy red
    ASSERT_TRUE(result);
    EXPECT_EQ(result->size(), 9u);
    EXPECT_EQ(result->title(), "graded");
    // The colour shift of a curve cube is nothing, so every channel now
    // follows the red curve.
    const auto curves = result->LUT1D()->rgbCurveArray();
    const auto red = powerCurve(9, 2.2);
    for (size_t i = 0; i < 9; ++i)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(curves[c][i], red[i], 0.01) << "entry " << i << " channel " << c;
    // caughtLUTException runs the lambda and hands back what it threw; method 2 is not a valid
    // swizzle method.
    EXPECT_EQ(caughtLUTException([&] { cube->LUT3DBySwizzling1DChannelsWithMethod(2, 0); }).name(),
              "InvalidSwizzleMethod");
}

// --- mono ------------------------------------------------------------------------------

TEST(LUT3DMono, MethodsAreListedInOrderWithTheirNumbers) {
    // The dictionary keeps insertion order, so the items must come out in exactly the order and
    // with exactly the numbers listed below.
    const OrderedDictionary methods = LUT3D::LUTMonoConversionMethods();
    std::vector<std::pair<std::string, int>> listed;
    for (const auto& [name, number] : methods.items())
        listed.emplace_back(name, number.get<int>());
    const std::vector<std::pair<std::string, int>> expected{{"Averaged RGB", 0},
                                                            {"Rec. 709 Weighted RGB", 1},
                                                            {"Copy Red Channel", 2},
                                                            {"Copy Green Channel", 3},
                                                            {"Copy Blue Channel", 4}};
    EXPECT_EQ(listed, expected);
}

// One mono case: the method number, the colour filling a constant cube, and the grey value every
// channel should take.
struct MonoCase {
    int method;
    LUTColor input;
    double grey;
};

class LUT3DMonoMethod : public ::testing::TestWithParam<MonoCase> {};

TEST_P(LUT3DMonoMethod, MakesEveryPointGrey) {
    const auto result =
        constantCube(GetParam().input)->LUT3DByConvertingToMonoWithConversionMethod(GetParam().method);
    // The cube is constant, so any index works; (1, 0, 1) is an arbitrary corner.
    const LUTColor point = *result->colorAtR(1, 0, 1);
    EXPECT_NEAR(point.red(), GetParam().grey, 1e-12);
    EXPECT_NEAR(point.green(), GetParam().grey, 1e-12);
    EXPECT_NEAR(point.blue(), GetParam().grey, 1e-12);
}

// Averaged gives (0.1 + 0.5 + 0.9) / 3 = 0.5, Rec. 709 gives the red and green weights 0.2126 and
// 0.7152 for pure primaries, and methods 2 to 4 copy a single channel.
INSTANTIATE_TEST_SUITE_P(
    Methods, LUT3DMonoMethod,
    ::testing::Values(MonoCase{0, LUTColor(0.1, 0.5, 0.9), 0.5}, MonoCase{1, LUTColor(1, 0, 0), 0.2126},
                    MonoCase{1, LUTColor(0, 1, 0), 0.7152}, MonoCase{2, LUTColor(0.1, 0.5, 0.9), 0.1},
                    MonoCase{3, LUTColor(0.1, 0.5, 0.9), 0.5}, MonoCase{4, LUTColor(0.1, 0.5, 0.9), 0.9}));

TEST(LUT3DMono, UnknownMethodsAreRefused) {
    const auto cube = LUT3D::LUTIdentityOfSize(2, 0, 1);
    // -1 and 5 lie just outside the valid numbers 0 to 4.
    for (int method : {-1, 5}) {
        const LUTException error = caughtLUTException([&] { cube->LUT3DByConvertingToMonoWithConversionMethod(method); });
        EXPECT_EQ(error.name(), "InvalidMonoConversionMethod") << method;
    }
}

// --- matrix and read order ----------------------------------------------------------

TEST(LUT3DMatrix, IdentityRoundsToSinglePrecision) {
    const auto cube = LUT3D::LUTIdentityOfSize(7, 0, 1);
    const auto result = cube->LUT3DByApplyingColorMatrixColumnMajorM00(1, 0, 0, 0, 1, 0, 0, 0, 1);
    // Index i of a 7-point identity holds i/6; exact equality with the float-rounded value shows
    // the result is rounded to single precision even when the matrix changes nothing.
    const LUTColor point = *result->colorAtR(1, 2, 3);
    EXPECT_EQ(point.red(), double(float(1.0 / 6)));
    EXPECT_EQ(point.green(), double(float(2.0 / 6)));
    EXPECT_EQ(point.blue(), double(float(3.0 / 6)));
}

// The arguments run m00, m01, m02, m10 and so on, and output channel j sums input i times mij:
// here red out = green in = 0.5, green out = red in = 0.25, and blue out = 0.75 × 0.5 = 0.375.
TEST(LUT3DMatrix, FirstDigitIsTheInputChannel) {
    // m10 = 1: green input feeds red output; m01 = 1: red feeds green.
    const auto result = constantCube(LUTColor(0.25, 0.5, 0.75))
                            ->LUT3DByApplyingColorMatrixColumnMajorM00(0, 1, 0, 1, 0, 0, 0, 0, 0.5);
    const LUTColor point = *result->colorAtR(0, 0, 0);
    EXPECT_EQ(point.red(), 0.5);
    EXPECT_EQ(point.green(), 0.25);
    EXPECT_EQ(point.blue(), 0.375);
}

TEST(LUT3DReadOrder, SwapsTheRedAndBlueIndices) {
    // The result's point (r, g, b) holds the source's point (b, g, r), so the marked colour at (1,
    // 0, 0) must turn up at (0, 0, 1).
    auto cube = LUT3D::LUTIdentityOfSize(3, 0, 1);
    cube->setColor(LUTColor(0.7, 0, 0), 1, 0, 0);
    cube->setTitle("cube");
    const auto swapped = cube->LUT3DBySwappingReadOrder();
    EXPECT_TRUE(swapped->colorAtR(0, 0, 1)->isEqualToLUTColor(LUTColor(0.7, 0, 0)));
    EXPECT_TRUE(swapped->colorAtR(2, 1, 0)->isEqualToLUTColor(*cube->colorAtR(0, 1, 2)));
    EXPECT_EQ(swapped->title(), "cube");
    const auto twice = swapped->LUT3DBySwappingReadOrder();
    // Swapping twice must restore every stored value exactly.
    EXPECT_EQ(twice->latticeArray().values(), cube->latticeArray().values());
}

// --- false colour ------------------------------------------------------------------------

struct FalseColorCase {
    size_t greyIndex; // point (i, i, i) of a 101-point cube: luminance i / 100
    LUTColor expected;
};

// The 101-point cube holds about a million points, so it is built once per suite and shared by
// every parameter, then released in teardown.
class LUT3DFalseColor : public ::testing::TestWithParam<FalseColorCase> {
  protected:
    static void SetUpTestSuite() { cube_ = LUT3D::LUT3DFromFalseColorWithSize(101); }
    static void TearDownTestSuite() { cube_.reset(); }
    static std::shared_ptr<LUT3D> cube_;
};

std::shared_ptr<LUT3D> LUT3DFalseColor::cube_;

TEST_P(LUT3DFalseColor, PaintsLuminanceBands) {
    const size_t i = GetParam().greyIndex;
    // Point (i, i, i) of a false-colour cube is the grey of luminance i / 100.
    const LUTColor point = *cube_->colorAtR(i, i, i);
    EXPECT_NEAR(point.red(), GetParam().expected.red(), 1e-9);
    EXPECT_NEAR(point.green(), GetParam().expected.green(), 1e-9);
    EXPECT_NEAR(point.blue(), GetParam().expected.blue(), 1e-9);
}

INSTANTIATE_TEST_SUITE_P(
    Bands, LUT3DFalseColor,
    ::testing::Values(FalseColorCase{0, LUTColor(0.5, 0, 0.5)}, FalseColorCase{2, LUTColor(0.5, 0, 0.5)},
                    FalseColorCase{3, LUTColor(0, 0, 1)}, FalseColorCase{5, LUTColor(0.05, 0.05, 0.05)},
                    FalseColorCase{37, LUTColor(0.37, 0.37, 0.37)}, FalseColorCase{40, LUTColor(0, 1, 0)},
                    FalseColorCase{50, LUTColor(0.5, 0.5, 0.5)},
                    FalseColorCase{54, LUTColor(1.0, 0.753, 0.796)},
                    FalseColorCase{57, LUTColor(0.57, 0.57, 0.57)}, FalseColorCase{98, LUTColor(1, 1, 0)},
                    FalseColorCase{100, LUTColor(1, 0, 0)}));

TEST(LUT3DFalseColorCube, SmallestCubeHasPurpleAndRedCorners) {
    // Size 2 has only the corners: black maps to purple and white to red.
    const auto cube = LUT3D::LUT3DFromFalseColorWithSize(2);
    EXPECT_EQ(cube->inputLowerBound(), 0.0);
    EXPECT_EQ(cube->inputUpperBound(), 1.0);
    EXPECT_TRUE(cube->colorAtR(0, 0, 0)->isEqualToLUTColor(LUTColor(0.5, 0, 0.5)));
    EXPECT_TRUE(cube->colorAtR(1, 1, 1)->isEqualToLUTColor(LUTColor(1, 0, 0)));
    // Pure green has luminance 0.7152: an ordinary grey.
    EXPECT_TRUE(cube->colorAtR(0, 1, 0)->isEqualToLUTColor(LUTColor::colorWithValue(0.7152)));
}

TEST(LUT3DFalseColorCube, AppliedAfterTheReceiver) {
    auto identity = LUT3D::LUTIdentityOfSize(9, 0, 1);
    identity->setTitle("shot");
    // The guide is applied after the receiver, so an identity receiver yields the plain guide cube
    // of the same size, and the receiver's title is kept.
    const auto applied = identity->LUT3DByApplyingFalseColor();
    EXPECT_TRUE(applied->equalsLUT(*LUT3D::LUT3DFromFalseColorWithSize(9)));
    EXPECT_EQ(applied->title(), "shot");
    // A cube that darkens everything to 0.01 reads the 2-point guide 1 % of
    // the way from its purple corner to its red one.
    const auto dark = constantCube(LUTColor::colorWithValue(0.01))->LUT3DByApplyingFalseColor();
    EXPECT_TRUE(dark->colorAtR(1, 1, 1)->isEqualToLUTColor(LUTColor(0.505, 0, 0.495)));
}

// --- kinds -------------------------------------------------------------------------------

TEST(LUTKinds, TestsFollowTheClass) {
    const auto curves = LUT1D::LUTIdentityOfSize(3, 0, 1);
    const auto cube = LUT3D::LUTIdentityOfSize(3, 0, 1);
    // The kind tests must agree with the concrete class and exclude each other.
    EXPECT_TRUE(isLUT1D(*curves));
    EXPECT_FALSE(isLUT3D(*curves));
    EXPECT_TRUE(isLUT3D(*cube));
    EXPECT_FALSE(isLUT1D(*cube));
}

TEST(LUTKinds, ConversionsChangeKindAndSize) {
    const auto curves = LUT1D::LUT1DWith1DCurve(powerCurve(33, 2.2), 0, 1);
    const auto cube = curves->LUT3DOfSize(17);

    // Curves are sampled into a 9-point cube directly; below, a 17-point cube made from the same
    // curves resampled to 9 must match this result.
    const auto curvesAsCube = LUTAsLUT3D(*curves, 9);
    EXPECT_TRUE(isLUT3D(*curvesAsCube));
    EXPECT_EQ(curvesAsCube->size(), 9u);
    const auto cubeAsCube = LUTAsLUT3D(*cube, 9);
    EXPECT_TRUE(isLUT3D(*cubeAsCube));
    EXPECT_TRUE(cubeAsCube->equalsLUT(*curvesAsCube));

    // The cube's curves were sampled at 17 points, so reading them back at 65 only comes within
    // 0.01 of the curves resampled directly.
    const auto cubeAsCurves = LUTAsLUT1D(*cube, 65);
    EXPECT_TRUE(isLUT1D(*cubeAsCurves));
    EXPECT_EQ(cubeAsCurves->size(), 65u);
    const auto curvesAsCurves = LUTAsLUT1D(*curves, 65);
    EXPECT_TRUE(isLUT1D(*curvesAsCurves));
    EXPECT_LT(cubeAsCurves->maximumAbsoluteError(*curvesAsCurves).maximumValue(), 0.01);
}
