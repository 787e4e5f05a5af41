// Houdini LUT text files (.lut), as OpenColorIO reads and bakes them: a
// keyword header ("Version", "Format", "Type", "From", "To", "Black",
// "White", "Length"; keywords in any case and order), a "LUT:" line, then
// blocks of numbers in braces, each opened by its name ("R {", "Pre {") or,
// for the lattice of a plain 3D file, by a lone "{".
//
// Types: "C" (one curve for all channels, block "RGB"), "RGB" and "RGBA"
// (blocks "R", "G", "B"; "A" is ignored), "3D" (one block of size^3 colours,
// red fastest) and "3D+1D" (a "Pre" curve applied to every channel ahead of
// a "3D" block; "Length <cube> <pre>"). "From" is the input domain: the
// curves' domain, and the domain of the prelut (whose outputs index the
// lattice over 0 to 1) or of a plain lattice. "To", "Black" and "White" must
// be numbers and change nothing, as in OpenColorIO.
//
// A 3D+1D file keeps its prelut as the cube's shaper (LUT3D::shaper); a
// two-entry prelut of 0 and 1 is a plain lattice over "From" and reads as
// one. The writer gives curves as "C" when the three are equal and "RGB"
// otherwise, a cube over [0, 1] as "3D", a cube over another domain as
// "3D+1D" with that two-entry prelut (OpenColorIO honours "From" only with
// a prelut), and a shaped cube as "3D+1D" with its shaper as the prelut.
#pragma once

#include "lut/formats/LUTFormatter.h"

namespace tintwell {

class LUTFormatterHoudini : public LUTFormatter {
  public:
    static constexpr const char* kVariantHoudini = "Houdini";

    static const LUTFormatterHoudini& shared();

    LUTFormatterHoudini()
        : LUTFormatter({.formatterID = "houdini",
                        .formatterName = "Houdini LUT",
                        .fileExtensions = {"lut"},
                        .utiString = "com.sidefx.lut",
                        .canRead = true,
                        .canWrite = true,
                        .outputType = LUTFormatterOutputType::Either,
                        .errorNamePrefix = "Houdini"}) {}

    // Whether text opens as a Houdini file does: its first word is one of
    // the header keywords. The Discreet 1D reader, which shares ".lut",
    // refuses such files by the same test.
    static bool startsLikeHoudiniLUT(std::string_view text);
    // The same test on the first few kilobytes of a file; false for a file
    // that can't be read.
    static bool fileStartsLikeHoudiniLUT(const std::filesystem::path& url);

    Dictionary allOptions() const override;
    Dictionary defaultOptions() const override;
    // Any input domain ("From") and any outputs.
    Dictionary constantConstraints() const override;
    // The prelut of a 3D+1D file holds a cube's shaper.
    bool holdsShaperWithOptions(const Dictionary& options) const override;

    // The base check, then the file's first word (startsLikeHoudiniLUT).
    bool isValidReaderForURL(const std::filesystem::path& url) const override;
    // All raise "HoudiniParserError".
    LUTPtr LUTFromURL(const std::filesystem::path& url) const override;
    LUTPtr LUTFromString(std::string_view text) const override;
    LUTPtr LUTFromLines(const Lines& lines) const override;

  protected:
    // A shaper whose three curves differ cannot be one prelut: such a cube is
    // merged into a plain one (LUT3D::LUT3DByMergingShaper) and written so.
    std::string writeString(const LUT& lut, const Dictionary& options) const override;
};

} // namespace tintwell
