// Pictures read and written a band of rows at a time, as RGBA float rows,
// so that applying a LUT to a picture needs memory for a band rather than
// for the whole picture. LUTImage reads and writes whole pictures through
// the same two classes, so both ways give the same samples.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "lut/preview/LUTImage.h"

namespace tintwell {

// Everything about a picture but its pixels: what a writer needs to store
// rows the way the source file had them.
struct LUTPictureLayout {
    size_t width = 0;
    size_t height = 0;
    // 8, 10, 12, 16 for integer samples, LUTImage::kBitsFloat for float ones.
    int bitsPerSample = 16;
    // 3 or 4: whether alpha is stored. Rows in memory always hold RGBA.
    int channels = 4;
    std::string colorSpaceName = kDeviceRGBColorSpace;
    std::vector<uint8_t> iccProfile;
    // The source file's description; null for a picture made in memory.
    std::shared_ptr<const LUTImageFileInfo> fileInfo;
};

// Reads a picture file from top to bottom. Every failure, at opening or at
// any band, raises "ImageReadError" naming the file and the reason, also
// where the image library notes a damaged block but goes on.
class LUTPictureReader {
  public:
    // Opens and checks `path`; pictures above the options' pixel limit are
    // refused here, before any pixel memory is taken.
    explicit LUTPictureReader(const std::filesystem::path& path, const LUTImageReadOptions& options = {});
    ~LUTPictureReader();
    LUTPictureReader(const LUTPictureReader&) = delete;
    LUTPictureReader& operator=(const LUTPictureReader&) = delete;

    const LUTPictureLayout& layout() const;
    // The rows a band should hold: about `targetBytes` of RGBA floats, and a
    // whole number of the file's blocks (tiles, strips) so that none is
    // decoded twice. `alsoMultipleOf` adds a block height of the writer's.
    size_t bandRows(size_t targetBytes, size_t alsoMultipleOf = 1) const;
    // The next `rows` rows, RGBA float, packed, into `rgba`.
    void readRows(size_t rows, float* rgba);

  private:
    struct State;
    std::unique_ptr<State> state_;
};

// Writes a picture from top to bottom in the format of an extension, with
// the layout's sample type, compression and metadata unless the options say
// otherwise (see LUTImageWriteOptions). Failures raise "ImageWriteError"
// naming the path written and the reason.
class LUTPictureWriter {
  public:
    // `path` is the file written; the format is that of `formatPath`'s
    // extension (the path itself when empty: a writer may be handed a path
    // without one, such as a descriptor's).
    LUTPictureWriter(const std::filesystem::path& path, const LUTPictureLayout& layout,
                     const LUTImageWriteOptions& options, const std::filesystem::path& formatPath = {});
    ~LUTPictureWriter();
    LUTPictureWriter(const LUTPictureWriter&) = delete;
    LUTPictureWriter& operator=(const LUTPictureWriter&) = delete;

    // Rows of a band must be a whole number of this (tiled outputs), except
    // for the last band.
    size_t blockRows() const;
    // The next `rows` rows, RGBA float, packed.
    void writeRows(size_t rows, const float* rgba);
    // Finishes the file; a writer destroyed without it leaves an incomplete
    // file, which its caller discards.
    void close();

  private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace tintwell
