// The image type the preview layer works on: RGBA samples in 32-bit float,
// straight (not premultiplied) alpha, plus the facts needed to write the
// picture back as it came: channel count, sample depth and the label of its
// colour space (with the embedded ICC profile, when there was one).
//
// The colour-space label is only a label: nothing in this layer converts
// pixel values between colour spaces. A LUT always acts on the stored code
// values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tintwell {

// Allocates pixel storage without zeroing it (a renderer writes every sample
// anyway) and, for large pictures, on 2 MB boundaries with a hint for huge
// pages: a 4K float image otherwise spends more time in page faults and in
// clearing memory than in the lookup itself.
template <class T> struct LUTPixelAllocator {
    using value_type = T;
    LUTPixelAllocator() = default;
    template <class U> LUTPixelAllocator(const LUTPixelAllocator<U>&) noexcept {}

    T* allocate(size_t count);
    void deallocate(T* pointer, size_t count) noexcept;
    // Default-initialise: leave the samples as they are.
    template <class U> void construct(U* pointer) noexcept { ::new (static_cast<void*>(pointer)) U; }
    template <class U, class... Args> void construct(U* pointer, Args&&... args) {
        ::new (static_cast<void*>(pointer)) U(std::forward<Args>(args)...);
    }
    template <class U> bool operator==(const LUTPixelAllocator<U>&) const noexcept { return true; }
};

void* LUTAllocatePixels(size_t bytes);
void LUTFreePixels(void* pointer) noexcept;

template <class T> T* LUTPixelAllocator<T>::allocate(size_t count) {
    return static_cast<T*>(LUTAllocatePixels(count * sizeof(T)));
}

template <class T> void LUTPixelAllocator<T>::deallocate(T* pointer, size_t) noexcept {
    LUTFreePixels(pointer);
}

class LUTImage;
using LUTImagePtr = std::shared_ptr<LUTImage>;
struct LUTPictureLayout;

// How a picture was stored: its file format, sample type, compression and
// metadata (time code, frame rate, text, resolution, custom attributes).
// Kept with an image read from a file so that a processed copy can be
// written back the same way. Opaque: it belongs to the image library.
class LUTImageFileInfo;

// Sample types a picture may be written with.
enum class LUTSampleType { UInt8, UInt10, UInt12, UInt16, Half, Float };

// "8", "10", "12", "16", "half" or "float"; nothing for any other text.
std::optional<LUTSampleType> LUTSampleTypeNamed(const std::string& name);

struct LUTImageReadOptions {
    // Pictures with more pixels are refused before anything is allocated.
    size_t maximumPixels = size_t(1) << 27; // 16384 x 8192, about 4 GB in the apply path
};

struct LUTImageWriteOptions {
    // Defaults: what the source file had when the output has its format,
    // else float for OpenEXR (and TIFF when the image is float), 16 bits
    // where the format has them, 8 otherwise.
    std::optional<LUTSampleType> sampleType;
    // The image library's compression name ("none", "zip", "piz", "lzw",
    // "dwaa:45" ...). Default: the source file's, for the same format.
    std::optional<std::string> compression;
    // Keep the source file's colour-space attributes ("oiio:ColorSpace",
    // gamma) even when the image is labelled device RGB.
    bool keepColorSpaceAttributes = false;
};

// The label of an image whose numbers are taken as they are.
inline constexpr const char* kDeviceRGBColorSpace = "device RGB";

class LUTImage {
  public:
    // Sample depths an image may be written with; float images keep values
    // outside [0, 1].
    static constexpr int kBitsFloat = 32;

    // A transparent black image; raises "ImageCreationError" for a size whose
    // pixel count does not fit in memory.
    static LUTImagePtr imageWithSize(size_t width, size_t height, int bitsPerSample = 16, int channels = 4);
    // The same, with samples left unset, for callers that write every one.
    static LUTImagePtr uninitializedImageWithSize(size_t width, size_t height, int bitsPerSample,
                                                  int channels);
    // Raises "ImageReadError" naming the file and the reason, also for a
    // picture above the options' pixel limit (before allocating it). The
    // image keeps the file's description (fileInfo).
    static LUTImagePtr imageWithContentsOfFile(const std::filesystem::path& path,
                                               const LUTImageReadOptions& options = {});

