// Autodesk 3D LUT text files: a header giving the lattice size and the output
// bit depth, then one line of three integers (decimals for Assimilate) per
// lattice point, blue fastest. One layout, five flavours that differ in their
// header lines and value range; the reader recognises the flavour and
// records it so a file opened and written again keeps it. Headers misstate
// the data's bit depth often enough that the reader, like OpenColorIO, takes
// it from the largest value instead.
#pragma once

#include "lut/formats/LUTFormatter.h"

namespace tintwell {

class LUTFormatter3DL : public LUTFormatter {
  public:
    static constexpr const char* kVariantLustre = "Lustre";
    static constexpr const char* kVariantFlame = "Flame";
    static constexpr const char* kVariantNuke = "Nuke";
    static constexpr const char* kVariantAssimilate = "Assimilate";
    static constexpr const char* kVariantLegacy = "Legacy";

    static const LUTFormatter3DL& shared();

    LUTFormatter3DL()
        : LUTFormatter({.formatterID = "3dl",
                        .formatterName = "Autodesk 3D LUT",
                        .fileExtensions = {"3dl"},
                        .utiString = "com.autodesk.3dl",
                        .canRead = true,
                        .canWrite = true,
                        .outputType = LUTFormatterOutputType::LUT3D,
                        .errorNamePrefix = "3DL"}) {}

    Dictionary allOptions() const override;
    Dictionary defaultOptions() const override;
    bool storesIntegerOutputsWithOptions(const Dictionary& options) const override;
    // Any positive "integerMaxOutput" passes (not only the listed depths);
    // every variant but Assimilate must have one.
    bool optionsAreValid(const Dictionary& options) const override;

    // All raise "3DLParserError".
    LUTPtr LUTFromURL(const std::filesystem::path& url) const override;
    LUTPtr LUTFromString(std::string_view text) const override;
    LUTPtr LUTFromLines(const Lines& lines) const override;

  protected:
    // Raises "3DLWriterError".
    std::string writeString(const LUT& lut, const Dictionary& options) const override;
};

} // namespace tintwell
