/*
 * Holds RGB bitmaps as 16-bit sample slots whatever their depth, converting each pixel to and from
 * values in [0, 1]. It picks PNG or TIFF decoding by the PNG signature, and reads and writes TIFF
 * through the codec loaded from the TIFF module. A LUTTIFFImage opens its reader in the
 * constructor, which copies the header into header_; it decodes rows only in readRows and closes
 * the reader in its destructor. Module failures come back as text in a 1024-byte buffer and are
 * raised under the caller's error name.
 */
#include "lut/formats/image/LUTTIFF.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <optional>

#include "lut/formats/image/LUTLoadableModules.h"
#include "lut/formats/image/LUTPNGImage.h"
#include "lut/formats/image/LUTTIFFCodecModule.h"
#include "lut/model/LUTException.h"

namespace tintwell {

// --- bitmap -------------------------------------------------------------------

LUTBitmap::LUTBitmap(uint32_t width, uint32_t height, int bitsPerSample)
    : width_(width), height_(height), bitsPerSample_(bitsPerSample), samples_(size_t{width} * height * 3, 0) {
}

void LUTBitmap::readPixel(uint32_t x, uint32_t y, double* rgb) const {
    // Example: in an 8-bit bitmap a sample of 128 reads as 128 / 255, about 0.502.
    const uint16_t* pixel = &samples_[offset(x, y)];
    for (int channel = 0; channel < 3; ++channel)
        rgb[channel] = pixel[channel] / maximumSample();
}

void LUTBitmap::writePixel(uint32_t x, uint32_t y, const double* rgb) {
    uint16_t* pixel = &samples_[offset(x, y)];
    // A value outside [0, 1] gets the nearest sample there is; NaN (a point
    // never set) is black.
    for (int channel = 0; channel < 3; ++channel) {
        // For example, 1.2 clamps to 1.0 and becomes 255 in an 8-bit bitmap.
        const double value = std::isnan(rgb[channel]) ? 0.0 : std::clamp(rgb[channel], 0.0, 1.0);
        // lround rounds halves away from zero, so 0.5 at 8 bits gives lround(127.5) = 128.
        pixel[channel] = static_cast<uint16_t>(std::lround(value * maximumSample()));
    }
}

// --- choosing a decoder -------------------------------------------------------------

LUTBitmap LUTImageDecoder::bitmap() const {
    // Made once the first row has decoded, so that an image refused for its
    // pixel format or its missing data costs no bitmap.
    std::optional<LUTBitmap> bitmap;
    // A row holds three samples per pixel; row y starts at y * rowLength in the bitmap's samples.
    const size_t rowLength = size_t{header_.width} * 3;
    readRows([&](uint32_t y, const uint16_t* rgb) {
        if (!bitmap) bitmap.emplace(header_.width, header_.height, header_.bitsPerSample);
        std::copy(rgb, rgb + rowLength, bitmap->samples().data() + y * rowLength);
    });
    // An image that hands over no rows, such as one of height 0, still yields an all-black bitmap
    // of its header's size.
    if (!bitmap) bitmap.emplace(header_.width, header_.height, header_.bitsPerSample);
    return std::move(*bitmap);
}

// PNG by its signature (whatever the file is called); anything else is left
// to the TIFF decoder to refuse.
std::unique_ptr<LUTImageDecoder> openLUTImage(const Bytes& data, const std::string& errorName) {
    // Any buffer without the PNG signature, even an empty one, goes to the TIFF decoder, whose
    // constructor raises if it cannot open it.
    if (startsAsPNG(data.data(), data.size())) return std::make_unique<LUTPNGImage>(data, errorName);
    return std::make_unique<LUTTIFFImage>(data, errorName);
}

std::unique_ptr<LUTImageDecoder> openLUTImage(const std::filesystem::path& file,
                                              const std::string& errorName) {
    uint8_t head[8] = {};
    std::ifstream stream(file, std::ios::binary);
    stream.read(reinterpret_cast<char*>(head), sizeof head);
    // gcount keeps a file shorter than eight bytes, or one that cannot be opened, from matching;
    // the TIFF decoder then reports it.
    if (startsAsPNG(head, static_cast<size_t>(stream.gcount())))
        return std::make_unique<LUTPNGImage>(file, errorName);
    return std::make_unique<LUTTIFFImage>(file, errorName);
}

// --- the TIFF module ----------------------------------------------------------------

namespace {

const LUTLoadableModule kTIFFModule{kTIFFCodecModuleName,
                                    kTIFFCodecFactorySymbol,
                                    kTIFFCodecModuleVersion,
                                    "TIFF images cannot be read or written here",
                                    "TIFF",
                                    "TIFF codec",
                                    "Reinstall Tintwell with its modules, or set "};

// The module's reasons are whole sentences.
struct ReasonText {
    // Zeroed so that the text is empty when the module fails without writing a reason.
    char text[1024] = {};
    // Hands the module this buffer and its capacity; the reason is read back from text afterwards.
    LUTTIFFErrorText forModule() { return {text, sizeof text}; }
};

class BytesToVector final : public LUTTIFFByteSink {
  public:
    explicit BytesToVector(Bytes& bytes) : bytes_(bytes) {}
    // Each piece the codec emits is appended, so the vector holds the file in emitted order.
    void bytes(const uint8_t* data, size_t count) override {
        bytes_.insert(bytes_.end(), data, data + count);
    }

