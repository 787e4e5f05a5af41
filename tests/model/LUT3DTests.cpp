/*
 * Tests the core of LUT3D: identity values, the checks made at creation on bounds, size and
 * lattice shape, unset points and index checks, tetrahedral interpolation, lookups outside the
 * domain, the parallel point loop, equality, copying, and the in-place transform that works piece
 * by piece. scrambledCube gives every point a non-linear value so that a wrong corner changes the
 * result; referenceTetrahedral restates the six-tetrahedron weights so that interpolation can be
 * compared bit for bit; and mixedChannels is a pointwise operation applied both to a whole cube
 * and to each piece handed out by transformPointsInPlace, so the two results can be compared.
 */
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <tuple>

#include <gtest/gtest.h>

#include "lut/model/LUT1D.h"
#include "lut/model/LUT3D.h"
#include "lut/model/LUTException.h"
#include "tests/model/LUTTestSupport.h"

using namespace tintwell;
using tintwell::testing::caughtLUTException;
using tintwell::testing::expectSameLattice;

namespace {

// A cube whose points are an arbitrary, clearly non-linear function of their
// indices, so that interpolation results identify their corners.
std::shared_ptr<LUT3D> scrambledCube(size_t size) {
    // Values fall outside the 0..1 bounds; only their dependence on the indices matters.
    auto cube = LUT3D::LUTOfSize(size, 0, 1);
    cube->LUTLoopWithBlock([&](size_t r, size_t g, size_t b) {
        cube->setColor(LUTColor(std::sin(r * 1.3 + g * 0.2) + b * 0.1,
                                std::cos(g * 0.7 - r) * 0.5 + b * b * 0.01,
                                0.3 * r - 0.2 * g + std::sqrt(static_cast<double>(b))),
                       r, g, b);
    });
    return cube;
}

// Independent restatement of the interpolation: all eight corners with their
// weights, summed in the fixed corner order.
LUTColor referenceTetrahedral(const LUT3D& cube, double r, double g, double b) {
    // Fractional parts of the lattice position; at an integer coordinate the fraction is 0.
    const double x = r - std::floor(r), y = g - std::floor(g), z = b - std::floor(b);
    double w[8] = {0, 0, 0, 0, 0, 0, 0, 0}; // index = X*4 + Y*2 + Z for corner cXYZ
    // The six branches are the six tetrahedra that share the c000–c111 diagonal, and ties fall
    // through to later branches. Worked example: (1.6, 2.4, 0.2) gives x 0.6, y 0.4, z 0.2 and
    // takes the first branch, with w0 0.4, w4 0.2, w6 0.2 and w7 0.2, which sum to 1.
    if (x > y && y > z)
        w[0] = 1 - x, w[4] = x - y, w[6] = y - z, w[7] = z;
    else if (x > y && x > z)
        w[0] = 1 - x, w[4] = x - z, w[5] = z - y, w[7] = y;
    else if (x > y)
        w[0] = 1 - z, w[1] = z - x, w[5] = x - y, w[7] = y;
    else if (z > y)
        w[0] = 1 - z, w[1] = z - y, w[3] = y - x, w[7] = x;
    else if (z > x)
        w[0] = 1 - y, w[2] = y - z, w[3] = z - x, w[7] = x;
    else
        w[0] = 1 - y, w[2] = y - x, w[6] = x - z, w[7] = z;
    double sum[3] = {0, 0, 0};
    // Corners are summed in the order 0 to 7, and the bit-for-bit test below expects the class to
    // produce exactly this rounding.
    for (int corner = 0; corner < 8; ++corner) {
        // At an integer coordinate ceil equals floor, so the upper corner is the same lattice
        // point; this is why a position exactly on the last index, such as 4.0, stays inside the
        // lattice.
        const auto ri = static_cast<size_t>(corner & 4 ? std::ceil(r) : std::floor(r));
        const auto gi = static_cast<size_t>(corner & 2 ? std::ceil(g) : std::floor(g));
        const auto bi = static_cast<size_t>(corner & 1 ? std::ceil(b) : std::floor(b));
        const LUTColor c = *cube.colorAtR(ri, gi, bi);
        sum[0] += w[corner] * c.red();
        sum[1] += w[corner] * c.green();
        sum[2] += w[corner] * c.blue();
    }
    return {sum[0], sum[1], sum[2]};
}

} // namespace

