// The line the window shows after an export: what conformance changed on the
// way to the file, and how far the written file strays from the source LUT,
// in codes of a 10-bit signal. A colourist reads it to know whether the
// monitor will show the grade as it was made.
#pragma once

#include <string>
#include <vector>

#include <QString>

#include "lut/model/LUT.h"

namespace kvn {

struct LUTExportSummary {
    // "resampled 33 → 17", "domain [0, 4] → [0, 1]", ...; empty when the LUT
    // went into the file as it was.
    std::vector<QString> changes;
    // The largest difference of any channel, source against written file,
    // over a dense lattice of the source's domain; in units of 1/1023.
    double largestErrorInCodes = 0.0;

    QString text() const;
};

// Points per axis of the lattice the error is measured on: every node of a
// 17-, 33- and 65-point cube lies on it.
inline constexpr size_t kExportErrorSamplesPerAxis = 65;

// `source` is the opened LUT, `conformed` the LUT the writer was given and
// `written` the file's content read back.
LUTExportSummary summarizeExport(const tintwell::LUT& source, const tintwell::LUT& conformed,
                                 const tintwell::LUT& written);

// The largest per-channel difference of the two LUTs, both looked up at the
// same inputs on a lattice of `samplesPerAxis` points over the first LUT's
// domain (the second clamps inputs outside its own domain), times 1023.
double largestErrorInTenBitCodes(const tintwell::LUT& source, const tintwell::LUT& written,
                                 size_t samplesPerAxis = kExportErrorSamplesPerAxis);

} // namespace kvn
