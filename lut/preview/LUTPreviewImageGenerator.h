// The before/after preview: the untouched picture in the upper-left half, the
// picture through the LUT in the lower-right half, a soft white diagonal
// between them.
#pragma once

#include <memory>
#include <mutex>

#include "lut/model/LUT.h"
#include "lut/preview/LUTImage.h"

namespace tintwell {

struct LUTImageSize {
    double width = 0;
    double height = 0;
};

class LUTPreviewImageGenerator {
  public:
    explicit LUTPreviewImageGenerator(LUTPtr lut = nullptr) : lut_(std::move(lut)) {}

    // Read and replaced atomically: renders on other threads keep the LUT
    // they started with.
    LUTPtr lut() const;
    void setLut(LUTPtr lut);

    // A new image of the source's size with the preview drawn into it at
    // `size` (fitted to keep the source's aspect), from the bottom-left corner.
    LUTImagePtr renderPreviewImageFromImage(const LUTImagePtr& image, LUTImageSize size) const;
    // Draws into `context`, whose origin is its bottom-left corner.
    void drawPreviewImageFromImage(const LUTImagePtr& image, LUTImageSize size, LUTImage& context) const;

    // The fitted size: the source size when it equals `size`, else the source
    // scaled by the smaller ratio, in single precision.
    static LUTImageSize fitSize(LUTImageSize source, LUTImageSize size);

  private:
    mutable std::mutex mutex_;
    LUTPtr lut_;
};

} // namespace tintwell
