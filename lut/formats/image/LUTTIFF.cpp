#include "lut/formats/image/LUTTIFF.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>

#include <tiffio.h>

#include "lut/formats/image/LUTPNGImage.h"
#include "lut/model/LUTException.h"

namespace tintwell {

// --- bitmap -------------------------------------------------------------------

LUTBitmap::LUTBitmap(uint32_t width, uint32_t height, int bitsPerSample)
    : width_(width), height_(height), bitsPerSample_(bitsPerSample), samples_(size_t{width} * height * 3, 0) {
}

void LUTBitmap::readPixel(uint32_t x, uint32_t y, double* rgb) const {
    const uint16_t* pixel = &samples_[offset(x, y)];
    for (int channel = 0; channel < 3; ++channel)
        rgb[channel] = pixel[channel] / maximumSample();
}

void LUTBitmap::writePixel(uint32_t x, uint32_t y, const double* rgb) {
    uint16_t* pixel = &samples_[offset(x, y)];
    // A value outside [0, 1] gets the nearest sample there is; NaN (a point
    // never set) is black.
    for (int channel = 0; channel < 3; ++channel) {
        const double value = std::isnan(rgb[channel]) ? 0.0 : std::clamp(rgb[channel], 0.0, 1.0);
        pixel[channel] = static_cast<uint16_t>(std::lround(value * maximumSample()));
    }
}

// --- libtiff plumbing -----------------------------------------------------------

namespace {

// No single allocation libtiff makes for a LUT image comes near this (the
// largest, a 64-point CMS test pattern in 16 bits, is 77 MB); a damaged file
// claiming more is refused by libtiff itself.
constexpr tmsize_t kMaximumSingleAllocation = tmsize_t{512} << 20;

} // namespace

// A TIFF handle over bytes in memory (read) or a growing buffer (write),
// with libtiff's messages caught instead of printed.
struct LUTTIFFImage::Handle {
    TIFF* tiff = nullptr;
    std::string firstError;
    const uint8_t* readable = nullptr;
    size_t readableSize = 0;
    Bytes* written = nullptr;
    uint64_t position = 0;

    Handle() = default;
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() {
        if (tiff) TIFFClose(tiff);
    }

    uint64_t size() const { return written ? written->size() : readableSize; }
    std::string errorText() const { return firstError.empty() ? "libtiff gave no reason" : firstError; }
};

namespace {

using Handle = LUTTIFFImage::Handle;

Handle& handleOf(thandle_t client) {
    return *static_cast<Handle*>(client);
}

int keepFirstError(TIFF*, void* userData, const char* module, const char* format, va_list arguments) {
    auto& handle = *static_cast<Handle*>(userData);
    if (!handle.firstError.empty()) return 1;
    char text[512];
    std::vsnprintf(text, sizeof text, format, arguments);
    handle.firstError = std::string(module ? module : "libtiff") + ": " + text;
    return 1;
}

int ignoreWarning(TIFF*, void*, const char*, const char*, va_list) {
    return 1;
}

tmsize_t readBytes(thandle_t client, void* buffer, tmsize_t count) {
    Handle& handle = handleOf(client);
    if (!handle.readable || count < 0 || handle.position >= handle.readableSize) return 0;
    const size_t n = std::min<uint64_t>(static_cast<uint64_t>(count), handle.readableSize - handle.position);
    std::memcpy(buffer, handle.readable + handle.position, n);
    handle.position += n;
    return static_cast<tmsize_t>(n);
}

tmsize_t writeBytes(thandle_t client, void* buffer, tmsize_t count) {
    Handle& handle = handleOf(client);
    if (!handle.written || count < 0) return -1;
    const uint64_t end = handle.position + static_cast<uint64_t>(count);
    if (end > handle.written->size()) handle.written->resize(end);
    std::memcpy(handle.written->data() + handle.position, buffer, static_cast<size_t>(count));
    handle.position = end;
    return count;
}

toff_t seekTo(thandle_t client, toff_t offset, int whence) {
    Handle& handle = handleOf(client);
    const uint64_t base = whence == SEEK_CUR ? handle.position : whence == SEEK_END ? handle.size() : 0;
    handle.position = base + offset;
    return handle.position;
}

int closeNothing(thandle_t) {
    return 0;
}

toff_t sizeOf(thandle_t client) {
    return handleOf(client).size();
}

// Reading strips straight from the caller's bytes.
int mapBytes(thandle_t client, void** base, toff_t* size) {
    Handle& handle = handleOf(client);
    if (!handle.readable) return 0;
    *base = const_cast<uint8_t*>(handle.readable);
    *size = handle.readableSize;
    return 1;
}

void unmapNothing(thandle_t, void*, toff_t) {}

struct OpenOptions {
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();

