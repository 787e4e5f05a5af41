// Resolve DAT files we write, cross-checked against FFmpeg's lut3d filter,
// which reads them: a test frame through the filter and through our own
// apply agree within one 16-bit step. Only files of 33 points, which carry
// no size line: FFmpeg 5.1 fails on the size line.
#include <cmath>
#include <cstdlib>
#include <random>

#include <gtest/gtest.h>

#include "../model/LUTTestSupport.h"
#include "TextFormatTestSupport.h"
#include "lut/formats/formatters/LUTFormatterResolveDAT.h"
#include "lut/preview/LUTImageProcessing.h"

namespace tintwell {
namespace {

#ifdef TINTWELL_FFMPEG_PATH

using testing::cubeFrom;
using testing::twisted;

constexpr size_t kWidth = 16, kHeight = 8;

// RGB 16-bit samples: the lattice's corners and edges, then random values.
std::vector<uint16_t> testFrame() {
    std::vector<uint16_t> samples;
    for (int corner = 0; corner < 8; ++corner)
        for (int channel = 0; channel < 3; ++channel)
            samples.push_back(corner & (1 << channel) ? 65535 : 0);
    std::mt19937 random(5);
    std::uniform_int_distribution<int> value(0, 65535);
    while (samples.size() < kWidth * kHeight * 3)
        samples.push_back(static_cast<uint16_t>(value(random)));
    return samples;
}

Bytes littleEndian(const std::vector<uint16_t>& samples) {
    Bytes bytes;
    for (uint16_t sample : samples)
        bytes.insert(bytes.end(), {static_cast<uint8_t>(sample & 0xFF), static_cast<uint8_t>(sample >> 8)});
    return bytes;
}

// Our apply: the cube filter, tetrahedral, as `tintwell apply` does it; the
// 16-bit codes of its output.
std::vector<long> ourOutput(const LUTPtr& lut, const std::vector<uint16_t>& samples) {
    auto image = LUTImage::imageWithSize(kWidth, kHeight, 16, 4);
    for (size_t pixel = 0; pixel < kWidth * kHeight; ++pixel)
        for (size_t channel = 0; channel < 3; ++channel)
            image->pixels()[4 * pixel + channel] = static_cast<float>(samples[3 * pixel + channel] / 65535.0);
    const auto output = processNSImage(lut, image, false, 0, LUTInterpolation::Tetrahedral);
    std::vector<long> codes;
    for (size_t pixel = 0; pixel < kWidth * kHeight; ++pixel)
        for (size_t channel = 0; channel < 3; ++channel)
            codes.push_back(std::lround(output->pixels()[4 * pixel + channel] * 65535.0));
    return codes;
}

class ResolveDATFFmpegCrossCheck : public testing::TemporaryFolderTest {};

TEST_F(ResolveDATFFmpegCrossCheck, ThirtyThreePointFilesApplyAsOurOwnApplyDoes) {
    const auto& resolveDAT = LUTFormatterResolveDAT::shared();
    const std::string text =
        resolveDAT.stringFromLUT(*cubeFrom(33, 0, 1, twisted), resolveDAT.defaultOptions());
    ASSERT_EQ(text.find("3DLUTSIZE"), std::string::npos);
    const auto lutFile = write("grade.dat", text);
    const LUTPtr ours = LUT::LUTFromURL(lutFile);
    ASSERT_NE(ours, nullptr);

    const std::vector<uint16_t> frame = testFrame();
    const auto input = write("in.raw", littleEndian(frame));
    const auto output = folder_ / "out.raw";
    const std::string size = std::to_string(kWidth) + "x" + std::to_string(kHeight);
    const std::string command =
        std::string(TINTWELL_FFMPEG_PATH) + " -nostdin -loglevel error -y -f rawvideo -pix_fmt rgb48le -s " +
        size + " -i '" + input.string() + "' -vf \"lut3d=file='" + lutFile.string() +
        "':interp=tetrahedral\" -f rawvideo -pix_fmt rgb48le '" + output.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const Bytes theirs = readFileBytes(output);
    ASSERT_EQ(theirs.size(), frame.size() * 2);

    const std::vector<long> mine = ourOutput(ours, frame);
    for (size_t i = 0; i < frame.size(); ++i) {
        const long code = theirs[2 * i] | theirs[2 * i + 1] << 8;
        ASSERT_LE(std::labs(mine[i] - code), 1) << "pixel " << i / 3 << " channel " << i % 3;
    }
}

#else

TEST(ResolveDATFFmpegCrossCheck, Skipped) {
    GTEST_SKIP() << "ffmpeg was not found when building the tests";
}

#endif

} // namespace
} // namespace tintwell
