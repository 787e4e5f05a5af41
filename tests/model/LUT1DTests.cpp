/*
 * Checks LUT1D's basic contract: construction and its refusals, reading and writing single
 * samples, linear lookup with and without extrapolation, equality, copying and the archive round
 * trip. distinctCurves gives three curves that differ at every index, so a value read from the
 * wrong curve shows. expectColor compares all three channels within a tolerance. Each error case
 * checks the LUTException name and, where the text is fixed, its reason, including the order in
 * which construction runs its checks. The archive tests damage an encoded record in turn and
 * require decoding to give null, raise, or read non-finite values back as zero.
 */
#include <cmath>
#include <limits>
#include <stdexcept>

#include <gtest/gtest.h>

#include "LUTTestSupport.h"
#include "lut/model/LUT1D.h"
#include "lut/model/LUT3D.h"
#include "lut/model/LUTException.h"

using namespace tintwell;

namespace {

using tintwell::testing::caughtLUTException;

// Red, green and blue curves that differ, so a mixed-up channel shows.
LUT1DPtr distinctCurves() {
    // Red rises and then falls (0, 0.5, 1, 0.25), green climbs slowly, and blue falls. The lookup
    // tests below use these segments for their worked numbers.
    return LUT1D::LUT1DWithRedCurve({0, 0.5, 1, 0.25}, {0.1, 0.2, 0.3, 0.4}, {1, 0.75, 0.5, 0}, 0, 1);
}

// The default tolerance is 1e-9. Callers pass a looser one where interpolation is involved and 0
// where the value must match exactly.
void expectColor(const LUTColor& actual, double red, double green, double blue, double tolerance = 1e-9) {
    EXPECT_NEAR(actual.red(), red, tolerance);
    EXPECT_NEAR(actual.green(), green, tolerance);
    EXPECT_NEAR(actual.blue(), blue, tolerance);
}

} // namespace

// --- construction -----------------------------------------------------------

TEST(LUT1DConstruction, CurvesOfDifferentLengthsAreRefusedWithTheirLengths) {
    const LUTException error = caughtLUTException([] {
        // The reason text lists each curve's length, here R:3 G:3 B:4.
        LUT1D::LUT1DWithRedCurve({0, 0, 0}, {0, 0, 0}, {0, 0, 0, 0}, 0, 1);
    });
    EXPECT_EQ(error.name(), "LUT1DCreationError");
    EXPECT_EQ(error.reason(), "Curves must be the same length. R:3 G:3 B:4");
}

TEST(LUT1DConstruction, UnorderedBoundsAreRefusedBeforeTheLengths) {
    const LUTException error = caughtLUTException([] {
        // These are the same unequal curves as before, but the reason names the bounds, so the
        // bounds are checked before the lengths.
        LUT1D::LUT1DWithRedCurve({0, 0, 0}, {0, 0, 0}, {0, 0, 0, 0}, 1, 0);
    });
    EXPECT_EQ(error.name(), "LUTCreationError");
    EXPECT_EQ(error.reason(), "Input Lower Bound >= Input Upper Bound");
    // Equal bounds are refused too, because the test is lower >= upper.
    EXPECT_EQ(caughtLUTException([] { LUT1D::LUTOfSize(4, 0.5, 0.5); }).name(), "LUTCreationError");
}

TEST(LUT1DConstruction, AHugeBlankSizeIsRefusedInsteadOfAllocated) {
    // 2^40 entries is refused with an exception instead of an attempted allocation. kMaximumSize
    // itself is accepted, so the limit is inclusive.
    EXPECT_EQ(caughtLUTException([] { LUT1D::LUTOfSize(size_t(1) << 40, 0, 1); }).name(),
              "LUT1DCreationError");
    EXPECT_EQ(LUT1D::LUTOfSize(LUT1D::kMaximumSize, 0, 1)->size(), LUT1D::kMaximumSize);
}

