// The boundary between the library and the loadable module that reads and
// writes TIFF images with libtiff. The library opens the module the first
// time a TIFF image is read or written (lut/formats/image/LUTTIFF.h), so
// that programs which never meet one do not load libtiff and its codecs.
//
// Only plain types and interfaces of pure virtual functions cross the
// boundary: the module reports failures as text (whole sentences, which the
// library raises under the caller's error name), never as an exception of
// the library's; the library's sinks may throw through the module, which
// holds nothing that would leak.
#pragma once

#include <cstddef>
#include <cstdint>

#include "lut/formats/image/LUTCodecRowSink.h"

namespace tintwell {

// Raised whenever the boundary changes, so that a module from another build
// is refused rather than called wrongly.
inline constexpr int kTIFFCodecModuleVersion = 1;
// The module's file name, without the platform's suffix (".so").
inline constexpr const char* kTIFFCodecModuleName = "tintwell_tiff";
// The one symbol the module exports.
inline constexpr const char* kTIFFCodecFactorySymbol = "tintwellTIFFCodec";

// Where a failure's reason goes: a C string of at most `capacity` bytes
// with its end.
struct LUTTIFFErrorText {
    char* text;
    size_t capacity;
};

using LUTTIFFRowSink = LUTCodecRowSink;

// Receives the bytes of an encoded file, in order.
class LUTTIFFByteSink {
  public:
    virtual void bytes(const uint8_t* data, size_t count) = 0;

  protected:
    ~LUTTIFFByteSink() = default;
};

// The first image of a TIFF file, as its header describes it.
struct LUTTIFFHeaderFields {
    uint32_t width;
    uint32_t height;
    uint16_t bitsPerSample;
    uint16_t samplesPerPixel;
};

// An open TIFF image whose header has been read.
class LUTTIFFReader {
  public:
    virtual LUTTIFFHeaderFields header() const = 0;
    // Refuses images that are not RGB (alpha and any channel after blue are
    // dropped) with 8 or 16 unsigned bits per sample in strips, and damaged
    // pixel data; otherwise hands every row to `sink`. False, with the
    // reason, when it refuses.
    virtual bool readRows(LUTTIFFRowSink& sink, LUTTIFFErrorText error) const = 0;
    // Closes the image and frees the reader.
    virtual void close() = 0;

  protected:
    ~LUTTIFFReader() = default;
};

class LUTTIFFCodec {
  public:
    // Opens the TIFF image in `data` (which must outlive the reader), or in
    // the file at `path` when `data` is null, and reads its header. Null,
    // with the reason, when it is not a TIFF image that can be read.
    virtual LUTTIFFReader* open(const uint8_t* data, size_t size, const char* path,
                                LUTTIFFErrorText error) const = 0;
    // An uncompressed little-endian RGB TIFF file of `width` x `height`
    // pixels of three `bitsPerSample`-bit samples (8 or 16), rows from the
    // top; the same samples always give the same bytes. False, with the
    // reason, when libtiff fails.
    virtual bool encode(const uint16_t* samples, uint32_t width, uint32_t height, int bitsPerSample,
                        LUTTIFFByteSink& sink, LUTTIFFErrorText error) const = 0;

  protected:
    ~LUTTIFFCodec() = default;
};

} // namespace tintwell

// The module's one entry: its codec, which lives as long as the module is
// loaded, or null when the module was built for another `version`.
extern "C" {
using LUTTIFFCodecFactory = const tintwell::LUTTIFFCodec* (*)(int version);
}
