/*
 * Holds the deferred image pipeline, the filter input store, a name-to-factory registry and the
 * renderers. A LUTFilterImage wraps a bitmap-backed LUTImage with a list of row kernels. Each
 * filter returns a new image with one more kernel appended. No pixel is computed until
 * LUTNSImageFromCIImage or LUTRenderImageInPlace runs renderRows over bands of rows, optionally in
 * parallel through TBB, and then quantises to 16 bits unless the source is float. Filters come
 * from LUTFilterWithName, which looks up a factory under the registry mutex and calls setDefaults
 * before handing the filter out.
 */
#include "lut/preview/LUTFilterEngine.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "lut/model/LUTException.h"
#include "lut/preview/LUTCubeFilter.h"
#include "lut/preview/ZKLUT1DFilter.h"

namespace tintwell {

// --- filter-engine images ---------------------------------------------------

LUTFilterImagePtr LUTFilterImage::imageWithImage(const LUTImagePtr& image) {
    // Images without a bitmap representation, and null images, give null.
    if (!image || !image->hasBitmapRepresentation()) return nullptr;
    auto result = std::make_shared<LUTFilterImage>();
    result->source_ = image;
    result->colorSpace_ = image->colorSpaceName();
    return result;
}

LUTFilterImagePtr LUTFilterImage::imageByApplyingKernel(const LUTFilterImagePtr& input, LUTRowKernel kernel,
                                                        std::optional<std::string> colorSpace) {
    auto result = std::make_shared<LUTFilterImage>(*input);
    result->kernels_.push_back(std::move(kernel));
    // A nullopt colour space stays unset here; labelResult later falls back to device RGB.
    result->colorSpace_ = std::move(colorSpace);
    return result;
}

void LUTFilterImage::renderRows(size_t firstRow, size_t endRow, float* destination) const {
    const size_t rowFloats = width() * 4;
    if (kernels_.empty()) {
        // With no kernels, the rows are copied in a single memcpy starting at row(firstRow).
        std::memcpy(destination, source_->row(firstRow), (endRow - firstRow) * rowFloats * sizeof(float));
        return;
    }
    // The first kernel reads the source directly; later ones work in place.
    for (size_t y = firstRow; y < endRow; ++y) {
        float* row = destination + (y - firstRow) * rowFloats;
        // Only the first kernel reads the source row, writing into the destination. The rest run
        // in place on that destination row.
        kernels_.front()(source_->row(y), row, width());
        for (size_t k = 1; k < kernels_.size(); ++k)
            kernels_[k](row, row, width());
    }
}

LUTRowKernel LUTFilterImage::rowKernel() const {
    // The kernels are captured by value, so the returned function does not refer back to this
    // image.
    return [kernels = kernels_](const float* in, float* out, size_t count) {
        if (kernels.empty()) {
            // memmove, because `in` and `out` may overlap.
            if (in != out) std::memmove(out, in, count * 4 * sizeof(float));
            return;
        }
        kernels.front()(in, out, count);
        for (size_t k = 1; k < kernels.size(); ++k)
            kernels[k](out, out, count);
    };
}

// --- filters ----------------------------------------------------------------

const LUTFilterValue& LUTFilter::valueForKey(const std::string& key) const {
    // A missing key reads as a static default value instead of inserting an entry. The typed
    // getters below then decide what that means.
    static const LUTFilterValue nothing;
    const auto found = inputs_.find(key);
    return found == inputs_.end() ? nothing : found->second;
}

LUTFilterImagePtr LUTFilter::inputImage() const {
    const auto* image = std::get_if<LUTFilterImagePtr>(&valueForKey("inputImage"));
    // A set but null image is rejected like a missing one.
    if (!image || !*image) raisef("FilterInputError", "%s: \"inputImage\" is not set", filterName().c_str());
    return *image;
}

const Bytes& LUTFilter::dataInput(const std::string& key) const {
    const auto* data = std::get_if<Bytes>(&valueForKey(key));
    if (!data) raisef("FilterInputError", "%s: \"%s\" is not data", filterName().c_str(), key.c_str());
    return *data;
}

double LUTFilter::numberInput(const std::string& key) const {
    const auto* number = std::get_if<double>(&valueForKey(key));
    if (!number) raisef("FilterInputError", "%s: \"%s\" is not a number", filterName().c_str(), key.c_str());
    return *number;
}

std::optional<std::string> LUTFilter::colorSpaceInput(const std::string& key) const {
    const auto* name = std::get_if<std::string>(&valueForKey(key));
    // A missing or non-string value gives nullopt, leaving the colour space to the caller's
    // fallback.
    if (!name) return std::nullopt;
    return *name;
}

// --- registry ---------------------------------------------------------------

namespace {

struct FilterRegistry {
    std::mutex mutex;
    std::map<std::string, LUTFilterFactory> factories;
};

void registerBuiltInFilters(FilterRegistry& registry);

// Built once, on first use, with the engine's own filters already in it: a
// static registrar in a static library could be dropped by the linker.
FilterRegistry& filterRegistry() {
    // Made once on first use, with a static local that is initialised once even under concurrent
    // callers. It is never deleted.
    static FilterRegistry* registry = [] {
        auto* made = new FilterRegistry;
        registerBuiltInFilters(*made);
        return made;
    }();
    return *registry;
}

void registerBuiltInFilters(FilterRegistry& registry) {
    registry.factories["CIColorCube"] = [] { return std::make_unique<LUTCubeFilter>(false); };
    registry.factories["CIColorCubeWithColorSpace"] = [] { return std::make_unique<LUTCubeFilter>(true); };
    registry.factories[ZKLUT1DFilter::kName] = [] {
        return ZKLUT1DFilter::filterWithName(ZKLUT1DFilter::kName);
    };
    registry.factories[ZKLUT1DFilterWithColorSpace::kName] = [] {
        return ZKLUT1DFilterWithColorSpace::filterWithName(ZKLUT1DFilterWithColorSpace::kName);
    };
}

} // namespace

void LUTRegisterFilter(const std::string& name, LUTFilterFactory factory) {
    FilterRegistry& registry = filterRegistry();
    std::lock_guard lock(registry.mutex);
    // Registering an existing name replaces its factory.
    registry.factories[name] = std::move(factory);
}

std::unique_ptr<LUTFilter> LUTFilterWithName(const std::string& name) {
    FilterRegistry& registry = filterRegistry();
    LUTFilterFactory factory;
    {
        std::lock_guard lock(registry.mutex);
        const auto found = registry.factories.find(name);
        if (found == registry.factories.end()) return nullptr;
        // The factory is taken out so that it runs outside the lock.
        factory = found->second;
    }
    auto filter = factory();
    // Defaults are set before the filter is returned, so every documented input starts with a
    // value.
    filter->setDefaults();
    return filter;
}

// --- rendering --------------------------------------------------------------

void LUTQuantizeTo16Bit(float* samples, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        // Clamps to [0, 1], and NaN fails the first test and becomes 0. Under the default rounding
        // mode, nearbyint rounds halves to even: 0.5 scales to 32767.5 and becomes 32768.
        const float value = samples[i] > 0.0f ? (samples[i] < 1.0f ? samples[i] : 1.0f) : 0.0f;
        samples[i] = std::nearbyint(value * 65535.0f) / 65535.0f;
    }
}