TEST(LUT1DConstruction, NonFiniteCurveEntriesAreStoredAsZero) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // NaN and infinity are stored as 0, so the one curve holds (0, 0, 1).
    const auto lut = LUT1D::LUT1DWith1DCurve({nan, std::numeric_limits<double>::infinity(), 1}, 0, 1);
    ASSERT_TRUE(lut->colorAtR(0, 1, 2).has_value());
    // Red index 0, green index 1 and blue index 2 read entries 0, 1 and 2 of that curve, giving
    // (0, 0, 1).
    expectColor(*lut->colorAtR(0, 1, 2), 0, 0, 1);
}

TEST(LUT1DConstruction, BlankEntriesReadAsNothingUntilSet) {
    // LUTOfSize leaves entries unset. They read as an empty optional until setColor fills them,
    // and extrapolation starts off.
    const auto lut = LUT1D::LUTOfSize(3, 0, 1);
    EXPECT_FALSE(lut->colorAtR(1, 1, 1).has_value());
    EXPECT_FALSE(lut->allowsExtrapolation());
    lut->setColor(LUTColor(0.1, 0.2, 0.3), 1, 1, 1);
    expectColor(*lut->colorAtR(1, 1, 1), 0.1, 0.2, 0.3);
}

TEST(LUT1DConstruction, IdentityGivesEachCurveTheRamp) {
    // Five entries over [-1, 3] step by (3 - (-1)) / 4 = 1, so entry i is -1 + i on every curve.
    const auto lut = LUT1D::LUTIdentityOfSize(5, -1, 3);
    for (size_t i = 0; i < 5; ++i) {
        const double expected = -1.0 + static_cast<double>(i);
        EXPECT_DOUBLE_EQ(lut->valueAtR(i), expected);
        EXPECT_DOUBLE_EQ(lut->valueAtG(i), expected);
        EXPECT_DOUBLE_EQ(lut->valueAtB(i), expected);
    }
}

// --- samples ----------------------------------------------------------------

TEST(LUT1DSamples, SetColorWritesEachChannelAtItsOwnIndex) {
    const auto lut = LUT1D::LUTIdentityOfSize(4, 0, 1);
    // Each channel is written at its own index: red at 0, green at 2 and blue at 3.
    lut->setColor(LUTColor(0.9, 0.8, 0.7), 0, 2, 3);
    EXPECT_DOUBLE_EQ(lut->valueAtR(0), 0.9);
    EXPECT_DOUBLE_EQ(lut->valueAtG(2), 0.8);
    EXPECT_DOUBLE_EQ(lut->valueAtB(3), 0.7);
    // The other entries keep their identity values.
    EXPECT_DOUBLE_EQ(lut->valueAtR(2), 2.0 / 3.0);
    EXPECT_DOUBLE_EQ(lut->valueAtG(0), 0.0);
}

TEST(LUT1DSamples, AnIndexOutOfRangeChangesNothing) {
    const auto lut = LUT1D::LUTIdentityOfSize(4, 0, 1);
    // Index 4 is past the last entry of a size-4 LUT. The write throws std::out_of_range and
    // leaves the valid red index 1 as it was.
    EXPECT_THROW(lut->setColor(LUTColor(9, 9, 9), 1, 1, 4), std::out_of_range);
    EXPECT_DOUBLE_EQ(lut->valueAtR(1), 1.0 / 3.0);
    EXPECT_THROW(lut->colorAtR(4, 0, 0), std::out_of_range);
}

TEST(LUT1DSamples, LoopVisitsTheDiagonalInOrder) {
    // A blank LUT is still visited at every index, from 0 to size - 1.
    const auto lut = LUT1D::LUTOfSize(5, 0, 1);
    std::vector<size_t> visited;
    lut->LUTLoopWithBlock([&](size_t r, size_t g, size_t b) {
        EXPECT_EQ(r, g);
        EXPECT_EQ(g, b);
        visited.push_back(r);
    });
    EXPECT_EQ(visited, (std::vector<size_t>{0, 1, 2, 3, 4}));
}

TEST(LUT1DSamples, CurveViewsAreIndependentCopies) {
    const auto lut = distinctCurves();
    // The returned curves are copies, so writing 42 into one does not reach the LUT.
    auto curves = lut->rgbCurveArray();
    EXPECT_EQ(curves[2], (LUT1D::Curve{1, 0.75, 0.5, 0}));
    curves[0][0] = 42;
    EXPECT_DOUBLE_EQ(lut->valueAtR(0), 0.0);
    const auto colors = lut->colorCurve();
    ASSERT_EQ(colors.size(), 4u);
    // colorCurve gathers one colour per index. Entry 1 takes red 0.5, green 0.2 and blue 0.75.
    expectColor(colors[1], 0.5, 0.2, 0.75);
}

