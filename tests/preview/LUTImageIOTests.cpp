/*
 * Checks that LUTImage writes picture files and reads them back: round trips across several
 * formats keep size, depth, alpha and sample values within each format's precision, an embedded
 * ICC profile built with Little CMS names the colour space and survives processing when asked to,
 * failed reads and writes raise a LUTException with a specific name, and one- and two-channel grey
 * files come back as RGBA. Each fixture test gets its own temporary folder, created in SetUp and
 * deleted in TearDown, so files from one test never reach another. A last test checks the text
 * LUTLogImageInfo prints.
 */
#include <filesystem>
#include <fstream>

#include <OpenImageIO/imageio.h>
#include <gtest/gtest.h>
#include <lcms2.h>

#include "PreviewTestSupport.h"
#include "lut/model/LUTException.h"
#include "lut/preview/LUTImageProcessing.h"

namespace tintwell {
namespace {

using testing::randomImage;

class LUTImageFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        // The folder name joins the run's random seed and the current test name, so two tests, or
        // two runs with different seeds, never share a folder.
        folder_ = std::filesystem::temp_directory_path() /
                  ("tintwell-image-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                   "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // create_directories also makes any missing parents and throws if it cannot, so a test
        // never starts without its folder.
        std::filesystem::create_directories(folder_);
    }
    // remove_all deletes whatever a test wrote, even when an assertion stopped it partway.
    void TearDown() override { std::filesystem::remove_all(folder_); }
    // Only builds a path inside the test's folder; nothing is created on disk until a test writes
    // to it.
    std::filesystem::path file(const std::string& name) const { return folder_ / name; }

