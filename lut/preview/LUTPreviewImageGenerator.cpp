/*
 * Draws the before/after preview into a context: the source picture is resampled into a fitted
 * rectangle at the context's bottom-left corner, the LUT-processed copy is then drawn over the
 * lower-right half of that rectangle, and a soft white diagonal is blended over the seam last.
 * fitSize gives the rectangle, drawScaled resamples through sampleBilinear with a predicate that
 * picks the pixels to paint, and strokeDiagonal lightens the pixels near the line. The LUT is read
 * once per draw under the mutex, so a concurrent setLut cannot switch tables halfway through a
 * render.
 */
#include "lut/preview/LUTPreviewImageGenerator.h"

#include <algorithm>
#include <cmath>

#include "lut/preview/LUTImageProcessing.h"

namespace tintwell {

namespace {

constexpr float kLineWidth = 2.0f;
constexpr float kLineAlpha = 0.5f;

// Bilinear sample of `image` at pixel-centre coordinates (x, y), y down.
void sampleBilinear(const LUTImage& image, double x, double y, float* out) {
    const double maxX = static_cast<double>(image.width() - 1),
                 maxY = static_cast<double>(image.height() - 1);
    // Coordinates are clamped to the edge pixel centres, so samples beyond the image repeat its
    // border.
    x = std::clamp(x, 0.0, maxX), y = std::clamp(y, 0.0, maxY);
    // After the clamp x and y are non-negative, so truncation is the floor; at the last column x1
    // equals x0 and fx is 0.
    const auto x0 = static_cast<size_t>(x), y0 = static_cast<size_t>(y);
    const size_t x1 = std::min(x0 + 1, image.width() - 1), y1 = std::min(y0 + 1, image.height() - 1);
    const auto fx = static_cast<float>(x - static_cast<double>(x0)),
               fy = static_cast<float>(y - static_cast<double>(y0));
    for (int c = 0; c < 4; ++c) {
        const float top =
            image.pixelAt(x0, y0)[c] + fx * (image.pixelAt(x1, y0)[c] - image.pixelAt(x0, y0)[c]);
        const float bottom =
            image.pixelAt(x0, y1)[c] + fx * (image.pixelAt(x1, y1)[c] - image.pixelAt(x0, y1)[c]);
        out[c] = top + fy * (bottom - top);
    }
}

// Draws `image` scaled into the rectangle (0, 0, fit) of `context`, whose
// origin is the bottom-left corner. `keep(x, yUp)` says which pixels to paint.
template <class Keep> void drawScaled(const LUTImage& image, LUTImageSize fit, LUTImage& context, Keep keep) {
    const auto width = std::min(context.width(), static_cast<size_t>(std::lround(fit.width)));
    const auto height = std::min(context.height(), static_cast<size_t>(std::lround(fit.height)));
    // Source pixels per output pixel: a 200-wide image fitted to 100 gives sx 2, and output column
    // 0 (centre 0.5) samples source x 0.5, halfway between source columns 0 and 1.
    const double sx = static_cast<double>(image.width()) / fit.width;
    const double sy = static_cast<double>(image.height()) / fit.height;
    for (size_t row = 0; row < height; ++row) {
        // Row 0 is the top of the fitted rectangle; contextRow places the rectangle against the
        // context's bottom edge, since context rows run top down.
        const double yUp = static_cast<double>(height - row) - 0.5; // pixel centre, y up
        const size_t contextRow = context.height() - height + row;
        for (size_t x = 0; x < width; ++x) {
            const double xc = static_cast<double>(x) + 0.5;
            if (!keep(xc, yUp)) continue;
            // The source y uses the downward row index, so the picture's top row lands at the
            // rectangle's top.
            sampleBilinear(image, xc * sx - 0.5, static_cast<double>(row) * sy + 0.5 * sy - 0.5,
                           context.pixelAt(x, contextRow));
        }
    }
}

void strokeDiagonal(LUTImageSize fit, LUTImage& context) {
    const auto width = std::min(context.width(), static_cast<size_t>(std::lround(fit.width)));
    const auto height = std::min(context.height(), static_cast<size_t>(std::lround(fit.height)));
    const double length = std::hypot(fit.width, fit.height);
    for (size_t row = 0; row < height; ++row) {
        const double yUp = static_cast<double>(height - row) - 0.5;
        float* pixels = context.row(context.height() - height + row);
        for (size_t x = 0; x < width; ++x) {
            const double xc = static_cast<double>(x) + 0.5;
            // Distance from the pixel centre to the line through (0, 0) and (fit.width,
            // fit.height), in y-up coordinates.
            const double distance = std::fabs(xc * fit.height - yUp * fit.width) / length;
            // Coverage of a 2-wide line, softened over one pixel.
            const float coverage =
                std::clamp(static_cast<float>(kLineWidth / 2 + 0.5 - distance), 0.0f, 1.0f);
            const float a = kLineAlpha * coverage;
            for (int c = 0; c < 3; ++c)
                pixels[x * 4 + c] += a * (1.0f - pixels[x * 4 + c]);
            pixels[x * 4 + 3] += a * (1.0f - pixels[x * 4 + 3]);
        }
    }
}

} // namespace

LUTPtr LUTPreviewImageGenerator::lut() const {
    std::lock_guard lock(mutex_);
    return lut_;
}

void LUTPreviewImageGenerator::setLut(LUTPtr lut) {
    std::lock_guard lock(mutex_);
    lut_ = std::move(lut);
}

// Example: source 400 x 200 into 100 x 100 gives s = min(0.25, 0.5) = 0.25 and a result of 100 x
// 50.
LUTImageSize LUTPreviewImageGenerator::fitSize(LUTImageSize source, LUTImageSize size) {
    if (source.width == size.width && source.height == size.height) return source;
    const float s = std::min(static_cast<float>(size.width / source.width),
                             static_cast<float>(size.height / source.height));
    return {static_cast<float>(source.width * s), static_cast<float>(source.height * s)};
}

LUTImagePtr LUTPreviewImageGenerator::renderPreviewImageFromImage(const LUTImagePtr& image,
                                                                  LUTImageSize size) const {
    if (!image || !image->hasBitmapRepresentation()) return nullptr;
    // The canvas copies the source's size, sample depth, channels and colour space; the preview
    // covers only the fitted rectangle within it.
    auto canvas =
        LUTImage::imageWithSize(image->width(), image->height(), image->bitsPerSample(), image->channels());
    canvas->setColorSpace(image->colorSpaceName(), image->iccProfile());
    drawPreviewImageFromImage(image, size, *canvas);
    return canvas;
}

void LUTPreviewImageGenerator::drawPreviewImageFromImage(const LUTImagePtr& image, LUTImageSize size,
                                                         LUTImage& context) const {
    if (!image || !image->hasBitmapRepresentation() || !context.hasBitmapRepresentation()) return;
    const LUTPtr current = lut();
    // Without a LUT nothing is processed, and only the source and the diagonal are drawn.
    const LUTImagePtr processed =
        current ? processNSImage(current, image->copy(), false, LUTImageRenderPathCoreImage) : nullptr;
    const LUTImageSize fit =
        fitSize({static_cast<double>(image->width()), static_cast<double>(image->height())}, size);
    // The negated test also returns when the fit is NaN.
    if (!(fit.width >= 1 && fit.height >= 1)) return;
    // The whole rectangle first gets the source; the processed picture then replaces pixels whose
    // centres lie on or below the diagonal from bottom-left to top-right (yUp * width <= x *
    // height), the lower-right half.
    drawScaled(*image, fit, context, [](double, double) { return true; });
    // The mask's white triangle (0,0)-(0,h)-(w,h) hides the processed picture
    // in the upper-left half.
    if (processed)
        drawScaled(*processed, fit, context,
                   [&](double x, double yUp) { return yUp * fit.width <= x * fit.height; });
    strokeDiagonal(fit, context);
}

} // namespace tintwell
