/*
 * Converts a Qt picture to the library's float image by way of 32-bit float RGBA rows. It then
 * renders the image through the LUT with the library's image processing and converts the result
 * back to an 8-bit Qt picture for display.
 */
#include "app/LUTPreviewRendering.h"

#include <algorithm>
#include <cstring>

#include <QColorSpace>

#include "lut/preview/LUTImageProcessing.h"

namespace kvn {

tintwell::LUTImagePtr lutImageFromQImage(const QImage& image, bool keepColorSpace) {
    if (image.isNull()) return nullptr;
    // Converting to four-float RGBA first lets each row be copied byte for byte, width × 4 floats
    // at a time.
    const QImage source = image.convertToFormat(QImage::Format_RGBA32FPx4);
    const auto width = static_cast<size_t>(source.width());
    const auto height = static_cast<size_t>(source.height());
    auto result =
        tintwell::LUTImage::uninitializedImageWithSize(width, height, 8, image.hasAlphaChannel() ? 4 : 3);
    for (size_t y = 0; y < height; ++y)
        std::memcpy(result->row(y), source.constScanLine(static_cast<int>(y)), width * 4 * sizeof(float));
    // The colour space is carried over, as its description and ICC bytes, only when it is asked
    // for and valid.
    if (keepColorSpace && image.colorSpace().isValid())
        result->setColorSpace(image.colorSpace().description().toStdString(), [&] {
            const QByteArray icc = image.colorSpace().iccProfile();
            return std::vector<uint8_t>(icc.begin(), icc.end());
        }());
    return result;
}

QImage qImageFromLUTImage(const tintwell::LUTImage& image) {
    const int width = static_cast<int>(image.width());
    const int height = static_cast<int>(image.height());
    QImage floats(width, height, QImage::Format_RGBA32FPx4);
    for (int y = 0; y < height; ++y) {
        auto* out = reinterpret_cast<float*>(floats.scanLine(y));
        const float* in = image.row(static_cast<size_t>(y));
        // Out-of-range outputs of a LUT are shown clipped, as the display would.
        std::transform(in, in + size_t(width) * 4, out, [](float v) { return std::clamp(v, 0.0f, 1.0f); });
    }
    // The clamped floats are packed into an 8-bit format: ARGB32 when the image has alpha, RGB32
    // otherwise.
    return floats.convertToFormat(image.hasAlpha() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
}

QImage renderPictureThroughLUT(const tintwell::LUTPtr& lut, const QImage& picture,
                               bool preserveEmbeddedColorSpace) {
    // A null picture or a missing LUT returns the picture unchanged; a failed render gives a null
    // QImage.
    if (picture.isNull() || !lut) return picture;
    const auto source = lutImageFromQImage(picture, preserveEmbeddedColorSpace);
    const auto rendered = tintwell::processNSImage(lut, source, preserveEmbeddedColorSpace,
                                                   tintwell::LUTImageRenderPathCoreImage);
    return rendered ? qImageFromLUTImage(*rendered) : QImage();
}

} // namespace kvn
