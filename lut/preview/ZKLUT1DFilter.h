// The 1D lookup filter of the engine. The table reaches it as Float32RGBA
// entries plus their count and is laid out as a float RGBA texture exactly
// 4096 entries wide; `lut1DKernel` looks every channel up in its own curve.
#pragma once

#include <memory>
#include <vector>

#include "lut/preview/LUTFilterEngine.h"

namespace tintwell {

// The table texture and its per-pixel arithmetic.
class ZKLUT1DFilterKernel {
  public:
    static constexpr size_t kTableWidth = 4096;
    static constexpr size_t kRowBytes = kTableWidth * 16;
    // Counts beyond this many entries (4096 rows) are refused rather than
    // allocating a table of any size a caller asks for.
    static constexpr size_t kMaximumEntryCount = kTableWidth * 4096;

    // Rows of the table for `count` entries: ceil(count / 4096).
    static size_t rowCountForSize(size_t count) { return (count + kTableWidth - 1) / kTableWidth; }
    // The data brought to exactly rowCountForSize(count) * 65536 bytes:
    // zero-extended or cut.
    static Bytes tableDataForSize(const Bytes& data, size_t count);

    // `data` as given to the filter; raises "FilterInputError" for a count
    // above kMaximumEntryCount or an empty domain. Entry 0 stands for the
    // input `lower`, the last entry for `upper`.
    ZKLUT1DFilterKernel(const Bytes& data, size_t count, double lower = 0.0, double upper = 1.0);

    // lut1DKernel on `count` RGBA pixels. A value outside the domain (or
    // NaN, taken as the low end) reads the table's first or last entry, so
    // scene-linear highlights keep the curve's top value.
    void apply(const float* in, float* out, size_t count) const;
    void apply(float* rgba, size_t count) const { apply(rgba, rgba, count); }
    // Entry i of the table, channel k; anything outside the table reads 0
    // (the texture's zero fill and black border).
    float entry(long long index, int channel) const;

  private:
    float size_;
    float lower_ = 0.0f;
    // Table positions per unit of input: (size - 1) / (upper - lower).
    float scale_ = 0.0f;
    std::vector<float> table_;
};

class ZKLUT1DFilter : public LUTFilter {
  public:
    static constexpr const char* kName = "ZKLUT1DFilter";
    static constexpr const char* kDisplayName = "LUT1D";

    // Ignores the name and returns a new filter with its defaults set.
    static std::unique_ptr<LUTFilter> filterWithName(const std::string& name);
    static double remapValue(double value, double inputLow, double inputHigh, double outputLow,
                             double outputHigh);
    // n Float32RGBA entries: entry i is i / (n - 1) in red, green and blue,
    // alpha 1.0.
    static Bytes identityLUTDataOfSize(size_t n);

    std::string filterName() const override { return kName; }
    // "inputData" the identity table of 100 entries, "inputSize" 100, the
    // domain "inputDomainLowerBound" 0 to "inputDomainUpperBound" 1.
    void setDefaults() override;
    LUTFilterImagePtr outputImage() const override;
    // Attribute name -> value, for the engine's introspection: the filter
    // name, the display name and the defaults.
    virtual std::map<std::string, LUTFilterValue> customAttributes() const;

  protected:
    virtual std::optional<std::string> outputColorSpace(const LUTFilterImage& input) const;
};

class ZKLUT1DFilterWithColorSpace : public ZKLUT1DFilter {
  public:
    static constexpr const char* kName = "ZKLUT1DFilterWithColorSpace";
    static constexpr const char* kDisplayName = "LUT1DWithColorSpace";

    static std::unique_ptr<LUTFilter> filterWithName(const std::string& name);

    std::string filterName() const override { return kName; }
    // Adds "inputColorSpace" device RGB.
    void setDefaults() override;
    std::map<std::string, LUTFilterValue> customAttributes() const override;

  protected:
    std::optional<std::string> outputColorSpace(const LUTFilterImage& input) const override;
};

} // namespace tintwell
