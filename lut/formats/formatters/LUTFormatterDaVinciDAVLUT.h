// The Resolve DAT text 3D LUT under its older DaVinci name and extension
// ("davlut"): the same reader, writer and reader check.
#pragma once

#include "lut/formats/formatters/LUTFormatterResolveDAT.h"

namespace tintwell {

class LUTFormatterDaVinciDAVLUT : public LUTFormatterResolveDAT {
  public:
    static const LUTFormatterDaVinciDAVLUT& shared();

    LUTFormatterDaVinciDAVLUT()
        : LUTFormatterResolveDAT({.formatterID = "davinciDAVLUT",
                                  .formatterName = "DaVinci 3D LUT",
                                  .fileExtensions = {"davlut"},
                                  .utiString = "com.blackmagicdesign.davlut"}) {}
};

} // namespace tintwell