// --- lookup -----------------------------------------------------------------

TEST(LUT1DLookup, InterpolatesEachCurveLinearly) {
    const auto lut = distinctCurves();
    // The arguments are lattice positions, not input values. Red at 1.5 lies between 0.5 and 1,
    // giving 0.75. Green at 0.25 lies between 0.1 and 0.2, giving 0.125. Blue at 3 is the last
    // entry, 0.
    expectColor(lut->colorAtInterpolatedR(1.5, 0.25, 3), 0.75, 0.125, 0, 1e-7);
    // At a sample position the stored entry comes back exactly.
    expectColor(lut->colorAtInterpolatedR(2, 2, 2), 1, 0.3, 0.5, 0);
}

TEST(LUT1DLookup, OutsideTheCurveRaisesUnlessExtrapolationIsAllowed) {
    const auto lut = distinctCurves();
    // Position 3.5 is past the last index 3 of a four-entry curve.
    const LUTException error = caughtLUTException([&] { lut->colorAtInterpolatedR(3.5, 0, 0); });
    EXPECT_EQ(error.name(), "InvalidInputs");
    // The reason prints each position with six decimals.
    EXPECT_EQ(error.reason(), "Tried to access out-of-bounds lattice point r:3.500000 g:0.000000 b:0.000000");
    EXPECT_EQ(caughtLUTException([&] { lut->colorAtInterpolatedR(0, -0.1, 0); }).name(), "InvalidInputs");

    lut->setAllowsExtrapolation(true);
    // Continues the last segment (1 -> 0.25) and the first (0.1 -> 0.2).
    const LUTColor beyond = lut->colorAtInterpolatedR(3.5, -1, 1);
    EXPECT_NEAR(beyond.red(), -0.125, 1e-12);
    EXPECT_NEAR(beyond.green(), 0.0, 1e-12);
    EXPECT_NEAR(beyond.blue(), 0.75, 1e-7); // inside: plain interpolation
}

TEST(LUT1DLookup, ExtrapolationNeedsTwoSamplesAndANumber) {
    // A single entry has no segment whose slope can be continued, so even with extrapolation on,
    // position 1 is refused.
    const auto single = LUT1D::LUT1DWith1DCurve({0.5}, 0, 1);
    single->setAllowsExtrapolation(true);
    EXPECT_EQ(caughtLUTException([&] { single->colorAtInterpolatedR(1, 0, 0); }).name(), "InvalidInputs");
    const auto lut = LUT1D::LUTIdentityOfSize(4, 0, 1);
    lut->setAllowsExtrapolation(true);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A NaN position is refused even when extrapolation is allowed.
    EXPECT_EQ(caughtLUTException([&] { lut->colorAtInterpolatedR(nan, 0, 0); }).name(), "InvalidInputs");
}

TEST(LUT1DLookup, ColorAtColorClampsOrExtrapolatesOutsideTheDomain) {
    const auto lut = LUT1D::LUTIdentityOfSize(11, 0, 1);
    // colorAtColor takes input values. With extrapolation off, -0.1 clamps to the lower end (0)
    // and 1.2 to the upper end (1).
    expectColor(lut->colorAtColor(LUTColor(-0.1, 1.2, 0.35)), 0, 1, 0.35, 1e-7);
    lut->setAllowsExtrapolation(true);
    // With extrapolation on, the identity's end segments continue, so the out-of-domain inputs
    // come back unchanged.
    expectColor(lut->colorAtColor(LUTColor(-0.1, 1.2, 0.35)), -0.1, 1.2, 0.35, 1e-7);
}

TEST(LUT1DLookup, ASizeZeroLUTHasNoPositionToRead) {
    const auto empty = LUT1D::LUTOfSize(0, 0, 1);
    // A size-0 LUT refuses even position 0.
    EXPECT_EQ(caughtLUTException([&] { empty->colorAtInterpolatedR(0, 0, 0); }).name(), "InvalidInputs");
}

