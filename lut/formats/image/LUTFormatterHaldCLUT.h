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

    LUTFormatterHaldCLUT() : LUTFormatterImageBased("haldCLUT", "Hald CLUT") {}

    // The base's, with the lattice sizes a Hald image can have: the squares
    // of the levels 3 to 8.
    Dictionary allOptions() const override;
    Dictionary defaultOptions() const override;

    // Raises "HaldCLUTWriterError" for a size that is not a square.
    LUTBitmap imageFromLUT(const LUT3D& lut, int bitDepth) const override;
    std::shared_ptr<LUT3D> LUTFromImage(const LUTBitmap& image, size_t size) const override;

  protected:
    // Square, of side L^3 for a lattice of L^2 points; raises
    // "HaldCLUTReaderError" otherwise.
    size_t latticeSizeOfDimensions(uint32_t width, uint32_t height) const override;
};

} // namespace tintwell
