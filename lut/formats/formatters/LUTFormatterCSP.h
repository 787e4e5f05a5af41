// cineSpace LUT text files (.csp, Rising Sun Research): a "CSPLUTV100" line,
// a "1D" or "3D" line, an optional block of free text between "BEGIN
// METADATA" and "END METADATA" lines, then the pre-LUT: for red, green and
// blue in turn a count line, a line of that many rising input points and a
// line of the outputs at them. The pre-LUT's inputs may be unevenly spaced
// and leave [0, 1]; its outputs index what follows over [0, 1]. A 3D file
// then has its lattice size three times ("33 33 33") and the cube's points,
// red fastest; a 1D file a count line and that many lines of three values.
// Blank lines are skipped everywhere.
//
// A 3D file reads as a cube over [0, 1] when its pre-LUT leaves every input
// as it is (OpenColorIO's rule: every output within a relative 1e-6 of its
// input), as a cube over [lower, upper] when every channel maps
// [lower, upper] straight onto [0, 1], and otherwise as a cube over [0, 1]
// with the pre-LUT kept as its input shaper (LUT3D::shaper), sampled as
// LUTCSPPreLUT.h describes. A 1D file reads as curves with the pre-LUT
// folded in, the same way. The metadata block gives the title (a line
// TITLE "..."), metadata ("key: value" lines) and the description (every
// other line; "# " in front of a line marks it as description).
//
// The writer gives a cube's shaper as the pre-LUT, and otherwise states the
// LUT's input domain as a two-point pre-LUT onto [0, 1]; six decimals for
// the data, pre-LUT numbers in their shortest exact form.
#pragma once

#include "lut/formats/LUTFormatter.h"

namespace tintwell {

class LUTFormatterCSP : public LUTFormatter {
  public:
    static constexpr const char* kVariantCineSpace = "cineSpace";

    static const LUTFormatterCSP& shared();

    LUTFormatterCSP()
        : LUTFormatter({.formatterID = "csp",
                        .formatterName = "cineSpace",
                        .fileExtensions = {"csp"},
                        .utiString = "com.risingsunresearch.csp",
                        .canRead = true,
                        .canWrite = true,
                        .outputType = LUTFormatterOutputType::Either,
                        .errorNamePrefix = "CSP"}) {}

    Dictionary allOptions() const override;
    Dictionary defaultOptions() const override;
    // Any input domain (stated by the pre-LUT) and any outputs.
    Dictionary constantConstraints() const override;
    // The pre-LUT holds a cube's shaper.
    bool holdsShaperWithOptions(const Dictionary& options) const override;

    // All raise "CSPParserError".
    LUTPtr LUTFromURL(const std::filesystem::path& url) const override;
    LUTPtr LUTFromString(std::string_view text) const override;
    LUTPtr LUTFromLines(const Lines& lines) const override;

  protected:
    std::string writeString(const LUT& lut, const Dictionary& options) const override;
};

} // namespace tintwell
