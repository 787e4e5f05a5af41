// The boundary between the library and the loadable module that decodes PNG
// pixels on OpenImageIO. The library opens the module only when a PNG image
// is read, so that programs which never read one (the command line, mostly)
// never load the image library and its dependencies.
//
// Only plain types and interfaces of pure virtual functions cross the
// boundary: the module reports failures as text, never as an exception of
// the library's, and the library's row sink may throw through the module,
// which holds nothing that would leak.
#pragma once

#include <cstddef>
#include <cstdint>

#include "lut/formats/image/LUTCodecRowSink.h"

namespace tintwell {

// Raised whenever the boundary changes, so that a module from another build
// is refused rather than called wrongly.
inline constexpr int kPNGDecoderModuleVersion = 1;
// The module's file name, without the platform's suffix (".so").
inline constexpr const char* kPNGDecoderModuleName = "tintwell_png";
// The one symbol the module exports.
inline constexpr const char* kPNGDecoderFactorySymbol = "tintwellPNGDecoder";

using LUTPNGRowSink = LUTCodecRowSink;

// What the library read from the PNG header and checked already; the
// module refuses an image that decodes as anything else.
struct LUTPNGExpectedImage {
    uint32_t width;
    uint32_t height;
    int bitsPerSample; // 8 or 16
    int channels;      // 3, or 4 with alpha (which is dropped)
};

class LUTPNGDecoder {
  public:
    // Decodes the PNG file held in `data`, row by row into `sink`. Returns
    // true when every row was handed over; otherwise writes why into
    // `error` (a C string of at most `errorCapacity` bytes with its end).
    virtual bool decode(const uint8_t* data, size_t size, const LUTPNGExpectedImage& expected,
                        LUTPNGRowSink& sink, char* error, size_t errorCapacity) const = 0;

  protected:
    ~LUTPNGDecoder() = default;
};

} // namespace tintwell

// The module's one entry: its decoder, which lives as long as the module is
// loaded, or null when the module was built for another `version`.
extern "C" {
using LUTPNGDecoderFactory = const tintwell::LUTPNGDecoder* (*)(int version);
}
