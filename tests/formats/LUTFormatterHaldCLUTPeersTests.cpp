// Hald CLUT images cross-checked against ImageMagick and FFmpeg, which make
// and apply them: the identity images they make, as TIFF and as PNG, open as
// identity cubes, and a frame through our Hald image with their filter
// matches our own apply.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include <unistd.h>

#include "../model/LUTTestSupport.h"
#include "ImageFormatTestSupport.h"
#include "PeerToolsSupport.h"
#include "lut/formats/image/LUTFormatterHaldCLUT.h"
#include "lut/model/LUTError.h"
#include "lut/preview/LUTImageProcessing.h"

namespace tintwell {
namespace {

namespace fs = std::filesystem;

using testing::kFFmpeg;
using testing::kImageMagick;

constexpr uint32_t kWidth = 16, kHeight = 8;

class HaldPeers : public ::testing::Test {
  protected:
    fs::path folder = fs::temp_directory_path() / ("tintwell-hald-peers-" + std::to_string(::getpid()));
    void SetUp() override { fs::create_directories(folder); }
    void TearDown() override { fs::remove_all(folder); }

    // Quoted for the shell. Built by appending: GCC 12 warns falsely
    // (-Wrestrict) on a string literal plus a temporary string.
    std::string path(const std::string& name) const {
        std::string quoted(1, '\'');
        quoted.append((folder / name).string()).push_back('\'');
        return quoted;
    }
    void run(const std::string& command) const { ASSERT_EQ(std::system(command.c_str()), 0) << command; }

    // The file opens, by detection, as an identity cube of level^2 points
    // within one step of its samples.
    void expectIdentity(const std::string& name, size_t level, double step) const {
        LUTError error;
        const LUTPtr lut = LUT::LUTFromURL(folder / name, &error);
        ASSERT_TRUE(lut) << error.errorName() << ": " << error.localizedDescription();
        EXPECT_EQ(lut->passthroughFileOptions().begin().key(), "haldCLUT");
        ASSERT_EQ(lut->size(), level * level);
        const auto identity = LUT3D::LUTIdentityOfSize(lut->size(), 0, 1);
        for (size_t r = 0; r < lut->size(); ++r)
            for (size_t g = 0; g < lut->size(); ++g)
                for (size_t b = 0; b < lut->size(); ++b) {
                    const auto got = lut->colorAtR(r, g, b)->rgbArray();
                    const auto expected = identity->colorAtR(r, g, b)->rgbArray();
                    for (int c = 0; c < 3; ++c)
                        ASSERT_NEAR(got[c], expected[c], step) << name << " at " << r << " " << g << " " << b;
                }
    }

    // Our Hald image of a curved grade, and a 16-bit frame.
    LUTPtr writeGradeAndFrame() const {
        const auto grade = testing::cubeFrom(36, 0, 1, testing::twisted);
        const auto& hald = LUTFormatterHaldCLUT::shared();
        testing::writeFile(folder / "grade.tiff", hald.dataFromLUT(*grade, hald.defaultOptions()));
        writeFrame();
        return LUT::LUTFromURL(folder / "grade.tiff");
    }

    // A 16-bit frame: every corner of the cube, then a spread of colours.
    void writeFrame() const {
        Bytes frame;
        for (uint32_t i = 0; i < kWidth * kHeight * 3; ++i) {
            const uint32_t pixel = i / 3, channel = i % 3;
            const uint16_t sample = pixel < 8
                                        ? ((pixel >> channel & 1) ? 65535 : 0)
                                        : static_cast<uint16_t>((pixel * 7919u + channel * 21011u) % 65536u);
            frame.push_back(static_cast<uint8_t>(sample)), frame.push_back(static_cast<uint8_t>(sample >> 8));
        }
        testing::writeFile(folder / "in.raw", frame);
    }

