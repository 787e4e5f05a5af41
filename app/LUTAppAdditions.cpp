#include "app/LUTAppAdditions.h"

#include <algorithm>
#include <atomic>
#include <mutex>

namespace kvn {

using tintwell::Dictionary;
using tintwell::LUTColor;

std::optional<std::string> sourceFormatterID(const tintwell::LUT& lut) {
    const Dictionary& options = lut.passthroughFileOptions();
    if (!options.is_object() || options.empty()) return std::nullopt;
    return options.begin().key();
}

std::optional<Dictionary> sourceFormatterOptionsExposed(const tintwell::LUT& lut) {
    const auto source = sourceFormatterID(lut);
    if (!source) return std::nullopt;
    return lut.passthroughFileOptions().at(*source);
}

// The point loop may run in parallel: each thread folds into the shared
// extremes under a lock, which gives the exact extremes in any order.
LUTOutputExtremes outputExtremes(const tintwell::LUT& lut) {
    const LUTColor first = lut.colorAtR(0, 0, 0).value_or(LUTColor());
    LUTOutputExtremes extremes{first, first};
    std::mutex lock;
    lut.LUTLoopWithBlock([&](size_t r, size_t g, size_t b) {
        const LUTColor color = lut.colorAtR(r, g, b).value_or(LUTColor());
        std::lock_guard guard(lock);
        extremes.minimum = {std::min(extremes.minimum.red(), color.red()),
                            std::min(extremes.minimum.green(), color.green()),
                            std::min(extremes.minimum.blue(), color.blue())};
        extremes.maximum = {std::max(extremes.maximum.red(), color.red()),
                            std::max(extremes.maximum.green(), color.green()),
                            std::max(extremes.maximum.blue(), color.blue())};
    });
    return extremes;
}

bool equalsIdentity(const tintwell::LUT& lut) {
    std::atomic<bool> identity = true;
    lut.LUTLoopWithBlock([&](size_t r, size_t g, size_t b) {
        const auto color = lut.colorAtR(r, g, b);
        if (!color || !(*color == lut.identityColorAtR(r, g, b))) identity = false;
    });
    return identity;
}

Dictionary serializableInfo(const tintwell::LUT& lut) {
    const LUTOutputExtremes extremes = outputExtremes(lut);
    const auto source = sourceFormatterID(lut);
    const auto sourceOptions = sourceFormatterOptionsExposed(lut);
    Dictionary info = Dictionary::object();
    info["lutType"] = lut.archiveKind() == "LUT1D" ? "1D" : "3D";
    info["lutSize"] = static_cast<uint64_t>(lut.size());
    info["inputLowerBound"] = lut.inputLowerBound();
    info["inputUpperBound"] = lut.inputUpperBound();
    info["minimumOutputRed"] = extremes.minimum.red();
    info["minimumOutputGreen"] = extremes.minimum.green();
    info["minimumOutputBlue"] = extremes.minimum.blue();
    info["maximumOutputRed"] = extremes.maximum.red();
    info["maximumOutputGreen"] = extremes.maximum.green();
    info["maximumOutputBlue"] = extremes.maximum.blue();
    info["isIdentity"] = equalsIdentity(lut);
    info["sourceFormatterID"] = source ? Dictionary(*source) : Dictionary(nullptr);
    info["sourceFormatterOptions"] = sourceOptions ? *sourceOptions : Dictionary(nullptr);
    return info;
}

} // namespace kvn
