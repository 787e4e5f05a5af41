#include "lut/formats/image/LUTFormatterUnwrappedTexture.h"

#include "lut/model/LUTException.h"

namespace tintwell {

const LUTFormatterUnwrappedTexture& LUTFormatterUnwrappedTexture::shared() {
    static const LUTFormatterUnwrappedTexture formatter;
    return formatter;
}

size_t LUTFormatterUnwrappedTexture::latticeSizeOfDimensions(uint32_t width, uint32_t height) const {
    if (uint64_t{width} != uint64_t{height} * height)
        raise(kReaderError, "Image width must be the square of the image height.");
    return height;
}

namespace {

// Lattice storage entry k is point (r, g, b) = (k mod n, k / n mod n, k / n^2),
// at x = b * n + r, y = g.
std::pair<uint32_t, uint32_t> pixelOfEntry(size_t k, size_t size) {
    const size_t r = k % size, g = k / size % size, b = k / (size * size);
    return {static_cast<uint32_t>(b * size + r), static_cast<uint32_t>(g)};
}

} // namespace

LUTBitmap LUTFormatterUnwrappedTexture::imageFromLUT(const LUT3D& lut, int bitDepth) const {
    const size_t size = lut.size();
    LUTBitmap image(static_cast<uint32_t>(size * size), static_cast<uint32_t>(size), bitDepth);
    paintLattice(image, lut, [size](size_t k, auto write) {
        const auto [x, y] = pixelOfEntry(k, size);
        write(x, y);
    });
    return image;
}

std::shared_ptr<LUT3D> LUTFormatterUnwrappedTexture::LUTFromImage(const LUTBitmap& image, size_t size) const {
    return cubeFromPixels(image, size, [size](size_t k) { return pixelOfEntry(k, size); });
}

} // namespace tintwell
