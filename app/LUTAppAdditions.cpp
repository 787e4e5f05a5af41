/*
 * Reads the library's passthrough options to learn which formatter a LUT was read with, and builds
 * a JSON description from that and the LUT's own measures. It also writes DAT files through the
 * library, with options that name the formatter, the variant and the lattice size. The source
 * formatter is the first key of the passthrough options, and its options are the value under that
 * key.
 */
#include "app/LUTAppAdditions.h"

#include "app/ZKApp.h"
#include "lut/model/LUTException.h"
#include "lut/model/LUTKinds.h"

namespace kvn {

using tintwell::Dictionary;
using tintwell::LUTColor;

std::optional<std::string> sourceFormatterID(const tintwell::LUT& lut) {
    const Dictionary& options = lut.passthroughFileOptions();
    // Anything other than a non-empty object means there is no source. The first key in the
    // Dictionary's iteration order is taken as the formatter ID.
    if (!options.is_object() || options.empty()) return std::nullopt;
    return options.begin().key();
}

std::optional<Dictionary> sourceFormatterOptionsExposed(const tintwell::LUT& lut) {
    const auto source = sourceFormatterID(lut);
    if (!source) return std::nullopt;
    // The key came from these same options, so at() finds it.
    return lut.passthroughFileOptions().at(*source);
}

Dictionary serializableInfo(const tintwell::LUT& lut) {
    const LUTColor minimum = lut.minimumOutputColor();
    const LUTColor maximum = lut.maximumOutputColor();
    const auto source = sourceFormatterID(lut);
    const auto sourceOptions = sourceFormatterOptionsExposed(lut);
    Dictionary info = Dictionary::object();
    info["lutType"] = tintwell::isLUT1D(lut) ? "1D" : "3D";
    info["lutSize"] = static_cast<uint64_t>(lut.size());
    info["inputLowerBound"] = lut.inputLowerBound();
    info["inputUpperBound"] = lut.inputUpperBound();
    info["minimumOutputRed"] = minimum.red();
    info["minimumOutputGreen"] = minimum.green();
    info["minimumOutputBlue"] = minimum.blue();
    info["maximumOutputRed"] = maximum.red();
    info["maximumOutputGreen"] = maximum.green();
    info["maximumOutputBlue"] = maximum.blue();
    info["isIdentity"] = lut.equalsIdentityLUT();
    info["sourceFormatterID"] = source ? Dictionary(*source) : Dictionary(nullptr);
    info["sourceFormatterOptions"] = sourceOptions ? *sourceOptions : Dictionary(nullptr);
    return info;
}

namespace {

// The options name the version's lattice size too: conformance resizes only
// to a size the options ask for, and without it any cube not already of the
// version's size would be refused by the writer.
bool writeKVNDAT(const tintwell::LUT& lut, const std::filesystem::path& url, const char* variant, int size) {
    // Builds {"kvnDAT": {"fileTypeVariant": variant, "lutSize": size}}, keyed by the same
    // formatter ID that the write call names.
    const Dictionary options{{"kvnDAT", Dictionary{{"fileTypeVariant", variant}, {"lutSize", size}}}};
    try {
        return lut.writeToURL(url, true, "kvnDAT", options, true);
    } catch (const tintwell::LUTException& refusal) {
        // Only the library's refusals become a log line and false; any other exception reaches the
        // caller.
        ZKApp::log(QString::fromStdString(refusal.what()));
        return false;
    }
}

} // namespace

bool writeKVNDATVersion2ToURL(const tintwell::LUT& lut, const std::filesystem::path& url) {
    // Version 2 is written on a 17-point lattice and version 1 on a 64-point one.
    return writeKVNDAT(lut, url, "v2", 17);
}

bool writeKVNDATVersion1ToURL(const tintwell::LUT& lut, const std::filesystem::path& url) {
    return writeKVNDAT(lut, url, "v1 (Legacy)", 64);
}

} // namespace kvn