namespace {

// Calls render(first, end) over all rows: on the calling thread, or in bands
// spread over the cores.
template <class Render> void renderInBands(size_t height, bool software, const Render& render) {
    // In software mode every row runs on the calling thread. Otherwise TBB splits the rows into
    // ranges of about eight rows.
    if (software) return render(size_t(0), height);
    tbb::parallel_for(tbb::blocked_range<size_t>(0, height, 8),
                      [&](const tbb::blocked_range<size_t>& rows) { render(rows.begin(), rows.end()); });
}

// The result keeps the source's embedded profile when it stays in the
// source's colour space.
void labelResult(const LUTFilterImage& image, const LUTImage& source, LUTImage& output) {
    const std::string colorSpace = image.colorSpace().value_or(kDeviceRGBColorSpace);
    output.setColorSpace(colorSpace, colorSpace == source.colorSpaceName() ? source.iccProfile()
                                                                           : std::vector<uint8_t>{});
}

} // namespace

LUTImagePtr LUTNSImageFromCIImage(const LUTFilterImage& image, bool software) {
    // Float sources stay float. Every other depth renders as 16-bit samples.
    const bool keepFloat = image.sourceBitsPerSample() == LUTImage::kBitsFloat;
    auto output = LUTImage::uninitializedImageWithSize(image.width(), image.height(),
                                                       keepFloat ? LUTImage::kBitsFloat : 16, 4);
    const LUTImage& source = image.sourceImage();
    output->setChannels(source.channels()); // alpha is carried, not added
    labelResult(image, source, *output);
    const size_t rowFloats = image.width() * 4;
    renderInBands(image.height(), software, [&](size_t first, size_t end) {
        // A band's rows start at row(first), and renderRows fills end - first rows from there.
        float* band = output->row(first);
        image.renderRows(first, end, band);
        if (!keepFloat) LUTQuantizeTo16Bit(band, (end - first) * rowFloats);
    });
    return output;
}

void LUTRenderImageInPlace(const LUTFilterImage& image, bool software) {
    // Renders back into the source image. Each row is read and written in the same place, which
    // the in-place-safe kernels allow.
    LUTImage& source = *image.source_;
    const bool keepFloat = source.isFloat();
    const size_t rowFloats = image.width() * 4;
    renderInBands(image.height(), software, [&](size_t first, size_t end) {
        float* band = source.row(first);
        // With no kernels there is nothing to copy onto itself, so only quantisation runs.
        if (!image.kernels_.empty()) image.renderRows(first, end, band);
        if (!keepFloat) LUTQuantizeTo16Bit(band, (end - first) * rowFloats);
    });
    labelResult(image, source, source);
    // Marked as 16-bit only after every band has been quantised.
    if (!keepFloat) source.setBitsPerSample(16);
}

} // namespace tintwell
