// Nucoda CMS LUT text files: a "NUCODA_3D_CUBE" version line, an optional
// title, and a 1D LUT, a 3D LUT or both. With both, the 1D LUT is a pre-LUT
// applied before the cube and the reader merges the two into one LUT.
// Versions 1 and 2 work over inputs 0 to 1; version 3 states its input
// ranges.
#pragma once

#include "lut/formats/LUTFormatter.h"
#include "lut/formats/text/LUTDataLines.h"
#include "lut/model/LUT1D.h"
#include "lut/model/LUT3D.h"

namespace tintwell {

class LUTFormatterNucodaCMS : public LUTFormatter {
  public:
    static constexpr const char* kLUTTypePreLUTAndLUT = "Pre-LUT and LUT";
    static constexpr const char* kLUTTypeNoPreLUT = "No Pre-LUT";

    static const LUTFormatterNucodaCMS& shared();

    LUTFormatterNucodaCMS()
        : LUTFormatter({.formatterID = "nucoda",
                        .formatterName = "Nucoda CMS LUT",
                        .fileExtensions = {"cms"},
                        .utiString = "se.digitalvision.cms",
                        .canRead = true,
                        .canWrite = true,
                        .outputType = LUTFormatterOutputType::Either,
                        .errorNamePrefix = "NucodaCMS"}) {}

    Dictionary allOptions() const override;
    Dictionary defaultOptions() const override;
    // Writing back a LUT read from a pre-LUT and a cube loses the separation.
    bool isDestructiveWithOptions(const Dictionary& options) const override;
    Dictionary constraintsWithOptions(const Dictionary& options) const override;

    // All raise "NucodaCMSParserError".
    LUTPtr LUTFromURL(const std::filesystem::path& url) const override;
    LUTPtr LUTFromString(std::string_view text) const override;
    LUTPtr LUTFromLines(const Lines& lines) const override;

    // A LUT of the blank LUT's kind, size and bounds filled from data lines:
    // each line of three numbers is the next entry (red fastest in a cube);
    // empty lines, lines with "#" and lines of another field count are
    // skipped. `lineNumberOf` numbers lines in messages (by default their
    // position among `lines`). Raise "NucodaCMSParserError" for a non-numeric
    // field, too few entries or too many.
    static LUT1DPtr lut1DFromLines(const Lines& lines, const LUT1D& blankLUT,
                                   const LineNumbering& lineNumberOf = {});
    static std::shared_ptr<LUT3D> lut3DFromLines(const Lines& lines, const LUT3D& blankLUT,
                                                 const LineNumbering& lineNumberOf = {});
    // The data lines of a LUT1D (one per entry) or LUT3D (red fastest).
    static std::string lutStringFromLUT(const LUT& lut);

  protected:
    // Raises "NucodaCMSWriterError".
    std::string writeString(const LUT& lut, const Dictionary& options) const override;
    // The text in ASCII: other characters become "?".
    Bytes writeData(const LUT& lut, const Dictionary& options) const override;
};

} // namespace tintwell
