// Applying a LUT to images. The LUT acts on the stored code values of the
// image, normalised to 0..1; no colour-space conversion happens before or
// after the lookup.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "lut/model/LUT.h"
#include "lut/preview/LUTCubeFilter.h"
#include "lut/preview/LUTFilterEngine.h"
#include "lut/preview/LUTImage.h"
#include "lut/preview/LUTImageStreams.h"

namespace tintwell {

enum LUTImageRenderPath : int {
    LUTImageRenderPathCoreImage = 0,         // filter pipeline, rows spread over the cores
    LUTImageRenderPathCoreImageSoftware = 1, // filter pipeline, one thread
    LUTImageRenderPathDirect = 2,            // per pixel through colorAtColor
};

// Entries of the 1D filter's table for every 1D LUT.
inline constexpr size_t kCurveFilterSize = 4096;

inline constexpr const char* kFilterBoundsWarning =
    "Tintwell: You should only be seeing this message if you are applying a CI LUT filter to a normalized "
    "scene-linear image - make sure to change the input bounds to 0-1 if you aren't using normalized "
    "scene-linear data.";

// A configured filter that applies the LUT: the cube filter for a 3D LUT
// (resampled to 64 points above that), the 1D filter for a 1D LUT (resampled
// to 4096 entries). Null for any other kind. Logs the warning above when the
// LUT's input bounds are not exactly 0 and 1.
std::unique_ptr<LUTFilter>
coreImageFilterWithColorSpace(const LUT& lut, const std::optional<std::string>& colorSpace,
                              LUTInterpolation interpolation = LUTInterpolation::Trilinear);
std::unique_ptr<LUTFilter> coreImageFilterWithCurrentColorSpace(const LUT& lut);

// The filter made with the image's own colour space, applied to the image.
LUTFilterImagePtr processCIImage(const LUT& lut, const LUTFilterImagePtr& image,
                                 LUTInterpolation interpolation = LUTInterpolation::Trilinear);

// The filter path's lookup for `lut` as one row function over RGBA float
// pixels in [0, 1] code values: the kernels processNSImage renders with
// (after the same move to unit input bounds), for callers that keep their
// pixels in their own buffers. Null for a kind the filters do not take.
LUTRowKernel filterRowKernelForLUT(const LUTPtr& lut,
                                   LUTInterpolation interpolation = LUTInterpolation::Trilinear);

// A new image with the LUT applied, or null for an image without pixels or a
// render path outside 0..2. Without `preserveEmbeddedColorSpace` the image is
// first relabelled device RGB. Paths 0 and 1 give identical pixels. Values
// are looked up over the LUT's own input domain; values beyond it take the
// LUT's edge.
LUTImagePtr processNSImage(const LUTPtr& lut, const LUTImagePtr& image, bool preserveEmbeddedColorSpace,
                           int renderPath, LUTInterpolation interpolation = LUTInterpolation::Trilinear);

// processNSImage on the image's own pixels: the same result, without a
// second picture in memory, for callers that no longer need the source.
// False, and the image untouched, where processNSImage gives null and for
// the direct path (which makes a new, opaque image).
bool processNSImageInPlace(const LUTPtr& lut, const LUTImagePtr& image, bool preserveEmbeddedColorSpace,
                           int renderPath, LUTInterpolation interpolation = LUTInterpolation::Trilinear);

// The LUT applied to rows kept outside any LUTImage, for pictures processed
// a band of rows at a time: the same pixels, depth, channels and label that
// processNSImageInPlace (render paths 0 and 1) or processNSImage (path 2)
// give for the whole picture.
class LUTBandProcessor {
  public:
    // Null where processNSImage gives null: no LUT, a kind the filters do
    // not take, a render path outside 0..2, a picture without pixels.
    static std::unique_ptr<LUTBandProcessor> processorForLUT(const LUTPtr& lut,
                                                             const LUTPictureLayout& source,
                                                             bool preserveEmbeddedColorSpace, int renderPath,
                                                             LUTInterpolation interpolation);

    // What the processed rows are: size, depth, channels and label.
    const LUTPictureLayout& outputLayout() const { return output_; }
    // Processes `rows` rows of RGBA floats (the source's width) in place.
    void process(float* rgba, size_t rows) const;

  private:
    LUTBandProcessor() = default;

    LUTPictureLayout output_;
    // One row, in place.
    std::function<void(float* row, size_t count)> rowFunction_;
    bool singleThread_ = false;
};

// Pixel by pixel through colorAtColor (clamped to the LUT's input bounds).
// The result is opaque RGB, 16 bits per sample (float for a float source),
// in the source's colour space.
LUTImagePtr processNSImageDirectly(const LUT& lut, const LUTImagePtr& image);

// The LUT over the input domain [0, 1] (the LUT itself when its bounds
// already are 0 and 1).
LUTPtr LUTWithUnitInputBounds(const LUTPtr& lut);

} // namespace tintwell
