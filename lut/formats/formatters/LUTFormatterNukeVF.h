// Nuke vector field files (.vf), read as OpenColorIO reads them: a first
// line starting "#Inventor" ("#Inventor V2.1 ascii"), keyword lines
// ("grid_size r g b", equal sizes; "global_transform" and sixteen numbers),
// then a "data" line and size^3 lines of three numbers, blue fastest. Lines
// starting "#" are comments; other keyword lines ahead of "data"
// ("element_size", "world_origin") change nothing, as in OpenColorIO.
//
// The global transform is a 4x4 matrix, row by row, pre-scaled by the grid
// size; its upper-left 3x3 part, times the size, applies to the input
// (a column vector) ahead of the lattice, as in OpenColorIO. The rest of it
// does not touch RGB. Inputs are 0 to 1.
//
// A part within 1e-5 of the identity is the identity. A part without cross
// terms is kept as the cube's shaper: straight curves of two entries per
// channel, which give what OpenColorIO gives for inputs within 0 to 1. A
// part with cross terms is folded into a lattice of at least 65 points: each
// point takes the file's lattice at the matrix's image of its input, so the
// cube holds OpenColorIO's values at its points and interpolates between
// them (within 0.003 on a 3-point file, whose cells the matrix bends most).
#pragma once

#include "lut/formats/LUTFormatter.h"

namespace tintwell {

class LUTFormatterNukeVF : public LUTFormatter {
  public:
    static constexpr const char* kVariantNuke = "Nuke";

    static const LUTFormatterNukeVF& shared();

    LUTFormatterNukeVF()
        : LUTFormatter({.formatterID = "nukeVF",
                        .formatterName = "Nuke VF",
                        .fileExtensions = {"vf"},
                        .utiString = "com.foundry.vf",
                        .canRead = true,
                        .canWrite = false,
                        .outputType = LUTFormatterOutputType::None,
                        .errorNamePrefix = "NukeVF"}) {}

    // The one layout, which reading records as the passthrough options.
    Dictionary allOptions() const override;
    Dictionary defaultOptions() const override;

    // All raise "NukeVFParserError".
    LUTPtr LUTFromURL(const std::filesystem::path& url) const override;
    LUTPtr LUTFromString(std::string_view text) const override;
    LUTPtr LUTFromLines(const Lines& lines) const override;
};

} // namespace tintwell
