// Moves pictures between Qt's image type and the library's float images, and
// renders a picture through a LUT the way the preview shows it.
#pragma once

#include <QImage>

#include "lut/model/LUT.h"
#include "lut/preview/LUTImage.h"

namespace kvn {

// Straight-alpha float RGBA copy of the picture, labelled device RGB unless
// the picture carries a colour space and `keepColorSpace` is set. Null for a
// null picture.
tintwell::LUTImagePtr lutImageFromQImage(const QImage& image, bool keepColorSpace = false);
// An 8-bit ARGB picture of the float image, values clamped to 0..1.
QImage qImageFromLUTImage(const tintwell::LUTImage& image);

// The picture through the LUT (filter render path), or the picture itself
// when there is no LUT. A null picture gives a null picture.
QImage renderPictureThroughLUT(const tintwell::LUTPtr& lut, const QImage& picture,
                               bool preserveEmbeddedColorSpace);

} // namespace kvn
