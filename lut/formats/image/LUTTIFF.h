// The one place the LUT formats meet pictures: RGB bitmaps of 8- or 16-bit
// samples, decoded from and encoded to TIFF with libtiff. Pictures in every
// other sense (applying a LUT to an image) live in lut/preview on a heavier
// image library; reading and writing LUTs stored as images needs only this.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "lut/model/LUT.h"

namespace tintwell {

// Three samples per pixel, interleaved, rows from the top. A sample s of a
// b-bit bitmap stands for s / (2^b - 1).
class LUTBitmap {
  public:
    // Every pixel black. `bitsPerSample` is 8 or 16.
    LUTBitmap(uint32_t width, uint32_t height, int bitsPerSample);

    uint32_t width() const { return width_; }
    uint32_t height() const { return height_; }
    int bitsPerSample() const { return bitsPerSample_; }
    double maximumSample() const { return bitsPerSample_ == 8 ? 255.0 : 65535.0; }

    // The three channels of pixel (x, y) as values in [0, 1].
    void readPixel(uint32_t x, uint32_t y, double* rgb) const;
    // Stores the nearest sample to each channel, clamped to [0, 1].
    void writePixel(uint32_t x, uint32_t y, const double* rgb);

    const std::vector<uint16_t>& samples() const { return samples_; }
    std::vector<uint16_t>& samples() { return samples_; }

  private:
    size_t offset(uint32_t x, uint32_t y) const { return (size_t{y} * width_ + x) * 3; }

    uint32_t width_;
    uint32_t height_;
    int bitsPerSample_;
    std::vector<uint16_t> samples_;
};

// What a TIFF file's first image says about itself, read before any pixel.
struct LUTImageHeader {
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t bitsPerSample = 0;
    uint16_t samplesPerPixel = 0;
};

// The first image of a TIFF file, opened: its header is known, its pixels
// are decoded only when asked for, so a caller can refuse the image's size
// before anything of that size is allocated. Every failure, libtiff's
// included, raises `errorName` with a reason; libtiff prints nothing.
class LUTTIFFImage {
  public:
    // `data` must outlive the image.
    LUTTIFFImage(const Bytes& data, std::string errorName);
    LUTTIFFImage(const std::filesystem::path& file, std::string errorName);
    ~LUTTIFFImage();
    LUTTIFFImage(const LUTTIFFImage&) = delete;
    LUTTIFFImage& operator=(const LUTTIFFImage&) = delete;

    const LUTImageHeader& header() const { return header_; }
    // The pixels. Refuses images that are not RGB with 8 or 16 unsigned bits
    // per sample, and damaged pixel data.
    LUTBitmap bitmap() const;

    struct Handle;

  private:
    void readHeader();
    void checkPixelFormat() const;

    std::string errorName_;
    std::unique_ptr<Handle> handle_;
    LUTImageHeader header_;
};

// The bitmap as an uncompressed little-endian RGB TIFF file; the same bitmap
// always gives the same bytes. Raises `errorName` when libtiff fails.
Bytes TIFFDataFromBitmap(const LUTBitmap& bitmap, const std::string& errorName);

} // namespace tintwell
