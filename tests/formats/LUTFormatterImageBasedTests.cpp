// What is peculiar to the image formats (Hald CLUT, CMS test pattern,
// unwrapped cube): the image each lattice size gives, how pixels map to
// lattice points, what the file records, and every image they refuse.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include <unistd.h>

#include "../model/LUTTestSupport.h"
#include "ImageFormatTestSupport.h"
#include "lut/formats/image/LUTFormatterCMSTestPattern.h"
#include "lut/formats/image/LUTFormatterHaldCLUT.h"
#include "lut/formats/image/LUTFormatterUnwrappedTexture.h"
#include "lut/model/LUT1D.h"
#include "lut/model/LUTError.h"
#include "lut/model/LUTException.h"

namespace tintwell {
namespace {

namespace fs = std::filesystem;
using testing::caughtLUTException;
using testing::cubeFrom;
using testing::handMadePNGData;
using testing::HandMadeTIFF;
using testing::handMadeTIFFData;
using testing::twisted;

// The three shared image formatters, reached through functions so that test tables can hold them
// as plain function pointers and call them when a case runs.
const LUTFormatterImageBased& hald() {
    return LUTFormatterHaldCLUT::shared();
}
const LUTFormatterImageBased& cms() {
    return LUTFormatterCMSTestPattern::shared();
}
const LUTFormatterImageBased& unwrapped() {
    return LUTFormatterUnwrappedTexture::shared();
}

// Starts from the formatter's own defaults and changes only the bitDepth entry under the
// formatter's ID, so every other option stays at its default.
Dictionary optionsWithBitDepth(const LUTFormatter& formatter, int bitDepth) {
    Dictionary options = formatter.defaultOptions();
    options[formatter.formatterID()]["bitDepth"] = bitDepth;
    return options;
}

// Writes at 8 bits unless asked otherwise; tests that check pixels to within half a 16-bit code
// pass 16.
Bytes written(const LUTFormatter& formatter, const LUT& lut, int bitDepth = 8) {
    return formatter.dataFromLUT(lut, optionsWithBitDepth(formatter, bitDepth));
}

// Turns written TIFF bytes back into a bitmap, so a test can read or paint single pixels.
LUTBitmap decoded(const Bytes& data) {
    return LUTTIFFImage(data, "Test").bitmap();
}

// The reverse of decoded: an edited bitmap becomes TIFF bytes that the formatters' readers take.
Bytes encoded(const LUTBitmap& bitmap) {
    return TIFFDataFromBitmap(bitmap, "Test");
}

// Largest absolute difference over every channel of every lattice point, walked at a's size. b
// must have at least a.size() points per axis. The result is 0 only when all samples match
// exactly.
double largestLatticeDifference(const LUT3D& a, const LUT& b) {
    double largest = 0;
    for (size_t r = 0; r < a.size(); ++r)
        for (size_t g = 0; g < a.size(); ++g)
            for (size_t bl = 0; bl < a.size(); ++bl) {
                const auto x = a.colorAtR(r, g, bl)->rgbArray(), y = b.colorAtR(r, g, bl)->rgbArray();
                for (int c = 0; c < 3; ++c)
                    largest = std::max(largest, std::abs(x[c] - y[c]));
            }
    return largest;
}

// A scratch folder named by process ID. SetUp creates it and TearDown removes it with all its
// contents, so each test starts with it empty. Writing the same name twice overwrites the earlier
// file.
class ImageFormatFolder : public ::testing::Test {
  protected:
    fs::path folder = fs::temp_directory_path() / ("tintwell-image-" + std::to_string(::getpid()));
    void SetUp() override { fs::create_directories(folder); }
    void TearDown() override { fs::remove_all(folder); }
    // Writes the bytes under the folder and returns the path, ready for detection by extension.
    fs::path file(const std::string& name, const Bytes& bytes) const {
        testing::writeFile(folder / name, bytes);
        return folder / name;
    }
};

// --- the image of each lattice size -------------------------------------------

struct ImageShape {
    // A function pointer rather than a reference, so that a table of shapes can be written as a
    // plain aggregate.
    const LUTFormatterImageBased& (*formatter)();
    size_t size;
    uint32_t width, height;
};

// Worked sizes: Hald 9 is level 3 with a side of 27, and 64 is level 8 with 512. Unwrapped n gives
// n·n by n, so 4 gives 16 by 4. CMS patches are 7 pixels wide: 17 gives 71 by 70 patches, 4970 in
// all, enough for 4913 points. That is 497 by 490 pixels.
TEST(ImageFormats, EachSizeGivesItsImageAndReadsBackAsThatSize) {
    const ImageShape shapes[] = {
        {hald, 9, 27, 27},   {hald, 36, 216, 216},  {hald, 64, 512, 512},  {cms, 2, 21, 21},
        {cms, 17, 497, 490}, {cms, 33, 1330, 1330}, {unwrapped, 4, 16, 4}, {unwrapped, 32, 1024, 32},
    };
    for (const auto& shape : shapes) {
        const LUTFormatterImageBased& formatter = shape.formatter();
        SCOPED_TRACE(formatter.formatterID() + " " + std::to_string(shape.size));
        const auto source = cubeFrom(shape.size, 0, 1, twisted);
        const Bytes bytes = written(formatter, *source);
        const LUTTIFFImage image(bytes, "Test");
        EXPECT_EQ(image.header().width, shape.width);
        EXPECT_EQ(image.header().height, shape.height);
        const LUTPtr back = formatter.LUTFromData(bytes);
        ASSERT_EQ(back->size(), shape.size);
        // Written at 8 bits, so each sample may be off by half a code; the 1e-9 absorbs
        // floating-point rounding.
        EXPECT_LE(largestLatticeDifference(*source, *back), 0.5 / 255 + 1e-9);
    }
}

// Whatever the lattice size, an image of one format is never taken for one
// of another: detection tells them apart by dimensions alone, up to the
// largest lattice and past it (a Hald image too large to read is still
// recognised, so that its reader can say why it refuses it).
TEST(ImageFormats, NoImageDimensionsBelongToTwoFormats) {
    const LUTFormatterImageBased* formatters[] = {&hald(), &cms(), &unwrapped()};
    // The loop runs past every readable maximum: 64 for CMS and unwrapped, and the Hald limit. So
    // the owner's reader must still recognise the dimensions while refusing to read them.
    for (size_t size = LUTFormatterImageBased::kMinimumLatticeSize; size <= 400; ++size) {
        const auto grid = LUTFormatterCMSTestPattern::gridOfSize(size);
        // A Hald image exists only for square sizes. Size 9 gives level 3 and a 27-by-27 image;
        // size 10 rounds to level 3, fails level·level == size, and adds no Hald case.
        const auto level = static_cast<uint32_t>(std::lround(std::sqrt(size)));
        std::vector<std::pair<const LUTFormatterImageBased*, std::pair<uint32_t, uint32_t>>> images = {
            {&cms(), {grid.columns * 7, grid.rows * 7}},
            {&unwrapped(), {size * size, size}},
        };
        if (level * level == size)
            images.push_back({&hald(), {level * level * level, level * level * level}});
        for (const auto& [owner, dimensions] : images)
            for (const LUTFormatterImageBased* reader : formatters) {
                SCOPED_TRACE(owner->formatterID() + " of " + std::to_string(size) + " read by " +
                             reader->formatterID());
                const auto [width, height] = dimensions;
                // Only the format that made the dimensions may claim them; every other reader must
                // say no.
                EXPECT_EQ(reader->holdsDimensions(width, height), reader == owner);
                // A lattice size comes back only when the owner also reads that size. In every
                // other case, latticeSizeOfImage throws.
                if (reader == owner && size <= reader->maximumReadableLatticeSize())
                    EXPECT_EQ(reader->latticeSizeOfImage(width, height), size);
                else
                    EXPECT_THROW(reader->latticeSizeOfImage(width, height), LUTException);
            }
    }
    EXPECT_EQ(hald().maximumReadableLatticeSize(), LUT3D::kMaximumSize);
    EXPECT_EQ(cms().maximumReadableLatticeSize(), 64u);
    EXPECT_EQ(unwrapped().maximumReadableLatticeSize(), 64u);
}

// --- pixels and lattice points ----------------------------------------------------

TEST(HaldCLUT, PixelsWalkTheLatticeRedFastestFromTheTopLeft) {
    // Written at 16 bits, so pixels can be compared to within half a 16-bit code.
    const auto source = cubeFrom(9, 0, 1, twisted);
    const LUTBitmap image = decoded(written(hald(), *source, 16));
    // Entry i sits at pixel (i % 27, i / 27), with red i % 9, green i / 9 % 9 and blue i / 81. For
    // example, i = 81 is pixel (0, 3), which is point (0, 0, 1). The last entry, 728, is pixel
    // (26, 26), which is point (8, 8, 8).
    for (size_t i : {size_t{0}, size_t{1}, size_t{8}, size_t{9}, size_t{80}, size_t{81}, size_t{728}}) {
        double rgb[3];
        image.readPixel(static_cast<uint32_t>(i % 27), static_cast<uint32_t>(i / 27), rgb);
        const LUTColor expected = source->colorAtR(i % 9, i / 9 % 9, i / 81).value();
        EXPECT_NEAR(rgb[0], expected.red(), 0.5 / 65535) << i;
        EXPECT_NEAR(rgb[1], expected.green(), 0.5 / 65535) << i;
        EXPECT_NEAR(rgb[2], expected.blue(), 0.5 / 65535) << i;
    }
}

TEST(HaldCLUT, SizesThatAreNotSquaresAreRefusedAndNeverOffered) {
    // 33 has no whole square root, so the Hald writer refuses it outright rather than resizing.
    const auto refused = caughtLUTException([] { written(hald(), *LUT3D::LUTIdentityOfSize(33, 0, 1)); });
    EXPECT_EQ(refused.name(), "HaldCLUTWriterError");
    EXPECT_EQ(refused.reason(), "LUT size must be a whole number when square-rooted.");
    // Held here: iterating the items of a temporary's member would outlive it.
    const Dictionary variants = hald().allOptions();
    // Each offered lutSize must be a perfect square: its rounded square root, squared, must give
    // it back.
    for (const auto& [label, size] : variants[0]["lutSize"].items()) {
        const auto level = std::lround(std::sqrt(size.get<double>()));
        EXPECT_EQ(level * level, size.get<long>()) << label;
    }
    // Conforming picks the default size, a square.
    const LUTPtr conformed =
        LUT3D::LUTIdentityOfSize(33, 0, 1)->LUTByConformingLUTWithOptions(hald().defaultOptions());
    EXPECT_EQ(conformed->size(), LUTFormatterHaldCLUT::kDefaultSize);
}

TEST(CMSTestPattern, PatchesCountFromTheBottomAndTheRestStayBlack) {
    // Outputs of at least 0.1, so that no painted patch is black.
    const auto source = cubeFrom(17, 0, 1, [](const LUTColor& c) {
        return LUTColor(0.1 + 0.8 * c.red(), 0.1 + 0.8 * c.green(), 0.1 + 0.8 * c.blue());
    });
    const LUTBitmap image = decoded(written(cms(), *source));
    const auto grid = LUTFormatterCMSTestPattern::gridOfSize(17);
    // 71 columns by 70 rows give 4970 patches. 4913 of them hold the 17³ points, and the 57 left
    // over must be black.
    ASSERT_EQ(grid.columns * grid.rows, 4970u);
    for (size_t n = 0; n < grid.columns * grid.rows; ++n) {
        // Patches fill rows left to right, starting from the bottom row. Patch 0 has its top at
        // (70 − 1)·7 = 483, and patch 71 starts the next row up, at 476.
        const auto left = static_cast<uint32_t>(n % grid.columns * 7);
        const auto top = static_cast<uint32_t>((grid.rows - 1 - n / grid.columns) * 7);
        const LUTColor expected =
            n < 4913 ? source->colorAtR(n % 17, n / 17 % 17, n / 289).value() : LUTColor(0, 0, 0);
        for (uint32_t y = top; y < top + 7; ++y)
            for (uint32_t x = left; x < left + 7; ++x) {
                double rgb[3];
                image.readPixel(x, y, rgb);
                ASSERT_NEAR(rgb[0], expected.red(), 0.5 / 255) << "patch " << n;
                ASSERT_NEAR(rgb[1], expected.green(), 0.5 / 255) << "patch " << n;
                ASSERT_NEAR(rgb[2], expected.blue(), 0.5 / 255) << "patch " << n;
            }
    }
}

TEST(CMSTestPattern, EachPointIsReadFromItsPatchCentre) {
    const auto source = cubeFrom(3, 0, 1, twisted);
    LUTBitmap image = decoded(written(cms(), *source));
    const auto grid = LUTFormatterCMSTestPattern::gridOfSize(3);
    // Patch 0 is painted white apart from its centre pixel (3, top + 3), which is set to grey 0.4.
    // If the reader took any other pixel of the patch, or averaged them, point (0, 0, 0) would not
    // read back as 0.4.
    const uint32_t top = static_cast<uint32_t>((grid.rows - 1) * 7); // patch 0: bottom left
    const double white[3] = {1, 1, 1}, grey[3] = {0.4, 0.4, 0.4};
    for (uint32_t y = top; y < top + 7; ++y)
        for (uint32_t x = 0; x < 7; ++x)
            image.writePixel(x, y, white);
    image.writePixel(3, top + 3, grey);
    const LUTPtr back = cms().LUTFromData(encoded(image));
    EXPECT_NEAR(back->colorAtR(0, 0, 0)->red(), 0.4, 0.5 / 255);
    // The neighbouring patch is untouched, so point (1, 0, 0) keeps the source value.
    EXPECT_NEAR(back->colorAtR(1, 0, 0)->red(), source->colorAtR(1, 0, 0)->red(), 0.5 / 255);
}

TEST(UnwrappedCube, BlueSlicesLieSideBySide) {
    const auto source = cubeFrom(4, 0, 1, twisted);
    const LUTBitmap image = decoded(written(unwrapped(), *source, 16));
    for (size_t r = 0; r < 4; ++r)
        for (size_t g = 0; g < 4; ++g)
            for (size_t b = 0; b < 4; ++b) {
                double rgb[3];
                // Blue picks a slice of width 4 and red steps within it; green is the row. So r =
                // 1, g = 2, b = 3 is pixel (13, 2).
                image.readPixel(static_cast<uint32_t>(b * 4 + r), static_cast<uint32_t>(g), rgb);
                EXPECT_NEAR(rgb[2], source->colorAtR(r, g, b)->blue(), 0.5 / 65535) << r << g << b;
            }
}

// --- writing ------------------------------------------------------------------------

TEST(ImageFormats, SamplesAreTheNearestCodeClampedToTheRange) {
    auto lut = LUT3D::LUTOfSize(2, 0, 1);
    // Every point is first set to black, so only the two points set below carry the values under
    // test.
    lut->LUTLoopWithBlock([&](size_t r, size_t g, size_t b) { lut->setColor(LUTColor(0, 0, 0), r, g, b); });
    // Each value becomes the nearest 8-bit code, clamped to 0..255: 100.4 gives 100, 100.6 gives
    // 101 and −0.2 gives 0. On the next point, 1.3 clamps to 255, 254.5 rounds up to 255, and 0.5
    // rounds up to 1.
    lut->setColor(LUTColor(100.4 / 255, 100.6 / 255, -0.2), 0, 0, 0);
    lut->setColor(LUTColor(1.3, 254.5 / 255, 0.5 / 255), 1, 0, 0);
    const LUTBitmap image = decoded(written(unwrapped(), *lut));
    // The first six samples are pixels (0, 0) and (1, 0). In the unwrapped layout these are points
    // (0,0,0) and (1,0,0), because x = b·size + r.
    const auto& samples = image.samples();
    EXPECT_EQ(std::vector<uint16_t>(samples.begin(), samples.begin() + 6),
              (std::vector<uint16_t>{100, 101, 0, 255, 255, 1}));
}

// An image holds no input domain; it is read as [0, 1]. A LUT over other
// bounds is re-expressed over [0, 1] on the way out, so the file still maps
// each input where the LUT did.
TEST(ImageFormats, ALUTOverOtherBoundsIsWrittenForTheInputsItMaps) {
    // The source's inputs run over [0, 2]. It is conformed with the writer's default options
    // before writing, then the file is read back and compared with the source at inputs inside [0,
    // 1].
    const auto source = cubeFrom(9, 0, 2, [](const LUTColor& c) {
        return LUTColor(0.1 + 0.4 * c.red(), 0.2 + 0.3 * c.green(), 0.05 + 0.45 * c.blue());
    });
    const Dictionary options = unwrapped().defaultOptions();
    const LUTPtr back = unwrapped().LUTFromData(
        unwrapped().dataFromLUT(*source->LUTByConformingLUTWithOptions(options), options));
    for (double x : {0.0, 0.3, 0.77, 1.0}) {
        const LUTColor mine = back->colorAtColor(LUTColor(x, x, x)),
                       theirs = source->colorAtColor(LUTColor(x, x, x));
        EXPECT_NEAR(mine.red(), theirs.red(), 1e-4) << x;
        EXPECT_NEAR(mine.blue(), theirs.blue(), 1e-4) << x;
    }
}

// Each case runs its write and checks that ImageBasedWriterError is raised with exactly the given
// reason.
TEST(ImageFormats, WriterRefusals) {
    const auto cube = LUT3D::LUTIdentityOfSize(4, 0, 1);
    const struct {
        const char* name;
        std::function<void()> write;
        std::string reason;
    } cases[] = {
        {"bit depth not offered", [&] { written(unwrapped(), *cube, 12); },
         "Bit depth 12 isn't offered: LUT images have 8 or 16 bits."},
        {"another variant",
         [&] {
             // Options that name a variant the unwrapped cube does not accept fail the spec check,
             // and the whole options object is echoed in the reason.
             unwrapped().dataFromLUT(*cube, {{"unwrappedCube", {{"fileTypeVariant", "PNG"}}}});
         },
         R"(Options don't pass the spec: {"unwrappedCube":{"fileTypeVariant":"PNG"}})"},
        {"curves", [&] { written(cms(), *LUT1D::LUTIdentityOfSize(16, 0, 1)); }, "LUT is not a 3D LUT"},
        {"too large", [&] { written(unwrapped(), *LUT3D::LUTIdentityOfSize(65, 0, 1)); },
         "The LUT has 65 points; LUT images hold 2 to 64 points."},
    };
    for (const auto& c : cases) {
        const auto refused = caughtLUTException(c.write);
        EXPECT_EQ(refused.name(), "ImageBasedWriterError") << c.name;
        EXPECT_EQ(refused.reason(), c.reason) << c.name;
    }
}

// --- what a file records --------------------------------------------------------------

TEST_F(ImageFormatFolder, ReadingRecordsVariantBitDepthAndTheHaldSize) {
    // A 9-point identity is written by each formatter, at the bit depth each case gives.
    const auto cube = LUT3D::LUTIdentityOfSize(9, 0, 1);
    const struct {
        const LUTFormatterImageBased& formatter;
        int bitDepth;
        const char* name;
        Dictionary recorded;
    } cases[] = {
        {hald(), 16, "a.tif", {{"fileTypeVariant", "TIFF"}, {"bitDepth", 16}, {"lutSize", 9}}},
        {hald(), 8, "b.TIFF", {{"fileTypeVariant", "TIFF"}, {"bitDepth", 8}, {"lutSize", 9}}},
        {cms(), 8, "c.Tif", {{"fileTypeVariant", "TIFF"}, {"bitDepth", 8}}},
        {unwrapped(), 16, "d.tiff", {{"fileTypeVariant", "TIFF"}, {"bitDepth", 16}}},
    };
    // The file names mix the letter case of tif and tiff, so detection must match extensions
    // whatever their case. Only the Hald records lutSize among the passthrough options.
    for (const auto& c : cases) {
        const fs::path path = file(c.name, written(c.formatter, *cube, c.bitDepth));
        // Detection must return the very formatter that wrote the file, compared by address.
        ASSERT_EQ(LUTFormatter::LUTFormatterValidForReadingURL(path), &c.formatter) << c.name;
        EXPECT_EQ(c.formatter.LUTFromURL(path)->passthroughFileOptions(),
                  (Dictionary{{c.formatter.formatterID(), c.recorded}}))
            << c.name;
    }
}

// Only the Hald CLUT reads PNG; an extension no format of the three reads
// is refused before the file is looked at.
TEST_F(ImageFormatFolder, ExtensionsAFormatDoesNotReadAreRefused) {
    const auto cube = LUT3D::LUTIdentityOfSize(9, 0, 1);
    const struct {
        const LUTFormatterImageBased& formatter;
        const char* name;
    } cases[] = {{hald(), "hald.jpg"}, {cms(), "cms.png"}, {unwrapped(), "unwrapped.PNG"}};
    for (const auto& c : cases) {
        // The bytes are a valid image of each format; only the extension is wrong. So both the
        // pre-check and the read must refuse the file.
        const fs::path path = file(c.name, written(c.formatter, *cube));
        EXPECT_FALSE(c.formatter.isValidReaderForURL(path)) << c.name;
        const auto refused = caughtLUTException([&] { c.formatter.LUTFromURL(path); });
        EXPECT_EQ(refused.name(), "ImageBasedReaderError") << c.name;
        EXPECT_EQ(refused.reason(), "Invalid file extension.") << c.name;
    }
    // The Hald reads PNG but writes only TIFF; for CMS, reading and writing take the same
    // extensions.
    EXPECT_EQ(hald().readableFileExtensions(), (std::vector<std::string>{"tiff", "tif", "png"}));
    EXPECT_EQ(hald().fileExtensions(), (std::vector<std::string>{"tiff", "tif"}));
    EXPECT_EQ(cms().readableFileExtensions(), cms().fileExtensions());
}

// Hald images are made at every level; levels 9 to 16 (81 to 256 points)
// are as common as the smaller ones. Our writer stops at level 8, so these
// are painted pixel by pixel: entry i of the lattice is pixel i.
LUTBitmap haldIdentityImage(uint32_t level, int bitsPerSample) {
    // The size is level² points and the side is level³ pixels. Pixel i holds the identity value
    // for red i % size, green i / size % size and blue i / size². The level must be at least 2, or
    // size − 1 is zero and the division fails.
    const uint32_t size = level * level, side = size * level;
    LUTBitmap image(side, side, bitsPerSample);
    for (uint64_t i = 0; i < uint64_t{side} * side; ++i) {
        const double rgb[3] = {double(i % size) / (size - 1), double(i / size % size) / (size - 1),
                               double(i / size / size) / (size - 1)};
        image.writePixel(static_cast<uint32_t>(i % side), static_cast<uint32_t>(i / side), rgb);
    }
    return image;
}

TEST_F(ImageFormatFolder, HaldImagesOfEveryLevelUpToSixteenAreDetectedAndRead) {
    // Level 2 is the smallest; levels 9 and 11 lie past the writer's level 8. Level 11 gives 121
    // points and a side of 1331.
    for (const auto& [level, bits] : {std::pair{2u, 8}, std::pair{9u, 16}, std::pair{11u, 8}}) {
        SCOPED_TRACE("level " + std::to_string(level));
        const fs::path path = file("level.tif", encoded(haldIdentityImage(level, bits)));
        ASSERT_EQ(LUTFormatter::LUTFormatterValidForReadingURL(path), &hald());
        const LUTPtr lut = LUT::LUTFromURL(path);
        ASSERT_EQ(lut->size(), level * level);
        EXPECT_EQ(
            lut->passthroughFileOptions(),
            (Dictionary{{"haldCLUT",
                         {{"fileTypeVariant", "TIFF"}, {"bitDepth", bits}, {"lutSize", level * level}}}}));
        // An identity painted at the given depth reads back within half a code of that depth.
        EXPECT_LE(largestLatticeDifference(*LUT3D::LUTIdentityOfSize(lut->size(), 0, 1), *lut),
                  0.5 / (bits == 8 ? 255 : 65535) + 1e-12);
    }
}

TEST_F(ImageFormatFolder, AHaldImageBeyondTheLargestLatticeGetsTheHaldReadersRefusal) {
    // Level 17: 4913 x 4913 pixels for 289 points; only the header is there.
    const fs::path path =
        file("17.tiff", handMadeTIFFData({.width = 4913, .height = 4913, .storedPixelBytes = 0}));
    EXPECT_EQ(LUTFormatter::LUTFormatterValidForReadingURL(path), &hald());
    LUTError error;
    // With an error out-parameter, LUTFromURL returns null and fills in the error instead of
    // throwing.
    EXPECT_EQ(LUT::LUTFromURL(path, &error), nullptr);
    EXPECT_EQ(error.errorName(), "HaldCLUTReaderError");
    EXPECT_EQ(error.localizedDescription(), "The image is a level 17 Hald CLUT of 289 points per axis; the "
                                            "largest read is level 16 (256 points).");
}

// Image editors save Hald images with an alpha channel; it is read past.
TEST(ImageFormats, AnAlphaChannelIsIgnored) {
    for (const uint16_t bits : {uint16_t{8}, uint16_t{16}}) {
        SCOPED_TRACE(std::to_string(bits) + " bits");
        const LUTBitmap rgb = haldIdentityImage(3, bits);
        Bytes pixels;
        // After every third sample (i % 3 == 2), an alpha sample is inserted to build RGBA pixels.
        // 16-bit samples are stored low byte first.
        for (size_t i = 0; i < rgb.samples().size(); ++i) {
            auto put = [&](uint16_t sample) {
                pixels.push_back(static_cast<uint8_t>(sample));
                if (bits == 16) pixels.push_back(static_cast<uint8_t>(sample >> 8));
            };
            put(rgb.samples()[i]);
            // The alpha value changes from pixel to pixel, so a reader that used it would give a
            // different cube.
            if (i % 3 == 2) put(static_cast<uint16_t>(i * 37 % 251)); // alpha, anything
        }
        const LUTPtr lut = hald().LUTFromData(handMadeTIFFData(
            {.width = 27, .height = 27, .channels = 4, .bitsPerSample = bits, .pixels = pixels}));
        // The RGBA image must read exactly as the same pixels without alpha, and within half an
        // 8-bit code of the identity.
        EXPECT_EQ(largestLatticeDifference(
                      *std::dynamic_pointer_cast<LUT3D>(hald().LUTFromData(encoded(rgb))), *lut),
                  0.0);
        EXPECT_LE(largestLatticeDifference(*LUT3D::LUTIdentityOfSize(9, 0, 1), *lut), 0.5 / 255 + 1e-12);
    }
}

// --- images refused -----------------------------------------------------------------------

struct RefusedImage {
    const char* name;
    const LUTFormatterImageBased& (*formatter)();
    Bytes data;
    std::string errorName;
    // Tests match a reason ending in "..." by its prefix; other reasons must match in full.
    std::string reason; // the whole reason, or its start when it ends in "..."
};

// Describes a TIFF header. Pixel data is stored only up to 2^20 pixels; larger claims store none,
// so huge claims cost nothing and fail on their dimensions or on missing pixels. Photometric is 1
// below three channels and 2 otherwise.
HandMadeTIFF claim(uint32_t width, uint32_t height, uint16_t channels = 3, uint16_t bits = 8) {
    // Pixel data stored only for images small enough to hold.
    const bool small = uint64_t{width} * height <= 1 << 20;
    return {.width = width,
            .height = height,
            .channels = channels,
            .bitsPerSample = bits,
            .photometric = static_cast<uint16_t>(channels < 3 ? 1 : 2),
            .storedPixelBytes = small ? UINT64_MAX : 0};
}

TEST(ImageFormats, RefusedImagesGetANamedErrorBeforeAnyPixelIsDecoded) {
    const std::string outOfRange = "The image's dimensions give a LUT size of ";
    HandMadeTIFF cutShort = claim(27, 27);
    // 27 by 27 RGB at 8 bits needs 2187 bytes; only 1000 are stored.
    cutShort.storedPixelBytes = 1000;
    const Bytes text = {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'};
    // Worked claims: CMS 7000 by 7000 is 1000 by 1000 patches, so 10⁶ = 100³ points, over 64. CMS
    // 504 by 490 is 72 by 70 patches, which fit no lattice. Unwrapped 65535² by 65535 gives size
    // 65535, and its width still fits in 32 bits. 4096² pixels exceed 2^20, so no pixels are
    // stored and the read fails on damaged data, not on size.
    const RefusedImage cases[] = {
        {"not square", hald, handMadeTIFFData(claim(27, 26)), "HaldCLUTReaderError",
         "Image width must be the same as the image height."},
        {"size not a square", hald, handMadeTIFFData(claim(30, 30)), "HaldCLUTReaderError",
         "LUT Size isn't square-rootable."},
        {"side not a cube", hald, handMadeTIFFData(claim(26, 26)), "HaldCLUTReaderError",
         "Image side must be 27 for a 9-point LUT, not 26."},
        {"level 1", hald, handMadeTIFFData(claim(1, 1)), "ImageBasedReaderError",
         outOfRange + "1; LUT images hold 2 to 256 points."},
        {"claims 100000 x 100000", hald, handMadeTIFFData(claim(100000, 100000)), "HaldCLUTReaderError",
         "LUT Size isn't square-rootable."},
        // Level 16 is read, so the missing pixels are what fails.
        {"claims 4096 x 4096", hald, handMadeTIFFData(claim(4096, 4096)), "ImageBasedReaderError",
         "The image's pixel data is damaged ..."},
        {"claims 32768 x 32768", hald, handMadeTIFFData(claim(32768, 32768)), "HaldCLUTReaderError",
         "The image is a level 32 Hald CLUT of 1024 points per axis; the largest read is level 16 (256 "
         "points)."},
        {"claims 65535^2 x 65535", unwrapped, handMadeTIFFData(claim(65535u * 65535u, 65535)),
         "ImageBasedReaderError", outOfRange + "65535; LUT images hold 2 to 64 points."},
        {"claims 7000 x 7000", cms, handMadeTIFFData(claim(7000, 7000)), "ImageBasedReaderError",
         outOfRange + "100; LUT images hold 2 to 64 points."},
        {"off the patch grid", cms, handMadeTIFFData(claim(504, 490)), "CMSTestPatternParserError",
         "Image dimensions don't conform to spec."},
        {"one patch", cms, handMadeTIFFData(claim(7, 7)), "ImageBasedReaderError",
         outOfRange + "1; LUT images hold 2 to 64 points."},
        {"width not the square of the height", unwrapped, handMadeTIFFData(claim(1024, 33)),
         "UnwrappedTextureReaderError", "Image width must be the square of the image height."},
        {"one pixel", unwrapped, handMadeTIFFData(claim(1, 1)), "ImageBasedReaderError",
         outOfRange + "1; LUT images hold 2 to 64 points."},
        {"no pixels", unwrapped, handMadeTIFFData(claim(0, 0)), "ImageBasedReaderError", "The ..."},
        {"one channel", hald, handMadeTIFFData(claim(27, 27, 1)), "ImageBasedReaderError",
         "The image has 1 channels; a LUT image has 3 (red, green and blue)."},
        {"two channels", hald, handMadeTIFFData(claim(27, 27, 2)), "ImageBasedReaderError",
         "The image has 2 channels; a LUT image has 3 (red, green and blue)."},
        {"12 bits", hald, handMadeTIFFData(claim(27, 27, 3, 12)), "ImageBasedReaderError",
         "The image has 12 bits per sample; a LUT image has 8 or 16."},
        {"pixel data cut short", hald, handMadeTIFFData(cutShort), "ImageBasedReaderError",
         "The image's pixel data is damaged ..."},
        {"not a TIFF", cms, text, "ImageBasedReaderError",
         "The file is not a TIFF image that can be read ..."},
        {"no bytes", unwrapped, Bytes{}, "ImageBasedReaderError",
         "The file is not a TIFF image that can be read ..."},
    };
    // Each case must fail with the named error. For a prefix, the three dots are cut but the space
    // before them stays, so "The ..." accepts any reason starting with "The ".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto refused = caughtLUTException([&] { c.formatter().LUTFromData(c.data); });
        EXPECT_EQ(refused.name(), c.errorName) << refused.reason();
        if (c.reason.ends_with("..."))
            EXPECT_TRUE(refused.reason().starts_with(c.reason.substr(0, c.reason.size() - 3)))
                << refused.reason();
        else
            EXPECT_EQ(refused.reason(), c.reason);
    }
}

// --- PNG -------------------------------------------------------------------------------

// The bitmap as a PNG of the same samples, with an alpha channel of any
// values when asked.
Bytes pngOf(const LUTBitmap& bitmap, bool alpha) {
    // Colour type 6 is RGBA and 2 is RGB, as the PNG standard defines them. The rows carry the
    // bitmap's own samples, plus alpha when asked.
    return handMadePNGData({.width = bitmap.width(),
                            .height = bitmap.height(),
                            .bitDepth = static_cast<uint8_t>(bitmap.bitsPerSample()),
                            .colorType = static_cast<uint8_t>(alpha ? 6 : 2),
                            .rows = testing::pngRowsOf(bitmap.samples(), bitmap.bitsPerSample(), alpha)});
}

// Hald images are mostly shared as PNG: the same pixels give the same cube
// and record the same options as from TIFF, found by detection, read from
// the file and from bytes.
TEST_F(ImageFormatFolder, PNGHaldImagesReadAsTheTIFFOfTheSamePixels) {
    // Sizes 4, 9 and 16 are levels 2, 3 and 4. The cases mix both depths, with and without alpha.
    const struct {
        size_t size;
        int bits;
        bool alpha;
    } cases[] = {{9, 8, false}, {9, 16, true}, {16, 16, false}, {16, 8, true}, {4, 8, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + " points, " + std::to_string(c.bits) + " bits" +
                     (c.alpha ? ", alpha" : ""));
        const Bytes tiff = written(hald(), *cubeFrom(c.size, 0, 1, twisted), c.bits);
        // The PNG is built from the decoded TIFF's samples, so both files hold identical values
        // and the cubes must match exactly.
        const Bytes png = pngOf(decoded(tiff), c.alpha);
        const fs::path path = file("grade.png", png);
        ASSERT_EQ(LUTFormatter::LUTFormatterValidForReadingURL(path), &hald());
        const LUTPtr fromTIFF = hald().LUTFromData(tiff);
        // Each PNG is read twice: through detection from the file, and straight from its bytes.
        for (const LUTPtr& lut : {LUT::LUTFromURL(path), hald().LUTFromData(png)}) {
            ASSERT_TRUE(lut);
            ASSERT_EQ(lut->size(), c.size);
            EXPECT_EQ(largestLatticeDifference(*std::dynamic_pointer_cast<LUT3D>(fromTIFF), *lut), 0.0);
            EXPECT_EQ(lut->passthroughFileOptions(), fromTIFF->passthroughFileOptions());
        }
    }
}

// Takes the bytes by value, so the original stays intact for the other cases.
Bytes withByteFlipped(Bytes bytes, size_t at) {
    bytes[at] ^= 0xFF;
    return bytes;
}

// Like withByteFlipped, it works on a copy; a shorter size truncates the file.
Bytes cutTo(Bytes bytes, size_t size) {
    bytes.resize(size);
    return bytes;
}

TEST(ImageFormats, RefusedPNGImagesGetANamedErrorBeforeAnyPixelIsDecoded) {
    // Byte 33 in the messages is where IDAT starts: 8 signature bytes plus the 25-byte IHDR chunk
    // (4 for the length, 4 for the type, 13 of data and 4 for the CRC).
    const Bytes level3 = handMadePNGData({.width = 27, .height = 27});
    const size_t idat = testing::pngChunkAt(level3, "IDAT");
    const std::string unreadable = "The file is not a PNG image that can be read (";
    // Byte 20 lies inside the IHDR data, so flipping it breaks that chunk's CRC. Byte idat + 4 is
    // the first byte of IDAT's type. The last 12 bytes are the empty IEND chunk. Cutting to 8
    // leaves only the signature.
    const RefusedImage cases[] = {
        {"pixel data cut short", hald, cutTo(level3, idat + 100), "ImageBasedReaderError",
         "The PNG image is cut short: its IDAT chunk at byte 33 needs ..."},
        {"no IEND chunk", hald, cutTo(level3, level3.size() - 12), "ImageBasedReaderError",
         "The PNG image is cut short: the file ends at byte " + std::to_string(level3.size() - 12) +
             ", before its IEND chunk."},
        {"IDAT failing its CRC", hald, withByteFlipped(level3, idat + 200), "ImageBasedReaderError",
         "The PNG image is damaged: its IDAT chunk at byte 33 fails its CRC check."},
        {"a chunk of no type", hald, withByteFlipped(level3, idat + 4), "ImageBasedReaderError",
         "The PNG image is damaged: the chunk at byte 33 is not a PNG chunk."},
        {"header failing its CRC", hald, withByteFlipped(level3, 20), "ImageBasedReaderError",
         unreadable + "its image header fails its CRC check)."},
        {"signature alone", hald, cutTo(level3, 8), "ImageBasedReaderError",
         unreadable + "its image header is missing)."},
        {"colour type 5", hald, handMadePNGData({.width = 27, .height = 27, .colorType = 5}),
         "ImageBasedReaderError", unreadable + "its image header names colour type 5)."},
        {"palette", hald, handMadePNGData({.width = 27, .height = 27, .colorType = 3}),
         "ImageBasedReaderError", "The image is a palette (indexed-colour) PNG; ..."},
        {"greyscale", hald, handMadePNGData({.width = 27, .height = 27, .bitDepth = 16, .colorType = 0}),
         "ImageBasedReaderError",
         "The image is a greyscale PNG; a LUT image has red, green and blue channels."},
        {"greyscale with alpha", hald, handMadePNGData({.width = 27, .height = 27, .colorType = 4}),
         "ImageBasedReaderError",
         "The image is a greyscale PNG; a LUT image has red, green and blue channels."},
        {"1 bit", hald, handMadePNGData({.width = 27, .height = 27, .bitDepth = 1, .colorType = 0}),
         "ImageBasedReaderError", "The image has 1 bits per sample; a LUT image has 8 or 16."},
        {"RGB of 4 bits", hald, handMadePNGData({.width = 27, .height = 27, .bitDepth = 4}),
         "ImageBasedReaderError", "The image has 4 bits per sample; a LUT image has 8 or 16."},
        {"not square", hald, handMadePNGData({.width = 27, .height = 26}), "HaldCLUTReaderError",
         "Image width must be the same as the image height."},
        {"side not a cube", hald, handMadePNGData({.width = 26, .height = 26}), "HaldCLUTReaderError",
         "Image side must be 27 for a 9-point LUT, not 26."},
        {"level 17, header only", hald, handMadePNGData({.width = 4913, .height = 4913, .headerOnly = true}),
         "HaldCLUTReaderError",
         "The image is a level 17 Hald CLUT of 289 points per axis; the largest read is level 16 (256 "
         "points)."},
        // Level 16 is read, so the missing pixels are what fails.
        {"level 16, header only", hald, handMadePNGData({.width = 4096, .height = 4096, .headerOnly = true}),
         "ImageBasedReaderError",
         "The PNG image is cut short: the file ends at byte 33, before its IEND chunk."},
        {"unwrapped cube off its shape", unwrapped, handMadePNGData({.width = 1024, .height = 33}),
         "UnwrappedTextureReaderError", "Image width must be the square of the image height."},
    };
    // The same checks as for TIFF: the error name must match, and the reason must match in full or
    // by prefix.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto refused = caughtLUTException([&] { c.formatter().LUTFromData(c.data); });
        EXPECT_EQ(refused.name(), c.errorName) << refused.reason();
        if (c.reason.ends_with("..."))
            EXPECT_TRUE(refused.reason().starts_with(c.reason.substr(0, c.reason.size() - 3)))
                << refused.reason();
        else
            EXPECT_EQ(refused.reason(), c.reason);
    }
}

} // namespace
} // namespace tintwell