// --- equality, copy ---------------------------------------------------------

TEST(LUT1DEquality, ComparesCurvesWithinToleranceButNotBounds) {
    const auto lut = LUT1D::LUTIdentityOfSize(5, 0, 1);
    // The last entry is off by 0.0004, within the tolerance, and the bounds differ, yet the two
    // still count as equal.
    const auto wider = LUT1D::LUT1DWith1DCurve({0, 0.25, 0.5, 0.75, 1.0004}, -1, 2);
    EXPECT_TRUE(lut->equalsLUT(*wider));
    // An offset of 0.001 is outside the tolerance.
    const auto off = LUT1D::LUT1DWith1DCurve({0, 0.25, 0.5, 0.75, 1.001}, 0, 1);
    EXPECT_FALSE(lut->equalsLUT(*off));
    // A different size is never equal, and neither is a cube of the same size.
    EXPECT_FALSE(lut->equalsLUT(*LUT1D::LUTIdentityOfSize(6, 0, 1)));
    EXPECT_FALSE(lut->equalsLUT(*LUT3D::LUTIdentityOfSize(5, 0, 1)));
}

TEST(LUT1DCopy, IsIndependentAndDoesNotExtrapolate) {
    const auto lut = distinctCurves();
    lut->setTitle("curves");
    lut->metadata()["camera"] = "A";
    lut->setAllowsExtrapolation(true);
    const auto copy = std::dynamic_pointer_cast<LUT1D>(lut->copy());
    ASSERT_TRUE(copy);
    EXPECT_TRUE(copy->equalsLUT(*lut));
    // The copy keeps title, metadata and values, but extrapolation is switched off again.
    EXPECT_FALSE(copy->allowsExtrapolation());
    EXPECT_EQ(copy->title(), "curves");
    EXPECT_EQ(copy->metadata()["camera"], "A");
    // Changing the copy's samples and metadata leaves the original untouched.
    copy->setColor(LUTColor(9, 9, 9), 0, 0, 0);
    copy->metadata()["camera"] = "B";
    EXPECT_DOUBLE_EQ(lut->valueAtR(0), 0.0);
    EXPECT_EQ(lut->metadata()["camera"], "A");
}

// --- archive ----------------------------------------------------------------

TEST(LUT1DArchive, RoundTripKeepsKindCurvesAndFlag) {
    const auto lut = distinctCurves();
    // The title is set only to show that the archive drops it.
    lut->setTitle("dropped");
    lut->metadata()["key"] = "value";
    lut->userInfo()["note"] = 3;
    lut->passthroughFileOptions()["cube"] = {{"fileTypeVariant", "Resolve"}};
    lut->setAllowsExtrapolation(true);
    const auto decoded =
        std::dynamic_pointer_cast<LUT1D>(LUT::LUTFromDataRepresentation(lut->dataRepresentation()));
    ASSERT_TRUE(decoded);
    // The curves are stored as raw doubles, so the round trip is exact.
    EXPECT_EQ(decoded->rgbCurveArray(), lut->rgbCurveArray()); // exact, not just within tolerance
    EXPECT_TRUE(decoded->allowsExtrapolation());
    // The decoded bounds match the source's [0, 1].
    EXPECT_EQ(decoded->inputLowerBound(), 0);
    EXPECT_EQ(decoded->inputUpperBound(), 1);
    EXPECT_EQ(decoded->metadata(), lut->metadata());
    EXPECT_EQ(decoded->userInfo(), lut->userInfo());
    EXPECT_EQ(decoded->passthroughFileOptions(), lut->passthroughFileOptions());
    EXPECT_FALSE(decoded->title().has_value());
}

