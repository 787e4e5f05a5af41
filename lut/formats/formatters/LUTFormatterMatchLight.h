// LightIllusion MatchLight files: a 1D pre-LUT in cube-index units followed
// by a cube, read as one cube. Read only, and never registered: detection
// and lookup by ID do not offer it; LUTFormatterClassWithID("matchLight")
// finds it.
#pragma once

#include "lut/formats/LUTFormatter.h"

namespace tintwell {

class LUTFormatterMatchLight : public LUTFormatter {
  public:
    static constexpr const char* kVariantMatchLight = "MatchLight";

    static const LUTFormatterMatchLight& shared();

    LUTFormatterMatchLight()
        : LUTFormatter({.formatterID = "matchLight",
                        .formatterName = "LightIllusion MatchLight 3D LUT",
                        .fileExtensions = {"mlc"},
                        .utiString = "com.lightillusion.mlc",
                        .canRead = true,
                        .canWrite = false,
                        .outputType = LUTFormatterOutputType::None,
                        .errorNamePrefix = "MatchLight"}) {}

    Dictionary allOptions() const override;
    Dictionary defaultOptions() const override;

    // Beyond the extension: UTF-8 text holding both "lutS" and "cubeS".
    bool isValidReaderForURL(const std::filesystem::path& url) const override;
    // Raise "MatchLightParserError", or "MatchLightReadError" for a value
    // that is not a number.
    LUTPtr LUTFromString(std::string_view text) const override;
    LUTPtr LUTFromLines(const Lines& lines) const override;
};

} // namespace tintwell
