// The one place the LUT formats meet pictures: RGB bitmaps of 8- or 16-bit
// samples, decoded from and encoded to TIFF with libtiff (in a module loaded
// when first needed). Decoding goes
// through LUTImageDecoder, so that PNG (LUTPNGImage.h) is read beside TIFF.
// Pictures in every other sense (applying a LUT to an image) live in lut/preview on a heavier image library;
// reading and writing LUTs stored as images needs only this.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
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

// What a picture file's first image says about itself, read before any
// pixel.
struct LUTImageHeader {
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t bitsPerSample = 0;
    uint16_t samplesPerPixel = 0;
};

// Row y of a decoded image: `width` pixels of red, green and blue samples.
using LUTImageRowSink = std::function<void(uint32_t y, const uint16_t* rgb)>;

// The first image of a picture file, opened by the decoder for its kind:
// its header is known, its pixels are decoded only when asked for, so a
// caller can refuse the image's size before anything of that size is
// allocated. Every failure raises the error name the image was opened with,
// with a reason.
class LUTImageDecoder {
  public:
    virtual ~LUTImageDecoder() = default;

    const LUTImageHeader& header() const { return header_; }
    // Every row, top to bottom. Refuses images that are not RGB with 8 or
    // 16 unsigned bits per sample, and damaged pixel data; an alpha channel
    // (or any other beyond blue) is dropped, as a LUT has no use for it.
    virtual void readRows(const LUTImageRowSink& sink) const = 0;
    // The whole image, for mappings that visit pixels out of row order.
    LUTBitmap bitmap() const;

  protected:
    LUTImageHeader header_;
};

// The decoder for a picture by its first bytes: PNG (LUTPNGImage.h) or
// TIFF, anything else being left to the TIFF decoder to refuse. Only the
// header is read here.
std::unique_ptr<LUTImageDecoder> openLUTImage(const Bytes& data, const std::string& errorName);
std::unique_ptr<LUTImageDecoder> openLUTImage(const std::filesystem::path& file,
                                              const std::string& errorName);

class LUTTIFFCodec;
class LUTTIFFReader;

// The TIFF module's codec, loaded the first time it is asked for, then
// kept. Raises `errorName` saying TIFF images cannot be read or written,
// and where the module was looked for, when it is missing or does not load.
const LUTTIFFCodec& TIFFCodecModule(const std::string& errorName);

// A TIFF image, decoded with libtiff in the TIFF module
// (LUTTIFFCodecModule.h), opened with the first TIFF image; libtiff prints
// nothing.
class LUTTIFFImage : public LUTImageDecoder {
  public:
    // `data` must outlive the image.
    LUTTIFFImage(const Bytes& data, std::string errorName);
    LUTTIFFImage(const std::filesystem::path& file, std::string errorName);
    ~LUTTIFFImage() override;
    LUTTIFFImage(const LUTTIFFImage&) = delete;
    LUTTIFFImage& operator=(const LUTTIFFImage&) = delete;

    void readRows(const LUTImageRowSink& sink) const override;

  private:
    void open(const uint8_t* data, size_t size, const char* path);

    std::string errorName_;
    LUTTIFFReader* reader_ = nullptr;
};

// The bitmap as an uncompressed little-endian RGB TIFF file; the same bitmap
// always gives the same bytes. Raises `errorName` when libtiff fails.
Bytes TIFFDataFromBitmap(const LUTBitmap& bitmap, const std::string& errorName);

} // namespace tintwell