    explicit OpenOptions(Handle& handle) {
        TIFFOpenOptionsSetMaxSingleMemAlloc(options, kMaximumSingleAllocation);
        TIFFOpenOptionsSetErrorHandlerExtR(options, keepFirstError, &handle);
        TIFFOpenOptionsSetWarningHandlerExtR(options, ignoreWarning, &handle);
    }
    ~OpenOptions() { TIFFOpenOptionsFree(options); }
    OpenOptions(const OpenOptions&) = delete;
    OpenOptions& operator=(const OpenOptions&) = delete;
};

TIFF* openInMemory(Handle& handle, const char* mode) {
    OpenOptions options(handle);
    return TIFFClientOpenExt("LUT image", mode, &handle, readBytes, writeBytes, seekTo, closeNothing, sizeOf,
                             mapBytes, unmapNothing, options.options);
}

template <class T> T fieldOr(TIFF* tiff, uint32_t tag, T fallback) {
    T value{};
    return TIFFGetFieldDefaulted(tiff, tag, &value) ? value : fallback;
}

} // namespace

// --- choosing a decoder -------------------------------------------------------------

LUTBitmap LUTImageDecoder::bitmap() const {
    // Made once the first row has decoded, so that an image refused for its
    // pixel format or its missing data costs no bitmap.
    std::optional<LUTBitmap> bitmap;
    const size_t rowLength = size_t{header_.width} * 3;
    readRows([&](uint32_t y, const uint16_t* rgb) {
        if (!bitmap) bitmap.emplace(header_.width, header_.height, header_.bitsPerSample);
        std::copy(rgb, rgb + rowLength, bitmap->samples().data() + y * rowLength);
    });
    if (!bitmap) bitmap.emplace(header_.width, header_.height, header_.bitsPerSample);
    return std::move(*bitmap);
}

// PNG by its signature (whatever the file is called); anything else is left
// to the TIFF decoder to refuse.
std::unique_ptr<LUTImageDecoder> openLUTImage(const Bytes& data, const std::string& errorName) {
    if (startsAsPNG(data.data(), data.size())) return std::make_unique<LUTPNGImage>(data, errorName);
    return std::make_unique<LUTTIFFImage>(data, errorName);
}

std::unique_ptr<LUTImageDecoder> openLUTImage(const std::filesystem::path& file,
                                              const std::string& errorName) {
    uint8_t head[8] = {};
    std::ifstream stream(file, std::ios::binary);
    stream.read(reinterpret_cast<char*>(head), sizeof head);
    if (startsAsPNG(head, static_cast<size_t>(stream.gcount())))
        return std::make_unique<LUTPNGImage>(file, errorName);
    return std::make_unique<LUTTIFFImage>(file, errorName);
}

// --- reading TIFF -------------------------------------------------------------------

LUTTIFFImage::LUTTIFFImage(const Bytes& data, std::string errorName)
    : errorName_(std::move(errorName)), handle_(std::make_unique<Handle>()) {
    handle_->readable = data.data();
    handle_->readableSize = data.size();
    handle_->tiff = openInMemory(*handle_, "r");
    readHeader();
}

LUTTIFFImage::LUTTIFFImage(const std::filesystem::path& file, std::string errorName)
    : errorName_(std::move(errorName)), handle_(std::make_unique<Handle>()) {
    OpenOptions options(*handle_);
    handle_->tiff = TIFFOpenExt(file.c_str(), "r", options.options);
    readHeader();
}

LUTTIFFImage::~LUTTIFFImage() = default;

void LUTTIFFImage::readHeader() {
    TIFF* tiff = handle_->tiff;
    if (!tiff)
        raise(errorName_, "The file is not a TIFF image that can be read (" + handle_->errorText() + ").");
    if (!TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &header_.width) ||
        !TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &header_.height))
        raise(errorName_, "The TIFF image has no width or height.");
    header_.bitsPerSample = fieldOr<uint16_t>(tiff, TIFFTAG_BITSPERSAMPLE, 0);
    header_.samplesPerPixel = fieldOr<uint16_t>(tiff, TIFFTAG_SAMPLESPERPIXEL, 0);
}

// RGB, with any channels after blue (alpha, as image editors save Hald
// images) read past.
void LUTTIFFImage::checkPixelFormat() const {
    TIFF* tiff = handle_->tiff;
    if (header_.samplesPerPixel < 3)
        raisef(errorName_, "The image has %d channels; a LUT image has 3 (red, green and blue).",
               header_.samplesPerPixel);
    if (header_.bitsPerSample != 8 && header_.bitsPerSample != 16)
        raisef(errorName_, "The image has %d bits per sample; a LUT image has 8 or 16.",
               header_.bitsPerSample);
    if (fieldOr<uint16_t>(tiff, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_UINT) != SAMPLEFORMAT_UINT)
        raise(errorName_, "The image's samples are not unsigned integers.");
    uint16_t photometric = 0;
    if (!TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric) || photometric != PHOTOMETRIC_RGB)
        raisef(errorName_, "The image is not RGB (photometric interpretation %d).", photometric);
    if (TIFFIsTiled(tiff))
        raise(errorName_, "The image is stored in tiles; LUT images are read from strips.");
}