TEST(LUT3D, IdentityValuesAtIndices) {
    const auto unit = LUT3D::LUTIdentityOfSize(33, 0, 1);
    // Index 16 of a 33-point identity over 0..1 is 16/32 = 0.5.
    EXPECT_EQ(unit->colorAtR(16, 16, 16)->red(), 0.5);
    EXPECT_EQ(unit->colorAtR(32, 0, 32)->red(), 1.0);
    EXPECT_EQ(unit->colorAtR(32, 0, 32)->green(), 0.0);
    const auto wide = LUT3D::LUTIdentityOfSize(33, -0.5, 1.5);
    // Over -0.5..1.5 the step is 2/32, so index 16 maps to -0.5 + 1.0 = 0.5.
    EXPECT_EQ(wide->colorAtR(16, 0, 0)->red(), 0.5);
    EXPECT_EQ(wide->colorAtR(0, 0, 0)->red(), -0.5);
    // Size 1: 0/0 in the remap is stored as 0.0 whatever the bounds.
    const auto single = LUT3D::LUTIdentityOfSize(1, 0.25, 0.75);
    EXPECT_EQ(single->colorAtR(0, 0, 0)->red(), 0.0);
}

TEST(LUT3D, CreationChecksBoundsAndSize) {
    try {
        // Equal bounds are refused with this exact reason, and inverted bounds below fail as well.
        LUT3D::LUTOfSize(2, 1, 1);
        FAIL() << "expected LUTCreationError";
    } catch (const LUTException& e) {
        EXPECT_EQ(e.name(), "LUTCreationError");
        EXPECT_EQ(e.reason(), "Input Lower Bound >= Input Upper Bound");
    }
    EXPECT_THROW(LUT3D::LUTOfSize(2, 1, 0), LUTException);
    try {
        // A size one past kMaximumSize is refused, while size 0 is accepted and yields an empty
        // lattice.
        LUT3D::LUTOfSize(LUT3D::kMaximumSize + 1, 0, 1);
        FAIL() << "expected LUTCreationError";
    } catch (const LUTException& e) {
        EXPECT_EQ(e.name(), "LUTCreationError");
    }
    const auto empty = LUT3D::LUTOfSize(0, 0, 1);
    EXPECT_EQ(empty->latticeArray().pointCount(), 0u);
    EXPECT_THROW(empty->colorAtInterpolatedR(0, 0, 0), LUTException); // nothing to read, no wrap-around
}

TEST(LUT3D, BlankPointsAreUnsetAndIndicesAreChecked) {
    auto cube = LUT3D::LUTOfSize(3, 0, 1);
    // A fresh cube's points read as empty optionals until they are set.
    EXPECT_FALSE(cube->colorAtR(1, 2, 0).has_value());
    cube->setColor(LUTColor(0.1, 0.2, 0.3), 1, 2, 0);
    EXPECT_TRUE(cube->colorAtR(1, 2, 0)->isEqualToLUTColor(LUTColor(0.1, 0.2, 0.3)));
    EXPECT_FALSE(cube->colorAtR(2, 1, 0).has_value());
    // A bad index throws std::out_of_range, not a LUTException.
    EXPECT_THROW(cube->colorAtR(3, 0, 0), std::out_of_range);
    EXPECT_THROW(cube->setColor(LUTColor(), 0, 0, 3), std::out_of_range);
}

TEST(LUT3D, AdoptedSamplesMustFillTheLattice) {
    // Three doubles per point, 8 points for size 2; point (1, 1, 1) is the eighth, so its samples
    // are 21, 22 and 23.
    LUTSampleVector samples(3 * 8);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = double(i);
    const LUTLattice lattice(2, samples);
    EXPECT_EQ(*lattice.colorAt(1, 1, 1), LUTColor(21, 22, 23));
    samples.pop_back();
    // One sample short of filling the lattice is refused with std::length_error.
    EXPECT_THROW(LUTLattice(2, samples), std::length_error);
}

