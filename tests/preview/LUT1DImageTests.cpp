/*
 * Tests that a 1D LUT turns into a byte table of each data type and back, and that it reaches the
 * filter as one 4096-entry float RGBA row. The preview render paths are then checked against each
 * other on the same random image. Each test builds its LUT from curvedCurves, whose three channels
 * differ, so a swapped or shared channel would change the compared values. Reading back and the
 * filter both take explicit input bounds of 0 to 1.
 */
#include <cstring>

#include <gtest/gtest.h>

#include "PreviewTestSupport.h"
#include "lut/model/LUT1D.h"
#include "lut/preview/LUTBitmapData.h"
#include "lut/preview/LUTImageProcessing.h"

namespace tintwell {
namespace {

using testing::randomImage;

// Three different smooth curves of `size` entries.
LUT1DPtr curvedCurves(size_t size) {
    LUT1D::Curve red(size), green(size), blue(size);
    for (size_t i = 0; i < size; ++i) {
        // x runs from 0 at the first entry to exactly 1 at the last. Because it divides by size -
        // 1, size must be at least 2.
        const double x = double(i) / double(size - 1);
        // For size 10 and i = 3: x = 1/3, so red = 1/9, green ≈ 0.577 and blue = 0.4.
        red[i] = x * x, green[i] = std::sqrt(x), blue[i] = 0.2 + 0.6 * x;
    }
    return LUT1D::LUT1DWithRedCurve(red, green, blue, 0.0, 1.0);
}

TEST(LUT1DBitmapData, EntryIHoldsTheThreeCurvesAtIAndRoundTrips) {
    auto lut = curvedCurves(10);
    for (int type : {LUTDataTypeFloat32RGBA, LUTDataTypeFloat32RGB, LUTDataTypeFloat64RGB}) {
        SCOPED_TRACE(type);
        const Bytes data = *bitmapDataWithType(*lut, type);
        // One entry per curve point. Ten points give ten times the entry width of the type.
        EXPECT_EQ(data.size(), 10 * bytesPerEntryOfType(type));
        auto back = LUTFromBitmapData<LUT1D>(data, type, 0.0, 1.0);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->size(), 10u);
        // Each checked index is passed for all three coordinates, covering the first entry, an
        // inner one and the last one.
        for (size_t i : {0, 3, 9}) {
            const LUTColor want = *lut->colorAtR(i, i, i), got = *back->colorAtR(i, i, i);
            // The tolerance of 1e-7 allows for float32 rounding of values in 0..1. The Float64
            // case is held to the same bound.
            EXPECT_NEAR(got.red(), want.red(), 1e-7);
            EXPECT_NEAR(got.green(), want.green(), 1e-7);
            EXPECT_NEAR(got.blue(), want.blue(), 1e-7);
        }
    }
    // Sixty bytes is exactly ten 6-byte UInt16 RGB entries, so this refusal comes from the type
    // and not from the length.
    EXPECT_EQ(LUTFromBitmapData<LUT1D>(Bytes(60), LUTDataTypeUInt16RGB, 0, 1), nullptr);
    // Eleven bytes is less than one 12-byte Float32 RGB entry, so there is no curve to read.
    EXPECT_EQ(LUTFromBitmapData<LUT1D>(Bytes(11), LUTDataTypeFloat32RGB, 0, 1), nullptr);
}

// The 1024-point and 5000-point curves are resampled to 4096 entries, and the 4096-point curve
// passes through unchanged.
TEST(LUT1DFilter, EveryCurveGoesToTheFilterAsOne4096EntryRow) {
    const struct {
        size_t size;
        bool resampled;
    } cases[] = {{1024, true}, {4096, false}, {5000, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        auto lut = curvedCurves(c.size);
        auto filter = coreImageFilterWithColorSpace(*lut, std::nullopt);
        ASSERT_TRUE(filter);
        EXPECT_EQ(filter->filterName(), "ZKLUT1DFilter");
        EXPECT_EQ(std::get<double>(filter->valueForKey("inputSize")), 4096.0);
        const Bytes& data = std::get<Bytes>(filter->valueForKey("inputData"));
        // 4096 entries times 16 bytes (four float32 channels) is 65536 bytes, whatever the length
        // of the source curve.
        ASSERT_EQ(data.size(), 65536u);
        if (!c.resampled) {
            // Only a curve that already has 4096 entries is compared byte for byte with its own
            // Float32 RGBA table.
            EXPECT_EQ(data, *bitmapDataWithType(*lut, LUTDataTypeFloat32RGBA));
        }
    }
    auto withSpace = coreImageFilterWithColorSpace(*curvedCurves(16), std::string("Display P3"));
    EXPECT_EQ(withSpace->filterName(), "ZKLUT1DFilterWithColorSpace");
}

TEST(LUT1DFilter, FilterPathsAgreeWithTheDirectPathOnInRangePixels) {
    auto lut = curvedCurves(4096);
    auto image = randomImage(64, 32, LUTImage::kBitsFloat, 9);
    auto fast = processNSImage(lut, image, false, LUTImageRenderPathCoreImage);
    auto software = processNSImage(lut, image, false, LUTImageRenderPathCoreImageSoftware);
    auto direct = processNSImage(lut, image, false, LUTImageRenderPathDirect);
    // 64 × 32 pixels at 16 bytes each. The two filter paths must agree bit for bit, and the direct
    // path only within 1e-5.
    ASSERT_EQ(std::memcmp(fast->pixels(), software->pixels(), 64 * 32 * 16), 0);
    for (size_t i = 0; i < 64 * 32; ++i)
        for (int c = 0; c < 3; ++c)
            ASSERT_NEAR(fast->pixels()[i * 4 + c], direct->pixels()[i * 4 + c], 1e-5f);
    EXPECT_EQ(fast->pixels()[3], image->pixels()[3]); // alpha carried through
}

TEST(LUT1DFilter, ShortCurvesAreResampledLinearlyAndStillMatch) {
    // Linear resampling of a piecewise-linear curve at 4096 points moves it
    // by at most the curvature over one source step; these curves are smooth.
    auto lut = curvedCurves(1024);
    // With 1024 source points, each filter entry is interpolated between source entries. This is
    // why the tolerance below is ten times wider than for 4096 points.
    auto image = randomImage(32, 32, LUTImage::kBitsFloat, 4);
    auto fast = processNSImage(lut, image, false, LUTImageRenderPathCoreImage);
    auto direct = processNSImage(lut, image, false, LUTImageRenderPathDirect);
    for (size_t i = 0; i < 32 * 32; ++i)
        for (int c = 0; c < 3; ++c)
            ASSERT_NEAR(fast->pixels()[i * 4 + c], direct->pixels()[i * 4 + c], 1e-4f);
}

} // namespace
} // namespace tintwell
