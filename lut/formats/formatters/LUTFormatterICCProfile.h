// ICC colour profiles, read as the 33-point cube that takes device RGB into
// the profile's colour space: each lattice point of an identity cube goes
// through little CMS (lcms2) from its built-in sRGB profile into the given
// profile, relative colorimetric. Read only, and never registered: detection
// and lookup by ID do not offer it; LUTFormatterClassWithID("iccProfile")
// finds it.
#pragma once

#include "lut/formats/LUTFormatter.h"

namespace tintwell {

class LUTFormatterICCProfile : public LUTFormatter {
  public:
    // Points per axis of every cube this reader makes, whatever the profile.
    static constexpr size_t kCubeSize = 33;

    static const LUTFormatterICCProfile& shared();

    LUTFormatterICCProfile()
        : LUTFormatter({.formatterID = "iccProfile",
                        .formatterName = "ICC Profile",
                        .fileExtensions = {"icc", "icm", "pf", "prof"},
                        .utiString = "com.apple.colorsync-profile",
                        .canRead = true,
                        .canWrite = false,
                        .outputType = LUTFormatterOutputType::None,
                        .errorNamePrefix = "ICC"}) {}

    // Raises "ICCReaderError" ("ICC Profile couldn't be read.") for bytes that
    // are not a profile lcms2 accepts and can convert into, and for profiles
    // whose colour space does not have exactly three components (grey, CMYK).
    LUTPtr LUTFromData(const Bytes& data) const override;
};

} // namespace tintwell