TEST(LUT3D, RefusesALatticeOfAnotherSize) {
    // A smaller lattice would be read past its end by interpolation.
    const std::pair<size_t, size_t> mismatches[] = {{3, 2}, {2, 3}, {2, 0}};
    for (const auto& [lutSize, latticeSize] : mismatches) {
        const LUTException made =
            caughtLUTException([&] { LUT3D(lutSize, 0, 1, LUT3D::blankLatticeArrayOfSize(latticeSize)); });
        EXPECT_EQ(made.name(), "LUTCreationError");
        EXPECT_EQ(made.reason(), "A lattice of " + std::to_string(latticeSize) +
                                     " points per axis cannot fill a LUT of " + std::to_string(lutSize));

        const auto cube = LUT3D::LUTIdentityOfSize(lutSize, 0, 1);
        EXPECT_EQ(caughtLUTException([&] {
                      cube->setLatticeArray(LUT3D::blankLatticeArrayOfSize(latticeSize));
                  }).name(),
                  "LUTCreationError");
        // A refused setLatticeArray leaves the old lattice in place.
        EXPECT_EQ(cube->latticeArray().size(), lutSize) << "the refused lattice was not taken";
    }
}

TEST(LUT3D, InterpolationAtLatticePointsIsExact) {
    const auto cube = scrambledCube(17);
    // Integer positions take the ceil == floor path, so every weight falls on the stored point.
    for (auto [r, g, b] : {std::tuple{0, 0, 0}, {16, 16, 16}, {3, 9, 14}, {16, 0, 7}}) {
        const LUTColor stored = *cube->colorAtR(r, g, b);
        const LUTColor interpolated = cube->colorAtInterpolatedR(r, g, b);
        EXPECT_EQ(interpolated.red(), stored.red());
        EXPECT_EQ(interpolated.green(), stored.green());
        EXPECT_EQ(interpolated.blue(), stored.blue());
    }
}

TEST(LUT3D, InterpolationMatchesTheSixTetrahedraBitForBit) {
    const auto cube = scrambledCube(5);
    // One position per case, plus ties between fractions.
    const double positions[][3] = {
        {1.6, 2.4, 0.2},    // x > y > z
        {1.6, 2.2, 3.4},    // x > y, y <= z, x > z
        {1.3, 2.2, 3.7},    // x > y, x <= z
        {0.2, 1.4, 2.6},    // y < z, x <= y
        {0.2, 1.7, 2.4},    // z <= y, z > x
        {0.6, 1.7, 2.4},    // z <= y, z <= x
        {0.5, 0.5, 0.5},    // all equal: case 6
        {2.5, 1.5, 0.25},   // x == y > z
        {3.25, 0.75, 0.75}, // y == z
        {3.99, 3.99, 4.0},
    };
    for (const auto& p : positions) {
        const LUTColor got = cube->colorAtInterpolatedR(p[0], p[1], p[2]);
        const LUTColor want = referenceTetrahedral(*cube, p[0], p[1], p[2]);
        EXPECT_EQ(got.red(), want.red()) << p[0] << " " << p[1] << " " << p[2];
        EXPECT_EQ(got.green(), want.green()) << p[0] << " " << p[1] << " " << p[2];
        EXPECT_EQ(got.blue(), want.blue()) << p[0] << " " << p[1] << " " << p[2];
    }
}

TEST(LUT3D, EqualFractionsInterpolateAlongTheGreyDiagonal) {
    const auto cube = scrambledCube(4);
    const LUTColor c000 = *cube->colorAtR(1, 1, 1), c111 = *cube->colorAtR(2, 2, 2);
    // Equal fractions of 0.3 take the last branch: w0 = 1 − 0.3 = 0.7, w2 and w6 are 0, and w7 =
    // 0.3, so only the two diagonal corners count.
    const LUTColor got = cube->colorAtInterpolatedR(1.3, 1.3, 1.3);
    EXPECT_DOUBLE_EQ(got.red(), 0.7 * c000.red() + 0.3 * c111.red());
    EXPECT_DOUBLE_EQ(got.blue(), 0.7 * c000.blue() + 0.3 * c111.blue());
}

