// The loadable TIFF codec (see lut/formats/image/LUTTIFFCodecModule.h): a
// small shared object on libtiff, so that the library itself need not load
// libtiff and the codecs it brings (JPEG, WebP, zstd, LERC ...) until a LUT
// image is read or written.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include <tiffio.h>

#include "lut/formats/image/LUTTIFFCodecModule.h"

namespace tintwell {
namespace {

// A refusal or failure, as the sentence the library raises; caught before
// the module returns.
struct Refusal : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// vsnprintf cuts anything past 511 characters and always ends the text.
std::string formatted(const char* format, ...) {
    char text[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    return text;
}

// Nothing is written for a null buffer or zero capacity; otherwise the reason is cut to capacity -
// 1 bytes and always ends with a terminator.
void copyReason(const std::string& reason, LUTTIFFErrorText error) {
    if (!error.text || error.capacity == 0) return;
    const size_t length = std::min(reason.size(), error.capacity - 1);
    std::memcpy(error.text, reason.data(), length);
    error.text[length] = '\0';
}

// Runs `body`, turning a refusal into false and its reason.
template <class Body> bool answered(LUTTIFFErrorText error, Body body) {
    // Only a Refusal becomes false; any other exception passes through to the caller.
    try {
        body();
        return true;
    } catch (const Refusal& refusal) {
        copyReason(refusal.what(), error);
        return false;
    }
}

// No single allocation libtiff makes for a LUT image comes near this (the
// largest, a 64-point CMS test pattern in 16 bits, is 77 MB); a damaged file
// claiming more is refused by libtiff itself.
constexpr tmsize_t kMaximumSingleAllocation = tmsize_t{512} << 20;

// A TIFF handle over bytes in memory (read), a growing buffer (write) or a
// file, with libtiff's messages caught instead of printed.
struct Handle {
    // Owned and closed by the destructor, which also closes it if a Refusal leaves the constructor
    // or encodeTIFF early.
    TIFF* tiff = nullptr;
    std::string firstError;
    // Non-null only when reading; `written` is non-null only when writing, and `position` is the
    // one cursor that reads, writes and seeks all move.
    const uint8_t* readable = nullptr;
    size_t readableSize = 0;
    std::vector<uint8_t>* written = nullptr;
    uint64_t position = 0;

    Handle() = default;
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() {
        if (tiff) TIFFClose(tiff);
    }

    // While writing, the size is whatever has been written so far, so SEEK_END lands after the
    // last byte.
    uint64_t size() const { return written ? written->size() : readableSize; }
    std::string errorText() const { return firstError.empty() ? "libtiff gave no reason" : firstError; }
};

// The client data given to TIFFClientOpenExt is the Handle itself.
Handle& handleOf(thandle_t client) {
    return *static_cast<Handle*>(client);
}

// Later messages are dropped so the reason names the first failure; returning 1 tells libtiff the
// message is handled, so it is not printed.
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
    // Returning 0 at the end, or when the handle was opened for writing, reports a short read to
    // libtiff.
    if (!handle.readable || count < 0 || handle.position >= handle.readableSize) return 0;
    // Example: 100 readable bytes, position 90 and a request for 16 copy only 10.
    const size_t n = std::min<uint64_t>(static_cast<uint64_t>(count), handle.readableSize - handle.position);
    std::memcpy(buffer, handle.readable + handle.position, n);
    handle.position += n;
    return static_cast<tmsize_t>(n);
}

// A write lands wherever the last seek left the cursor: bytes before the end are overwritten in
// place, and resize zero-fills any gap a seek past the end left.
tmsize_t writeBytes(thandle_t client, void* buffer, tmsize_t count) {
    Handle& handle = handleOf(client);
    // -1 tells libtiff the write failed, as on a read-only handle.
    if (!handle.written || count < 0) return -1;
    const uint64_t end = handle.position + static_cast<uint64_t>(count);
    if (end > handle.written->size()) handle.written->resize(end);
    std::memcpy(handle.written->data() + handle.position, buffer, static_cast<size_t>(count));
    handle.position = end;
    return count;
}

toff_t seekTo(thandle_t client, toff_t offset, int whence) {
    Handle& handle = handleOf(client);
    // Any other whence counts from 0, as SEEK_SET does; a position past the end is allowed, and
    // reads there return 0.
    const uint64_t base = whence == SEEK_CUR ? handle.position : whence == SEEK_END ? handle.size() : 0;
    handle.position = base + offset;
    return handle.position;
}

// The bytes belong to the caller or to the written vector, so closing the client has nothing to
// release.
int closeNothing(thandle_t) {
    return 0;
}

toff_t sizeOf(thandle_t client) {
    return handleOf(client).size();
}

// Reading strips straight from the caller's bytes.
int mapBytes(thandle_t client, void** base, toff_t* size) {
    Handle& handle = handleOf(client);
    // While writing there is nothing to map, and 0 makes libtiff fall back to readBytes.
    if (!handle.readable) return 0;
    *base = const_cast<uint8_t*>(handle.readable);
    *size = handle.readableSize;
    return 1;
}

// The mapping is the caller's own memory, so there is nothing to undo.
void unmapNothing(thandle_t, void*, toff_t) {}

// The options carry the allocation cap and both message handlers; the handlers keep a pointer to
// the Handle, which therefore must outlive the TIFF they open.
struct OpenOptions {
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();

