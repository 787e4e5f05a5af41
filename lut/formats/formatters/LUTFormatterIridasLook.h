// Iridas (SpeedGrade) look files (.look): an XML document, root "look",
// whose "LUT" element bakes the look's shaders into a cube. Its "size" holds
// the points per axis (written in quotes, "8"), its "data" the samples as
// hex text, eight digits per little-endian 32-bit float, red varying
// fastest; blanks and quotes in the data are ignored. The shaders
// themselves are not read: the baked cube is the look. A look with a mask
// applies to part of a picture only, which no cube can hold: refused.
// Read only.
#pragma once

#include "lut/formats/LUTFormatter.h"

namespace tintwell {

class LUTFormatterIridasLook : public LUTFormatter {
  public:
    static constexpr const char* kVariantIridas = "Iridas";

    static const LUTFormatterIridasLook& shared();

    LUTFormatterIridasLook()
        : LUTFormatter({.formatterID = "iridasLook",
                        .formatterName = "Iridas Look",
                        .fileExtensions = {"look"},
                        .utiString = "com.iridas.look",
                        .canRead = true,
                        .canWrite = false,
                        .outputType = LUTFormatterOutputType::None,
                        .errorNamePrefix = "IridasLook"}) {}

    Dictionary allOptions() const override;
    Dictionary defaultOptions() const override;

    // A cube over [0, 1]. Raise "IridasLookParserError".
    LUTPtr LUTFromURL(const std::filesystem::path& url) const override;
    LUTPtr LUTFromData(const Bytes& data) const override;

  private:
    LUTPtr LUTFromText(std::string_view text) const;
};

} // namespace tintwell
