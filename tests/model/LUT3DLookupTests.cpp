/*
 * Checks that LUT3DLookup's batch apply gives, bit for bit, what its own per-colour colorAtColor
 * gives on each pixel. The comparison covers many cubes, both interpolations, 3 and 4 channels,
 * float and double samples, and two announced pixel counts. awkwardColors and pixelsOf build
 * interleaved input buffers, perColor computes the expected output one pixel at a time, and
 * expectSameBits compares raw bytes. A final test checks the per-colour definitions themselves
 * against grades each interpolation reproduces exactly, and checks that unset points read as 0.
 */
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "LUTTestSupport.h"
#include "lut/model/LUT3DLookup.h"

namespace tintwell {
namespace {

using testing::cubeFrom;
using testing::twisted;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Colours every lookup has to survive: NaN and infinities, values outside
// the domain, the domain's ends, lattice points (where lower and upper
// corners coincide), ties between fractions (where the tetrahedron is
// chosen by the comparisons) and random colours spread past the domain.
std::vector<LUTColor> awkwardColors(const LUT3D& cube) {
    const double lower = cube.inputLowerBound(), upper = cube.inputUpperBound(), width = upper - lower;
    // step is the spacing between neighbouring lattice points in input units.
    const double step = width / double(cube.size() - 1);
    // Maps a fraction of the domain to an input value: at(0.5) is the domain's midpoint.
    auto at = [&](double fraction) { return lower + fraction * width; };
    std::vector<LUTColor> colors;
    // LUTColor would turn non-finite values into 0 before the lookup saw
    // them: these go in as raw samples below.
    colors.emplace_back(lower, upper, lower);
    colors.emplace_back(upper, upper, upper);
    // One unit beyond each end of the domain, so the lookup must clamp or extrapolate.
    colors.emplace_back(lower - 1.0, upper + 1.0, at(0.5));
    // Equal or paired fractions make the comparisons that choose the tetrahedron tie.
    colors.emplace_back(at(0.3), at(0.3), at(0.3));
    colors.emplace_back(at(0.3), at(0.3), at(0.7));
    colors.emplace_back(at(0.7), at(0.3), at(0.3));
    colors.emplace_back(at(0.3), at(0.7), at(0.3));
    // These sit exactly on lattice points, where a cell's lower and upper corners coincide.
    colors.emplace_back(lower + step, lower + 2 * step, upper - step);
    // These fall half a step into the first and last cells, with some channels tied, near both
    // ends of the domain.
    colors.emplace_back(lower + 0.5 * step, lower + 0.5 * step, lower + 1.25 * step);
    colors.emplace_back(upper - 0.5 * step, upper - 0.25 * step, upper - 0.5 * step);
    // A fixed seed gives the same 301 colours every run. They spread 20% of the width past each
    // end.
    std::mt19937 random(11);
    std::uniform_real_distribution<double> spread(lower - 0.2 * width, upper + 0.2 * width);
    for (int i = 0; i < 301; ++i)
        colors.emplace_back(spread(random), spread(random), spread(random));
    return colors;
}

// Builds an interleaved buffer of 3 or 4 samples per pixel. The three non-finite pixels come first
// as raw samples, followed by the awkward colours.
template <class Sample> std::vector<Sample> pixelsOf(const LUT3D& cube, size_t channels) {
    std::vector<Sample> pixels;
    // Each pixel places NaN and an infinity in different channels, so each channel sees each kind.
    const Sample nonFinite[][3] = {{Sample(kNaN), 0.5, Sample(kInfinity)},
                                   {Sample(-kInfinity), Sample(kNaN), 0.25},
                                   {Sample(kInfinity), Sample(-kInfinity), Sample(kNaN)}};
    auto add = [&](Sample r, Sample g, Sample b) {
        pixels.insert(pixels.end(), {r, g, b});
        // Alpha is computed after the colour is pushed, so it varies between 0 and 0.75 from pixel
        // to pixel, which makes a misplaced copy show.
        if (channels == 4) pixels.push_back(Sample(0.125 * double(pixels.size() % 7)));
    };
    for (const auto& p : nonFinite)
        add(p[0], p[1], p[2]);
    for (const LUTColor& c : awkwardColors(cube))
        add(Sample(c.red()), Sample(c.green()), Sample(c.blue()));
    return pixels;
}

// What the lookup must give: the per-colour definition on each pixel, the
// colour's channels narrowed to the sample type, alpha copied.
template <class Sample>
std::vector<Sample> perColor(const LUT3DLookup& lookup, const std::vector<Sample>& pixels, size_t channels) {
    std::vector<Sample> expected(pixels.size());
    for (size_t i = 0; i < pixels.size(); i += channels) {
        // Building a LUTColor zeroes non-finite channels. For the raw NaN and infinity pixels,
        // apply must therefore match the lookup of those zeroed colours.
        const LUTColor color = lookup.colorAtColor(LUTColor(pixels[i], pixels[i + 1], pixels[i + 2]));
        // The lookup's double results are narrowed to the sample type only here, as apply is
        // expected to do.
        expected[i] = Sample(color.red()), expected[i + 1] = Sample(color.green());
        expected[i + 2] = Sample(color.blue());
        if (channels == 4) expected[i + 3] = pixels[i + 3];
    }
    return expected;
}

template <class Sample>
void expectSameBits(const std::vector<Sample>& actual, const std::vector<Sample>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i)
        ASSERT_EQ(std::memcmp(&actual[i], &expected[i], sizeof(Sample)), 0)
            << "sample " << i << ": " << actual[i] << " against " << expected[i];
}

// A cube with a shaper: a log-like curve over a scene-linear domain ahead of
// a lattice over [0, 1].
std::shared_ptr<LUT3D> shapedCube() {
    LUT1D::Curve curve(64);
    for (size_t i = 0; i < curve.size(); ++i)
        curve[i] = std::log2(1.0 + 15.0 * double(i) / 63.0) / 4.0;
    // The scene-linear domain [-0.0125, 16] is fed through the curve into the nine-point lattice.
    const auto shaper = LUT1D::LUT1DWithRedCurve(curve, curve, curve, -0.0125, 16.0);
    return LUT3D::LUT3DWithShaper(shaper, *cubeFrom(9, 0, 1, twisted));
}

// A cube with points never set: they read as 0.
std::shared_ptr<LUT3D> cubeWithUnsetPoints() {
    auto cube = cubeFrom(5, 0, 1, twisted);
    auto holes = LUT3D::LUTOfSize(5, 0, 1);
    for (size_t r = 0; r < 5; ++r)
        for (size_t g = 0; g < 5; ++g)
            for (size_t b = 0; b < 5; ++b)
                if ((r + g + b) % 3 != 0) holes->setColor(*cube->colorAtR(r, g, b), r, g, b);
    return holes;
}

struct LookupCase {
    std::string name;
    std::shared_ptr<LUT3D> cube;
};

// Two points is the smallest lattice with a cell, and one point has no cell at all. The wide and
// offset domains test the scaling of input values to positions.
std::vector<LookupCase> lookupCases() {
    return {{"two points", cubeFrom(2, 0, 1, twisted)},
            {"three points", cubeFrom(3, 0, 1, twisted)},
            {"33 points", cubeFrom(33, 0, 1, twisted)},
            {"domain of width 4", cubeFrom(17, -2, 2, twisted)},
            {"domain of width 2.25", cubeFrom(17, -0.25, 2, twisted)},
            {"scene-linear domain", cubeFrom(9, -0.0125, 16, twisted)},
            {"with a shaper", shapedCube()},
            {"unset points", cubeWithUnsetPoints()},
            {"one point", cubeFrom(1, 0, 1, twisted)}};
}

template <class Sample> void checkEveryCase() {
    for (const auto& c : lookupCases())
        for (auto interpolation : {LUT3DInterpolation::Tetrahedral, LUT3DInterpolation::Trilinear})
            for (size_t channels : {3, 4})
                // No pixel count, then one past the lattice's points: with and
                // without the scan for unset points.
                for (size_t pixelCount : {size_t(0), c.cube->latticeArray().pointCount() + 1}) {
                    SCOPED_TRACE(c.name +
                                 (interpolation == LUT3DInterpolation::Trilinear ? ", trilinear" : "") +
                                 ", " + std::to_string(channels) + " channels, " +
                                 std::to_string(pixelCount) + " pixels announced");
                    // The third argument announces how many pixels are coming.
                    const LUT3DLookup lookup(*c.cube, interpolation, pixelCount);
                    const std::vector<Sample> pixels = pixelsOf<Sample>(*c.cube, channels);
                    // The output is prefilled with -7 so that any sample apply leaves unwritten
                    // fails the comparison.
                    std::vector<Sample> out(pixels.size(), Sample(-7));
                    // The pixel count is the sample count divided by the channels per pixel.
                    lookup.apply(pixels.data(), out.data(), pixels.size() / channels, channels);
                    expectSameBits(out, perColor(lookup, pixels, channels));
                }
}

TEST(LUT3DLookup, GivesThePerColorResultsBitForBitInDoublePrecision) {
    checkEveryCase<double>();
}

TEST(LUT3DLookup, GivesThePerColorResultsBitForBitInSinglePrecision) {
    checkEveryCase<float>();
}

TEST(LUT3DLookup, WorksInPlace) {
    const auto cube = cubeFrom(17, 0, 1, twisted);
    for (auto interpolation : {LUT3DInterpolation::Tetrahedral, LUT3DInterpolation::Trilinear}) {
        const LUT3DLookup lookup(*cube, interpolation);
        std::vector<float> pixels = pixelsOf<float>(*cube, 4);
        // The expected values are taken before apply overwrites the shared buffer.
        const std::vector<float> expected = perColor(lookup, pixels, 4);
        // Input and output are the same buffer.
        lookup.apply(pixels.data(), pixels.data(), pixels.size() / 4, 4);
        expectSameBits(pixels, expected);
    }
}

// The per-colour definitions themselves: tetrahedral is exact for affine
// grades, trilinear for grades linear in each channel on its own, and both
// read unset points as 0.
TEST(LUT3DLookup, InterpolationsReproduceTheGradesTheyAreExactFor) {
    // Each output channel is a constant plus a weighted sum of inputs, which tetrahedral
    // interpolation reproduces exactly.
    auto affine = [](const LUTColor& c) {
        return LUTColor(0.2 + 0.5 * c.red() - 0.1 * c.blue(), 0.3 * c.green() + 0.4 * c.red(),
                        0.9 * c.blue());
    };
    // Products of distinct channels are linear in each channel on its own, which trilinear
    // interpolation reproduces exactly and tetrahedral does not.
    auto multilinear = [](const LUTColor& c) {
        return LUTColor(c.red() * c.green(), 0.2 + c.green() * c.blue(), c.red() * c.green() * c.blue());
    };
    const auto affineCube = cubeFrom(5, 0, 1, affine), multilinearCube = cubeFrom(4, 0, 1, multilinear);
    // A fixed seed gives the same 200 colours every run.
    std::mt19937 random(5);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int i = 0; i < 200; ++i) {
        const LUTColor x(unit(random), unit(random), unit(random));
        const LUTColor tetrahedral = affineCube->colorAtColor(x), wanted = affine(x);
        EXPECT_NEAR(tetrahedral.red(), wanted.red(), 1e-12);
        EXPECT_NEAR(tetrahedral.blue(), wanted.blue(), 1e-12);
        const LUTColor trilinear = LUT3DTrilinearColorAtColor(*multilinearCube, x), product = multilinear(x);
        EXPECT_NEAR(trilinear.red(), product.red(), 1e-12);
        EXPECT_NEAR(trilinear.blue(), product.blue(), 1e-12);
    }
    // Only corner (1, 1, 1) is set, to white. The other seven corners read as 0.
    auto holes = LUT3D::LUTOfSize(2, 0, 1);
    holes->setColor(LUTColor(1, 1, 1), 1, 1, 1);
    // At the centre of a single cell each corner weighs 0.5³ = 0.125, so only the white corner
    // contributes, giving 0.125.
    const LUTColor middle = LUT3DTrilinearColorAtColor(*holes, LUTColor(0.5, 0.5, 0.5));
    EXPECT_DOUBLE_EQ(middle.red(), 0.125);
}

} // namespace
} // namespace tintwell
