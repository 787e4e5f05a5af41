/*
 * Tests the software cube kernel, the CIColorCube filter set-up and the 1D filter. For the cube
 * kernel, the vectorised apply and the plain applyScalar must give identical bits on awkward
 * input. Inputs are clamped to the domain, NaN goes to the low end and alpha passes through.
 * latticeKernel stays within single precision of the double-precision LUT3D lookups. For the
 * filters, cubes larger than 64 are resampled, filters are found by name and missing inputs are
 * reported. The 1D kernel reads tables made of whole 4096-entry rows: each channel interpolates in
 * its own curve, inputs past the data read the edge entry, and a domain can be set.
 */
#include <cmath>
#include <cstring>
#include <limits>

#include <gtest/gtest.h>

#include "PreviewTestSupport.h"
#include "lut/model/LUT3DLookup.h"
#include "lut/model/LUTException.h"
#include "lut/preview/LUTBitmapData.h"
#include "lut/preview/LUTCubeFilter.h"
#include "lut/preview/LUTImageProcessing.h"
#include "lut/preview/ZKLUT1DFilter.h"

namespace tintwell {
namespace {

using testing::curvedCube;
using testing::randomImage;

// Pixels with every edge a kernel has to survive: out of range, NaN, infinite,
// exactly on lattice points, and a row length that is not a multiple of 8.
std::vector<float> awkwardPixels() {
    // Six hand-picked pixels (24 floats) plus 123 random ones, 129 in all. That is sixteen vectors
    // of eight and a single leftover pixel.
    std::vector<float> pixels = {0,
                                 0,
                                 0,
                                 1,
                                 1,
                                 1,
                                 1,
                                 0.5f,
                                 -0.5f,
                                 2.0f,
                                 0.5f,
                                 0.25f,
                                 std::numeric_limits<float>::quiet_NaN(),
                                 0.3f,
                                 std::numeric_limits<float>::infinity(),
                                 0.75f,
                                 0.5f,
                                 0.5f,
                                 0.5f,
                                 0.0f,
                                 0.125f,
                                 0.875f,
                                 0.999999f,
                                 1.0f};
    // A fixed seed gives the same random pixels on every run, so both loops in a test see the same
    // input.
    std::mt19937 random(3);
    std::uniform_real_distribution<float> wide(-0.2f, 1.2f);
    for (int i = 0; i < 4 * 123; ++i)
        pixels.push_back(wide(random));
    return pixels;
}

TEST(LUTCubeKernel, VectorisedAndPlainLoopsGiveIdenticalPixels) {
    const Bytes data = *bitmapDataWithType(*curvedCube(33), LUTDataTypeFloat32RGBA);
    for (auto interpolation : {LUTInterpolation::Trilinear, LUTInterpolation::Tetrahedral}) {
        const LUTCubeKernel kernel(33, data, interpolation);
        std::vector<float> fast = awkwardPixels(), plain = fast;
        kernel.apply(fast.data(), fast.size() / 4);
        kernel.applyScalar(plain.data(), plain.size() / 4);
        // memcmp compares bits, so NaN outputs also have to match; a floating-point equality check
        // would fail on them.
        ASSERT_EQ(std::memcmp(fast.data(), plain.data(), fast.size() * sizeof(float)), 0);
    }
}

TEST(LUTCubeKernel, ClampsInputsCarriesAlphaAndMapsNaNToTheLowEnd) {
    auto lut = curvedCube(17);
    const LUTCubeKernel kernel(17, *bitmapDataWithType(*lut, LUTDataTypeFloat32RGBA),
                               LUTInterpolation::Trilinear);
    // The first pixel clamps -1 to red index 0 and 5 to green index 16, and its NaN blue reads
    // index 0, giving lattice point (0, 16, 0). The second pixel, (1, 0, 0), lands on corner (16,
    // 0, 0).
    float pixels[8] = {-1.0f, 5.0f, std::numeric_limits<float>::quiet_NaN(), 0.25f, 1, 0, 0, 0.75f};
    kernel.apply(pixels, 2);
    const LUTColor low = *lut->colorAtR(0, 16, 0), corner = *lut->colorAtR(16, 0, 0);
    EXPECT_NEAR(pixels[0], low.red(), 1e-6);
    EXPECT_NEAR(pixels[1], low.green(), 1e-6);
    EXPECT_NEAR(pixels[2], low.blue(), 1e-6);
    EXPECT_EQ(pixels[3], 0.25f);
    EXPECT_NEAR(pixels[4], corner.red(), 1e-6);
    EXPECT_EQ(pixels[7], 0.75f);
}

// A cube over [0, 4]: 4.0 and anything above reach the last lattice point,
// values inside interpolate as the LUT itself does.
TEST(LUTCubeKernel, LooksUpOverTheCubesDomain) {
    // Seventeen points over 0..4 give a step of 0.25. So input 2 is index 8, 1 is index 4 and 3 is
    // index 12, as checked below.
    auto lut = curvedCube(17, 0.0, 4.0);
    const Bytes data = *bitmapDataWithType(*lut, LUTDataTypeFloat32RGBA);
    for (auto interpolation : {LUTInterpolation::Trilinear, LUTInterpolation::Tetrahedral}) {
        const LUTCubeKernel kernel(17, data, interpolation, 0.0, 4.0);
        // Three pixels: one at or above the top on every channel, one exactly on a lattice point,
        // and one below and inside the domain.
        std::vector<float> fast = {4.0f, 8.0f, 100.0f, 1, 2.0f, 1.0f, 3.0f, 1, -1.0f, 0.0f, 0.5f, 1};
        fast.resize(4 * 9, 0.25f); // a full vector of eight and a tail
        std::vector<float> plain = fast;
        kernel.apply(fast.data(), fast.size() / 4);
        kernel.applyScalar(plain.data(), plain.size() / 4);
        ASSERT_EQ(std::memcmp(fast.data(), plain.data(), fast.size() * sizeof(float)), 0);
        // Outputs reach 32 here: compare at single precision.
        const LUTColor top = *lut->colorAtR(16, 16, 16);
        EXPECT_FLOAT_EQ(fast[0], float(top.red()));
        EXPECT_FLOAT_EQ(fast[1], float(top.green()));
        EXPECT_FLOAT_EQ(fast[2], float(top.blue()));
        const LUTColor onLattice = *lut->colorAtR(8, 4, 12); // inputs 2, 1, 3
        EXPECT_FLOAT_EQ(fast[4], float(onLattice.red()));
        EXPECT_FLOAT_EQ(fast[5], float(onLattice.green()));
        EXPECT_FLOAT_EQ(fast[6], float(onLattice.blue()));
        const LUTColor low = *lut->colorAtR(0, 0, 2); // -1 held at 0; 0.5 is two steps
        EXPECT_FLOAT_EQ(fast[8], float(low.red()));
        EXPECT_FLOAT_EQ(fast[10], float(low.blue()));
    }
    // A lower bound above the upper bound is refused.
    EXPECT_THROW(LUTCubeKernel(17, data, LUTInterpolation::Trilinear, 2.0, 1.0), LUTException);
}

TEST(LUTCubeKernel, RefusesSizesAboveTheEngineLimitAndShortData) {
    // Size 65 is refused even when the data holds all 65³ sixteen-byte entries.
    EXPECT_THROW(LUTCubeKernel(65, Bytes(65 * 65 * 65 * 16), LUTInterpolation::Trilinear), LUTException);
    // One hundred bytes is far short of the 17³ × 16 that a 17-point cube needs.
    EXPECT_THROW(LUTCubeKernel(17, Bytes(100), LUTInterpolation::Trilinear), LUTException);
}

// The kernel on a cube's own lattice: any size, the lattice's domain,
// non-finite inputs looked up as 0 (as LUT3D::colorAtColor reads them), and
// the plain and vectorised loops still identical.
TEST(LUTCubeKernel, LatticeKernelLooksUpAsTheCubeReadsColours) {
    const struct {
        size_t size;
        double lower, upper;
    } cases[] = {{2, 0.0, 1.0}, {33, 0.0, 1.0}, {65, 0.0, 1.0}, {17, -0.25, 2.0}, {9, -0.0125, 16.0}};
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    for (const auto& c : cases)
        for (auto interpolation : {LUTInterpolation::Trilinear, LUTInterpolation::Tetrahedral}) {
            SCOPED_TRACE(std::to_string(c.size) + " points over " + std::to_string(c.lower) + " to " +
                         std::to_string(c.upper));
            const auto cube = curvedCube(c.size, c.lower, c.upper);
            const auto kernel = LUTCubeKernel::latticeKernel(*cube, interpolation);
            std::vector<float> fast = awkwardPixels();
            // Moves each unit-range colour into the case's domain while leaving alpha alone. For
            // -0.25..2, 0.5 becomes -0.25 + 0.5 × 2.25 = 0.875.
            const float width = float(c.upper - c.lower);
            for (size_t i = 0; i < fast.size(); i += 4)
                for (size_t k = 0; k < 3; ++k)
                    fast[i + k] = float(c.lower) + fast[i + k] * width;
            // Non-finite samples in a full vector of eight, then their finite
            // stand-ins: both halves must agree.
            const std::vector<float> nonFinite = {nan, inf, -inf, 1,    -inf, nan, inf,  1, inf,  -inf, nan,
                                                  1,   nan, nan,  nan,  1,    0,   inf,  0, 1,    0,    0,
                                                  0,   1,   0,    0.5f, 0,    1,   0.5f, 0, -inf, 1};
            std::vector<float> zeros = nonFinite;
            for (float& v : zeros)
                if (!std::isfinite(v)) v = 0.0f;
            // The 32 zeroed floats go in first and the non-finite ones are placed before them. The
            // buffer then starts with eight non-finite pixels followed by their eight finite
            // copies, and the check after apply compares these two halves.
            fast.insert(fast.begin(), zeros.begin(), zeros.end());
            fast.insert(fast.begin(), nonFinite.begin(), nonFinite.end());
            std::vector<float> plain = fast;
            // The untouched inputs are kept to build the expected colours and to check alpha after
            // both loops have written in place.
            const std::vector<float> inputs = fast;
            kernel.apply(fast.data(), fast.size() / 4);
            kernel.applyScalar(plain.data(), plain.size() / 4);
            ASSERT_EQ(std::memcmp(fast.data(), plain.data(), fast.size() * sizeof(float)), 0);
            ASSERT_EQ(std::memcmp(fast.data(), fast.data() + 32, 32 * sizeof(float)), 0);
            // Single precision against the double-precision definitions.
            for (size_t i = 0; i < fast.size(); i += 4) {
                const LUTColor input(inputs[i], inputs[i + 1], inputs[i + 2]);
                // The trilinear kernel is held to LUT3DTrilinearColorAtColor and the tetrahedral
                // kernel to the cube's own colorAtColor.
                const LUTColor exact = interpolation == LUTInterpolation::Trilinear
                                           ? LUT3DTrilinearColorAtColor(*cube, input)
                                           : cube->colorAtColor(input);
                for (size_t k = 0; k < 3; ++k)
                    EXPECT_NEAR(fast[i + k], exact.rgbArray()[k],
                                2e-5 * (1.0 + std::fabs(exact.rgbArray()[k])))
                        << "pixel " << i / 4;
                // Alpha is compared by bits, so it must come through unchanged, down to the sign
                // of zero.
                EXPECT_EQ(std::memcmp(&fast[i + 3], &inputs[i + 3], sizeof(float)), 0);
            }
        }
}

TEST(LUTCubeFilter, LargeCubesAreResampledToSixtyFourOthersKeptAsTheyAre) {
    // Only the 65-point cube is resampled, to 64. Sizes of 64 and below keep their own dimension.
    const struct { size_t size, dimension; } cases[] = {{65, 64}, {64, 64}, {33, 33}, {2, 2}};
    for (const auto& c : cases) {
        auto filter = coreImageFilterWithColorSpace(*curvedCube(c.size), std::nullopt);
        ASSERT_TRUE(filter);
        EXPECT_EQ(filter->filterName(), "CIColorCube");
        EXPECT_EQ(std::get<double>(filter->valueForKey("inputCubeDimension")), double(c.dimension)) << c.size;
        // The cube data is dimension³ entries of 16 bytes, so the 65-point cube sends 64³ × 16.
        EXPECT_EQ(std::get<Bytes>(filter->valueForKey("inputCubeData")).size(),
                  c.dimension * c.dimension * c.dimension * 16);
    }
    auto withSpace = coreImageFilterWithColorSpace(*curvedCube(5), std::string("Display P3"));
    EXPECT_EQ(withSpace->filterName(), "CIColorCubeWithColorSpace");
    EXPECT_EQ(std::get<std::string>(withSpace->valueForKey("inputColorSpace")), "Display P3");
}

TEST(LUTCubeFilter, EngineKnowsFiltersByNameAndReportsMissingImage) {
    for (const char* name :
         {"CIColorCube", "CIColorCubeWithColorSpace", "ZKLUT1DFilter", "ZKLUT1DFilterWithColorSpace"})
        EXPECT_NE(LUTFilterWithName(name), nullptr) << name;
    EXPECT_EQ(LUTFilterWithName("CINoSuchFilter"), nullptr);
    auto filter = LUTFilterWithName("CIColorCube");
    try {
        // Asking for output before inputImage is set throws FilterInputError.
        filter->outputImage();
        FAIL() << "no exception";
    } catch (const LUTException& e) {
        EXPECT_EQ(e.name(), "FilterInputError");
    }
}

// --- 1D filter ----------------------------------------------------------------

float floatAt(const Bytes& data, size_t index) {
    float value;
    std::memcpy(&value, data.data() + index * sizeof(float), sizeof value);
    return value;
}

TEST(ZKLUT1DFilter, IdentityDataOfOneHundredEntriesStepsByOneNinetyNinth) {
    const Bytes data = ZKLUT1DFilter::identityLUTDataOfSize(100);
    // One hundred entries of four floats.
    ASSERT_EQ(data.size(), 1600u);
    for (size_t i : {0, 1, 2, 50, 99}) {
        // Entry i holds i/99, computed in double and then narrowed. For example, entry 50 holds
        // 50/99 ≈ 0.505.
        EXPECT_EQ(floatAt(data, i * 4), static_cast<float>(double(i) / 99.0));
        EXPECT_EQ(floatAt(data, i * 4 + 2), floatAt(data, i * 4));
        EXPECT_EQ(floatAt(data, i * 4 + 3), 1.0f);
    }
    // 5 is halfway through 0..10, so it maps halfway through 100..200, giving 150.
    EXPECT_EQ(ZKLUT1DFilter::remapValue(5, 0, 10, 100, 200), 150.0);
}

TEST(ZKLUT1DFilter, TableDataIsZeroExtendedOrCutToWholeRows) {
    // Ten bytes are padded with zeros to one whole row of 4096 × 16 = 65536 bytes.
    EXPECT_EQ(ZKLUT1DFilterKernel::tableDataForSize(Bytes(10, 1), 100).size(), 65536u);
    // Size 4097 needs two rows, so three rows of data are cut to two.
    const Bytes cut = ZKLUT1DFilterKernel::tableDataForSize(Bytes(65536 * 3, 1), 4097);
    EXPECT_EQ(cut.size(), 2u * 65536u);
    // The sixteen given bytes are kept and the rest of the row is filled with zeros.
    const Bytes extended = ZKLUT1DFilterKernel::tableDataForSize(Bytes(16, 7), 1);
    EXPECT_EQ(extended[15], 7);
    EXPECT_EQ(extended[16], 0);
}

// A 4096-entry table whose red curve is i, green 2i and blue 3i.
Bytes rampTable(size_t n) {
    // n entries of 16 bytes: three ramp channels and an alpha of 1.
    Bytes data(n * 16);
    for (size_t i = 0; i < n; ++i) {
        const float entry[4] = {float(i), float(2 * i), float(3 * i), 1.0f};
        std::memcpy(data.data() + i * 16, entry, sizeof entry);
    }
    return data;
}

TEST(ZKLUT1DFilter, KernelInterpolatesEachChannelInItsOwnCurve) {
    const ZKLUT1DFilterKernel kernel(rampTable(4096), 4096);
    const struct {
        float input, red;
    } cases[] = {{0.0f, 0.0f}, {1.0f, 4095.0f}, {0.5f, 2047.5f}, {0.25f, 1023.75f}};
    for (const auto& c : cases) {
        float pixel[4] = {c.input, c.input, c.input, 0.3f};
        kernel.apply(pixel, 1);
        EXPECT_FLOAT_EQ(pixel[0], c.red) << c.input;
        EXPECT_FLOAT_EQ(pixel[1], 2 * c.red) << c.input;
        EXPECT_FLOAT_EQ(pixel[2], 3 * c.red) << c.input;
        EXPECT_EQ(pixel[3], 0.3f);
    }
}

TEST(ZKLUT1DFilter, InputsBeyondTheTableReadItsEdge) {
    // One hundred entries sit in a 4096-entry row whose remaining entries are zero.
    const ZKLUT1DFilterKernel kernel(rampTable(100), 100);
    // 1.5 x 99 = 148.5 lies past the 100 entries, inside the zero-filled
    // row: it must read the last entry, not the padding. -2 lies before the
    // table; huge and NaN values must not overflow.
    float pixel[8] = {1.5f, -2.0f, 1e30f, 1, std::numeric_limits<float>::quiet_NaN(), -1e30f, 4.0f, 1};
    kernel.apply(pixel, 2);
    // Red 1.5 reads the last entry, 99. Green -2 reads entry 0, and blue 1e30 reads entry 99, so 3
    // × 99. In the second pixel, NaN and -1e30 read 0 and 4.0 reads 297.
    EXPECT_EQ(pixel[0], 99.0f);
    EXPECT_EQ(pixel[1], 0.0f);
    EXPECT_EQ(pixel[2], 3 * 99.0f);
    EXPECT_EQ(pixel[4], 0.0f);
    EXPECT_EQ(pixel[5], 0.0f);
    EXPECT_EQ(pixel[6], 3 * 99.0f);
}

// Entry 0 stands for the domain's low end and the last entry for its top.
TEST(ZKLUT1DFilter, KernelLooksUpOverTheTablesDomain) {
    // 101 entries over -1..4 step by 0.05. So 1.5 is (1.5 + 1) / 5 × 100 = 50 and 0 is 20. Inputs
    // of 8 and -3 clamp to 100 and 0.
    const ZKLUT1DFilterKernel kernel(rampTable(101), 101, -1.0, 4.0);
    const struct {
        float input, red;
    } cases[] = {{-1.0f, 0.0f}, {4.0f, 100.0f}, {1.5f, 50.0f}, {0.0f, 20.0f}, {8.0f, 100.0f}, {-3.0f, 0.0f}};
    for (const auto& c : cases) {
        float pixel[4] = {c.input, c.input, c.input, 1};
        kernel.apply(pixel, 1);
        EXPECT_NEAR(pixel[0], c.red, 2e-5f) << c.input;
        EXPECT_NEAR(pixel[2], 3 * c.red, 6e-5f) << c.input;
    }
    // An empty domain, with lower equal to upper, is refused.
    EXPECT_THROW(ZKLUT1DFilterKernel(rampTable(4), 4, 1.0, 1.0), LUTException);
}

TEST(ZKLUT1DFilter, DefaultsAttributesAndSizeLimit) {
    auto filter = LUTFilterWithName("ZKLUT1DFilterWithColorSpace");
    // A new filter reports a size of 100 and kDeviceRGBColorSpace before anything is set.
    EXPECT_EQ(std::get<double>(filter->valueForKey("inputSize")), 100.0);
    EXPECT_EQ(std::get<std::string>(filter->valueForKey("inputColorSpace")), kDeviceRGBColorSpace);
    const auto attributes = static_cast<ZKLUT1DFilter&>(*filter).customAttributes();
    EXPECT_EQ(std::get<std::string>(attributes.at("displayName")), "LUT1DWithColorSpace");
    EXPECT_EQ(std::get<std::string>(attributes.at("filterName")), "ZKLUT1DFilterWithColorSpace");

    filter->setValue("inputImage", LUTFilterImage::imageWithImage(randomImage(3, 2, 16)));
    // A size of 1e12 is accepted by setValue, but outputImage then throws.
    filter->setValue("inputSize", 1e12);
    EXPECT_THROW(filter->outputImage(), LUTException);
}

TEST(ZKLUT1DFilter, DefaultIdentityFilterLeavesInRangePixelsAlone) {
    // Only the image is set, so the result comes from the filter's default table. In-range samples
    // must come back within 2e-7.
    auto filter = LUTFilterWithName("ZKLUT1DFilter");
    auto image = randomImage(17, 5, LUTImage::kBitsFloat);
    filter->setValue("inputImage", LUTFilterImage::imageWithImage(image));
    auto output = LUTNSImageFromCIImage(*filter->outputImage(), true);
    for (size_t i = 0; i < 17 * 5 * 4; ++i)
        ASSERT_NEAR(output->pixels()[i], image->pixels()[i], 2e-7f);
}

} // namespace
} // namespace tintwell
