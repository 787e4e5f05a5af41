// Comment lines ("# ...") at the head of a text LUT file carry two things: a
// "key: value" comment is an entry of the LUT's metadata, any other comment is
// a line of its description. Readers hand their header lines here; writers ask
// for the block to put at the head of the file.
#pragma once

#include <optional>
#include <string>

#include "lut/formats/LUTFormatter.h"
#include "lut/model/Dictionary.h"

namespace tintwell {

class LUTMetadataFormatter {
  public:
    // { "metadata": { key: value, ... }, "description": "line\nline\n" }; both
    // may be empty. Lines that do not start with "#" are ignored.
    static Dictionary metadataAndDescriptionFromLines(const Lines& lines);

    // The comment block for a description and a metadata dictionary; empty
    // when there is neither.
    static std::string stringFromMetadata(const Dictionary& metadata,
                                          const std::optional<std::string>& description);
};

} // namespace tintwell