TEST(LUT3D, IdentityReproducesLinearContent) {
    const auto identity = LUT3D::LUTIdentityOfSize(9, 0, 1);
    // Interpolation takes lattice indices, not colours, so position 0.5 on an 8-step axis reads
    // 0.5 / 8 = 0.0625.
    const LUTColor mid = identity->colorAtInterpolatedR(0.5, 0.5, 0.5);
    EXPECT_DOUBLE_EQ(mid.red(), 0.0625);
    for (double r : {0.1, 2.7, 7.99})
        for (double g : {0.0, 3.3, 8.0})
            for (double b : {1.5, 4.25}) {
                const LUTColor c = identity->colorAtInterpolatedR(r, g, b);
                EXPECT_TRUE(c.isEqualToLUTColor(LUTColor(r / 8, g / 8, b / 8)));
            }
}

TEST(LUT3D, OutOfLatticeLookupsRaiseInvalidInputs) {
    const auto cube = LUT3D::LUTIdentityOfSize(17, 0, 1);
    const double nan = std::nan("");
    // The last index is 16: these positions lie just past it, just below 0, one full step past it,
    // or are NaN, and each must be refused.
    for (auto [r, g, b] :
         {std::tuple{16.000001, 0.0, 0.0}, {0.0, -0.0001, 0.0}, {0.0, 0.0, 17.0}, {nan, 1.0, 1.0}}) {
        try {
            cube->colorAtInterpolatedR(r, g, b);
            ADD_FAILURE() << "expected InvalidInputs for " << r << " " << g << " " << b;
        } catch (const LUTException& e) {
            EXPECT_EQ(e.name(), "InvalidInputs");
        }
    }
    try {
        cube->colorAtInterpolatedR(16.5, 0, 0);
    } catch (const LUTException& e) {
        // The reason prints the position with six decimals.
        EXPECT_EQ(e.reason(),
                  "Tried to access out-of-bounds lattice point r:16.500000 g:0.000000 b:0.000000");
    }
}

TEST(LUT3D, ColorAtColorClampsToTheDomain) {
    const auto cube = scrambledCube(9);
    // colorAtColor clamps each channel to the bounds before the lookup, so -0.3 reads as 0 and 1.7
    // as 1.
    const LUTColor outside = cube->colorAtColor(LUTColor(-0.3, 1.7, 0.4));
    const LUTColor clamped = cube->colorAtColor(LUTColor(0.0, 1.0, 0.4));
    EXPECT_EQ(outside.red(), clamped.red());
    EXPECT_EQ(outside.green(), clamped.green());
    EXPECT_EQ(outside.blue(), clamped.blue());
    // indexForColor does not clamp: on 9 points over 0..1 the scale is 8, so -0.25, 0.5 and 1.0
    // map to -2, 4 and 8.
    const LUTColor index = cube->indexForColor(LUTColor(-0.25, 0.5, 1.0));
    EXPECT_EQ(index.red(), -2.0);
    EXPECT_EQ(index.green(), 4.0);
    EXPECT_EQ(index.blue(), 8.0);
}

TEST(LUT3D, LoopVisitsEveryPointOnceWithColumnsSerialInBlue) {
    // 12³ = 1728 points. The block runs on several threads, so all shared state is guarded by the
    // mutex.
    const auto cube = LUT3D::LUTOfSize(12, 0, 1);
    std::mutex mutex;
    std::set<std::tuple<size_t, size_t, size_t>> seen;
    // lastBlue starts at -1 so that the first blue visited in each column must be 0.
    std::vector<std::vector<int>> lastBlue(12, std::vector<int>(12, -1));
    std::vector<std::vector<std::thread::id>> columnThread(12, std::vector<std::thread::id>(12));
    bool ordered = true;
    cube->LUTLoopWithBlock([&](size_t r, size_t g, size_t b) {
        std::lock_guard lock(mutex);
        seen.insert({r, g, b});
        // Each (r, g) column must be walked in increasing b and on the thread that visited b = 0.
        if (lastBlue[r][g] + 1 != static_cast<int>(b)) ordered = false;
        if (b == 0)
            columnThread[r][g] = std::this_thread::get_id();
        else if (columnThread[r][g] != std::this_thread::get_id())
            ordered = false;
        lastBlue[r][g] = static_cast<int>(b);
    });
    EXPECT_EQ(seen.size(), 12u * 12u * 12u);
    EXPECT_TRUE(ordered);
}