    std::filesystem::path folder_;
};

// A wide-gamut (Rec. 2020 primaries) profile named `name`.
std::vector<uint8_t> wideGamutProfile(const char* name) {
    const cmsCIExyY white = {0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries = {{0.708, 0.292, 1.0}, {0.170, 0.797, 1.0}, {0.131, 0.046, 1.0}};
    // One tone curve serves all three channels, so it is freed once, after the profile has been
    // saved.
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
    cmsToneCurve* curves[3] = {gamma, gamma, gamma};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsMLU* description = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(description, "en", "US", name);
    cmsWriteTag(profile, cmsSigProfileDescriptionTag, description);
    cmsUInt32Number size = 0;
    // Calling with a null buffer only reports the serialized size; the second call fills a vector
    // of exactly that size.
    cmsSaveProfileToMem(profile, nullptr, &size);
    std::vector<uint8_t> bytes(size);
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsMLUfree(description);
    cmsFreeToneCurve(gamma);
    cmsCloseProfile(profile);
    return bytes;
}

TEST_F(LUTImageFiles, RoundTripsKeepDepthAlphaAndValuesAtFilePrecision) {
    // readBits can differ from bits: the JPEG case is written from 16 bits and read back as 8, and
    // it has no alpha. The tolerances are one 16-bit step for PNG, TIFF and DPX, none for float
    // files, and 0.08 for lossy JPEG.
    const struct {
        const char* name;
        int bits;
        int readBits;
        bool alpha;
        float tolerance;
    } cases[] = {{"a.png", 16, 16, true, 1.0f / 65535},
                 {"b.tif", 16, 16, true, 1.0f / 65535},
                 {"c.tif", LUTImage::kBitsFloat, LUTImage::kBitsFloat, true, 0.0f},
                 {"d.exr", LUTImage::kBitsFloat, LUTImage::kBitsFloat, true, 0.0f},
                 {"e.jpg", 16, 8, false, 0.08f},
                 {"f.dpx", 16, 16, true, 1.0f / 65535}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto image = randomImage(16, 8, c.bits);
        if (c.bits == LUTImage::kBitsFloat) image->pixels()[0] = 3.5f; // float files keep values above 1
        // JPEG is lossy: give it a smooth picture.
        if (std::string(c.name) == "e.jpg")
            for (size_t i = 0; i < 16 * 8 * 4; ++i)
                image->pixels()[i] = 0.5f;
        image->writeToFile(file(c.name));
        auto back = LUTImage::imageWithContentsOfFile(file(c.name));
        EXPECT_EQ(back->width(), 16u);
        EXPECT_EQ(back->height(), 8u);
        EXPECT_EQ(back->bitsPerSample(), c.readBits);
        EXPECT_EQ(back->hasAlpha(), c.alpha);
        // Without alpha, only RGB is compared. Pixels are still addressed 4 floats apart, because
        // the image keeps four samples per pixel either way.
        const int channels = c.alpha ? 4 : 3;
        for (size_t i = 0; i < 16 * 8; ++i)
            for (int k = 0; k < channels; ++k)
                ASSERT_NEAR(back->pixels()[i * 4 + k], image->pixels()[i * 4 + k], c.tolerance + 1e-7f);
    }
}

TEST_F(LUTImageFiles, EmbeddedProfileNamesTheColourSpaceAndSurvivesProcessing) {
    auto image = randomImage(8, 8, 16);
    image->setColorSpace("Wide Test RGB", wideGamutProfile("Wide Test RGB"));
    image->writeToFile(file("wide.png"));
    auto read = LUTImage::imageWithContentsOfFile(file("wide.png"));
    EXPECT_EQ(read->colorSpaceName(), "Wide Test RGB");
    // Passing true asks processNSImage to keep the source's colour space, so the TIFF written from
    // the result must still carry the wide profile's name.
    auto kept = processNSImage(testing::curvedCube(9), read, true, LUTImageRenderPathCoreImage);
    kept->writeToFile(file("kept.tif"));
    EXPECT_EQ(LUTImage::imageWithContentsOfFile(file("kept.tif"))->colorSpaceName(), "Wide Test RGB");
    // Passing false drops the label, and the written file reads back as device RGB.
    auto relabelled = processNSImage(testing::curvedCube(9), read, false, LUTImageRenderPathCoreImage);
    relabelled->writeToFile(file("device.png"));
    EXPECT_EQ(LUTImage::imageWithContentsOfFile(file("device.png"))->colorSpaceName(), kDeviceRGBColorSpace);
}

TEST_F(LUTImageFiles, UnreadableAndUnwritableFilesRaiseNamedErrors) {
    std::ofstream(file("junk.png")) << "not a picture";
    // Every action must throw a LUTException whose name() matches. Reading a file that does not
    // exist counts as a read error, and an unknown extension, a missing folder or an empty default
    // image count as write errors. A width of 2^40 pixels must fail at creation.
    const struct {
        std::function<void()> action;
        const char* name;
    } cases[] = {
        {[&] { LUTImage::imageWithContentsOfFile(file("junk.png")); }, "ImageReadError"},
        {[&] { LUTImage::imageWithContentsOfFile(file("missing.png")); }, "ImageReadError"},
        {[&] { randomImage(2, 2, 16)->writeToFile(file("x.unknownformat")); }, "ImageWriteError"},
        {[&] { randomImage(2, 2, 16)->writeToFile(file("no/such/folder/x.png")); }, "ImageWriteError"},
        {[&] { LUTImage().writeToFile(file("empty.png")); }, "ImageWriteError"},
        {[&] { LUTImage::imageWithSize(size_t(1) << 40, 2); }, "ImageCreationError"},
    };
    for (const auto& c : cases) {
        try {
            c.action();
            // Reached only if the action returned normally. An exception of any other type escapes
            // the loop and fails the test.
            ADD_FAILURE() << "no exception, expected " << c.name;
        } catch (const LUTException& e) {
            EXPECT_EQ(e.name(), c.name);
        }
    }
}

TEST_F(LUTImageFiles, GreyAndGreyAlphaFilesBecomeRGBA) {
    for (int channels : {1, 2}) {
        SCOPED_TRACE(channels);
        const std::string path = file("grey" + std::to_string(channels) + ".png").string();
        // A 4 by 2 picture with channels samples per pixel. For the two-channel file, i * 30 wraps
        // past 255; the checks read expected values from the stored bytes, so the wrap does not
        // matter.
        std::vector<uint8_t> samples(4 * 2 * channels);
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = uint8_t(i * 30);
        auto output = OIIO::ImageOutput::create(path);
        OIIO::ImageSpec spec(4, 2, channels, OIIO::TypeDesc::UINT8);
        // Marks the second channel of the grey-alpha file as alpha.
        if (channels == 2) spec.alpha_channel = 1;
        spec.attribute("oiio:UnassociatedAlpha", 1); // store the samples as given
        ASSERT_TRUE(output->open(path, spec));
        ASSERT_TRUE(output->write_image(OIIO::TypeDesc::UINT8, samples.data()));
        output->close();
        auto image = LUTImage::imageWithContentsOfFile(path);
        EXPECT_EQ(image->bitsPerSample(), 8);
        EXPECT_EQ(image->hasAlpha(), channels == 2);
        // (3, 1) is the last of the 8 pixels, index 7, so its grey sample is samples[7 *
        // channels].
        const float* last = image->pixelAt(3, 1);
        const float grey = float(samples[7 * channels]) / 255.0f;
        EXPECT_FLOAT_EQ(last[0], grey);
        EXPECT_FLOAT_EQ(last[1], grey);
        EXPECT_FLOAT_EQ(last[2], grey);
        // With two channels, the alpha is the byte just after the grey one (index 15). A grey-only
        // file must come back opaque.
        EXPECT_FLOAT_EQ(last[3], channels == 2 ? float(samples[7 * 2 + 1]) / 255.0f : 1.0f);
    }
}

// A 16-bit RGBA image should report 16 bits per sample and 4 × 16 = 64 bits per pixel.
TEST(LUTLogImageInfo, LogsColourSpaceAndDepths) {
    auto image = randomImage(2, 2, 16);
    std::FILE* log = std::tmpfile();
    LUTLogImageInfo(*image, log);
    // The log is rewound before reading, because writing leaves the position at the end.
    std::rewind(log);
    char text[256] = {};
    // At most 255 bytes are read, so the zeroed buffer always keeps a terminator.
    const size_t length = std::fread(text, 1, sizeof text - 1, log);
    std::fclose(log);
    EXPECT_EQ(std::string(text, length),
              "Color Space: device RGB\nBits Per Sample: 16\nBits Per Pixel: 64\n");
}

} // namespace
} // namespace tintwell
