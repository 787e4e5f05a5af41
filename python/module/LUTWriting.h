// Writing LUTs from Python: the same choices `tintwell convert` offers
// (format, variant, option labels, conformance), as keyword arguments.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "lut/formats/LUTFormatter.h"

namespace tintwell::python {

struct WriteRequest {
    std::optional<std::string> formatID;
    std::optional<std::string> variant;
    // Option name -> display label, as the variant offers them.
    std::map<std::string, std::string> options;
    bool conform = true;
};

// The writer named by the request, else the one for the path's extension
// (".dat" is the Kelvane format's); ValueError when there is none.
const LUTFormatter& writerFor(const WriteRequest& request, const std::string& path);
// The file's bytes. ValueError for a variant or option the format does not
// offer; LUTError "LUTConformanceError" when `conform` is off and the LUT
// needs conformance; writer errors as LUTError.
Bytes bytesForLUT(const LUT& lut, const LUTFormatter& formatter, const WriteRequest& request);

} // namespace tintwell::python
