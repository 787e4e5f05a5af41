/*
 * Maps R, G and B of RGBA float pixels through a one-dimensional lookup table, leaving alpha as it
 * is. The filter keeps the table bytes, the entry count and the input domain as named values;
 * outputImage checks the count, builds a shared kernel from these values and hands the kernel's
 * apply to LUTFilterImage as the per-pixel function. The kernel clamps each channel's position in
 * the table and interpolates linearly between neighbouring entries. The colour-space variant only
 * adds an input that names the output colour space, falling back to the input image's own.
 */
#include "lut/preview/ZKLUT1DFilter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "lut/model/LUTException.h"

namespace tintwell {

// --- kernel -----------------------------------------------------------------

Bytes ZKLUT1DFilterKernel::tableDataForSize(const Bytes& data, size_t count) {
    // Short data leaves zero entries at the end, and data beyond the table's rows is dropped.
    Bytes table(rowCountForSize(count) * kRowBytes, 0);
    std::memcpy(table.data(), data.data(), std::min(data.size(), table.size()));
    return table;
}

ZKLUT1DFilterKernel::ZKLUT1DFilterKernel(const Bytes& data, size_t count, double lower, double upper)
    : size_(static_cast<float>(count)), lower_(static_cast<float>(lower)) {
    if (count > kMaximumEntryCount)
        raisef("FilterInputError", "A 1D table of %zu entries exceeds the maximum of %zu", count,
               kMaximumEntryCount);
    if (!(upper > lower)) raisef("FilterInputError", "The 1D table's domain %g to %g is empty", lower, upper);
    // For the domain 0 to 1 this is exactly size - 1, so unit-domain tables
    // keep their arithmetic bit for bit.
    scale_ = static_cast<float>((static_cast<double>(count) - 1.0) / (upper - lower));
    const Bytes bytes = tableDataForSize(data, count);
    table_.resize(bytes.size() / sizeof(float));
    std::memcpy(table_.data(), bytes.data(), bytes.size());
}

float ZKLUT1DFilterKernel::entry(long long index, int channel) const {
    const auto entries = static_cast<long long>(table_.size() / 4);
    // Indices outside the table read as 0.
    if (index < 0 || index >= entries) return 0.0f;
    return table_[static_cast<size_t>(index) * 4 + static_cast<size_t>(channel)];
}

void ZKLUT1DFilterKernel::apply(const float* in, float* out, size_t count) const {
    // With 0 or 1 entries top is 0, so every input reads entry 0.
    const float top = std::max(size_ - 1.0f, 0.0f);
    for (size_t i = 0; i < count; ++i) {
        const float* source = in + i * 4;
        float* pixel = out + i * 4;
        pixel[3] = source[3];
        for (int k = 0; k < 3; ++k) {
            // Clamping to the table also keeps huge values from overflowing
            // the integer conversion; NaN fails both tests and reads entry 0.
            const float position = (source[k] - lower_) * scale_;
            // Example: 100 entries over 0 to 1 and an input of 0.5 give position 49.5, so lo 49,
            // hi 50 and f 0.5, halfway between the two entries; an input of 2 clamps to 99 and
            // reads entry 99 alone.
            const float p = position > 0.0f ? (position < top ? position : top) : 0.0f;
            const auto lo = static_cast<long long>(std::trunc(p));
            // At a whole position lo equals hi and f is 0.
            const auto hi = static_cast<long long>(std::ceil(p));
            const float f = p - static_cast<float>(lo);
            const float low = entry(lo, k);
            pixel[k] = low + f * (entry(hi, k) - low);
        }
    }
}

// --- ZKLUT1DFilter ----------------------------------------------------------

std::unique_ptr<LUTFilter> ZKLUT1DFilter::filterWithName(const std::string&) {
    auto filter = std::make_unique<ZKLUT1DFilter>();
    filter->setDefaults();
    return filter;
}

double ZKLUT1DFilter::remapValue(double value, double inputLow, double inputHigh, double outputLow,
                                 double outputHigh) {
    return (value - inputLow) * (outputHigh - outputLow) / (inputHigh - inputLow) + outputLow;
}

Bytes ZKLUT1DFilter::identityLUTDataOfSize(size_t n) {
    // Each entry is 16 bytes: four floats, RGB then alpha.
    Bytes data(n * 16);
    for (size_t i = 0; i < n; ++i) {
        // Entry i holds i / (n - 1): for n = 100, entry 0 is 0 and entry 99 is 1.
        const auto value =
            static_cast<float>(remapValue(static_cast<double>(i), 0, static_cast<double>(n - 1), 0, 1));
        const float entry[4] = {value, value, value, 1.0f};
        std::memcpy(data.data() + i * 16, entry, sizeof entry);
    }
    return data;
}

void ZKLUT1DFilter::setDefaults() {
    // An identity ramp of 100 entries over 0 to 1: RGB inside the domain comes back unchanged up
    // to float rounding, while values outside it are clamped to 0 or 1.
    setValue("inputData", identityLUTDataOfSize(100));
    setValue("inputSize", 100.0);
    setValue("inputDomainLowerBound", 0.0);
    setValue("inputDomainUpperBound", 1.0);
}

std::map<std::string, LUTFilterValue> ZKLUT1DFilter::customAttributes() const {
    // The listed attributes cover the data and the size, but not the domain bounds.
    return {{"filterName", std::string(filterName())},
            {"displayName", std::string(kDisplayName)},
            {"inputData", identityLUTDataOfSize(100)},
            {"inputSize", 100.0}};
}

std::optional<std::string> ZKLUT1DFilter::outputColorSpace(const LUTFilterImage& input) const {
    return input.colorSpace();
}

LUTFilterImagePtr ZKLUT1DFilter::outputImage() const {
    const LUTFilterImagePtr input = inputImage();
    const double size = numberInput("inputSize");
    // The negated test also rejects NaN; a fractional size is truncated by the cast, so 99.7
    // builds a 99-entry kernel.
    if (!(size >= 0 && size <= static_cast<double>(ZKLUT1DFilterKernel::kMaximumEntryCount)))
        raisef("FilterInputError", "%s: \"inputSize\" %f is out of range", filterName().c_str(), size);
    // The lambda holds the shared kernel, so the kernel lives as long as the pixel function does.
    auto kernel = std::make_shared<const ZKLUT1DFilterKernel>(
        dataInput("inputData"), static_cast<size_t>(size), numberInput("inputDomainLowerBound"),
        numberInput("inputDomainUpperBound"));
    // outputColorSpace is looked up per filter, so the variant's chosen space takes effect here.
    return LUTFilterImage::imageByApplyingKernel(
        input, [kernel](const float* in, float* out, size_t count) { kernel->apply(in, out, count); },
        outputColorSpace(*input));
}

// --- ZKLUT1DFilterWithColorSpace --------------------------------------------

std::unique_ptr<LUTFilter> ZKLUT1DFilterWithColorSpace::filterWithName(const std::string&) {
    auto filter = std::make_unique<ZKLUT1DFilterWithColorSpace>();
    filter->setDefaults();
    return filter;
}

void ZKLUT1DFilterWithColorSpace::setDefaults() {
    // The base defaults come first; the colour space is added on top of them.
    ZKLUT1DFilter::setDefaults();
    setValue("inputColorSpace", std::string(kDeviceRGBColorSpace));
}

std::map<std::string, LUTFilterValue> ZKLUT1DFilterWithColorSpace::customAttributes() const {
    auto attributes = ZKLUT1DFilter::customAttributes();
    // The base's display name is replaced by this class's own.
    attributes["displayName"] = std::string(kDisplayName);
    attributes["inputColorSpace"] = std::string(kDeviceRGBColorSpace);
    return attributes;
}

std::optional<std::string> ZKLUT1DFilterWithColorSpace::outputColorSpace(const LUTFilterImage& input) const {
    auto space = colorSpaceInput("inputColorSpace");
    // With no colour-space value set, the output keeps the input image's colour space.
    return space ? space : input.colorSpace();
}

} // namespace tintwell
