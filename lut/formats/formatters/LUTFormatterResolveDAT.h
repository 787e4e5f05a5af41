// The Resolve grading system's text 3D LUT ("dat"): an optional "3DLUTSIZE"
// line, then one line of three decimals per lattice point, blue varying
// fastest. Without the size line the cube has 33 points. The extension is
// shared with the Kelvane monitors' binary DAT file, so the reader check
// looks at the content.
#pragma once

#include "lut/formats/LUTFormatter.h"

namespace tintwell {

class LUTFormatterResolveDAT : public LUTFormatter {
  public:
    static constexpr const char* kVariantResolve = "Resolve";
    // The size a file without a "3DLUTSIZE" line has, and the one size the
    // writer leaves the line out for.
    static constexpr size_t kImpliedSize = 33;

    static const LUTFormatterResolveDAT& shared();

    LUTFormatterResolveDAT()
        : LUTFormatterResolveDAT({.formatterID = "resolveDAT",
                                  .formatterName = "Resolve DAT 3D LUT",
                                  .fileExtensions = {"dat"},
                                  .utiString = "public.dat-lut"}) {}

    Dictionary allOptions() const override;
    Dictionary defaultOptions() const override;

    // Beyond the extension: UTF-8 text that holds "3DLUTSIZE" or whose first
    // line is three numbers.
    bool isValidReaderForURL(const std::filesystem::path& url) const override;
    // All raise "ResolveDATParserError".
    LUTPtr LUTFromURL(const std::filesystem::path& url) const override;
    LUTPtr LUTFromString(std::string_view text) const override;
    LUTPtr LUTFromLines(const Lines& lines) const override;

  protected:
    // For formats that are this one under another name: `identity` gives the
    // ID, name, extensions and type identifier; reading, writing and the
    // error names stay this format's.
    explicit LUTFormatterResolveDAT(LUTFormatterDescription identity);

    // Raises "ResolveDATWriterError" for a LUT that is not a cube.
    std::string writeString(const LUT& lut, const Dictionary& options) const override;
};

} // namespace tintwell
