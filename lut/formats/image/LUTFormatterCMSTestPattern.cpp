/*
 * Lays a lattice out as a grid of square patches and reads it back from patch centres. The three
 * entry points all derive the grid from the lattice size through gridOfSize, so the writer, the
 * reader and the dimension check agree on the layout. Reading goes latticeSizeOfDimensions first,
 * which inverts the height to a size and accepts only exactly that grid. LUTFromImage then samples
 * one pixel per patch.
 */
#include "lut/formats/image/LUTFormatterCMSTestPattern.h"

#include <cmath>

#include "lut/model/LUTException.h"

namespace tintwell {

LUTFormatterCMSTestPattern::Grid LUTFormatterCMSTestPattern::gridOfSize(uint64_t size) {
    // Rows near sqrt(size) * size make rows squared about size cubed, so the grid comes out
    // roughly square. Size 2 gives llround(2.83) = 3 rows; size 4 gives 8.
    const auto rows = static_cast<uint64_t>(std::llround(std::sqrt(static_cast<double>(size)) * size));
    const uint64_t points = size * size * size;
    // Columns is the ceiling of points over rows: size 2 has 8 points over 3 rows, so 3 columns (a
    // 21 x 21 image). A size of 0 gives 0 rows, and the guard avoids dividing by zero.
    return {rows == 0 ? 0 : (points + rows - 1) / rows, rows};
}

const LUTFormatterCMSTestPattern& LUTFormatterCMSTestPattern::shared() {
    static const LUTFormatterCMSTestPattern formatter;
    return formatter;
}

size_t LUTFormatterCMSTestPattern::latticeSizeOfDimensions(uint32_t width, uint32_t height) const {
    // This divides integers before widening, so a height that is not a multiple of 7 is truncated
    // here and then caught by the exact comparison below.
    const double patchRows = height / kPatchSide;
    // This inverts the row rule, since size is about cbrt(rows^2). A height of 21 gives 3 patch
    // rows and cbrt(9) = 2.08, which rounds to 2.
    const auto size = static_cast<uint64_t>(std::llround(std::cbrt(patchRows * patchRows)));
    const Grid grid = gridOfSize(size);
    if (size == 0 || grid.columns * kPatchSide != width || grid.rows * kPatchSide != height)
        raise(kReaderError, "Image dimensions don't conform to spec.");
    return size;
}

namespace {

// The top-left pixel of the patch of lattice entry k.
std::pair<uint32_t, uint32_t> patchCorner(size_t k, const LUTFormatterCMSTestPattern::Grid& grid) {
    const uint64_t column = k % grid.columns, row = k / grid.columns;
    constexpr uint32_t side = LUTFormatterCMSTestPattern::kPatchSide;
    // Patch rows count from the bottom. In a 3 x 3 grid, entry 0 has its top at pixel 14, and
    // entry 4 is at (7, 7).
    return {static_cast<uint32_t>(column * side), static_cast<uint32_t>((grid.rows - 1 - row) * side)};
}

} // namespace

LUTBitmap LUTFormatterCMSTestPattern::imageFromLUT(const LUT3D& lut, int bitDepth) const {
    const Grid grid = gridOfSize(lut.size());
    LUTBitmap image(static_cast<uint32_t>(grid.columns * kPatchSide),
                    static_cast<uint32_t>(grid.rows * kPatchSide), bitDepth);
    paintLattice(image, lut, [&grid](size_t k, auto write) {
        const auto [left, top] = patchCorner(k, grid);
        for (uint32_t y = top; y < top + kPatchSide; ++y)
            for (uint32_t x = left; x < left + kPatchSide; ++x)
                write(x, y);
    });
    return image;
}

std::shared_ptr<LUT3D> LUTFormatterCMSTestPattern::LUTFromImage(const LUTBitmap& image, size_t size) const {
    const Grid grid = gridOfSize(size);
    return cubeFromPixels(image, size, [&grid](size_t k) {
        const auto [left, top] = patchCorner(k, grid);
        // The centre is 3 pixels in from the corner on each axis, away from the patch edges.
        return std::pair(left + kPatchSide / 2, top + kPatchSide / 2);
    });
}

} // namespace tintwell
