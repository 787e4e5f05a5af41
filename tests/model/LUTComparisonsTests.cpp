/*
 * Tests the LUT base-class queries: output extremes, identity and essence comparisons, and three
 * error metrics. CurvesForTest is a per-channel curve LUT that reports the LUT1D kind, stores one
 * RGB triple per entry and visits only the diagonal points (i, i, i). It shows that the queries go
 * through each kind's own loop and colour accessors instead of assuming a cube. The curves helper
 * builds one from a list of colours, and the cube tests use LUT3D identities with a few points
 * altered.
 */
#include <array>
#include <vector>

#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include "tests/model/LUTTestSupport.h"

using namespace tintwell;
using namespace tintwell::testing;

namespace {

// A minimal three-curve kind: samples are visited as (i, i, i), serially, as
// curves are. It shows that the base-class queries work on any kind.
class CurvesForTest : public LUT {
  public:
    // Each entry holds one sample per channel, so size entries describe three curves.
    CurvesForTest(size_t size, double lower, double upper) : LUT(size, lower, upper), curves_(size) {}

    LUTPtr LUTOfSameKind(size_t size, double lower, double upper) const override {
        return std::make_shared<CurvesForTest>(size, lower, upper);
    }
    // Visits only the diagonal, once per entry, in increasing order on the calling thread.
    void LUTLoopWithBlock(const LUTPointBlock& block) const override {
        for (size_t i = 0; i < size(); ++i)
            block(i, i, i);
    }
    void LUTSerialLoopWithBlock(const LUTPointBlock& block) const override { LUTLoopWithBlock(block); }
    // Each channel reads its own index: red from entry r, green from entry g and blue from entry
    // b; at() throws for an index at or beyond size.
    std::optional<LUTColor> colorAtR(size_t r, size_t g, size_t b) const override {
        return LUTColor(curves_.at(r)[0], curves_.at(g)[1], curves_.at(b)[2]);
    }
    // Writes each channel to a different entry, so with unequal indices one call changes up to
    // three entries.
    void setColor(const LUTColor& color, size_t r, size_t g, size_t b) override {
        curves_.at(r)[0] = color.red();
        curves_.at(g)[1] = color.green();
        curves_.at(b)[2] = color.blue();
    }
    // Turns r into an index by truncation and ignores g and b, so values between entries are not
    // interpolated.
    LUTColor colorAtInterpolatedR(double r, double, double) const override { return *colorAtR(r, r, r); }
    // Equal only for the same kind and size with every diagonal colour within LUTColor's
    // tolerance.
    bool equalsLUT(const LUT& other) const override {
        if (other.archiveKind() != archiveKind() || other.size() != size()) return false;
        for (size_t i = 0; i < size(); ++i)
            if (!colorAtR(i, i, i)->isEqualToLUTColor(other.colorAtR(i, i, i))) return false;
        return true;
    }
    // Reporting LUT1D makes kind comparisons treat this class as a kind different from LUT3D.
    std::string archiveKind() const override { return "LUT1D"; }

  private:
    std::vector<std::array<double, 3>> curves_;
};

// Entry i gets colour i, written at (i, i, i) so all three channels land in the same entry; the
// domain is [0, 1].
std::shared_ptr<CurvesForTest> curves(const std::vector<LUTColor>& entries) {
    auto lut = std::make_shared<CurvesForTest>(entries.size(), 0.0, 1.0);
    for (size_t i = 0; i < entries.size(); ++i)
        lut->setColor(entries[i], i, i, i);
    return lut;
}

} // namespace

TEST(LUTExtremes, IdentityRunsFromZeroToOneAlsoInParallel) {
    for (size_t threads : {size_t(1), size_t(2)}) {
        // The parallelism limit lasts until the end of this loop body, so each pass runs the
        // queries with one thread and then with two.
        tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
        const auto identity = LUT3D::LUTIdentityOfSize(33, 0.0, 1.0);
        EXPECT_EQ(identity->maximumOutputColor().rgbArray(), (std::array<double, 3>{1, 1, 1}));
        EXPECT_EQ(identity->minimumOutputColor().rgbArray(), (std::array<double, 3>{0, 0, 0}));
        EXPECT_EQ(identity->maximumOutputValue(), 1.0);
        EXPECT_EQ(identity->minimumOutputValue(), 0.0);
    }
}

