// What the picture codec modules hand decoded rows to, across the module
// boundary (a plain interface, no library type), and the library's one
// adapter from it to a function.
#pragma once

#include <cstdint>

namespace tintwell {

// Receives row y of the image, top to bottom: `width` pixels of red, green
// and blue samples (8-bit samples widened, not scaled).
class LUTCodecRowSink {
  public:
    virtual void row(uint32_t y, const uint16_t* rgb) = 0;

  protected:
    ~LUTCodecRowSink() = default;
};

// Hands each row to `function(y, rgb)`.
template <class Function> class LUTRowsToFunction final : public LUTCodecRowSink {
  public:
    explicit LUTRowsToFunction(const Function& function) : function_(function) {}
    void row(uint32_t y, const uint16_t* rgb) override { function_(y, rgb); }

  private:
    const Function& function_;
};

} // namespace tintwell
