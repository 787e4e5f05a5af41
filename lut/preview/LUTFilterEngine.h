// A small image-filter engine: filter-engine images are recipes (a source
// image plus a chain of per-row kernels) that are only computed when
// rendered, either on one thread or with rows spread over all cores. Filters
// are made by name from a registry and configured through named inputs.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "lut/model/LUT.h"
#include "lut/preview/LUTImage.h"

namespace tintwell {

class LUTFilterImage;
using LUTFilterImagePtr = std::shared_ptr<const LUTFilterImage>;

// Reads `count` RGBA float pixels of one row from `in` and writes them to
// `out`; the two may be the same row.
using LUTRowKernel = std::function<void(const float* in, float* out, size_t count)>;

class LUTFilterImage {
  public:
    // The image's pixels as they are, with its colour-space label.
    static LUTFilterImagePtr imageWithImage(const LUTImagePtr& image);
    // `input` followed by `kernel`; the result is labelled `colorSpace`.
    static LUTFilterImagePtr imageByApplyingKernel(const LUTFilterImagePtr& input, LUTRowKernel kernel,
                                                   std::optional<std::string> colorSpace);

    size_t width() const { return source_->width(); }
    size_t height() const { return source_->height(); }
    const std::optional<std::string>& colorSpace() const { return colorSpace_; }
    // The sample depth of the source picture.
    int sourceBitsPerSample() const { return source_->bitsPerSample(); }
    const LUTImage& sourceImage() const { return *source_; }

    // Computes rows [firstRow, endRow) into `destination` (width * 4 floats
    // per row, rows packed).
    void renderRows(size_t firstRow, size_t endRow, float* destination) const;
    // The image's chain of kernels as one row function, for pixels that live
    // outside any LUTImage: the first kernel reads `in`, later ones work on
    // `out` in place (without kernels the row is copied).
    LUTRowKernel rowKernel() const;

  private:
    friend void LUTRenderImageInPlace(const LUTFilterImage& image, bool software);

    LUTImagePtr source_;
    std::vector<LUTRowKernel> kernels_;
    std::optional<std::string> colorSpace_;
};

// Values a filter input may hold.
using LUTFilterValue = std::variant<std::monostate, LUTFilterImagePtr, Bytes, double, std::string>;

class LUTFilter {
  public:
    virtual ~LUTFilter() = default;

    virtual std::string filterName() const = 0;
    // Puts every input to its documented default.
    virtual void setDefaults() {}
    // The result of the configured filter; raises "FilterInputError" when
    // "inputImage" is missing or an input has the wrong kind of value.
    virtual LUTFilterImagePtr outputImage() const = 0;

    void setValue(const std::string& key, LUTFilterValue value) { inputs_[key] = std::move(value); }
    const LUTFilterValue& valueForKey(const std::string& key) const;

  protected:
    LUTFilterImagePtr inputImage() const;
    const Bytes& dataInput(const std::string& key) const;
    double numberInput(const std::string& key) const;
    std::optional<std::string> colorSpaceInput(const std::string& key) const;

  private:
    std::map<std::string, LUTFilterValue> inputs_;
};

using LUTFilterFactory = std::function<std::unique_ptr<LUTFilter>()>;

// The engine's registry of filter names.
void LUTRegisterFilter(const std::string& name, LUTFilterFactory factory);
// A new filter with its defaults set, or null for an unknown name.
std::unique_ptr<LUTFilter> LUTFilterWithName(const std::string& name);

// Renders a filter-engine image into a new image. The software flag renders
// on the calling thread alone; otherwise rows are spread over the cores. Both
// give the same pixels. Integer sources come back as 16-bit samples in
// [0, 1]; float sources keep float values, including those outside [0, 1].
LUTImagePtr LUTNSImageFromCIImage(const LUTFilterImage& image, bool software);

// The same render written back into the pixels of the image's own source
// (each row is read before it is written), which then takes the result's
// sample depth and label: for callers that no longer need the source, it
// saves a second picture's memory.
void LUTRenderImageInPlace(const LUTFilterImage& image, bool software);

// Rounds every sample to the nearest 16-bit code value in [0, 1].
void LUTQuantizeTo16Bit(float* samples, size_t count);

} // namespace tintwell
