// PNG images as LUT images: Hald CLUT images are mostly shared as PNG. The
// header and the file's chunk structure are read here; the pixels are
// decoded by a loadable module on OpenImageIO (LUTPNGDecoderModule.h),
// opened the first time a PNG image's pixels are asked for.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "lut/formats/image/LUTTIFF.h"

namespace tintwell {

class LUTPNGDecoder;

// Whether the bytes start with the PNG signature.
bool startsAsPNG(const uint8_t* bytes, size_t count);

// A PNG image: RGB or RGB with alpha, 8 or 16 bits per sample. Every
// failure raises the error name the image was opened with, with a reason.
class LUTPNGImage : public LUTImageDecoder {
  public:
    // `data` must outlive the image. Raises when the bytes do not start
    // with a sound PNG header.
    LUTPNGImage(const Bytes& data, std::string errorName);
    // Reads only the header; the whole file when the pixels are asked for.
    LUTPNGImage(const std::filesystem::path& file, std::string errorName);

    // Refuses palette and greyscale images, depths other than 8 and 16, and
    // a file cut short or failing a chunk's CRC check before decoding;
    // then whatever the decoder reports.
    void readRows(const LUTImageRowSink& sink) const override;

  private:
    void readHeader(const uint8_t* bytes, size_t count);
    void checkPixelFormat() const;
    void checkChunks(const Bytes& data) const;

    std::string errorName_;
    const Bytes* data_ = nullptr;
    std::optional<std::filesystem::path> file_;
    uint8_t colorType_ = 0;
};

// The PNG decoder module: found in moduleSearchFolders() and loaded the
// first time it is asked for, then kept. Raises `errorName` saying that PNG
// images cannot be decoded, and where the module was looked for, when it is
// missing or does not load.
const LUTPNGDecoder& PNGDecoderModule(const std::string& errorName);
// The same from the given folders, loaded afresh (the handle is kept): what
// the cached one does, for tests.
const LUTPNGDecoder& PNGDecoderModuleIn(const std::vector<std::filesystem::path>& folders,
                                        const std::string& errorName);

} // namespace tintwell
