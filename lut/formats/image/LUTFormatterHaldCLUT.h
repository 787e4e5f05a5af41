// Hald CLUT: a square image of side L^3 whose pixels, read left to right and
// top to bottom, walk an L^2-point lattice red fastest, then green, then blue.
#pragma once

#include "lut/formats/image/LUTFormatterImageBased.h"

namespace tintwell {

class LUTFormatterHaldCLUT : public LUTFormatterImageBased {
  public:
    static constexpr const char* kReaderError = "HaldCLUTReaderError";
    static constexpr const char* kWriterError = "HaldCLUTWriterError";
    static constexpr size_t kDefaultSize = 36;

    static const LUTFormatterHaldCLUT& shared();

    // Hald images are mostly shared as PNG (image editors and raw
    // developers ship them so): read, and written as TIFF.
    LUTFormatterHaldCLUT() : LUTFormatterImageBased("haldCLUT", "Hald CLUT", {"png"}) {}

    // The base's, with the lattice sizes a Hald image can have: the squares
    // of the levels 3 to 8.
    Dictionary allOptions() const override;
    Dictionary defaultOptions() const override;

    // Raises "HaldCLUTWriterError" for a size that is not a square.
    LUTBitmap imageFromLUT(const LUT3D& lut, int bitDepth) const override;
    std::shared_ptr<LUT3D> LUTFromImage(const LUTBitmap& image, size_t size) const override;
    // The rows straight into the lattice: the image is the lattice storage
    // in order, so a level-16 image (256 points) never exists as a whole
    // bitmap beside its lattice.
    std::shared_ptr<LUT3D> LUTFromDecodedImage(const LUTImageDecoder& image, size_t size) const override;

    // Hald images are made at levels up to 16 and beyond (ImageMagick's
    // hald:16 is 4096 x 4096); every level whose lattice a LUT can hold is
    // read: 2 to 16, 4 to 256 points.
    size_t maximumReadableLatticeSize() const override { return LUT3D::kMaximumSize; }

  protected:
    // Square, of side L^3 for a lattice of L^2 points; raises
    // "HaldCLUTReaderError" otherwise.
    size_t latticeSizeOfDimensions(uint32_t width, uint32_t height) const override;
    // "HaldCLUTReaderError" for a level beyond the largest lattice.
    void refuseLatticeSize(size_t size) const override;
};

} // namespace tintwell