    explicit OpenOptions(Handle& handle) {
        TIFFOpenOptionsSetMaxSingleMemAlloc(options, kMaximumSingleAllocation);
        TIFFOpenOptionsSetErrorHandlerExtR(options, keepFirstError, &handle);
        TIFFOpenOptionsSetWarningHandlerExtR(options, ignoreWarning, &handle);
    }
    // The options are only needed while opening, so they are freed when the open call returns.
    ~OpenOptions() { TIFFOpenOptionsFree(options); }
    OpenOptions(const OpenOptions&) = delete;
    OpenOptions& operator=(const OpenOptions&) = delete;
};

TIFF* openInMemory(Handle& handle, const char* mode) {
    OpenOptions options(handle);
    // Reads and writes share the same callbacks; the mode decides which buffer of the handle they
    // touch.
    return TIFFClientOpenExt("LUT image", mode, &handle, readBytes, writeBytes, seekTo, closeNothing, sizeOf,
                             mapBytes, unmapNothing, options.options);
}

template <class T> T fieldOr(TIFF* tiff, uint32_t tag, T fallback) {
    T value{};
    // TIFFGetFieldDefaulted fills in libtiff's default for an absent tag, so `fallback` applies
    // only when libtiff has none; T must match the tag's type, uint16_t for every tag read here.
    return TIFFGetFieldDefaulted(tiff, tag, &value) ? value : fallback;
}

// `i` counts samples, not bytes: a 16-bit sample sits at byte 2 * i.
uint16_t sampleAt(const std::vector<uint8_t>& row, size_t i, int bitsPerSample) {
    if (bitsPerSample == 8) return row[i];
    uint16_t sample;
    std::memcpy(&sample, row.data() + 2 * i, 2);
    return sample;
}

// --- reading ------------------------------------------------------------------------

class LibTIFFReader final : public LUTTIFFReader {
  public:
    LibTIFFReader(const uint8_t* data, size_t size, const char* path) {
        // A null `data` means the image is read from `path` instead.
        if (data) {
            handle_.readable = data;
            handle_.readableSize = size;
            handle_.tiff = openInMemory(handle_, "r");
        } else {
            OpenOptions options(handle_);
            handle_.tiff = TIFFOpenExt(path, "r", options.options);
        }
        // A failed open leaves `tiff` null and readHeader throws, so LibTIFFReader's constructor
        // never yields a reader without a TIFF.
        readHeader();
    }

    LUTTIFFHeaderFields header() const override { return header_; }

    bool readRows(LUTTIFFRowSink& sink, LUTTIFFErrorText error) const override {
        return answered(error, [&] {
            // The pixel format is checked only here, so header() still reports the fields of an
            // image that cannot be read.
            checkPixelFormat();
            if (fieldOr<uint16_t>(handle_.tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) ==
                PLANARCONFIG_SEPARATE)
                readPlanes(sink);
            else
                readInterleaved(sink);
        });
    }

    // The reader was made with new in LibTIFFCodec::open, so after close() it must not be touched.
    void close() override { delete this; }

