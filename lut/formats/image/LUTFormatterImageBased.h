// The formats that store a 3D LUT as the pixels of a TIFF image (read from
// PNG too where the format says so): each pixel
// holds an output colour directly, sample s of a b-bit image standing for
// s / (2^b - 1), without colour management. This base reads and writes the
// image; each format only says how pixels and lattice points correspond and
// which image dimensions it has.
#pragma once

#include "lut/formats/LUTFormatter.h"
#include "lut/formats/image/LUTTIFF.h"
#include "lut/model/LUT3D.h"

namespace tintwell {

class LUTFormatterImageBased : public LUTFormatter {
  public:
    static constexpr const char* kVariantTIFF = "TIFF";
    // Lattice sizes an image holds, the same for reading and writing: the
    // largest legal image of each format follows from the largest size. A
    // format may read larger ones (maximumReadableLatticeSize).
    static constexpr size_t kMinimumLatticeSize = 2;
    static constexpr size_t kMaximumLatticeSize = 64;

    Dictionary allOptions() const override;
    Dictionary defaultOptions() const override;
    Dictionary constantConstraints() const override;

    // Beyond the extension: a TIFF image whose dimensions are those of one
    // of this format's lattices, however large, so that an image too large
    // to read gets this format's refusal rather than none. Only the header
    // is read.
    bool isValidReaderForURL(const std::filesystem::path& url) const override;
    // The dimensions are this format's, of a lattice of at least two points.
    bool holdsDimensions(uint32_t width, uint32_t height) const;
    // Raises "ImageBasedReaderError" ("Invalid file extension." first), or
    // the format's own reader error for dimensions it never has.
    LUTPtr LUTFromURL(const std::filesystem::path& url) const override;
    LUTPtr LUTFromData(const Bytes& data) const override;

    // The lattice size an image of these dimensions holds. Raises the
    // format's reader error for dimensions the format never has and for a
    // size outside the range it reads (by default "ImageBasedReaderError"),
    // before any pixel is decoded.
    size_t latticeSizeOfImage(uint32_t width, uint32_t height) const;
    // The largest lattice this format reads: kMaximumLatticeSize unless the
    // format says otherwise.
    virtual size_t maximumReadableLatticeSize() const { return kMaximumLatticeSize; }

    // --- the mapping each format supplies ----------------------------------------
    // The image of a cube whose size lies in the range above.
    virtual LUTBitmap imageFromLUT(const LUT3D& lut, int bitDepth) const = 0;
    // The cube an image holds, `size` being what latticeSizeOfImage said.
    virtual std::shared_ptr<LUT3D> LUTFromImage(const LUTBitmap& image, size_t size) const = 0;
    // The same from the decoder, for a format that can take the pixels row
    // by row rather than as a whole bitmap. By default through the bitmap.
    virtual std::shared_ptr<LUT3D> LUTFromDecodedImage(const LUTImageDecoder& image, size_t size) const;

  protected:
    // `readOnlyFileExtensions`: of images the format reads besides TIFF
    // (PNG, decoded by its own module) and never writes.
    LUTFormatterImageBased(std::string formatterID, std::string formatterName,
                           std::vector<std::string> readOnlyFileExtensions = {});

    // The format's own dimension rule: the lattice size, or raises.
    virtual size_t latticeSizeOfDimensions(uint32_t width, uint32_t height) const = 0;
    // Raises for a lattice size outside the range the format reads.
    virtual void refuseLatticeSize(size_t size) const;
    // A blank cube of `size` over [0, 1] filled from `pixelOf(k)`, the pixel
    // holding lattice storage entry k (red fastest, blue slowest).
    template <class PixelOf>
    static std::shared_ptr<LUT3D> cubeFromPixels(const LUTBitmap& image, size_t size, PixelOf pixelOf);
    // Writes lattice storage entry k to every pixel `pixelsOf(k, write)`
    // hands to write(x, y).
    template <class PixelsOf> static void paintLattice(LUTBitmap& image, const LUT3D& lut, PixelsOf pixelsOf);

    // Raises "ImageBasedWriterError". `options` is the whole options dictionary.
    Bytes writeData(const LUT& lut, const Dictionary& options) const override;

  private:
    int bitDepthOfOptions(const Dictionary& options) const;
    Dictionary passthroughOptions(int bitsPerSample, size_t size) const;
};

template <class PixelOf>
std::shared_ptr<LUT3D> LUTFormatterImageBased::cubeFromPixels(const LUTBitmap& image, size_t size,
                                                              PixelOf pixelOf) {
    const size_t points = size * size * size;
    LUTSampleVector samples(points * 3);
    for (size_t k = 0; k < points; ++k) {
        const auto [x, y] = pixelOf(k);
        image.readPixel(x, y, &samples[3 * k]);
    }
    return std::make_shared<LUT3D>(size, 0.0, 1.0, LUTLattice(size, std::move(samples)));
}

template <class PixelsOf>
void LUTFormatterImageBased::paintLattice(LUTBitmap& image, const LUT3D& lut, PixelsOf pixelsOf) {
    const LUTSampleVector& values = lut.latticeArray().values();
    const size_t points = lut.latticeArray().pointCount();
    for (size_t k = 0; k < points; ++k)
        pixelsOf(k, [&](uint32_t x, uint32_t y) { image.writePixel(x, y, &values[3 * k]); });
}

} // namespace tintwell
