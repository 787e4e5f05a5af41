#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <OpenImageIO/imageio.h>
#include <QTemporaryDir>
#include <QTest>

#include "QtPrinters.h"
#include "app/KVNPreviewPicture.h"
#include "app/shell/ConverterWindow.h"

namespace {

// A horizontal ramp from black to white in every channel, written by the
// image library in the format of the extension at the given depth.
std::filesystem::path writeRamp(const QTemporaryDir& folder, const std::string& name, int width, int height,
                                OIIO::TypeDesc depth, int orientation = 1) {
    const std::filesystem::path path = folder.filePath(QString::fromStdString(name)).toStdString();
    OIIO::ImageSpec spec(width, height, 3, depth);
    if (orientation != 1) spec.attribute("Orientation", orientation);
    if (path.extension() == ".dpx") spec.attribute("oiio:BitsPerSample", 10); // the cinema scans' depth
    std::vector<float> pixels(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                pixels[(static_cast<size_t>(y) * width + x) * 3 + c] = float(x) / float(width - 1);
    auto output = OIIO::ImageOutput::create(path.string());
    EXPECT_TRUE(output && output->open(path.string(), spec)) << OIIO::geterror();
    EXPECT_TRUE(output->write_image(OIIO::TypeDesc::FLOAT, pixels.data()));
    output->close();
    return path;
}

class PreviewPicture : public ::testing::Test {
  protected:
    QTemporaryDir folder;
};

// The window's picture loader reads what the image library reads: the
// formats a colourist previews with, at their own depths.
TEST_F(PreviewPicture, TheWindowLoadsEXRDPXAndSixteenBitTIFF) {
    kvn::ConverterWindow window;
    const struct {
        const char* name;
        OIIO::TypeDesc depth;
    } cases[] = {
        {"ramp.exr", OIIO::TypeDesc::HALF},
        {"ramp.dpx", OIIO::TypeDesc::UINT16},
        {"ramp.tif", OIIO::TypeDesc::UINT16},
        {"ramp.png", OIIO::TypeDesc::UINT8},
    };
    for (const auto& c : cases) {
        const auto path = writeRamp(folder, c.name, 256, 16, c.depth);
        QString reason;
        const auto picture = window.loadImage(path, reason);
        ASSERT_TRUE(picture) << c.name << ": " << reason.toStdString();
        ASSERT_EQ(picture->size(), QSize(256, 16)) << c.name;
        for (int x : {0, 64, 128, 255})
            EXPECT_NEAR(qRed(picture->pixel(x, 8)), x, 1) << c.name << " at " << x;
    }
}

// Reduced while reading, by whole blocks: the size fits the limit and the
// picture keeps its shape and its tones.
TEST_F(PreviewPicture, LargePicturesAreReducedOnceToTheLimit) {
    const auto path = writeRamp(folder, "wide.png", 1200, 600, OIIO::TypeDesc::UINT8);
    QString reason;
    const auto picture = kvn::loadPreviewPicture(path, QSize(300, 300), reason);
    ASSERT_TRUE(picture) << reason.toStdString();
    EXPECT_EQ(picture->size(), QSize(300, 150));
    EXPECT_NEAR(qRed(picture->pixel(0, 75)), 1, 1) << "mean of the darkest block";
    EXPECT_NEAR(qRed(picture->pixel(150, 75)), 128, 2);
    EXPECT_NEAR(qRed(picture->pixel(299, 75)), 254, 1);

    kvn::ConverterWindow window;
    const auto onScreen = window.loadImage(path, reason);
    ASSERT_TRUE(onScreen);
    const QSize screen = window.screen()->size() * window.screen()->devicePixelRatio();
    EXPECT_LE(onScreen->width(), screen.width());
    EXPECT_LE(onScreen->height(), screen.height());
}

TEST_F(PreviewPicture, AnOrientationTagTurnsThePictureUpright) {
    const auto path = writeRamp(folder, "turned.tif", 40, 20, OIIO::TypeDesc::UINT8, 6);
    QString reason;
    const auto picture = kvn::loadPreviewPicture(path, QSize(1000, 1000), reason);
    ASSERT_TRUE(picture) << reason.toStdString();
    EXPECT_EQ(picture->size(), QSize(20, 40));
    // A quarter turn clockwise: the ramp now runs from top to bottom.
    EXPECT_LT(qRed(picture->pixel(10, 0)), qRed(picture->pixel(10, 39)));
}

TEST_F(PreviewPicture, AFileThatIsNoPictureSaysWhyOnOneLine) {
    const QString path = folder.filePath("notes.png");
    QFile notes(path);
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("not a picture\n");
    notes.close();
    for (const QString& file : {path, folder.filePath("missing.exr")}) {
        QString reason;
        EXPECT_FALSE(kvn::loadPreviewPicture(file.toStdString(), QSize(100, 100), reason));
        EXPECT_FALSE(reason.isEmpty()) << file.toStdString();
        EXPECT_FALSE(reason.contains('\n')) << reason.toStdString();
    }
}

} // namespace
