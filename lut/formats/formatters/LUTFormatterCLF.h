// Academy/ASC Common LUT Format files (.clf): an XML "ProcessList" of
// operators (Range, Matrix, LUT1D, LUT3D, ...) applied in order, each stating
// the bit depth it takes in and gives out. Reading evaluates the whole chain
// into one LUT (see LUTCLFChain.h); the ProcessList's name is the title and
// its Description elements the description.
//
// The writer gives one LUT1D or LUT3D node (blue fastest), preceded by a
// clamping Range that maps the LUT's input domain to 0 to 1 when the domain
// is another, with the array in 32-bit or 16-bit floats, or in integers of
// the chosen depth (outputs then clamped to 0 to 1).
#pragma once

#include <optional>

#include "lut/formats/LUTFormatter.h"

namespace tintwell {

class LUTFormatterCLF : public LUTFormatter {
  public:
    static constexpr const char* kVariantFloat32 = "32f";
    static constexpr const char* kVariantFloat16 = "16f";
    static constexpr const char* kVariantInteger = "Integer";

    static const LUTFormatterCLF& shared();

    LUTFormatterCLF()
        : LUTFormatterCLF({.formatterID = "clf",
                           .formatterName = "Common LUT Format",
                           .fileExtensions = {"clf"},
                           .utiString = "org.oscars.clf",
                           .errorNamePrefix = "CLF"}) {}

    Dictionary allOptions() const override;
    Dictionary defaultOptions() const override;
    // Any input domain (a Range node holds it) and any outputs.
    Dictionary constantConstraints() const override;
    bool storesIntegerOutputsWithOptions(const Dictionary& options) const override;

    // Raises "<prefix>ParserError" ("CLFParserError").
    LUTPtr LUTFromData(const Bytes& data) const override;
    // The same with a chosen size for the LUT the chain is evaluated into:
    // points per axis of a cube (2 to 256), or entries of curves.
    LUTPtr LUTFromDataWithSize(const Bytes& data, std::optional<size_t> size) const;
    LUTPtr LUTFromURLWithSize(const std::filesystem::path& url, std::optional<size_t> size) const;

  protected:
    // For the sibling formats: `identity` gives the ID, name, extensions,
    // type identifier and error prefix; the capabilities are this format's.
    explicit LUTFormatterCLF(LUTFormatterDescription identity);

    // The version attribute of the root element, as written.
    virtual const char* versionAttribute() const { return "compCLFversion=\"3\""; }
    // Raises "<prefix>WriterError".
    std::string writeString(const LUT& lut, const Dictionary& options) const override;
};

} // namespace tintwell
