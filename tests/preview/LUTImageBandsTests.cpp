// Applying a LUT to a picture file a band of rows at a time gives the file
// that applying it to the whole picture in memory gives: the same samples,
// sample type, channels and metadata, for every format, layout and render
// path, whatever the band's height.
#include <gtest/gtest.h>

#include <filesystem>

#include <unistd.h>

#include <OpenImageIO/imageio.h>

#include "PreviewTestSupport.h"
#include "lut/model/LUT1D.h"
#include "lut/preview/LUTImageFiles.h"
#include "lut/preview/LUTImageStreams.h"

using namespace tintwell;
namespace fs = std::filesystem;

namespace {

// Each test gets its own scratch folder, named from the process id and the test's name, and the
// folder is deleted before and after the test.
class LUTImageBands : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() /
                  ("tintwell-bands-" + std::to_string(::getpid()) + "-" +
                   std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    // Written by the image library itself with whatever layout the image
    // description asks for (tiles, strips, data window).
    fs::path writeSource(const std::string& name, const OIIO::ImageSpec& spec) {
        // width × height × channels floats.
        std::vector<float> pixels(size_t(spec.width) * spec.height * spec.nchannels);
        std::mt19937 random(11);
        std::uniform_real_distribution<float> unit(-0.05f, 1.2f); // a little beyond 0..1 both ways
        for (auto& value : pixels)
            value = unit(random);
        const fs::path file = folder_ / name;
        // create chooses the writer from the extension of the name passed in.
        auto output = OIIO::ImageOutput::create(name);
        EXPECT_TRUE(output && output->open(file.string(), spec)) << OIIO::geterror();
        // The float samples are handed to the library, which converts them to the sample type in
        // the spec.
        EXPECT_TRUE(output->write_image(OIIO::TypeDesc::FLOAT, pixels.data()));
        output->close();
        return file;
    }

    fs::path folder_;
};

// A picture as the file stores it: its description and its raw bytes.
struct Stored {
    OIIO::ImageSpec spec;
    std::vector<unsigned char> samples; // as stored, in the file's own type
};

// Reads every channel in the file's own sample type, so the comparison is made on stored bytes,
// not on converted floats. If the file cannot be opened, the failure is recorded and an empty
// Stored is returned.
Stored readStored(const fs::path& file) {
    auto input = OIIO::ImageInput::open(file.string());
    if (!input) {
        ADD_FAILURE() << OIIO::geterror();
        return {};
    }
    Stored stored{input->spec(), {}};
    stored.samples.resize(stored.spec.image_bytes());
    EXPECT_TRUE(input->read_image(0, 0, 0, stored.spec.nchannels, stored.spec.format, stored.samples.data()));
    return stored;
}

// The whole picture in memory, as the preview and the Python module's
// image functions do it.
void applyToWholePicture(const LUTPtr& lut, const fs::path& input, const fs::path& output,
                         const LUTImageFileApplyOptions& options) {
    // The file's info is copied onto the result, so the written file starts from the source's
    // metadata as the banded path does. The colour space attributes are kept only when
    // preserveColorSpace is set.
    const LUTImagePtr image = LUTImage::imageWithContentsOfFile(input);
    const LUTImagePtr result = LUTImageByApplyingLUT(lut, image, options);
    result->setFileInfo(image->fileInfo());
    LUTImageWriteOptions write = options.write;
    write.keepColorSpaceAttributes = options.preserveColorSpace;
    result->writeToFile(output, write);
}

// Each of these helpers takes the spec by value and returns the changed copy, so calls can be
// nested in the tables below.
OIIO::ImageSpec withAttribute(OIIO::ImageSpec spec, const char* name, int value) {
    spec.attribute(name, value);
    return spec;
}

OIIO::ImageSpec withAttribute(OIIO::ImageSpec spec, const char* name, const char* value) {
    spec.attribute(name, value);
    return spec;
}

OIIO::ImageSpec tiled(OIIO::ImageSpec spec, int size) {
    spec.tile_width = spec.tile_height = size;
    return spec;
}

OIIO::ImageSpec offsetWindow(OIIO::ImageSpec spec) {
    // For a 61 × 47 picture, the data window starts at (5, -3), and the full window is 71 × 53
    // from the origin.
    spec.x = 5, spec.y = -3;
    spec.full_x = 0, spec.full_y = 0, spec.full_width = spec.width + 10, spec.full_height = spec.height + 6;
    return spec;
}

TEST_F(LUTImageBands, BandsGiveTheWholePicturesFile) {
    const int w = 61, h = 47; // odd sizes: bands and tiles end part-way
    const struct {
        const char* name;
        OIIO::ImageSpec spec;
    } sources[] = {
        {"rgb8.png", OIIO::ImageSpec(w, h, 3, OIIO::TypeDesc::UINT8)},
        {"rgba16.png", OIIO::ImageSpec(w, h, 4, OIIO::TypeDesc::UINT16)},
        {"grey8.png", OIIO::ImageSpec(w, h, 1, OIIO::TypeDesc::UINT8)},
        {"zip16.tif",
         withAttribute(withAttribute(OIIO::ImageSpec(w, h, 3, OIIO::TypeDesc::UINT16), "compression", "zip"),
                       "tiff:RowsPerStrip", 4)},
        {"onestrip.tif",
         withAttribute(OIIO::ImageSpec(w, h, 4, OIIO::TypeDesc::UINT16), "tiff:RowsPerStrip", h)},
        {"float.tif", OIIO::ImageSpec(w, h, 3, OIIO::TypeDesc::FLOAT)},
        {"tiled.tif", tiled(OIIO::ImageSpec(w, h, 3, OIIO::TypeDesc::UINT8), 16)},
        {"half.exr", withAttribute(OIIO::ImageSpec(w, h, 4, OIIO::TypeDesc::HALF), "compression", "piz")},
        {"window.exr", offsetWindow(OIIO::ImageSpec(w, h, 3, OIIO::TypeDesc::FLOAT))},
        {"tiled.exr", tiled(OIIO::ImageSpec(w, h, 3, OIIO::TypeDesc::HALF), 16)},
        {"ten.dpx",
         withAttribute(OIIO::ImageSpec(w, h, 3, OIIO::TypeDesc::UINT16), "oiio:BitsPerSample", 10)},
        {"twelve.dpx",
         withAttribute(OIIO::ImageSpec(w, h, 4, OIIO::TypeDesc::UINT16), "oiio:BitsPerSample", 12)},
        {"eight.dpx", OIIO::ImageSpec(w, h, 3, OIIO::TypeDesc::UINT8)},
        {"photo.jpg", OIIO::ImageSpec(w, h, 3, OIIO::TypeDesc::UINT8)},
    };
    // The cube has 17 points. The curves are given four points over 0..1.
    const LUTPtr cube = tintwell::testing::curvedCube(17);
    const LUTPtr curves = LUT1D::LUT1DWith1DCurve({0.0, 0.2, 0.7, 1.0}, 0.0, 1.0);
    const struct {
        const char* what;
        LUTPtr lut;
        int renderPath;
        bool preserve;
        const char* outputExtension; // empty: the input's
    } applications[] = {{"cube, filter", cube, LUTImageRenderPathCoreImage, false, ""},
                        {"cube, one thread, kept label", cube, LUTImageRenderPathCoreImageSoftware, true, ""},
                        {"cube, direct", cube, LUTImageRenderPathDirect, false, ""},
                        {"curves, filter, to EXR", curves, LUTImageRenderPathCoreImage, false, ".exr"},
                        {"cube, filter, to 16-bit TIFF", cube, LUTImageRenderPathCoreImage, false, ".tif"}};
    for (const auto& source : sources) {
        const fs::path input = writeSource(source.name, source.spec);
        for (const auto& application : applications)
            for (size_t bandBytes : {size_t(1), size_t(61 * 16 * 5), size_t(16) << 20}) {
                SCOPED_TRACE(std::string(source.name) + ", " + application.what + ", band bytes " +
                             std::to_string(bandBytes));
                LUTImageFileApplyOptions options;
                options.renderPath = application.renderPath;
                options.preserveColorSpace = application.preserve;
                options.bandBytes = bandBytes;
                const std::string extension =
                    *application.outputExtension ? application.outputExtension : input.extension().string();
                const fs::path banded = folder_ / ("banded" + extension),
                               whole = folder_ / ("whole" + extension);
                LUTApplyToImageFile(application.lut, input, banded, options);
                applyToWholePicture(application.lut, input, whole, options);
                // Both files are read back in stored form and compared field by field, then byte
                // by byte.
                const Stored a = readStored(banded), b = readStored(whole);
                EXPECT_EQ(a.spec.format, b.spec.format);
                EXPECT_EQ(a.spec.nchannels, b.spec.nchannels);
                EXPECT_EQ(a.spec.x, b.spec.x);
                EXPECT_EQ(a.spec.y, b.spec.y);
                EXPECT_EQ(a.spec.tile_width, b.spec.tile_width);
                EXPECT_EQ(a.spec.get_string_attribute("compression"),
                          b.spec.get_string_attribute("compression"));
                EXPECT_EQ(a.spec.get_int_attribute("oiio:BitsPerSample"),
                          b.spec.get_int_attribute("oiio:BitsPerSample"));
                ASSERT_EQ(a.samples.size(), b.samples.size());
                // Comparing with == keeps a failure to one line instead of printing both sample
                // vectors.
                EXPECT_TRUE(a.samples == b.samples) << "the samples differ";
            }
    }
}

// The reader's bands hold whole blocks of the file: tile rows, strips that
// fit a band, and rows of the writer's tiles too.
TEST_F(LUTImageBands, BandsHoldWholeBlocksOfTheFile) {
    const struct {
        const char* name;
        OIIO::ImageSpec spec;
        // targetBytes 16000 is ten rows of 100 pixels at 16 bytes each. From that: six-row strips
        // give two whole strips, 12 rows. Six-row strips with 16-row writer tiles give 48 rows,
        // the first height that is a multiple of both. A 150-row strip is larger than the band, so
        // the band stays at 10 rows. 32-row tiles give 32 rows. A 1 GiB target takes all 20 rows.
        size_t targetBytes, writerBlock, rows;
    } cases[] = {
        {"strips.tif",
         withAttribute(OIIO::ImageSpec(100, 200, 3, OIIO::TypeDesc::UINT8), "tiff:RowsPerStrip", 6),
         100 * 16 * 10, 1, 12},
        {"strips-tiles.tif",
         withAttribute(OIIO::ImageSpec(100, 200, 3, OIIO::TypeDesc::UINT8), "tiff:RowsPerStrip", 6),
         100 * 16 * 10, 16, 48},
        {"tall-strip.tif",
         withAttribute(OIIO::ImageSpec(100, 200, 3, OIIO::TypeDesc::UINT8), "tiff:RowsPerStrip", 150),
         100 * 16 * 10, 1, 10},
        {"tiles.exr", tiled(OIIO::ImageSpec(100, 200, 3, OIIO::TypeDesc::HALF), 32), 100 * 16 * 10, 1, 32},
        {"small.png", OIIO::ImageSpec(100, 20, 3, OIIO::TypeDesc::UINT8), size_t(1) << 30, 1, 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The reader is opened on the file that was just written, and each case checks only the
        // number of rows it gives for its target and writer block.
        LUTPictureReader reader(writeSource(c.name, c.spec));
        EXPECT_EQ(reader.bandRows(c.targetBytes, c.writerBlock), c.rows);
    }
}

} // namespace