TEST(LUT1DArchive, CurveBlobsAreLittleEndianDoubles) {
    Dictionary record = Dictionary::object();
    // encodeWithCoder fills the record's fields. Two entries make each curve blob 16 bytes.
    LUT1D::LUT1DWith1DCurve({1.0, -2.0}, 0, 1)->encodeWithCoder(record);
    const auto& bytes = record.at("greenCurveData").get_binary();
    ASSERT_EQ(bytes.size(), 16u);
    // 1.0 is 0x3FF0000000000000, -2.0 is 0xC000000000000000.
    EXPECT_EQ(bytes[7], 0x3F);
    EXPECT_EQ(bytes[6], 0xF0);
    EXPECT_EQ(bytes[0], 0x00);
    EXPECT_EQ(bytes[15], 0xC0);
}

struct DamagedArchiveCase {
    // name becomes the suffix of the generated test name, and damage edits an otherwise valid
    // record.
    const char* name;
    void (*damage)(Dictionary& record);
};

class LUT1DDamagedArchive : public ::testing::TestWithParam<DamagedArchiveCase> {};

TEST_P(LUT1DDamagedArchive, YieldsNoLUT) {
    Dictionary record = Dictionary::object();
    // The record is tagged as a LUT1D and encoded from a valid identity, so the damage applied
    // next is the only thing wrong with it.
    record["kind"] = "LUT1D";
    LUT1D::LUTIdentityOfSize(4, 0, 1)->encodeWithCoder(record);
    GetParam().damage(record);
    // Every damaged record decodes to null rather than raising.
    EXPECT_EQ(LUT::LUTFromDataRepresentation(Dictionary::to_cbor(record)), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LUT1DDamagedArchive,
    ::testing::Values(
        DamagedArchiveCase{"RedBlobOneByteShort",
                           [](Dictionary& r) { r["redCurveData"].get_binary().pop_back(); }},
        DamagedArchiveCase{"BlueBlobMissing", [](Dictionary& r) { r.erase("blueCurveData"); }},
        DamagedArchiveCase{"BlobIsNotBinary", [](Dictionary& r) { r["greenCurveData"] = "abc"; }},
        DamagedArchiveCase{"FlagMissing", [](Dictionary& r) { r.erase("allowsExtrapolation"); }},
        // 2^61 * 8 wraps to 0: the size must be refused before it is multiplied.
        DamagedArchiveCase{"HugeSizeWithEmptyBlobs",
                           [](Dictionary& r) {
                               // With all three blobs empty, the claimed size disagrees with the
                               // data only if the size is checked before the multiplication can
                               // wrap.
                               r["size"] = uint64_t(1) << 61;
                               for (const char* key : {"redCurveData", "greenCurveData", "blueCurveData"})
                                   r[key] = Dictionary::binary({});
                           }}),
    [](const ::testing::TestParamInfo<DamagedArchiveCase>& info) { return info.param.name; });

TEST(LUT1DArchive, UnorderedBoundsRaiseOnDecode) {
    Dictionary record = Dictionary::object();
    record["kind"] = "LUT1D";
    LUT1D::LUTIdentityOfSize(4, 0, 1)->encodeWithCoder(record);
    // A lower bound of 2 over an upper bound of 1 raises LUTCreationError. Damaged blobs, by
    // contrast, quietly yield null.
    record["inputLowerBound"] = 2.0;
    EXPECT_EQ(caughtLUTException([&] { LUT::LUTFromDataRepresentation(Dictionary::to_cbor(record)); }).name(),
              "LUTCreationError");
}

TEST(LUT1DArchive, NonFiniteStoredValuesReadBackAsZero) {
    Dictionary record = Dictionary::object();
    record["kind"] = "LUT1D";
    LUT1D::LUTIdentityOfSize(2, 0, 1)->encodeWithCoder(record);
    // Bytes 8 to 15 of the red blob hold red entry 1 of the two-entry identity.
    auto& blob = record["redCurveData"].get_binary();
    for (int i = 0; i < 8; ++i)
        blob[8 + i] = 0xFF; // a NaN pattern
    const auto decoded =
        std::dynamic_pointer_cast<LUT1D>(LUT::LUTFromDataRepresentation(Dictionary::to_cbor(record)));
    ASSERT_TRUE(decoded);
    // The stored NaN reads back as 0, and the entry still counts as set.
    EXPECT_EQ(decoded->valueAtR(1), 0.0);
    EXPECT_TRUE(decoded->colorAtR(1, 1, 1).has_value());
}
