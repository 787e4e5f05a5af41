#include "lut/preview/LUTImage.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include <sys/mman.h>

#include <OpenImageIO/imageio.h>
#include <lcms2.h>

#include "lut/model/LUTException.h"

namespace tintwell {

namespace {

// About 4 GB of float samples: larger headers are refused before anything is
// allocated, so a corrupt size field cannot exhaust memory.
constexpr size_t kMaximumPixelCount = size_t(1) << 28;

bool pixelCountFits(size_t width, size_t height) {
    return width > 0 && height > 0 && width <= kMaximumPixelCount && height <= kMaximumPixelCount / width;
}

int bitsOf(const OIIO::ImageSpec& spec) {
    if (spec.format.is_floating_point()) return LUTImage::kBitsFloat;
    const int declared = spec.get_int_attribute("oiio:BitsPerSample", 0);
    if (declared > 0) return std::min(declared, 16);
    return static_cast<int>(spec.format.size()) * 8 >= 16 ? 16 : 8;
}

// The alpha channel of a source, or -1: the second of two channels, else
// the declared one or the fourth.
int alphaChannelOf(const OIIO::ImageSpec& spec) {
    if (spec.nchannels == 2) return 1;
    if (spec.nchannels < 4) return -1;
    return spec.alpha_channel >= 3 ? spec.alpha_channel : 3;
}

// Grey, grey + alpha, RGB and RGBA sources all become RGBA.
void expandToRGBA(const std::vector<float>& source, int channels, int alphaChannel,
                  std::vector<float, LUTPixelAllocator<float>>& rgba) {
    const size_t count = rgba.size() / 4;
    const bool grey = channels < 3;
    for (size_t i = 0; i < count; ++i) {
        const float* in = &source[i * channels];
        float* out = &rgba[i * 4];
        out[0] = in[0];
        out[1] = grey ? in[0] : in[1];
        out[2] = grey ? in[0] : in[2];
        out[3] = alphaChannel >= 0 ? in[alphaChannel] : 1.0f;
    }
}

std::vector<uint8_t> iccProfileOf(const OIIO::ImageSpec& spec) {
    const OIIO::ParamValue* icc = spec.find_attribute("ICCProfile");
    if (!icc || icc->type().basetype != OIIO::TypeDesc::UINT8) return {};
    const auto* bytes = static_cast<const uint8_t*>(icc->data());
    return {bytes, bytes + icc->type().size()};
}

[[noreturn]] void failRead(const std::filesystem::path& path, const std::string& reason) {
    raisef("ImageReadError", "%s: %s", path.string().c_str(), reason.c_str());
}

[[noreturn]] void failWrite(const std::filesystem::path& path, const std::string& reason) {
    raisef("ImageWriteError", "%s: %s", path.string().c_str(), reason.c_str());
}

std::string lowercaseExtension(const std::filesystem::path& path) {
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

OIIO::TypeDesc fileTypeFor(const LUTImage& image, const std::string& extension) {
    if (extension == ".exr") return OIIO::TypeDesc::FLOAT;
    if (extension == ".jpg" || extension == ".jpeg") return OIIO::TypeDesc::UINT8;
    if ((extension == ".tif" || extension == ".tiff") && image.isFloat()) return OIIO::TypeDesc::FLOAT;
    if (image.bitsPerSample() <= 8) return OIIO::TypeDesc::UINT8;
    return OIIO::TypeDesc::UINT16;
}

} // namespace

void* LUTAllocatePixels(size_t bytes) {
    constexpr size_t kHugePage = size_t(2) << 20;
    if (bytes < 2 * kHugePage) {
        void* pointer = std::malloc(bytes);
        if (!pointer) throw std::bad_alloc();
        return pointer;
    }
    const size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    void* pointer = std::aligned_alloc(kHugePage, rounded);
    if (!pointer) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
    madvise(pointer, rounded, MADV_HUGEPAGE); // only a hint
#endif
    return pointer;
}

void LUTFreePixels(void* pointer) noexcept {
    std::free(pointer);
}

LUTImagePtr LUTImage::imageWithSize(size_t width, size_t height, int bitsPerSample, int channels) {
    auto image = uninitializedImageWithSize(width, height, bitsPerSample, channels);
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
    image->pixels_.resize(width * height * 4);
    return image;
}

void LUTImage::setColorSpace(std::string name, std::vector<uint8_t> iccProfile) {
    colorSpaceName_ = std::move(name);
    iccProfile_ = std::move(iccProfile);
}

LUTImagePtr LUTImage::imageWithContentsOfFile(const std::filesystem::path& path) {
    OIIO::ImageSpec config;
    // Keep the stored code values: no premultiplication on reading.
    config.attribute("oiio:UnassociatedAlpha", 1);
    auto input = OIIO::ImageInput::open(path.string(), &config);
    if (!input) failRead(path, OIIO::geterror());
    const OIIO::ImageSpec spec = input->spec();
    const auto width = static_cast<size_t>(std::max(spec.width, 0));
    const auto height = static_cast<size_t>(std::max(spec.height, 0));
    if (!pixelCountFits(width, height) || spec.nchannels < 1 || spec.depth > 1)
        failRead(path, "unsupported image dimensions");
    const int channels = spec.nchannels;
    std::vector<float> source(width * height * static_cast<size_t>(channels));
    if (!input->read_image(0, 0, 0, channels, OIIO::TypeDesc::FLOAT, source.data()))
        failRead(path, input->geterror());

    const int alphaChannel = alphaChannelOf(spec);
    auto image = imageWithSize(width, height, bitsOf(spec), alphaChannel >= 0 ? 4 : 3);
    expandToRGBA(source, channels, alphaChannel, image->pixels_);
    auto profile = iccProfileOf(spec);
    const std::string name = LUTColorSpaceNameFromICCProfile(profile);
    if (!name.empty()) image->setColorSpace(name, std::move(profile));
    return image;
}

void LUTImage::writeToFile(const std::filesystem::path& path) const {
    if (!hasBitmapRepresentation()) failWrite(path, "the image has no pixels");
    auto output = OIIO::ImageOutput::create(path.string());
    if (!output) failWrite(path, OIIO::geterror());
    const std::string extension = lowercaseExtension(path);
    const bool keepAlpha = hasAlpha() && output->supports("alpha");
    const int outChannels = keepAlpha ? 4 : 3;
    OIIO::ImageSpec spec(static_cast<int>(width_), static_cast<int>(height_), outChannels,
                         fileTypeFor(*this, extension));
    if (keepAlpha) spec.alpha_channel = 3;
    spec.attribute("oiio:UnassociatedAlpha", 1);
    if (!iccProfile_.empty())
        spec.attribute("ICCProfile",
                       OIIO::TypeDesc(OIIO::TypeDesc::UINT8, static_cast<int>(iccProfile_.size())),
                       iccProfile_.data());
    if (!output->open(path.string(), spec)) failWrite(path, output->geterror());
    // Four floats per pixel in memory; skip alpha through the x stride.
    const auto xstride = static_cast<OIIO::stride_t>(4 * sizeof(float));
    bool written = output->write_image(OIIO::TypeDesc::FLOAT, pixels_.data(), xstride);
    written = output->close() && written;
    if (!written) failWrite(path, output->geterror());
}

LUTImagePtr tintwell_imageWithDeviceRGBColorspace(const LUTImagePtr& image) {
    if (!image || !image->hasBitmapRepresentation()) return nullptr;
    if (image->colorSpaceName() == kDeviceRGBColorSpace) return image;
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
    if (!handle) return {};
    char name[256] = {};
    cmsGetProfileInfoASCII(handle, cmsInfoDescription, "en", "US", name, sizeof name);
    cmsCloseProfile(handle);
    return name;
}

} // namespace tintwell
