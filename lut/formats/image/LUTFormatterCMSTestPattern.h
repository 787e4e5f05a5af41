// CMS test pattern: a grid of 7 x 7-pixel patches, one per lattice point in
// storage order (red fastest), filled left to right along patch rows counted
// from the bottom of the image. Patches past the last point stay black.
#pragma once

#include "lut/formats/image/LUTFormatterImageBased.h"

namespace tintwell {

class LUTFormatterCMSTestPattern : public LUTFormatterImageBased {
  public:
    static constexpr const char* kReaderError = "CMSTestPatternParserError";
    static constexpr uint32_t kPatchSide = 7;

    // The patch grid of a lattice size: `rows` is the nearest integer to
    // sqrt(size) * size, `columns` as many as the points need.
    struct Grid {
        uint64_t columns;
        uint64_t rows;
    };
    static Grid gridOfSize(uint64_t size);

    static const LUTFormatterCMSTestPattern& shared();

    LUTFormatterCMSTestPattern() : LUTFormatterImageBased("cms", "CMS Test Pattern Image 3D LUT") {}

    LUTBitmap imageFromLUT(const LUT3D& lut, int bitDepth) const override;
    // Each point is read from its patch's centre pixel.
    std::shared_ptr<LUT3D> LUTFromImage(const LUTBitmap& image, size_t size) const override;

  protected:
    // The size follows from the height; the image must be exactly that
    // size's grid, else "CMSTestPatternParserError".
    size_t latticeSizeOfDimensions(uint32_t width, uint32_t height) const override;
};

} // namespace tintwell