    // Writes in the format of the extension, with the sample type,
    // compression and metadata of fileInfo() unless the options say
    // otherwise (see LUTImageWriteOptions). Raises "ImageWriteError". Not
    // atomic: callers that need that write to a temporary name and rename.
    // The format is that of `formatPath`'s extension when one is given (for
    // a path without one, such as a descriptor's).
    void writeToFile(const std::filesystem::path& path, const LUTImageWriteOptions& options = {},
                     const std::filesystem::path& formatPath = {}) const;
    // Size, depth, channels, label and file description, without pixels.
    LUTPictureLayout layout() const;

    // The description of the file the image (or its source) was read from;
    // null for an image made in memory.
    const std::shared_ptr<const LUTImageFileInfo>& fileInfo() const { return fileInfo_; }
    void setFileInfo(std::shared_ptr<const LUTImageFileInfo> info) { fileInfo_ = std::move(info); }

    size_t width() const { return width_; }
    size_t height() const { return height_; }
    // An image with pixels has a bitmap representation; an empty one does not.
    bool hasBitmapRepresentation() const {
        return width_ > 0 && height_ > 0 && pixels_.size() == width_ * height_ * 4;
    }

    float* pixels() { return pixels_.data(); }
    const float* pixels() const { return pixels_.data(); }
    float* pixelAt(size_t x, size_t y) { return &pixels_[(y * width_ + x) * 4]; }
    const float* pixelAt(size_t x, size_t y) const { return &pixels_[(y * width_ + x) * 4]; }
    float* row(size_t y) { return &pixels_[y * width_ * 4]; }
    const float* row(size_t y) const { return &pixels_[y * width_ * 4]; }

    // 8, 10, 12, 16 for integer sources, kBitsFloat for float ones.
    int bitsPerSample() const { return bitsPerSample_; }
    void setBitsPerSample(int bits) { bitsPerSample_ = bits; }
    bool isFloat() const { return bitsPerSample_ == kBitsFloat; }
    // 3 or 4: whether the alpha channel is written out.
    int channels() const { return channels_; }
    void setChannels(int channels) { channels_ = channels; }
    bool hasAlpha() const { return channels_ == 4; }

    const std::string& colorSpaceName() const { return colorSpaceName_; }
    const std::vector<uint8_t>& iccProfile() const { return iccProfile_; }
    void setColorSpace(std::string name, std::vector<uint8_t> iccProfile = {});

    // A deep copy: pixels, depth and label.
    LUTImagePtr copy() const { return std::make_shared<LUTImage>(*this); }

  private:
    size_t width_ = 0;
    size_t height_ = 0;
    int bitsPerSample_ = 16;
    int channels_ = 4;
    std::string colorSpaceName_ = kDeviceRGBColorSpace;
    std::vector<uint8_t> iccProfile_;
    std::shared_ptr<const LUTImageFileInfo> fileInfo_;
    std::vector<float, LUTPixelAllocator<float>> pixels_;
};

// The image itself when it is already labelled device RGB; otherwise a copy
// relabelled so (pixel values untouched). Nothing for an image without pixels.
LUTImagePtr tintwell_imageWithDeviceRGBColorspace(const LUTImagePtr& image);
// The label of the image's colour space.
const std::string& tintwell_cgColorSpaceRef(const LUTImage& image);
// The image itself when `preserve` is true, else the relabelled image.
LUTImagePtr tintwell_imageByPreservingEmbeddedColorSpace(const LUTImagePtr& image, bool preserve);

// Diagnostic: logs "Color Space: %s", "Bits Per Sample: %ld" and, for an
// image with pixels, "Bits Per Pixel: %ld" to `log` (standard error when null).
void LUTLogImageInfo(const LUTImage& image, std::FILE* log = nullptr);

// The name of an ICC profile (its description tag), or an empty string.
std::string LUTColorSpaceNameFromICCProfile(const std::vector<uint8_t>& profile);

} // namespace tintwell
