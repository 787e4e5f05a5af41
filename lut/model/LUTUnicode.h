// Checks of text bytes, shared by the file readers and the archive reader.
#pragma once

#include <string_view>

namespace tintwell {

bool isValidUTF8(std::string_view text);
bool isASCII(std::string_view text);

} // namespace tintwell
