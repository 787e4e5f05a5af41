// How a picture was stored, as the image library describes it. Private to
// the picture reading and writing code: nothing else includes the library.
#pragma once

#include <string>

#include <OpenImageIO/imageio.h>

#include "lut/preview/LUTImage.h"

namespace tintwell {

class LUTImageFileInfo {
  public:
    std::string formatName; // the image library's name: "png", "openexr", "dpx" ...
    OIIO::ImageSpec spec;   // as read, with every metadata attribute
};

} // namespace tintwell