  private:
    void readHeader() {
        TIFF* tiff = handle_.tiff;
        if (!tiff)
            throw Refusal("The file is not a TIFF image that can be read (" + handle_.errorText() + ").");
        if (!TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &header_.width) ||
            !TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &header_.height))
            throw Refusal("The TIFF image has no width or height.");
        // 0 when libtiff has no value, which checkPixelFormat then refuses.
        header_.bitsPerSample = fieldOr<uint16_t>(tiff, TIFFTAG_BITSPERSAMPLE, 0);
        header_.samplesPerPixel = fieldOr<uint16_t>(tiff, TIFFTAG_SAMPLESPERPIXEL, 0);
    }

    // RGB, with any channels after blue (alpha, as image editors save Hald
    // images) read past.
    void checkPixelFormat() const {
        TIFF* tiff = handle_.tiff;
        if (header_.samplesPerPixel < 3)
            throw Refusal(formatted("The image has %d channels; a LUT image has 3 (red, green and blue).",
                                    header_.samplesPerPixel));
        if (header_.bitsPerSample != 8 && header_.bitsPerSample != 16)
            throw Refusal(formatted("The image has %d bits per sample; a LUT image has 8 or 16.",
                                    header_.bitsPerSample));
        // An absent sample format counts as unsigned, so only an explicit other format is refused.
        if (fieldOr<uint16_t>(tiff, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_UINT) != SAMPLEFORMAT_UINT)
            throw Refusal("The image's samples are not unsigned integers.");
        uint16_t photometric = 0;
        // A missing photometric tag is refused as well, and the message then shows 0.
        if (!TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric) || photometric != PHOTOMETRIC_RGB)
            throw Refusal(formatted("The image is not RGB (photometric interpretation %d).", photometric));
        if (TIFFIsTiled(tiff))
            throw Refusal("The image is stored in tiles; LUT images are read from strips.");
    }

    void readInterleaved(LUTTIFFRowSink& sink) const {
        TIFF* tiff = handle_.tiff;
        const size_t channels = header_.samplesPerPixel, width = header_.width;
        // Example: 512 pixels of 4 channels in 16 bits need 512 * 4 * 2 = 4096 bytes a row.
        const uint64_t rowLength = uint64_t{header_.width} * channels * (header_.bitsPerSample / 8);
        if (static_cast<uint64_t>(TIFFScanlineSize64(tiff)) < rowLength)
            throw Refusal("The image's rows are shorter than its width says.");
        // libtiff's own scanline size is used for the buffer, because it may exceed the bytes the
        // width needs.
        std::vector<uint8_t> row(static_cast<size_t>(TIFFScanlineSize64(tiff)));
        std::vector<uint16_t> rgb(width * 3);
        for (uint32_t y = 0; y < header_.height; ++y) {
            // A negative answer is libtiff's failure, whose first message becomes part of the
            // reason.
            if (TIFFReadScanline(tiff, row.data(), y, 0) < 0) refuseDamagedPixels();
            for (size_t x = 0; x < width; ++x)
                for (size_t c = 0; c < 3; ++c)
                    rgb[3 * x + c] = sampleAt(row, x * channels + c, header_.bitsPerSample);
            sink.row(y, rgb.data());
        }
    }

    // One plane per channel: the three colour planes are decoded whole, one
    // after the other, before any row is complete.
    void readPlanes(LUTTIFFRowSink& sink) const {
        TIFF* tiff = handle_.tiff;
        const size_t width = header_.width;
        // A planar row holds one sample per pixel, so the width alone sets its minimum length.
        if (static_cast<uint64_t>(TIFFScanlineSize64(tiff)) < uint64_t{width} * (header_.bitsPerSample / 8))
            throw Refusal("The image's rows are shorter than its width says.");
        std::vector<uint8_t> row(static_cast<size_t>(TIFFScanlineSize64(tiff)));
        // The whole image is held at once: a 512 x 512 image takes 786432 samples, 1.5 MB.
        std::vector<uint16_t> pixels(width * header_.height * 3);
        for (uint16_t plane = 0; plane < 3; ++plane)
            for (uint32_t y = 0; y < header_.height; ++y) {
                if (TIFFReadScanline(tiff, row.data(), y, plane) < 0) refuseDamagedPixels();
                // The plane's offset picks red, green or blue within each triplet, and the stride
                // of 3 keeps the rows interleaved for the sink.
                uint16_t* target = pixels.data() + y * width * 3 + plane;
                for (size_t x = 0; x < width; ++x)
                    target[3 * x] = sampleAt(row, x, header_.bitsPerSample);
            }
        // No row can be complete before the last plane is read, so rows reach the sink only here.
        for (uint32_t y = 0; y < header_.height; ++y)
            sink.row(y, pixels.data() + y * width * 3);
    }

    [[noreturn]] void refuseDamagedPixels() const {
        throw Refusal("The image's pixel data is damaged (" + handle_.errorText() + ").");
    }

    Handle handle_;
    LUTTIFFHeaderFields header_{};
};