TEST(LUT3D, LoopRaisesTheBlockErrorOnTheCallingThreadAndStops) {
    // 64³ = 262144 points, with an atomic counter because the block runs concurrently.
    const auto cube = LUT3D::LUTOfSize(64, 0, 1);
    std::atomic<size_t> calls{0};
    try {
        cube->LUTLoopWithBlock([&](size_t r, size_t g, size_t b) {
            ++calls;
            // raise throws a LUTException, which must reach this thread with its name and reason
            // unchanged.
            if (r == 1 && g == 1 && b == 1) raise("TestError", "stop here");
        });
        FAIL() << "expected the block's error";
    } catch (const LUTException& e) {
        EXPECT_EQ(e.name(), "TestError");
        EXPECT_EQ(e.reason(), "stop here");
    }
    // Cancellation hands out no further columns: far fewer than all points run.
    EXPECT_LT(calls.load(), 64u * 64u * 64u);
}

TEST(LUT3D, EqualityIgnoresBoundsButNotSizeOrUnsetPoints) {
    const auto a = LUT3D::LUTIdentityOfSize(17, 0, 1);
    // An identity over -1..2 stores different values, so it is unequal.
    EXPECT_TRUE(a->equalsLUT(*LUT3D::LUTIdentityOfSize(17, -1, 2)) == false); // values differ
    auto sameValuesOtherBounds = LUT3D::LUTOfSize(17, -1, 2);
    // Same values under other bounds compare equal, so the bounds are ignored.
    sameValuesOtherBounds->setLatticeArray(a->latticeArrayCopy());
    EXPECT_TRUE(a->equalsLUT(*sameValuesOtherBounds));
    EXPECT_FALSE(a->equalsLUT(*LUT3D::LUTIdentityOfSize(16, 0, 1)));
    auto nudged = std::static_pointer_cast<LUT3D>(a->copy());
    // A difference of 0.0004 still counts as equal, while 0.0006 does not.
    nudged->setColor(LUTColor(0.0004, 0, 0), 0, 0, 0);
    EXPECT_TRUE(a->equalsLUT(*nudged));
    nudged->setColor(LUTColor(0.0006, 0, 0), 0, 0, 0);
    EXPECT_FALSE(a->equalsLUT(*nudged));
    // A blank cube differs from an identity, but two blank cubes are equal.
    EXPECT_FALSE(LUT3D::LUTOfSize(2, 0, 1)->equalsLUT(*LUT3D::LUTIdentityOfSize(2, 0, 1)));
    EXPECT_TRUE(LUT3D::LUTOfSize(2, 0, 1)->equalsLUT(*LUT3D::LUTOfSize(2, 0, 1)));
}

TEST(LUT3D, CopyIsIndependent) {
    auto source = LUT3D::LUTIdentityOfSize(5, 0, 1);
    source->setTitle("grade");
    source->metadata()["camera"] = "A";
    // copy returns the base LUT type, and the checks below show the points, title and metadata are
    // all independent of the source.
    auto copy = std::static_pointer_cast<LUT3D>(source->copy());
    EXPECT_TRUE(copy->equalsLUT(*source));
    EXPECT_EQ(copy->title(), "grade");
    copy->setColor(LUTColor(9, 9, 9), 0, 0, 0);
    copy->setTitle("other");
    copy->metadata()["camera"] = "B";
    EXPECT_EQ(source->colorAtR(0, 0, 0)->red(), 0.0);
    EXPECT_EQ(source->title(), "grade");
    EXPECT_EQ(source->metadata()["camera"], "A");
}

namespace {

// A point-wise operation mixing the channels non-linearly: every output point
// is a function of the same input point's colour alone. Unset points stay
// unset.
std::shared_ptr<LUT3D> mixedChannels(const std::shared_ptr<LUT3D>& cube) {
    // The result starts blank with the same size and bounds, so any point skipped below stays
    // unset.
    auto result = LUT3D::LUTOfSize(cube->size(), cube->inputLowerBound(), cube->inputUpperBound());
    cube->LUTLoopWithBlock([&](size_t r, size_t g, size_t b) {
        const std::optional<LUTColor> c = cube->colorAtR(r, g, b);
        if (!c) return;
        result->setColor(LUTColor(c->red() * c->green() + 0.1, std::sin(c->blue()) + c->red(),
                                  c->green() - c->blue() * c->blue()),
                         r, g, b);
    });
    return result;
}

} // namespace