    // The frame through `lut` by our own apply, against the peer's output,
    // in 16-bit codes.
    void expectSameAsOurApply(const LUTPtr& lut, LUTInterpolation interpolation, long tolerance) const {
        const Bytes in = readFileBytes(folder / "in.raw"), theirs = readFileBytes(folder / "out.raw");
        ASSERT_EQ(theirs.size(), in.size());
        auto image = LUTImage::imageWithSize(kWidth, kHeight, 16, 4);
        for (size_t i = 0; i < in.size() / 2; ++i)
            image->pixels()[i / 3 * 4 + i % 3] =
                static_cast<float>((in[2 * i] | in[2 * i + 1] << 8) / 65535.0);
        const auto ours = processNSImage(lut, image, false, 0, interpolation);
        for (size_t i = 0; i < in.size() / 2; ++i) {
            const long mine = std::lround(ours->pixels()[i / 3 * 4 + i % 3] * 65535.0);
            const long code = theirs[2 * i] | theirs[2 * i + 1] << 8;
            ASSERT_LE(std::labs(mine - code), tolerance) << "pixel " << i / 3 << " channel " << i % 3;
        }
    }
};

// ImageMagick makes Hald images of any level, in 8 or 16 bits, with an
// alpha channel when asked (as image editors save them).
TEST_F(HaldPeers, ImageMagickIdentityImagesOpenAsIdentityCubes) {
    if (kImageMagick.empty()) GTEST_SKIP() << "ImageMagick (convert) was not found when building the tests";
    const struct {
        size_t level;
        int depth;
        bool alpha;
        const char* name;
    } cases[] = {
        {2, 8, false, "two.tif"},       {3, 8, false, "three.tif"}, {6, 16, false, "six.tiff"},
        {8, 8, true, "eight.tiff"},     {9, 16, true, "nine.tiff"}, {12, 8, true, "twelve.tif"},
        {12, 16, false, "twelve.tiff"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        run(kImageMagick + " hald:" + std::to_string(c.level) + " -depth " + std::to_string(c.depth) +
            (c.alpha ? " -alpha set " : " ") + path(c.name));
        expectIdentity(c.name, c.level, c.depth == 8 ? 1.0 / 255 : 1.0 / 65535);
    }
}

// The same image saved by ImageMagick as PNG and as TIFF reads as the same
// cube, sample for sample: identity images of several levels, 8 and 16
// bits, with and without alpha, and grades (a level-12 one below).
TEST_F(HaldPeers, ImageMagicksPNGImagesReadAsItsTIFFImagesOfTheSameImage) {
    if (kImageMagick.empty()) GTEST_SKIP() << "ImageMagick (convert) was not found when building the tests";
    const struct {
        size_t level;
        int depth;
        bool alpha;
        const char* grade;
        bool interlaced = false;
    } cases[] = {
        {2, 8, false, ""},
        {2, 16, true, ""},
        {8, 8, true, ""},
        {8, 16, false, ""},
        {8, 16, true, "-gamma 0.7", true},
        {8, 8, false, "-gamma 1.4 -modulate 90,60,110"},
    };
    for (const auto& c : cases) {
        const std::string name = "level-" + std::to_string(c.level) + "-" + std::to_string(c.depth) +
                                 (c.alpha ? "-rgba" : "-rgb") + (*c.grade ? "-graded" : "") +
                                 (c.interlaced ? "-interlaced" : "");
        SCOPED_TRACE(name);
        // PNG24/32/48/64: RGB or RGBA of 8 or 16 bits, never a palette;
        // interlacing (Adam7) for the PNG alone.
        const std::string png =
            std::string("PNG") + (c.depth == 8 ? (c.alpha ? "32" : "24") : (c.alpha ? "64" : "48"));
        run(kImageMagick + " hald:" + std::to_string(c.level) + " " + c.grade + " -depth " +
            std::to_string(c.depth) + (c.alpha ? " -alpha set" : "") +
            (c.interlaced ? " -interlace PNG" : "") + " +write " + png + ":" + path(name + ".png") +
            " +interlace " + path(name + ".tiff"));
        LUTError error;
        const LUTPtr fromPNG = LUT::LUTFromURL(folder / (name + ".png"), &error);
        ASSERT_TRUE(fromPNG) << error.errorName() << ": " << error.localizedDescription();
        const LUTPtr fromTIFF = LUT::LUTFromURL(folder / (name + ".tiff"));
        ASSERT_TRUE(fromTIFF);
        ASSERT_EQ(fromPNG->size(), c.level * c.level);
        EXPECT_EQ(fromPNG->passthroughFileOptions(), fromTIFF->passthroughFileOptions());
        EXPECT_TRUE(std::dynamic_pointer_cast<LUT3D>(fromPNG)->latticeArray().values() ==
                    std::dynamic_pointer_cast<LUT3D>(fromTIFF)->latticeArray().values());
        if (!*c.grade) expectIdentity(name + ".png", c.level, c.depth == 8 ? 1.0 / 255 : 1.0 / 65535);
    }
}

TEST_F(HaldPeers, FFmpegIdentityImagesOpenAsIdentityCubes) {
    if (kFFmpeg.empty()) GTEST_SKIP() << "ffmpeg was not found when building the tests";
    // The source makes its samples in whatever format follows it; left to
    // itself it makes 8-bit ones and the 16-bit file holds them widened.
    run(kFFmpeg + " -f lavfi -i haldclutsrc=level=6,format=rgb48le -frames:v 1 -pix_fmt rgb48le " +
        path("six.tiff"));
    run(kFFmpeg + " -f lavfi -i haldclutsrc=level=3,format=rgb24 -frames:v 1 -pix_fmt rgb24 " +
        path("three.tif"));
    expectIdentity("six.tiff", 6, 1.0 / 65535);
    expectIdentity("three.tif", 3, 1.0 / 255);
    // Its PNG encoder: RGB and RGBA, 8 and 16 bits. The source makes 16-bit
    // samples exactly only in little-endian order (in big-endian order they
    // are converted and come out a few codes off), which the encoder then
    // swaps into PNG's.
    const struct {
        int level;
        const char* source;
        const char* stored;
        double step;
    } pngs[] = {{6, "rgb48le", "rgb48be", 1.0 / 65535},
                {3, "rgb24", "rgb24", 1.0 / 255},
                {4, "rgba", "rgba", 1.0 / 255},
                {5, "rgba64le", "rgba64be", 1.0 / 65535}};
    for (const auto& png : pngs) {
        const std::string name = "ffmpeg-" + std::to_string(png.level) + "-" + png.stored + ".png";
        SCOPED_TRACE(name);
        run(kFFmpeg + " -f lavfi -i haldclutsrc=level=" + std::to_string(png.level) +
            ",format=" + png.source + " -frames:v 1 -pix_fmt " + png.stored + " " + path(name));
        expectIdentity(name, png.level, png.step);
    }
}

// ImageMagick interpolates a Hald image trilinearly.
TEST_F(HaldPeers, ImageMagickAppliesOurHaldImageAsOurApplyDoes) {
    if (kImageMagick.empty()) GTEST_SKIP() << "ImageMagick (convert) was not found when building the tests";
    const LUTPtr lut = writeGradeAndFrame();
    ASSERT_TRUE(lut);
    const std::string raw =
        " -size " + std::to_string(kWidth) + "x" + std::to_string(kHeight) + " -depth 16 -endian LSB ";
    run(kImageMagick + raw + "rgb:" + path("in.raw") + " " + path("grade.tiff") + " -hald-clut" + raw +
        "rgb:" + path("out.raw"));
    expectSameAsOurApply(lut, LUTInterpolation::Trilinear, 1);
}

// Trilinear interpolation of the lattice itself, as ImageMagick applies a
// Hald image. (Our picture apply resamples cubes above 64 points first, as a
// GPU cube filter would, so it is not the yardstick for larger lattices.)
LUTColor trilinear(const LUT& lut, const double* rgb) {
    const size_t last = lut.size() - 1;
    size_t low[3];
    double fraction[3];
    for (int c = 0; c < 3; ++c) {
        const double x = std::clamp(rgb[c], 0.0, 1.0) * static_cast<double>(last);
        low[c] = std::min(static_cast<size_t>(x), last - 1);
        fraction[c] = x - static_cast<double>(low[c]);
    }
    double sum[3] = {0, 0, 0};
    for (int corner = 0; corner < 8; ++corner) {
        double weight = 1;
        size_t index[3];
        for (int c = 0; c < 3; ++c) {
            const bool high = corner >> c & 1;
            index[c] = low[c] + high;
            weight *= high ? fraction[c] : 1 - fraction[c];
        }
        const auto value = lut.colorAtR(index[0], index[1], index[2])->rgbArray();
        for (int c = 0; c < 3; ++c)
            sum[c] += weight * value[c];
    }
    return {sum[0], sum[1], sum[2]};
}

// A grade ImageMagick makes at level 12 (144 points, beyond what our writer
// offers), saved with alpha as TIFF and as PNG: ImageMagick's own
// application of it is the cube we read from it, within one 16-bit step.
TEST_F(HaldPeers, ImageMagicksOwnLevelTwelveGradeAppliesAsWeReadIt) {
    if (kImageMagick.empty()) GTEST_SKIP() << "ImageMagick (convert) was not found when building the tests";
    run(kImageMagick + " hald:12 -depth 16 -gamma 0.6 -modulate 100,140,80 -alpha set +write PNG64:" +
        path("grade.png") + " " + path("grade.tiff"));
    writeFrame();
    const LUTPtr fromTIFF = LUT::LUTFromURL(folder / "grade.tiff");
    ASSERT_TRUE(fromTIFF);
    for (const char* name : {"grade.tiff", "grade.png"}) {
        SCOPED_TRACE(name);
        const LUTPtr lut = LUT::LUTFromURL(folder / name);
        ASSERT_TRUE(lut);
        ASSERT_EQ(lut->size(), 144u);
        EXPECT_TRUE(std::dynamic_pointer_cast<LUT3D>(lut)->latticeArray().values() ==
                    std::dynamic_pointer_cast<LUT3D>(fromTIFF)->latticeArray().values());
        const std::string raw =
            " -size " + std::to_string(kWidth) + "x" + std::to_string(kHeight) + " -depth 16 -endian LSB ";
        run(kImageMagick + raw + "rgb:" + path("in.raw") + " " + path(name) + " -hald-clut" + raw +
            "rgb:" + path("out.raw"));
        const Bytes in = readFileBytes(folder / "in.raw"), theirs = readFileBytes(folder / "out.raw");
        ASSERT_EQ(theirs.size(), in.size());
        for (size_t pixel = 0; pixel < in.size() / 6; ++pixel) {
            double rgb[3];
            for (int c = 0; c < 3; ++c)
                rgb[c] = (in[6 * pixel + 2 * c] | in[6 * pixel + 2 * c + 1] << 8) / 65535.0;
            const auto mine = trilinear(*lut, rgb).rgbArray();
            for (int c = 0; c < 3; ++c) {
                const long code = theirs[6 * pixel + 2 * c] | theirs[6 * pixel + 2 * c + 1] << 8;
                EXPECT_LE(std::labs(std::lround(std::clamp(mine[c], 0.0, 1.0) * 65535.0) - code), 1)
                    << "pixel " << pixel << " channel " << c;
            }
        }
    }
}

TEST_F(HaldPeers, FFmpegAppliesOurHaldImageAsOurApplyDoes) {
    if (kFFmpeg.empty()) GTEST_SKIP() << "ffmpeg was not found when building the tests";
    const LUTPtr lut = writeGradeAndFrame();
    ASSERT_TRUE(lut);
    run(kFFmpeg + " -f rawvideo -pix_fmt rgb48le -s " + std::to_string(kWidth) + "x" +
        std::to_string(kHeight) + " -i " + path("in.raw") + " -i " + path("grade.tiff") +
        " -filter_complex '[0:v][1:v]haldclut=interp=tetrahedral' -frames:v 1 -f rawvideo -pix_fmt rgb48le " +
        path("out.raw"));
    expectSameAsOurApply(lut, LUTInterpolation::Tetrahedral, 1);
}

} // namespace
} // namespace tintwell
