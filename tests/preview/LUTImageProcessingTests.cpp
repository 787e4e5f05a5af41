/*
 * Checks processNSImage, which runs a 3D or 1D LUT over a LUTImage along a numbered render path.
 * Per the in-place case names, path 0 is the filter on all cores and path 1 the filter on one
 * thread; path 2 is also exercised. The tests hold the filter paths to bitwise agreement with each
 * other and to the direct path within interpolation error. They also cover identity behaviour,
 * float range and 16-bit output depth, rejection of bad input, alpha handling, colour-space labels
 * that never change pixels, lookup over a LUT's own domain with clamping at its edge, and in-place
 * processing. The relabelling helpers, the split preview image, fitSize and an optional
 * OpenColorIO cross-check are tested too.
 */
#include <algorithm>
#include <cstring>
#include <filesystem>

#include <gtest/gtest.h>

#include "PreviewTestSupport.h"
#include "lut/model/LUT1D.h"
#include "lut/preview/LUTImageProcessing.h"
#include "lut/preview/LUTPreviewImageGenerator.h"

#ifdef TINTWELL_HAVE_OPENCOLORIO
#include <OpenColorIO/OpenColorIO.h>
#endif

namespace tintwell {
namespace {

using testing::curvedCube;
using testing::randomImage;

// Returns the largest absolute difference over the first `channels` samples of each 4-float pixel.
// The default of 3 ignores alpha, and b must hold at least as many pixels as a.
float maxDifference(const LUTImage& a, const LUTImage& b, int channels = 3) {
    float worst = 0;
    for (size_t i = 0; i < a.width() * a.height(); ++i)
        for (int c = 0; c < channels; ++c)
            worst = std::max(worst, std::fabs(a.pixels()[i * 4 + c] - b.pixels()[i * 4 + c]));
    return worst;
}

// The two filter paths must agree to the bit, for both interpolations. Each pixel is 4 floats of 4
// bytes, hence 301 * 97 * 16 bytes compared.
TEST(ProcessNSImage, FilterPathsOnAllCoresAndOnOneThreadGiveIdenticalPixels) {
    auto lut = curvedCube(33);
    auto image = randomImage(301, 97, 16);
    for (auto interpolation : {LUTInterpolation::Trilinear, LUTInterpolation::Tetrahedral}) {
        auto fast = processNSImage(lut, image, false, LUTImageRenderPathCoreImage, interpolation);
        auto software = processNSImage(lut, image, false, LUTImageRenderPathCoreImageSoftware, interpolation);
        // A null result would otherwise crash the memcmp below.
        ASSERT_TRUE(fast && software);
        ASSERT_EQ(std::memcmp(fast->pixels(), software->pixels(), 301 * 97 * 16), 0);
    }
}

TEST(ProcessNSImage, TetrahedralFilterMatchesTheDirectPathWithinFloatPrecision) {
    auto lut = curvedCube(17);
    // A float image, so that no integer quantisation hides a difference beyond the 1e-5 allowed.
    auto image = randomImage(64, 48, LUTImage::kBitsFloat);
    auto filtered =
        processNSImage(lut, image, false, LUTImageRenderPathCoreImage, LUTInterpolation::Tetrahedral);
    auto direct = processNSImage(lut, image, false, LUTImageRenderPathDirect);
    EXPECT_LT(maxDifference(*filtered, *direct), 1e-5f);
}

// Trilinear and tetrahedral interpolation are both convex combinations of the
// eight corners of the same lattice cell, so per channel they differ by at
// most the spread of the corner values.
float cellSpread(const LUT3D& lut, const float* pixel, int channel) {
    // top is the lattice index of the input 1.0; with size 9 it is 8. This helper assumes the [0,
    // 1] domain that curvedCube gives by default.
    const double top = double(lut.size() - 1);
    size_t low[3];
    for (int c = 0; c < 3; ++c)
        low[c] = std::min(size_t(std::clamp(double(pixel[c]), 0.0, 1.0) * top), lut.size() - 2);
    double lo = 1e9, hi = -1e9;
    // Bits 0, 1 and 2 of corner pick the upper index along red, green and blue. Corner 5 (binary
    // 101) is (low r + 1, low g, low b + 1).
    for (int corner = 0; corner < 8; ++corner) {
        const double v =
            lut.colorAtR(low[0] + (corner & 1), low[1] + ((corner >> 1) & 1), low[2] + (corner >> 2))
                ->rgbArray()[channel];
        lo = std::min(lo, v), hi = std::max(hi, v);
    }
    return float(hi - lo);
}

TEST(ProcessNSImage, TrilinearFilterStaysWithinTheCellSpreadOfTheDirectPath) {
    auto lut = curvedCube(9);
    auto image = randomImage(40, 30, LUTImage::kBitsFloat, 11);
    auto filtered =
        processNSImage(lut, image, false, LUTImageRenderPathCoreImage, LUTInterpolation::Trilinear);
    auto direct = processNSImage(lut, image, false, LUTImageRenderPathDirect);
    float worst = 0;
    for (size_t i = 0; i < 40 * 30; ++i)
        for (int c = 0; c < 3; ++c) {
            const float difference = std::fabs(filtered->pixels()[i * 4 + c] - direct->pixels()[i * 4 + c]);
            // Each channel's difference is bounded by the spread of its own cell's corners, plus
            // 1e-5 for float rounding.
            ASSERT_LE(difference, cellSpread(*lut, image->pixels() + i * 4, c) + 1e-5f);
            worst = std::max(worst, difference);
        }
    EXPECT_GT(worst, 0.0f); // the curved LUT really tells the two apart
}

TEST(ProcessNSImage, IdentityCubeLeavesFloatImageUnchanged) {
    auto image = randomImage(50, 20, LUTImage::kBitsFloat);
    for (int path : {0, 1, 2}) {
        // An identity cube of 33 points over [0, 1] must return the image within float rounding
        // (4e-7) on all three paths, with the label kept.
        auto output = processNSImage(LUT3D::LUTIdentityOfSize(33, 0, 1), image, true, path);
        EXPECT_LT(maxDifference(*output, *image), 4e-7f) << path;
    }
}

TEST(ProcessNSImage, FloatImagesKeepValuesOutsideTheUnitRangeIntegerImagesAre16Bit) {
    auto bright = LUT3D::LUTOfSize(2, 0, 1);
    // With only two points per axis, red output is 0 or 2 and blue equals the b index, while green
    // is always -0.5. This puts outputs on both sides of [0, 1].
    bright->LUTLoopWithBlock([&](size_t r, size_t g, size_t b) {
        bright->setColor({2.0 * r, -0.5, double(b)}, r, g, b);
    });
    auto floatImage = LUTImage::imageWithSize(1, 1, LUTImage::kBitsFloat);
    // A pixel of all 1.0 hits the corner (1, 1, 1), so the expected output is (2.0, -0.5, 1.0). A
    // float image must keep these values without clipping.
    std::fill_n(floatImage->pixels(), 4, 1.0f);
    for (int path : {0, 2}) {
        auto output = processNSImage(bright, floatImage, false, path);
        EXPECT_TRUE(output->isFloat());
        EXPECT_FLOAT_EQ(output->pixels()[0], 2.0f) << path;
        EXPECT_FLOAT_EQ(output->pixels()[1], -0.5f) << path;
    }
    auto integerImage = randomImage(3, 3, 8);
    auto output = processNSImage(curvedCube(5), integerImage, false, 0);
    // An 8-bit source comes out as 16-bit.
    EXPECT_EQ(output->bitsPerSample(), 16);
    for (size_t i = 0; i < 36; ++i) {
        // Every sample must sit on a 16-bit code: multiplied by 65535 it lies within 0.01 of an
        // integer. The loop covers 3 × 3 pixels × 4 samples = 36.
        const float code = output->pixels()[i] * 65535.0f;
        EXPECT_NEAR(code, std::round(code), 1e-2f);
    }
}

TEST(ProcessNSImage, RejectsUnknownRenderPathsEmptyImagesAndMissingLUTs) {
    auto lut = curvedCube(3);
    auto image = randomImage(2, 2, 16);
    // Path numbers outside the known ones give nullptr rather than an exception.
    for (int path : {-1, 3, 42})
        EXPECT_EQ(processNSImage(lut, image, false, path), nullptr) << path;
    // A default-constructed LUTImage is empty and is refused, as is a null LUT on the next line.
    EXPECT_EQ(processNSImage(lut, std::make_shared<LUTImage>(), false, 0), nullptr);
    EXPECT_EQ(processNSImage(nullptr, image, false, 0), nullptr);
}

TEST(ProcessNSImage, DirectPathYieldsAnOpaqueImage) {
    auto image = randomImage(4, 4, 16);
    // The direct path returns no alpha channel, and every alpha sample is set to 1.
    auto output = processNSImage(curvedCube(5), image, false, LUTImageRenderPathDirect);
    EXPECT_FALSE(output->hasAlpha());
    for (size_t i = 0; i < 16; ++i)
        EXPECT_EQ(output->pixels()[i * 4 + 3], 1.0f);
    auto filtered = processNSImage(curvedCube(5), image, false, LUTImageRenderPathCoreImage);
    EXPECT_TRUE(filtered->hasAlpha());
    image->setChannels(3); // an RGB source gains no alpha channel on the filter path
    EXPECT_FALSE(processNSImage(curvedCube(5), image, false, LUTImageRenderPathCoreImage)->hasAlpha());
    // Four channels are restored so that pixels()[i * 4 + 3] is the source's alpha again. The
    // filter path must keep it within 1e-4.
    image->setChannels(4);
    for (size_t i = 0; i < 16; ++i)
        EXPECT_NEAR(filtered->pixels()[i * 4 + 3], image->pixels()[i * 4 + 3], 1e-4f);
}

TEST(ProcessNSImage, EmbeddedColourSpaceIsOnlyALabel) {
    auto image = randomImage(8, 8, 16);
    // The profile bytes are arbitrary. The image only stores them as a label and never interprets
    // them.
    image->setColorSpace("Wide Gamut RGB", {1, 2, 3});
    auto lut = curvedCube(9);
    for (int path : {0, 2}) {
        auto relabelled = processNSImage(lut, image, false, path);
        auto preserved = processNSImage(lut, image, true, path);
        EXPECT_EQ(relabelled->colorSpaceName(), kDeviceRGBColorSpace);
        EXPECT_TRUE(relabelled->iccProfile().empty());
        EXPECT_EQ(preserved->colorSpaceName(), "Wide Gamut RGB");
        EXPECT_EQ(preserved->iccProfile(), image->iccProfile());
        // Keeping or dropping the label must not change a single pixel on either path.
        EXPECT_EQ(maxDifference(*relabelled, *preserved), 0.0f) << path;
    }
    EXPECT_EQ(image->colorSpaceName(), "Wide Gamut RGB"); // the source is untouched
}

// Three different smooth curves of 4096 entries (no resampling for the
// filter) over the domain [lower, upper].
LUTPtr curvedCurves(double lower, double upper) {
    LUT1D::Curve red(4096), green(4096), blue(4096);
    for (size_t i = 0; i < 4096; ++i) {
        // x runs evenly from 0 to 1 over the 4096 entries. The curves are x², √x and 0.2 + 0.6x,
        // so the three channels clearly differ.
        const double x = double(i) / 4095.0;
        red[i] = x * x, green[i] = std::sqrt(x), blue[i] = 0.2 + 0.6 * x;
    }
    return LUT1D::LUT1DWithRedCurve(red, green, blue, lower, upper);
}

// A scene-linear float picture: every channel runs from `low` to `high`.
LUTImagePtr rampImage(float low, float high, size_t width = 97) {
    auto image = LUTImage::imageWithSize(width, 1, LUTImage::kBitsFloat);
    for (size_t x = 0; x < width; ++x) {
        // Dividing by width - 1 puts t at exactly 0 on the first pixel and 1 on the last, so width
        // must be at least 2.
        const float t = float(x) / float(width - 1);
        float* pixel = image->pixelAt(x, 0);
        // Red rises, green falls and blue rises quadratically from low to high, so a ramp from
        // -0.5 to 8 crosses every LUT edge on every channel.
        pixel[0] = low + (high - low) * t, pixel[1] = low + (high - low) * (1 - t);
        pixel[2] = low + (high - low) * t * t, pixel[3] = 1.0f;
    }
    return image;
}

// Every path looks values up over the LUT's own domain and holds values
// beyond it at the LUT's edge, as colorAtColor does: a cube over [0, 4]
// maps 4.0 to its top, not to a quarter of the way, and a 1D LUT maps 4.0
// to its last entry, not to the zero padding of the filter's table.
TEST(ProcessNSImage, ValuesAreLookedUpOverTheLUTsOwnDomainAndHeldAtItsEdge) {
    // Each case pairs a LUT with a ramp that starts below or ends above the LUT's domain, or uses
    // a domain wider than [0, 1]. Each result is compared, per pixel, with colorAtColor on the
    // same input.
    const struct {
        const char* name;
        LUTPtr lut;
        float low, high;
    } cases[] = {{"cube [0, 2], unit values", curvedCube(17, 0.0, 2.0), 0.0f, 1.0f},
                 {"cube [0, 4], values to 8", curvedCube(17, 0.0, 4.0), -0.5f, 8.0f},
                 {"cube of 65 [0, 4], values to 8", curvedCube(65, 0.0, 4.0), 0.0f, 8.0f},
                 {"curves [0, 1], values to 8", curvedCurves(0.0, 1.0), -1.0f, 8.0f},
                 {"curves [0, 4], values to 8", curvedCurves(0.0, 4.0), 0.0f, 8.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto image = rampImage(c.low, c.high);
        // The 65-point cube reaches the filter resampled to 64 points, which
        // moves this strongly curved cube (outputs up to 13) by up to 1e-2;
        // a cropped domain would be off by whole units.
        const double tolerance = c.lut->size() == 65 ? 1e-2 : 2e-5;
        // Tetrahedral interpolation on every path, so the filter, the single-thread filter and the
        // third path must all agree with colorAtColor.
        for (int path : {0, 1, 2}) {
            auto output = processNSImage(c.lut, image, false, path, LUTInterpolation::Tetrahedral);
            for (size_t x = 0; x < image->width(); ++x) {
                const float* in = image->pixelAt(x, 0);
                const LUTColor want = c.lut->colorAtColor({in[0], in[1], in[2]});
                const float* got = output->pixelAt(x, 0);
                ASSERT_NEAR(got[0], want.red(), tolerance) << "path " << path << " x " << x;
                ASSERT_NEAR(got[1], want.green(), tolerance) << "path " << path << " x " << x;
                ASSERT_NEAR(got[2], want.blue(), tolerance) << "path " << path << " x " << x;
            }
        }
    }
}

// Working on the source's own pixels gives the same picture, depth, alpha
// and label as making a new one.
TEST(ProcessNSImage, InPlaceGivesTheSameResultAsANewImage) {
    // Cases mix cube and curves LUTs, float, 8-bit and 16-bit sources, RGB and RGBA, both filter
    // paths, and kept or dropped labels.
    const struct {
        const char* name;
        LUTPtr lut;
        int bits, channels, path;
        bool preserve;
    } cases[] = {{"cube, float RGBA, all cores", curvedCube(17, 0.0, 4.0), LUTImage::kBitsFloat, 4, 0, false},
                 {"cube, 8-bit RGB, one thread, label kept", curvedCube(9), 8, 3, 1, true},
                 {"curves, 16-bit RGBA, relabelled", curvedCurves(0.0, 1.0), 16, 4, 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto image = randomImage(37, 11, c.bits, 3);
        // Values in [0, 1] become [-0.5, 4.5], outside even the [0, 4] cube.
        std::transform(image->pixels(), image->pixels() + 37 * 11 * 4, image->pixels(),
                       [](float v) { return v * 5.0f - 0.5f; }); // values beyond every domain
        image->setChannels(c.channels);
        image->setColorSpace("Wide Gamut RGB", {1, 2, 3});
        // The expected result is computed first, because the in-place call overwrites the source.
        auto expected = processNSImage(c.lut, image, c.preserve, c.path, LUTInterpolation::Tetrahedral);
        ASSERT_TRUE(processNSImageInPlace(c.lut, image, c.preserve, c.path, LUTInterpolation::Tetrahedral));
        // 37 × 11 pixels of 4 floats is 37 * 11 * 16 bytes, compared bit for bit.
        EXPECT_EQ(std::memcmp(image->pixels(), expected->pixels(), 37 * 11 * 16), 0);
        EXPECT_EQ(image->bitsPerSample(), expected->bitsPerSample());
        EXPECT_EQ(image->channels(), expected->channels());
        EXPECT_EQ(image->colorSpaceName(), expected->colorSpaceName());
        EXPECT_EQ(image->iccProfile(), expected->iccProfile());
    }
    auto image = randomImage(4, 4, 16);
    // In-place processing is refused on the direct path and with a null LUT, and reports this by
    // returning false.
    EXPECT_FALSE(processNSImageInPlace(curvedCube(5), image, false, LUTImageRenderPathDirect));
    EXPECT_FALSE(processNSImageInPlace(nullptr, image, false, 0));
}

TEST(ImageLabels, RelabellingCopiesOnlyWhenNeeded) {
    auto image = randomImage(2, 2, 16);
    // A fresh image already counts as device RGB, so the same pointer comes back and nothing is
    // copied.
    EXPECT_EQ(tintwell_imageWithDeviceRGBColorspace(image), image);
    image->setColorSpace("Display P3");
    // A labelled image gets a new object with the device RGB label. Its 2 × 2 × 4 floats (64
    // bytes) equal the source's.
    auto relabelled = tintwell_imageWithDeviceRGBColorspace(image);
    EXPECT_NE(relabelled, image);
    EXPECT_EQ(tintwell_cgColorSpaceRef(*relabelled), kDeviceRGBColorSpace);
    EXPECT_EQ(std::memcmp(relabelled->pixels(), image->pixels(), 64), 0);
    // Preserving the embedded colour space returns the source itself.
    EXPECT_EQ(tintwell_imageByPreservingEmbeddedColorSpace(image, true), image);
    EXPECT_EQ(tintwell_imageWithDeviceRGBColorspace(std::make_shared<LUTImage>()), nullptr);
}

TEST(PreviewImageGenerator, ShowsTheUntouchedPictureUpperLeftAndTheProcessedOneLowerRight) {
    // A flat grey 0.5 picture passed through a 2-point cube whose every corner is black, so any
    // processed pixel reads 0 and any untouched one 0.5.
    auto image = LUTImage::imageWithSize(40, 40, 16);
    std::fill_n(image->pixels(), 40 * 40 * 4, 0.5f);
    auto lut = LUT3D::LUTOfSize(2, 0, 1);
    lut->LUTLoopWithBlock([&](size_t r, size_t g, size_t b) { lut->setColor({0.0, 0.0, 0.0}, r, g, b); });
    LUTPreviewImageGenerator generator(lut);
    // The requested size equals the source's, so pixel coordinates in the preview match the
    // source's.
    auto preview = generator.renderPreviewImageFromImage(image, {40, 40});
    ASSERT_TRUE(preview);
    EXPECT_FLOAT_EQ(preview->pixelAt(2, 2)[0], 0.5f);   // top left: untouched
    EXPECT_FLOAT_EQ(preview->pixelAt(37, 37)[0], 0.0f); // bottom right: through the LUT
    // The half-transparent white line lifts the black processed half.
    EXPECT_GT(preview->pixelAt(20, 20)[0], 0.3f);
    // (30, 30) is in the processed lower-right part but away from the line at (20, 20), so it
    // stays black.
    EXPECT_FLOAT_EQ(preview->pixelAt(30, 30)[0], 0.0f);
}

TEST(PreviewImageGenerator, FitSizeKeepsTheAspectRatio) {
    const auto same = LUTPreviewImageGenerator::fitSize({400, 200}, {400, 200});
    EXPECT_EQ(same.width, 400);
    // Fitting 400 × 200 into 100 × 100 scales both sides by 0.25, giving 100 × 50 and keeping the
    // 2:1 ratio.
    const auto fit = LUTPreviewImageGenerator::fitSize({400, 200}, {100, 100});
    EXPECT_FLOAT_EQ(fit.width, 100);
    EXPECT_FLOAT_EQ(fit.height, 50);
}

#ifdef TINTWELL_HAVE_OPENCOLORIO
namespace OCIO = OCIO_NAMESPACE;

// Copies the cube point by point into an OpenColorIO Lut3DTransform and runs the image's RGBA
// floats through a CPU processor. The result gives an independent reference for the same
// interpolation.
std::vector<float> throughOCIO(const LUT3D& lut, const LUTImage& image, OCIO::Interpolation interpolation) {
    auto transform = OCIO::Lut3DTransform::Create(static_cast<unsigned long>(lut.size()));
    transform->setInterpolation(interpolation);
    const size_t n = lut.size();
    // setValue takes explicit indices, so the loop order does not affect the table.
    for (size_t b = 0; b < n; ++b)
        for (size_t g = 0; g < n; ++g)
            for (size_t r = 0; r < n; ++r) {
                const LUTColor c = *lut.colorAtR(r, g, b);
                transform->setValue(r, g, b, float(c.red()), float(c.green()), float(c.blue()));
            }
    auto processor = OCIO::Config::CreateRaw()->getProcessor(transform);
    // OPTIMIZATION_NONE keeps OpenColorIO from altering the LUT before applying it.
    auto cpu = processor->getOptimizedCPUProcessor(OCIO::OPTIMIZATION_NONE);
    // apply works in place, so the image's samples are copied first. The packed description below
    // gives 4 channels per pixel.
    std::vector<float> pixels(image.pixels(), image.pixels() + image.width() * image.height() * 4);
    OCIO::PackedImageDesc desc(pixels.data(), long(image.width()), long(image.height()), 4);
    cpu->apply(desc);
    return pixels;
}

TEST(ProcessNSImage, MatchesOpenColorIOsCPUProcessorWithTheSameInterpolation) {
    auto lut = curvedCube(33);
    auto image = randomImage(128, 64, LUTImage::kBitsFloat, 5);
    const struct {
        LUTInterpolation ours;
        OCIO::Interpolation theirs;
    } cases[] = {{LUTInterpolation::Trilinear, OCIO::INTERP_LINEAR},
                 {LUTInterpolation::Tetrahedral, OCIO::INTERP_TETRAHEDRAL}};
    for (const auto& c : cases) {
        auto ours = processNSImage(lut, image, false, LUTImageRenderPathCoreImage, c.ours);
        const auto theirs = throughOCIO(*lut, *image, c.theirs);
        float worst = 0;
        // Every sample, alpha included, is compared. The filter path must pass alpha through just
        // as OpenColorIO does.
        for (size_t i = 0; i < theirs.size(); ++i)
            worst = std::max(worst, std::fabs(ours->pixels()[i] - theirs[i]));
        EXPECT_LT(worst, 1e-5f) << int(c.ours);
    }
}
#else
TEST(ProcessNSImage, MatchesOpenColorIOsCPUProcessorWithTheSameInterpolation) {
    // Without OpenColorIO the test still exists but reports itself as skipped.
    GTEST_SKIP() << "OpenColorIO is not installed: cross-check skipped";
}
#endif

} // namespace
} // namespace tintwell
