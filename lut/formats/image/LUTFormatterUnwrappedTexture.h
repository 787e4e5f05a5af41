// Unwrapped cube: the blue slices of a lattice laid side by side, one
// size x size tile per blue index, red across and green down, in an image
// size^2 pixels wide and size high.
#pragma once

#include "lut/formats/image/LUTFormatterImageBased.h"

namespace tintwell {

class LUTFormatterUnwrappedTexture : public LUTFormatterImageBased {
  public:
    static constexpr const char* kReaderError = "UnwrappedTextureReaderError";

    static const LUTFormatterUnwrappedTexture& shared();

    LUTFormatterUnwrappedTexture() : LUTFormatterImageBased("unwrappedCube", "Unwrapped Cube Image 3D LUT") {}

    LUTBitmap imageFromLUT(const LUT3D& lut, int bitDepth) const override;
    std::shared_ptr<LUT3D> LUTFromImage(const LUTBitmap& image, size_t size) const override;

  protected:
    // The size is the height; the width must be its square, else
    // "UnwrappedTextureReaderError".
    size_t latticeSizeOfDimensions(uint32_t width, uint32_t height) const override;
};

} // namespace tintwell
