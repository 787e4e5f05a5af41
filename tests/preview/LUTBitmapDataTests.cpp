/*
 * Checks the byte tables that bitmapDataWithType writes for 3D cubes: the total size, entry order,
 * the alpha channel, precision per type and UInt16 saturation. It then checks how
 * LUTFromBitmapData reads a table back, given the type and explicit bounds. Unknown types, types
 * that can only be written, short data and trailing bytes are covered. The read size comes from
 * integerCubeRoot of the number of whole entries, so a table that is one entry short reads as the
 * next smaller cube.
 */
#include <cstring>

#include <gtest/gtest.h>

#include "PreviewTestSupport.h"
#include "lut/preview/LUTBitmapData.h"

namespace tintwell {
namespace {

using testing::curvedCube;

// Copies one channel of one entry out by memcpy, so no unaligned or type-punned pointer is read.
// For example, with float and a 16-byte stride, entry 2 channel 1 starts at byte 36.
template <class T> T entryChannel(const Bytes& data, size_t entryBytes, size_t entry, size_t channel) {
    T value;
    std::memcpy(&value, data.data() + entry * entryBytes + channel * sizeof(T), sizeof(T));
    return value;
}

TEST(LUTBitmapData, Float32RGBAOfSeventeenPointCubeHasOneEntryPerPointAndAlphaOne) {
    auto data = bitmapDataWithType(*curvedCube(17), LUTDataTypeFloat32RGBA);
    ASSERT_TRUE(data);
    // 17³ = 4913 entries of 16 bytes each is 78608 bytes. Entry 4912 is the last one.
    EXPECT_EQ(data->size(), 78608u);
    for (size_t entry : {size_t(0), size_t(100), size_t(4912)})
        EXPECT_EQ(entryChannel<float>(*data, 16, entry, 3), 1.0f);
}

TEST(LUTBitmapData, EntriesRunRedFastestThenGreenThenBlue) {
    const size_t n = 5;
    auto lut = LUT3D::LUTIdentityOfSize(n, 0, 1);
    auto data = *bitmapDataWithType(*lut, LUTDataTypeFloat64RGB);
    // With n = 5 the lattice step is 0.25. Entries are 24 bytes, three doubles each.
    const double step = 1.0 / double(n - 1);
    EXPECT_EQ(entryChannel<double>(data, 24, 1, 0), step);     // (1, 0, 0)
    EXPECT_EQ(entryChannel<double>(data, 24, n, 1), step);     // (0, 1, 0)
    EXPECT_EQ(entryChannel<double>(data, 24, n * n, 2), step); // (0, 0, 1)
    // Entry n·n is lattice point (0, 0, 1), so its red channel is 0.
    EXPECT_EQ(entryChannel<double>(data, 24, n * n, 0), 0.0);
}

TEST(LUTBitmapData, RoundTripKeepsSizeBoundsAndValuesAtTypePrecision) {
    const struct {
        int type;
        double tolerance;
    } cases[] = {{LUTDataTypeFloat32RGBA, 1e-7}, {LUTDataTypeFloat32RGB, 1e-7}, {LUTDataTypeFloat64RGB, 0.0}};
    auto original = curvedCube(17, -0.5, 2.0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        auto back = LUTFromBitmapData<LUT3D>(*bitmapDataWithType(*original, c.type), c.type, -0.5, 2.0);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->size(), 17u);
        EXPECT_EQ(back->inputLowerBound(), -0.5);
        EXPECT_EQ(back->inputUpperBound(), 2.0);
        for (size_t r : {0, 3, 16})
            for (size_t g : {0, 9, 16}) {
                // Taking blue as 16 - r mixes low and high indices within the same checked entry.
                const LUTColor want = *original->colorAtR(r, g, 16 - r), got = *back->colorAtR(r, g, 16 - r);
                EXPECT_NEAR(got.red(), want.red(), c.tolerance);
                EXPECT_NEAR(got.green(), want.green(), c.tolerance);
                EXPECT_NEAR(got.blue(), want.blue(), c.tolerance);
            }
    }
}

TEST(LUTBitmapData, UInt16IsValueTimes65535TruncatedAndSaturates) {
    auto lut = LUT3D::LUTOfSize(2, 0, 1);
    // Every one of the 2³ = 8 entries is set first. The (1, 1, 1) corner is then overwritten.
    lut->LUTLoopWithBlock([&](size_t r, size_t g, size_t b) { lut->setColor({1.0, 0.5, -0.25}, r, g, b); });
    lut->setColor({2.0, 0.0, 1.0 / 65535.0}, 1, 1, 1);
    auto data = *bitmapDataWithType(*lut, LUTDataTypeUInt16RGB);
    // Eight entries of three uint16 channels, 6 bytes each.
    ASSERT_EQ(data.size(), 8u * 6u);
    EXPECT_EQ(entryChannel<uint16_t>(data, 6, 0, 0), 65535);
    // 0.5 × 65535 = 32767.5 is truncated, not rounded. 1.0 gives 65535 and -0.25 saturates to 0.
    EXPECT_EQ(entryChannel<uint16_t>(data, 6, 0, 1), 32767);
    EXPECT_EQ(entryChannel<uint16_t>(data, 6, 0, 2), 0);
    // Entry 7 is the (1, 1, 1) corner. Its red value of 2.0 saturates at 65535.
    EXPECT_EQ(entryChannel<uint16_t>(data, 6, 7, 0), 65535);
    // (1/65535) × 65535 can come out just under 1 in floating point and truncate to 0, so either 0
    // or 1 passes.
    EXPECT_LE(entryChannel<uint16_t>(data, 6, 7, 2), 1);
}

TEST(LUTBitmapData, TypesOutsideTheTableAndWriteOnlyTypeGiveNothing) {
    auto lut = curvedCube(3);
    for (int type : {-1, 4, 99})
        EXPECT_FALSE(bitmapDataWithType(*lut, type)) << type;
    const Bytes data = *bitmapDataWithType(*lut, LUTDataTypeUInt16RGB);
    // The same UInt16 table is refused when read as type -1, 3 or 4.
    for (int type : {-1, 3, 4})
        EXPECT_EQ(LUTFromBitmapData<LUT3D>(data, type, 0, 1), nullptr) << type;
    // Fifteen bytes is short of one 16-byte Float32 RGBA entry.
    EXPECT_EQ(LUTFromBitmapData<LUT3D>(Bytes(15), LUTDataTypeFloat32RGBA, 0, 1), nullptr);
}

TEST(LUTBitmapData, TrailingPartialEntriesAndIncompleteCubesAreIgnored) {
    Bytes data = *bitmapDataWithType(*curvedCube(17), LUTDataTypeFloat32RGB);
    // Eleven extra bytes is less than one 12-byte Float32 RGB entry, so only the 4913 whole
    // entries count.
    data.resize(data.size() + 11); // a partial entry
    auto lut = LUTFromBitmapData<LUT3D>(data, LUTDataTypeFloat32RGB, 0, 1);
    ASSERT_TRUE(lut);
    EXPECT_EQ(lut->size(), 17u); // exact cube root of 4913, not 16.99...
    data.resize(12 * (17 * 17 * 17 - 1));
    // 4912 entries lie between 16³ = 4096 and 17³, so the cube read back has 16 points.
    EXPECT_EQ(LUTFromBitmapData<LUT3D>(data, LUTDataTypeFloat32RGB, 0, 1)->size(), 16u);
}

TEST(LUTBitmapData, IntegerCubeRootIsExact) {
    for (size_t n : {1, 2, 17, 33, 64, 65, 256, 1000}) {
        // A cube root that rounds up would fail the n³ - 1 case. For example, 999999999 must give
        // 999.
        EXPECT_EQ(integerCubeRoot(n * n * n), n);
        EXPECT_EQ(integerCubeRoot(n * n * n - 1), n - 1);
    }
    EXPECT_EQ(integerCubeRoot(0), 0u);
}

} // namespace
} // namespace tintwell
