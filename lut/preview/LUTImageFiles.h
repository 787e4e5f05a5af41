// Applying a LUT from one picture file to another, as `tintwell apply` and
// the Python module's frame sequences do it, and writing pictures the way LUT
// files are written: whole or not at all.
#pragma once

#include <filesystem>

#include "lut/model/LUT.h"
#include "lut/preview/LUTImage.h"
#include "lut/preview/LUTImageProcessing.h"

namespace tintwell {

struct LUTImageFileApplyOptions {
    int renderPath = LUTImageRenderPathCoreImage;
    // Tetrahedral is exact on the cube's diagonal and what OpenColorIO users
    // compare with.
    LUTInterpolation interpolation = LUTInterpolation::Tetrahedral;
    bool preserveColorSpace = false;
    // Write the diagonal before/after picture instead of the processed one.
    bool preview = false;
    // Sample type and compression of the outputs; by default the input's.
    LUTImageWriteOptions write{};
    LUTImageReadOptions read{};
    // Pictures are read, processed and written a band of rows at a time
    // (except for the preview): about this many bytes of RGBA floats per
    // band, so that memory does not grow with the picture.
    size_t bandBytes = size_t(16) << 20;
};

// Writes `image` to `output` in the format of its extension (see
// LUTImage::writeToFile) through a hidden temporary file beside it and a
// rename, so that readers never see half a picture and a failure leaves an
// existing file as it was. Raises "ImageWriteError" or "FileWriteError" with
// a one-line reason that names `output`, never the temporary file.
void LUTWriteImageAtomically(const LUTImage& image, const std::filesystem::path& output,
                             const LUTImageWriteOptions& options = {});

// The processed picture, or the before/after preview when the options ask
// for it. Raises "ImageApplyError" when the LUT cannot be applied.
LUTImagePtr LUTImageByApplyingLUT(const LUTPtr& lut, const LUTImagePtr& image,
                                  const LUTImageFileApplyOptions& options);

// Reads `input`, applies the LUT and writes `output` atomically in the
// format of its extension, keeping the input's sample type, compression and
// metadata unless the options change them. The pixels are those of
// LUTImageByApplyingLUT on the whole picture, made a band at a time. Failures raise one line that
// starts with the path concerned: "ImageReadError" or "ImageApplyError"
// (the input), "ImageWriteError" or "FileWriteError" (the output, also when
// it is the input itself).
void LUTApplyToImageFile(const LUTPtr& lut, const std::filesystem::path& input,
                         const std::filesystem::path& output, const LUTImageFileApplyOptions& options);

} // namespace tintwell
