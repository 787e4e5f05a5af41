/*
 * Creates, reads, writes and relabels LUTImage pictures. Pixel storage comes from
 * LUTAllocatePixels through the vector's allocator, so uninitializedImageWithSize leaves samples
 * unset and imageWithSize clears them afterwards. Sizes are checked against kMaximumPixelCount
 * before any allocation. Reading and writing hand the image's layout to LUTPictureReader and
 * LUTPictureWriter. The colour-space helpers change only the label and never pixel values, copying
 * the image first.
 */
#include "lut/preview/LUTImage.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include <sys/mman.h>

#include <lcms2.h>

#include "lut/model/LUTException.h"
#include "lut/preview/LUTImageStreams.h"

namespace tintwell {

namespace {

// About 4 GB of float samples: larger images are refused before anything is
// allocated, so a corrupt size field cannot exhaust memory.
constexpr size_t kMaximumPixelCount = size_t(1) << 28;

bool pixelCountFits(size_t width, size_t height) {
    // Dividing instead of multiplying avoids overflow: for width 2^20 the limit is 2^28 / 2^20 =
    // 256 rows, so height 257 is refused. Width is tested as nonzero before it divides.
    return width > 0 && height > 0 && width <= kMaximumPixelCount && height <= kMaximumPixelCount / width;
}

} // namespace

std::optional<LUTSampleType> LUTSampleTypeNamed(const std::string& name) {
    // Names must match exactly: "Half" or "16 " give nothing.
    static const std::pair<const char*, LUTSampleType> names[] = {
        {"8", LUTSampleType::UInt8},   {"10", LUTSampleType::UInt10}, {"12", LUTSampleType::UInt12},
        {"16", LUTSampleType::UInt16}, {"half", LUTSampleType::Half}, {"float", LUTSampleType::Float}};
    for (const auto& [text, type] : names)
        if (name == text) return type;
    return std::nullopt;
}

void* LUTAllocatePixels(size_t bytes) {
    constexpr size_t kHugePage = size_t(2) << 20;
    // Below 4 MB plain malloc is used; a 1920 x 1080 float RGBA image (33,177,600 bytes) takes the
    // aligned path.
    if (bytes < 2 * kHugePage) {
        void* pointer = std::malloc(bytes);
        if (!pointer) throw std::bad_alloc();
        return pointer;
    }
    // Rounds up to whole 2 MB pages, since aligned_alloc expects a size that is a multiple of the
    // alignment: 5 MB becomes 6 MB.
    const size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    void* pointer = std::aligned_alloc(kHugePage, rounded);
    if (!pointer) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
    // The result is ignored: a refused hint only loses huge pages.
    madvise(pointer, rounded, MADV_HUGEPAGE); // only a hint
#endif
    return pointer;
}

void LUTFreePixels(void* pointer) noexcept {
    // Memory from malloc and from aligned_alloc is released alike with free.
    std::free(pointer);
}

LUTImagePtr LUTImage::imageWithSize(size_t width, size_t height, int bitsPerSample, int channels) {
    auto image = uninitializedImageWithSize(width, height, bitsPerSample, channels);
    // Needed because the allocator's construct leaves floats unset when the vector is resized.
    std::fill(image->pixels_.begin(), image->pixels_.end(), 0.0f);
    return image;
}

LUTImagePtr LUTImage::uninitializedImageWithSize(size_t width, size_t height, int bitsPerSample,
                                                 int channels) {
    if (!pixelCountFits(width, height))
        raisef("ImageCreationError", "An image of %zu x %zu pixels cannot be made", width, height);
    auto image = std::make_shared<LUTImage>();
    image->width_ = width;
    image->height_ = height;
    image->bitsPerSample_ = bitsPerSample;
    image->channels_ = channels;
    // Four floats per pixel whatever the channel count; channels only decides what is written out.
    image->pixels_.resize(width * height * 4);
    return image;
}

void LUTImage::setColorSpace(std::string name, std::vector<uint8_t> iccProfile) {
    colorSpaceName_ = std::move(name);
    iccProfile_ = std::move(iccProfile);
}

LUTImagePtr LUTImage::imageWithContentsOfFile(const std::filesystem::path& path,
                                              const LUTImageReadOptions& options) {
    LUTPictureReader reader(path, options);
    const LUTPictureLayout& layout = reader.layout();
    auto image =
        uninitializedImageWithSize(layout.width, layout.height, layout.bitsPerSample, layout.channels);
    // Rows are read straight into the unset buffer.
    reader.readRows(layout.height, image->pixels());
    // Without a profile, the image keeps its default device RGB label, whatever name the layout
    // carries.
    if (!layout.iccProfile.empty()) image->setColorSpace(layout.colorSpaceName, layout.iccProfile);
    image->fileInfo_ = layout.fileInfo;
    return image;
}

LUTPictureLayout LUTImage::layout() const {
    return {width_, height_, bitsPerSample_, channels_, colorSpaceName_, iccProfile_, fileInfo_};
}

void LUTImage::writeToFile(const std::filesystem::path& path, const LUTImageWriteOptions& options,
                           const std::filesystem::path& formatPath) const {
    // Raises before the writer is made, so no file is created for an empty image.
    if (!hasBitmapRepresentation())
        raisef("ImageWriteError", "%s: the image has no pixels", path.string().c_str());
    LUTPictureWriter writer(path, layout(), options, formatPath);
    writer.writeRows(height_, pixels_.data());
    writer.close();
}

LUTImagePtr tintwell_imageWithDeviceRGBColorspace(const LUTImagePtr& image) {
    if (!image || !image->hasBitmapRepresentation()) return nullptr;
    // Already labelled: the same shared image is returned, not a copy.
    if (image->colorSpaceName() == kDeviceRGBColorSpace) return image;
    // Copies first so that other holders of the input keep their label; setColorSpace without a
    // profile also drops the ICC profile.
    auto relabelled = image->copy();
    relabelled->setColorSpace(kDeviceRGBColorSpace);
    return relabelled;
}

const std::string& tintwell_cgColorSpaceRef(const LUTImage& image) {
    return image.colorSpaceName();
}

LUTImagePtr tintwell_imageByPreservingEmbeddedColorSpace(const LUTImagePtr& image, bool preserve) {
    return preserve ? image : tintwell_imageWithDeviceRGBColorspace(image);
}

void LUTLogImageInfo(const LUTImage& image, std::FILE* log) {
    std::FILE* target = log ? log : stderr;
    std::fprintf(target, "Color Space: %s\n", image.colorSpaceName().c_str());
    std::fprintf(target, "Bits Per Sample: %ld\n", static_cast<long>(image.bitsPerSample()));
    if (image.hasBitmapRepresentation())
        std::fprintf(target, "Bits Per Pixel: %ld\n",
                     static_cast<long>(image.bitsPerSample() * image.channels()));
}

std::string LUTColorSpaceNameFromICCProfile(const std::vector<uint8_t>& profile) {
    if (profile.empty()) return {};
    cmsHPROFILE handle = cmsOpenProfileFromMem(profile.data(), static_cast<cmsUInt32Number>(profile.size()));
    // A profile that lcms cannot parse also gives an empty name.
    if (!handle) return {};
    char name[256] = {};
    // The buffer starts zeroed, so the result is empty when no description is written.
    cmsGetProfileInfoASCII(handle, cmsInfoDescription, "en", "US", name, sizeof name);
    cmsCloseProfile(handle);
    return name;
}

} // namespace tintwell