TEST(LUTExtremes, FindLoneOutliersInEachChannel) {
    // Each extreme sits at one point away from the loop's start, so a race or a
    // lost partial shows up as a wrong value.
    auto cube = LUT3D::LUTIdentityOfSize(17, 0.0, 1.0);
    // The red maximum 1.5 and the green maximum 3.0 come from altered points, while blue's maximum
    // 1.0 is the identity's own corner.
    cube->setColor(LUTColor(0.5, 3.0, 0.5), 16, 2, 9);
    cube->setColor(LUTColor(-2.0, 0.5, 0.5), 3, 15, 1);
    cube->setColor(LUTColor(0.5, 0.5, -0.75), 11, 11, 11);
    cube->setColor(LUTColor(1.5, 0.5, 0.5), 0, 16, 16);
    EXPECT_EQ(cube->maximumOutputColor().rgbArray(), (std::array<double, 3>{1.5, 3.0, 1.0}));
    // Green's minimum of 0.0 likewise comes from the untouched identity.
    EXPECT_EQ(cube->minimumOutputColor().rgbArray(), (std::array<double, 3>{-2.0, 0.0, -0.75}));
    EXPECT_EQ(cube->maximumOutputValue(), 3.0);
    EXPECT_EQ(cube->minimumOutputValue(), -2.0);
}

TEST(LUTExtremes, CurvesUseTheirOwnEntries) {
    const auto lut = curves({{0.2, 0.1, 0.4}, {0.5, 0.9, 0.3}, {0.7, 0.6, 0.8}});
    EXPECT_EQ(lut->maximumOutputColor().rgbArray(), (std::array<double, 3>{0.7, 0.9, 0.8}));
    // Channels are taken separately: red 0.7 from entry 2, green 0.9 from entry 1, blue 0.8 from
    // entry 2.
    EXPECT_EQ(lut->minimumOutputColor().rgbArray(), (std::array<double, 3>{0.2, 0.1, 0.3}));
}

TEST(LUTComparisons, EqualsIdentityWithinTolerance) {
    // An identity over [-1, 2] counts as identity too, not only one over [0, 1].
    EXPECT_TRUE(LUT3D::LUTIdentityOfSize(9, -1.0, 2.0)->equalsIdentityLUT());
    auto nearly = LUT3D::LUTIdentityOfSize(9, 0.0, 1.0);
    // An error of 0.0004 in one channel at the origin is within tolerance, but 0.001 two lines
    // down is not.
    nearly->setColor(LUTColor(0.0004, 0.0, 0.0), 0, 0, 0);
    EXPECT_TRUE(nearly->equalsIdentityLUT());
    nearly->setColor(LUTColor(0.001, 0.0, 0.0), 0, 0, 0);
    EXPECT_FALSE(nearly->equalsIdentityLUT());
    EXPECT_FALSE(cubeFrom(9, 0.0, 1.0, twisted)->equalsIdentityLUT());
    // A curves LUT whose entries run 0, 0.5, 1 in every channel counts as identity.
    EXPECT_TRUE(curves({{0, 0, 0}, {0.5, 0.5, 0.5}, {1, 1, 1}})->equalsIdentityLUT());
}

TEST(LUTComparisons, EssenceComparesOnlyTheSwitchedProperties) {
    const auto cube17 = LUT3D::LUTIdentityOfSize(17, 0.0, 1.0);
    const auto cube17wide = LUT3D::LUTIdentityOfSize(17, 0.0, 2.0);
    const auto cube33 = LUT3D::LUTIdentityOfSize(33, 0.0, 1.0);
    auto curves17 = std::make_shared<CurvesForTest>(17, 0.0, 1.0);
    struct Case {
        const LUT& other;
        bool type, size, bounds, expected;
    };
    // Each case gives the other LUT, then whether type, size and bounds are compared, then the
    // expected result. cube17wide differs only in bounds, cube33 only in size and curves17 only in
    // kind. Each case fails exactly when a compared property differs, even though curves17 holds
    // all-zero colours, so colours do not enter the comparison.
    const Case cases[] = {
        {*cube17, true, true, true, true},      {*cube17wide, true, true, true, false},
        {*cube17wide, true, true, false, true}, {*cube33, true, true, false, false},
        {*cube33, true, false, false, true},    {*curves17, true, false, false, false},
        {*curves17, false, true, false, true},  {*curves17, false, true, true, true},
        {*cube33, false, false, true, true},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(cube17->equalsLUTEssence(c.other, c.type, c.size, c.bounds), c.expected) << "case " << i;
    }
}

TEST(LUTErrorMetrics, AreZeroAgainstItself) {
    const auto cube = cubeFrom(9, 0.0, 1.0, twisted);
    const std::array<double, 3> zero{0, 0, 0};
    // A LUT compared with itself gives zero for every metric, including the percentage one.
    EXPECT_EQ(cube->maximumAbsoluteError(*cube).rgbArray(), zero);
    EXPECT_EQ(cube->averageAbsoluteError(*cube).rgbArray(), zero);
    EXPECT_EQ(cube->symetricalMeanAbsolutePercentageError(*cube).rgbArray(), zero);
}

