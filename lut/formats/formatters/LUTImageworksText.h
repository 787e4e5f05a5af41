// Pieces shared by the Sony Imageworks text formats (.spi1d, .spi3d,
// .spimtx).
#pragma once

#include <string>
#include <string_view>

#include "lut/formats/LUTFormatter.h"

namespace tintwell {

// The text without blanks (spaces, tabs) at either end.
std::string_view withoutSurroundingBlanks(std::string_view text);
// The lines joined again by "\n", for the readers that read whole text: a
// line list reads as the file it was split from.
std::string textOfLines(const Lines& lines);
// The shortest decimal text that reads back as exactly `value` ("-0.125",
// "2"): a domain written this way reads back bit for bit.
void appendShortestNumber(std::string& text, double value);
// The passthrough options of a file read in the one Imageworks layout.
Dictionary imageworksFileOptions(const std::string& formatterID);

} // namespace tintwell