// Pieces of kInPlacePieceSize^3 points: one piece holding the whole cube,
// exactly one full piece, and several with a partial last one. Each must give
// the operation's own whole-cube result bit for bit, unset points included.
TEST(LUT3D, TransformingInPlaceMatchesTheWholeOperation) {
    constexpr size_t kPiece = LUT3D::kInPlacePieceSize;
    for (const size_t size : {size_t(2), size_t(17), kPiece, kPiece + 1, size_t(97)}) {
        SCOPED_TRACE(size);
        // Every point of a scrambled cube but one, which stays unset.
        const auto source = scrambledCube(size);
        auto cube = LUT3D::LUTOfSize(size, 0, 1);
        // The hole sits at (size − 1, size/2, size/2); for size 2 that is (1, 1, 1).
        const auto isHole = [&](size_t r, size_t g, size_t b) {
            return r == size - 1 && g == size / 2 && b == size / 2;
        };
        source->LUTLoopWithBlock([&](size_t r, size_t g, size_t b) {
            if (!isHole(r, g, b)) cube->setColor(*source->colorAtR(r, g, b), r, g, b);
        });
        // The expected result is computed before the in-place call overwrites the cube.
        const auto expected = mixedChannels(cube);
        size_t calls = 0;
        cube->transformPointsInPlace([&](const std::shared_ptr<LUT3D>& piece) {
            ++calls;
            EXPECT_LE(piece->size(), kPiece);
            return mixedChannels(piece);
        });
        // Bit for bit, the unset mark included.
        const auto& actual = cube->latticeArray().values();
        const auto& wanted = expected->latticeArray().values();
        ASSERT_EQ(actual.size(), wanted.size());
        // memcmp compares the stored bits, so the marks of unset points must match as well as the
        // set values.
        EXPECT_EQ(std::memcmp(actual.data(), wanted.data(), actual.size() * sizeof(double)), 0);
        EXPECT_FALSE(cube->colorAtR(size - 1, size / 2, size / 2)) << "an unset point was set";
        const size_t piecePoints = std::min(size, kPiece) * std::min(size, kPiece) * std::min(size, kPiece);
        // The expected number of calls is the cube's point count divided by the points in one
        // piece, rounded up.
        EXPECT_EQ(calls, (size * size * size + piecePoints - 1) / piecePoints);
    }
}

TEST(LUT3D, TransformingInPlaceRefusesShapedCubesAndForeignResults) {
    // A cube with a shaper is refused with InvalidInputs before any piece is handed out.
    auto shaped = LUT3D::LUT3DWithShaper(
        LUT1D::LUT1DWithRedCurve({0.0, 0.25, 1.0}, {0.0, 0.25, 1.0}, {0.0, 0.25, 1.0}, 0.0, 1.0),
        *LUT3D::LUTIdentityOfSize(5, 0, 1));
    EXPECT_EQ(caughtLUTException([&] { shaped->transformPointsInPlace(mixedChannels); }).name(),
              "InvalidInputs");

    struct Case {
        const char* what;
        LUT3D::LUTPointwiseOperation operation;
    };
    // Each operation returns something that cannot replace a piece: nothing, a cube of another
    // size, curves, or a cube with a shaper.
    const std::vector<Case> cases = {
        {"nothing", [](const std::shared_ptr<LUT3D>&) { return LUTPtr(); }},
        {"another size",
         [](const std::shared_ptr<LUT3D>& piece) {
             return LUTPtr(LUT3D::LUTIdentityOfSize(piece->size() + 1, 0, 1));
         }},
        {"curves",
         [](const std::shared_ptr<LUT3D>& piece) {
             return LUTPtr(LUT1D::LUTIdentityOfSize(piece->size(), 0, 1));
         }},
        {"a shaped cube",
         [&](const std::shared_ptr<LUT3D>& piece) {
             return LUTPtr(
                 LUT3D::LUT3DWithShaper(shaped->shaper(), *LUT3D::LUTIdentityOfSize(piece->size(), 0, 1)));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto cube = scrambledCube(6);
        // The copy taken before the call lets the test confirm that a refused result leaves the
        // cube unchanged.
        const auto before = cube->copy();
        EXPECT_EQ(caughtLUTException([&] { cube->transformPointsInPlace(c.operation); }).name(),
                  "LUTCreationError");
        expectSameLattice(*cube, *before);
    }
}