namespace {

uint16_t sampleAt(const std::vector<uint8_t>& row, size_t i, int bitsPerSample) {
    if (bitsPerSample == 8) return row[i];
    uint16_t sample;
    std::memcpy(&sample, row.data() + 2 * i, 2);
    return sample;
}

} // namespace

void LUTTIFFImage::readRows(const LUTImageRowSink& sink) const {
    checkPixelFormat();
    TIFF* tiff = handle_->tiff;
    if (fieldOr<uint16_t>(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) == PLANARCONFIG_SEPARATE)
        return readPlanes(sink);
    const size_t channels = header_.samplesPerPixel, width = header_.width;
    const uint64_t rowLength = uint64_t{header_.width} * channels * (header_.bitsPerSample / 8);
    if (static_cast<uint64_t>(TIFFScanlineSize64(tiff)) < rowLength)
        raise(errorName_, "The image's rows are shorter than its width says.");
    std::vector<uint8_t> row(static_cast<size_t>(TIFFScanlineSize64(tiff)));
    std::vector<uint16_t> rgb(width * 3);
    for (uint32_t y = 0; y < header_.height; ++y) {
        if (TIFFReadScanline(tiff, row.data(), y, 0) < 0)
            raise(errorName_, "The image's pixel data is damaged (" + handle_->errorText() + ").");
        for (size_t x = 0; x < width; ++x)
            for (size_t c = 0; c < 3; ++c)
                rgb[3 * x + c] = sampleAt(row, x * channels + c, header_.bitsPerSample);
        sink(y, rgb.data());
    }
}

// One plane per channel: the three colour planes are decoded whole, one
// after the other, before any row is complete.
void LUTTIFFImage::readPlanes(const LUTImageRowSink& sink) const {
    TIFF* tiff = handle_->tiff;
    const size_t width = header_.width;
    if (static_cast<uint64_t>(TIFFScanlineSize64(tiff)) < uint64_t{width} * (header_.bitsPerSample / 8))
        raise(errorName_, "The image's rows are shorter than its width says.");
    std::vector<uint8_t> row(static_cast<size_t>(TIFFScanlineSize64(tiff)));
    std::vector<uint16_t> pixels(width * header_.height * 3);
    for (uint16_t plane = 0; plane < 3; ++plane)
        for (uint32_t y = 0; y < header_.height; ++y) {
            if (TIFFReadScanline(tiff, row.data(), y, plane) < 0)
                raise(errorName_, "The image's pixel data is damaged (" + handle_->errorText() + ").");
            uint16_t* target = pixels.data() + y * width * 3 + plane;
            for (size_t x = 0; x < width; ++x)
                target[3 * x] = sampleAt(row, x, header_.bitsPerSample);
        }
    for (uint32_t y = 0; y < header_.height; ++y)
        sink(y, pixels.data() + y * width * 3);
}

// --- writing ----------------------------------------------------------------------

namespace {

void fillRow(const LUTBitmap& bitmap, uint32_t y, std::vector<uint8_t>& row) {
    const size_t count = size_t{bitmap.width()} * 3;
    const uint16_t* source = bitmap.samples().data() + y * count;
    for (size_t i = 0; i < count; ++i) {
        if (bitmap.bitsPerSample() == 8)
            row[i] = static_cast<uint8_t>(source[i]);
        else
            std::memcpy(row.data() + 2 * i, source + i, 2);
    }
}

void setImageFields(TIFF* tiff, const LUTBitmap& bitmap) {
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, bitmap.width());
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, bitmap.height());
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, static_cast<uint16_t>(bitmap.bitsPerSample()));
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, static_cast<uint16_t>(3));
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff, 0));
}

} // namespace

Bytes TIFFDataFromBitmap(const LUTBitmap& bitmap, const std::string& errorName) {
    Bytes bytes;
    Handle handle;
    handle.written = &bytes;
    // Little-endian whatever the machine, so a bitmap always gives the same
    // bytes.
    handle.tiff = openInMemory(handle, "wl");
    auto fail = [&] {
        raise(errorName, "The TIFF image could not be written (" + handle.errorText() + ").");
    };
    if (!handle.tiff) fail();
    setImageFields(handle.tiff, bitmap);
    std::vector<uint8_t> row(size_t{bitmap.width()} * 3 * (bitmap.bitsPerSample() / 8));
    for (uint32_t y = 0; y < bitmap.height(); ++y) {
        fillRow(bitmap, y, row);
        if (TIFFWriteScanline(handle.tiff, row.data(), y, 0) < 0) fail();
    }
    if (!TIFFWriteDirectory(handle.tiff)) fail();
    TIFFClose(handle.tiff);
    handle.tiff = nullptr;
    return bytes;
}

} // namespace tintwell