TEST(LUTErrorMetrics, AreAMillionForLUTsThatCannotBeCompared) {
    const auto cube17 = LUT3D::LUTIdentityOfSize(17, 0.0, 1.0);
    const auto others = {LUTPtr(LUT3D::LUTIdentityOfSize(33, 0.0, 1.0)),
                         LUTPtr(LUT3D::LUTIdentityOfSize(17, 0.0, 2.0)),
                         LUTPtr(std::make_shared<CurvesForTest>(17, 0.0, 1.0))};
    // A mismatched size, bounds or kind yields 1000000 in each channel instead of a measure.
    const std::array<double, 3> million{1000000, 1000000, 1000000};
    for (const LUTPtr& other : others) {
        EXPECT_EQ(cube17->maximumAbsoluteError(*other).rgbArray(), million);
        EXPECT_EQ(cube17->averageAbsoluteError(*other).rgbArray(), million);
        EXPECT_EQ(cube17->symetricalMeanAbsolutePercentageError(*other).rgbArray(), million);
    }
}

TEST(LUTErrorMetrics, MeasurePerChannelDifferencesOverACube) {
    // 2-point cubes: 8 samples. Red differs by 0.4 at one point, green by 0.1
    // everywhere, blue not at all.
    const auto a = LUT3D::LUTIdentityOfSize(2, 0.0, 1.0);
    // b is a with 0.1 added to green everywhere; the corner (1, 1, 1) is then set so that red
    // differs by 0.4 only there.
    auto b = std::dynamic_pointer_cast<LUT3D>(a->LUTByOffsettingWithColor(LUTColor(0.0, 0.1, 0.0)));
    b->setColor(LUTColor(1.4, 1.1, 1.0), 1, 1, 1);
    const LUTColor maximum = a->maximumAbsoluteError(*b);
    expectColorNear(maximum, LUTColor(0.4, 0.1, 0.0), 1e-12);
    // The averages divide by all 8 points: red 0.4 / 8 = 0.05, and green 0.1.
    expectColorNear(a->averageAbsoluteError(*b), LUTColor(0.4 / 8, 0.1, 0.0), 1e-12);
    // Red: 0.4 / 2.4 at one point. Green: 0.1 / 0.1 where both... a is 0 and
    // b 0.1 at four points (term 1) and 1 against 1.1 at four (0.1 / 2.1).
    // Blue: 0/0 at the four black points counts as no error.
    expectColorNear(a->symetricalMeanAbsolutePercentageError(*b),
                    LUTColor((0.4 / 2.4) / 8, (4 * 1.0 + 4 * (0.1 / 2.1)) / 8, 0.0), 1e-12);
}

TEST(LUTErrorMetrics, AverageOverCurvesIsPerEntry) {
    // Two entries differing by 0.3 and 0.1 in red: the mean is 0.2.
    const auto a = curves({{0.0, 0.0, 0.0}, {1.0, 1.0, 1.0}});
    const auto b = curves({{0.3, 0.0, 0.0}, {0.9, 1.0, 1.0}});
    // The curves kind averages over its 2 diagonal entries and not over a 2x2x2 cube: (0.3 + 0.1)
    // / 2 = 0.2.
    expectColorNear(a->averageAbsoluteError(*b), LUTColor(0.2, 0.0, 0.0), 1e-12);
    expectColorNear(a->maximumAbsoluteError(*b), LUTColor(0.3, 0.0, 0.0), 1e-12);
}

TEST(LUTCurveKinds, PerSampleTransformsAndResizingUseTheKindsLoop) {
    const auto lut = curves({{0.0, 0.2, 0.4}, {0.5, 0.6, 0.7}, {1.0, 1.0, 1.0}});
    const LUTPtr inverted = lut->LUTByInvertingColor();
    EXPECT_EQ(inverted->archiveKind(), "LUT1D");
    // Inverting entry 0, which is (0, 0.2, 0.4), gives (1, 0.8, 0.6), and the kind stays LUT1D.
    expectColorNear(*inverted->colorAtR(0, 0, 0), LUTColor(1.0, 0.8, 0.6), 1e-12);
    const LUTPtr resized = lut->LUTByResizingToSize(5);
    EXPECT_EQ(resized->archiveKind(), "LUT1D");
    // The last entry of the resized curves keeps the original end value (1, 1, 1) exactly.
    expectColorNear(*resized->colorAtR(4, 4, 4), LUTColor(1.0, 1.0, 1.0), 0.0);
}