  private:
    Bytes& bytes_;
};

} // namespace

// The cached module codec, loaded on first use; every TIFF read and write here goes through it.
const LUTTIFFCodec& TIFFCodecModule(const std::string& errorName) {
    return loadedModuleEntry<LUTTIFFCodec>(kTIFFModule, errorName);
}

// --- reading TIFF -------------------------------------------------------------------

LUTTIFFImage::LUTTIFFImage(const Bytes& data, std::string errorName) : errorName_(std::move(errorName)) {
    // A null path tells the codec to read from the bytes.
    open(data.data(), data.size(), nullptr);
}

LUTTIFFImage::LUTTIFFImage(const std::filesystem::path& file, std::string errorName)
    : errorName_(std::move(errorName)) {
    // Null data tells the codec to open the file at the path itself.
    open(nullptr, 0, file.c_str());
}

void LUTTIFFImage::open(const uint8_t* data, size_t size, const char* path) {
    ReasonText reason;
    // A null reader means the module refused; raising here leaves no object to destroy.
    reader_ = TIFFCodecModule(errorName_).open(data, size, path, reason.forModule());
    if (!reader_) raise(errorName_, reason.text);
    // The header is copied once, so header() needs no further calls into the module.
    const LUTTIFFHeaderFields fields = reader_->header();
    header_.width = fields.width;
    header_.height = fields.height;
    header_.bitsPerSample = fields.bitsPerSample;
    header_.samplesPerPixel = fields.samplesPerPixel;
}

LUTTIFFImage::~LUTTIFFImage() {
    // The reader frees itself in close; copying is deleted, so only one image ever closes it.
    if (reader_) reader_->close();
}

void LUTTIFFImage::readRows(const LUTImageRowSink& sink) const {
    LUTRowsToFunction rows(sink);
    ReasonText reason;
    // reader_ is never null here, since the constructor raises when opening fails.
    if (!reader_->readRows(rows, reason.forModule())) raise(errorName_, reason.text);
}

// --- writing ----------------------------------------------------------------------

Bytes TIFFDataFromBitmap(const LUTBitmap& bitmap, const std::string& errorName) {
    Bytes bytes;
    BytesToVector sink(bytes);
    ReasonText reason;
    // Samples are handed over as the bitmap stores them: three per pixel, rows from the top, at
    // its own depth.
    if (!TIFFCodecModule(errorName).encode(bitmap.samples().data(), bitmap.width(), bitmap.height(),
                                           bitmap.bitsPerSample(), sink, reason.forModule()))
        raise(errorName, reason.text);
    return bytes;
}

} // namespace tintwell