// --- writing ------------------------------------------------------------------------

void setImageFields(TIFF* tiff, uint32_t width, uint32_t height, int bitsPerSample) {
    // Every image written has 3 contiguous, uncompressed channels with its first row at the top,
    // whatever order or channel count was read.
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, static_cast<uint16_t>(bitsPerSample));
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, static_cast<uint16_t>(3));
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    // With 0, libtiff chooses the rows per strip itself.
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff, 0));
}

// `count` is samples, not bytes; 8-bit samples are narrowed by the cast and 16-bit ones copied as
// two bytes in the machine's order.
void fillRow(const uint16_t* source, size_t count, int bitsPerSample, std::vector<uint8_t>& row) {
    for (size_t i = 0; i < count; ++i) {
        if (bitsPerSample == 8)
            row[i] = static_cast<uint8_t>(source[i]);
        else
            std::memcpy(row.data() + 2 * i, source + i, 2);
    }
}

// `samples` holds height rows of width RGB triplets; `bytes` receives the whole file, and a
// Refusal carries the first libtiff message.
void encodeTIFF(const uint16_t* samples, uint32_t width, uint32_t height, int bitsPerSample,
                std::vector<uint8_t>& bytes) {
    Handle handle;
    handle.written = &bytes;
    // Little-endian whatever the machine, so the same samples always give
    // the same bytes.
    handle.tiff = openInMemory(handle, "wl");
    auto fail = [&] { throw Refusal("The TIFF image could not be written (" + handle.errorText() + ")."); };
    if (!handle.tiff) fail();
    setImageFields(handle.tiff, width, height, bitsPerSample);
    const size_t rowCount = size_t{width} * 3;
    std::vector<uint8_t> row(rowCount * static_cast<size_t>(bitsPerSample / 8));
    for (uint32_t y = 0; y < height; ++y) {
        // Row y starts y * width * 3 samples into the input.
        fillRow(samples + y * rowCount, rowCount, bitsPerSample, row);
        if (TIFFWriteScanline(handle.tiff, row.data(), y, 0) < 0) fail();
    }
    // The directory must be written before the close, or the image would have no tags.
    if (!TIFFWriteDirectory(handle.tiff)) fail();
    TIFFClose(handle.tiff);
    // Nulling `tiff` keeps the Handle's destructor from closing it a second time.
    handle.tiff = nullptr;
}

class LibTIFFCodec final : public LUTTIFFCodec {
  public:
    // Returns null with the reason in `error` on refusal; otherwise the caller owns the reader and
    // releases it through close().
    LUTTIFFReader* open(const uint8_t* data, size_t size, const char* path,
                        LUTTIFFErrorText error) const override {
        LUTTIFFReader* reader = nullptr;
        answered(error, [&] { reader = new LibTIFFReader(data, size, path); });
        return reader;
    }

    bool encode(const uint16_t* samples, uint32_t width, uint32_t height, int bitsPerSample,
                LUTTIFFByteSink& sink, LUTTIFFErrorText error) const override {
        std::vector<uint8_t> bytes;
        if (!answered(error, [&] { encodeTIFF(samples, width, height, bitsPerSample, bytes); })) return false;
        // The sink receives the bytes only once the whole image has been written, never a partial
        // file.
        sink.bytes(bytes.data(), bytes.size());
        return true;
    }
};

} // namespace
} // namespace tintwell

extern "C" __attribute__((visibility("default"))) const tintwell::LUTTIFFCodec*
tintwellTIFFCodec(int version) {
    static const tintwell::LibTIFFCodec codec;
    // Only the exact version the library expects gets the codec; any other gets null, so a
    // mismatched module is not used.
    return version == tintwell::kTIFFCodecModuleVersion ? &codec : nullptr;
}
