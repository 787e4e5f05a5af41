#include "lut/preview/LUTImage.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <OpenImageIO/imageio.h>
#include <fmt/format.h>
#include <lcms2.h>

#include "lut/model/LUTException.h"

namespace tintwell {

class LUTImageFileInfo {
  public:
    std::string formatName; // the image library's name: "png", "openexr", "dpx" ...
    OIIO::ImageSpec spec;   // as read, with every metadata attribute
};

namespace {

// About 4 GB of float samples: larger images are refused before anything is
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

// The image library's messages may span lines (its own text, then the
// codec's): one line, parts joined with "; ".
std::string oneLine(const std::string& text) {
    std::string line;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string part = text.substr(start, end - start);
        while (!part.empty() && std::isspace(static_cast<unsigned char>(part.back())))
            part.pop_back();
        if (!part.empty() && line.find(part) == std::string::npos) line += (line.empty() ? "" : "; ") + part;
        start = end + 1;
    }
    return line.empty() ? "unknown error" : line;
}

[[noreturn]] void failRead(const std::filesystem::path& path, const std::string& reason) {
    raisef("ImageReadError", "%s: %s", path.string().c_str(), oneLine(reason).c_str());
}

[[noreturn]] void failWrite(const std::filesystem::path& path, const std::string& reason) {
    raisef("ImageWriteError", "%s: %s", path.string().c_str(), oneLine(reason).c_str());
}

// The image library reports a missing or unreadable file in its own words;
// the system's reason ("Permission denied") is what the user needs.
void checkReadable(const std::filesystem::path& path) {
    const int descriptor = ::open(path.c_str(), O_RDONLY);
    if (descriptor < 0) failRead(path, std::strerror(errno));
    ::close(descriptor);
}

uint32_t bigEndian32(const unsigned char* bytes) {
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
}

// Whether a PNG file holds every chunk through IEND. A truncated PNG is
// refused here because the image library's reader, meeting the early end
// inside libpng, longjmps past a string it has just made (31 bytes leak)
// and prints libpng's text on standard error.
// Files that are not PNG at all are left to the image library's message.
bool pngIsComplete(const std::filesystem::path& path) {
    static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::ifstream file(path, std::ios::binary);
    unsigned char signature[8];
    if (!file.read(reinterpret_cast<char*>(signature), 8) || std::memcmp(signature, kSignature, 8) != 0)
        return true;
    for (;;) {
        unsigned char header[8];
        if (!file.read(reinterpret_cast<char*>(header), 8)) return false;
        const uint32_t length = bigEndian32(header);
        if (std::memcmp(header + 4, "IEND", 4) == 0) return true;
        // The chunk's data and its CRC must lie inside the file.
        if (!file.seekg(std::streamoff(length) + 4, std::ios::cur) || file.peek() == EOF) return false;
    }
}

std::string lowercaseExtension(const std::filesystem::path& path) {
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

struct SampleFormat {
    OIIO::TypeDesc type;
    int bits; // 0: all the bits of the type
};

SampleFormat sampleFormatOf(LUTSampleType sampleType) {
    switch (sampleType) {
    case LUTSampleType::UInt8:
        return {OIIO::TypeDesc::UINT8, 0};
    case LUTSampleType::UInt10:
        return {OIIO::TypeDesc::UINT16, 10};
    case LUTSampleType::UInt12:
        return {OIIO::TypeDesc::UINT16, 12};
    case LUTSampleType::UInt16:
        return {OIIO::TypeDesc::UINT16, 0};
    case LUTSampleType::Half:
        return {OIIO::TypeDesc::HALF, 0};
    case LUTSampleType::Float:
        return {OIIO::TypeDesc::FLOAT, 0};
    }
    return {OIIO::TypeDesc::FLOAT, 0};
}

SampleFormat sampleFormatOf(const OIIO::ImageSpec& spec) {
    const int bits = spec.get_int_attribute("oiio:BitsPerSample", 0);
    return {spec.format, bits > 0 && size_t(bits) < spec.format.size() * 8 ? bits : 0};
}

OIIO::TypeDesc fileTypeFor(const LUTImage& image, const std::string& extension) {
    if (extension == ".exr") return OIIO::TypeDesc::FLOAT;
    if (extension == ".jpg" || extension == ".jpeg") return OIIO::TypeDesc::UINT8;
    if ((extension == ".tif" || extension == ".tiff") && image.isFloat()) return OIIO::TypeDesc::FLOAT;
    if (image.bitsPerSample() <= 8) return OIIO::TypeDesc::UINT8;
    return OIIO::TypeDesc::UINT16;
}

} // namespace

std::optional<LUTSampleType> LUTSampleTypeNamed(const std::string& name) {
    static const std::pair<const char*, LUTSampleType> names[] = {
        {"8", LUTSampleType::UInt8},   {"10", LUTSampleType::UInt10}, {"12", LUTSampleType::UInt12},
        {"16", LUTSampleType::UInt16}, {"half", LUTSampleType::Half}, {"float", LUTSampleType::Float}};
    for (const auto& [text, type] : names)
        if (name == text) return type;
    return std::nullopt;
}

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

namespace {

void checkPixelLimit(const std::filesystem::path& path, const OIIO::ImageSpec& spec, size_t maximumPixels) {
    const auto width = static_cast<size_t>(std::max(spec.width, 0));
    const auto height = static_cast<size_t>(std::max(spec.height, 0));
    if (!pixelCountFits(width, height) || spec.nchannels < 1 || spec.depth > 1)
        failRead(path, "unsupported image dimensions");
    if (width * height > maximumPixels)
        failRead(path, fmt::format("the picture is {} x {} pixels, more than the limit of {} pixels", width,
                                   height, maximumPixels));
}

// RGB and RGBA sources are read straight into the RGBA pixels (the library
// converts and spreads them with its own threads); grey ones go through a
// buffer and are expanded.
bool readPixels(OIIO::ImageInput& input, const OIIO::ImageSpec& spec, int alphaChannel,
                std::vector<float, LUTPixelAllocator<float>>& rgba) {
    const int channels = spec.nchannels;
    if (channels >= 3 && (alphaChannel < 0 || alphaChannel == 3)) {
        const int read = alphaChannel == 3 ? 4 : 3;
        const auto xstride = static_cast<OIIO::stride_t>(4 * sizeof(float));
        if (!input.read_image(0, 0, 0, read, OIIO::TypeDesc::FLOAT, rgba.data(), xstride)) return false;
        if (read == 3)
            for (size_t i = 3; i < rgba.size(); i += 4)
                rgba[i] = 1.0f;
        return true;
    }
    std::vector<float> source(rgba.size() / 4 * static_cast<size_t>(channels));
    if (!input.read_image(0, 0, 0, channels, OIIO::TypeDesc::FLOAT, source.data())) return false;
    expandToRGBA(source, channels, alphaChannel, rgba);
    return true;
}

} // namespace

LUTImagePtr LUTImage::imageWithContentsOfFile(const std::filesystem::path& path,
                                              const LUTImageReadOptions& options) {
    checkReadable(path);
    if (lowercaseExtension(path) == ".png" && !pngIsComplete(path))
        failRead(path, "the PNG file is truncated");
    OIIO::ImageSpec config;
    // Keep the stored code values: no premultiplication on reading.
    config.attribute("oiio:UnassociatedAlpha", 1);
    auto input = OIIO::ImageInput::open(path.string(), &config);
    if (!input) failRead(path, OIIO::geterror());
    const OIIO::ImageSpec& spec = input->spec();
    checkPixelLimit(path, spec, options.maximumPixels);

    const int alphaChannel = alphaChannelOf(spec);
    auto image = uninitializedImageWithSize(static_cast<size_t>(spec.width), static_cast<size_t>(spec.height),
                                            bitsOf(spec), alphaChannel >= 0 ? 4 : 3);
    if (!readPixels(*input, spec, alphaChannel, image->pixels_)) failRead(path, input->geterror());
    auto profile = iccProfileOf(spec);
    const std::string name = LUTColorSpaceNameFromICCProfile(profile);
    if (!name.empty()) image->setColorSpace(name, std::move(profile));
    auto info = std::make_shared<LUTImageFileInfo>();
    info->formatName = input->format_name();
    info->spec = spec;
    image->fileInfo_ = std::move(info);
    return image;
}

namespace {

bool isColorSpaceAttribute(const std::string& name) {
    return name == "oiio:ColorSpace" || name == "oiio:Gamma";
}

// Attributes that describe the pixel layout rather than the picture: the
// writer sets them from what it writes.
bool isLayoutAttribute(const std::string& name) {
    return name == "oiio:BitsPerSample" || name == "oiio:UnassociatedAlpha" || name == "ICCProfile" ||
           name == "compression" || name == "oiio:subimages" || name == "oiio:SubImageDescription" ||
           name == "tiff:RowsPerStrip" || name == "tiff:half";
}

// The source file's metadata; attributes private to its format only when
// the output has the same format.
void copyMetadata(const LUTImageFileInfo& info, bool sameFormat, bool keepColorSpace, OIIO::ImageSpec& spec) {
    const std::string privatePrefix = info.formatName + ":";
    for (const OIIO::ParamValue& attribute : info.spec.extra_attribs) {
        const std::string name = attribute.name().string();
        if (isLayoutAttribute(name) || (!keepColorSpace && isColorSpaceAttribute(name))) continue;
        if (!sameFormat && name.rfind(privatePrefix, 0) == 0) continue;
        spec.attribute(name, attribute.type(), attribute.data());
    }
    if (info.spec.width != spec.width || info.spec.height != spec.height) return;
    // The data window's place in the display window and the tiling.
    spec.x = info.spec.x, spec.y = info.spec.y;
    spec.full_x = info.spec.full_x, spec.full_y = info.spec.full_y;
    spec.full_width = info.spec.full_width, spec.full_height = info.spec.full_height;
    if (sameFormat) spec.tile_width = info.spec.tile_width, spec.tile_height = info.spec.tile_height;
}

} // namespace

void LUTImage::writeToFile(const std::filesystem::path& path, const LUTImageWriteOptions& options) const {
    if (!hasBitmapRepresentation()) failWrite(path, "the image has no pixels");
    auto output = OIIO::ImageOutput::create(path.string());
    if (!output) failWrite(path, OIIO::geterror());
    const bool sameFormat = fileInfo_ && fileInfo_->formatName == output->format_name();
    const bool keepAlpha = hasAlpha() && output->supports("alpha");
    const int outChannels = keepAlpha ? 4 : 3;
    SampleFormat format{fileTypeFor(*this, lowercaseExtension(path)), 0};
    // Another format may not hold the source's type (EXR has no 16-bit
    // integers): it gets the defaults.
    if (sameFormat) format = sampleFormatOf(fileInfo_->spec);
    if (options.sampleType) format = sampleFormatOf(*options.sampleType);
    OIIO::ImageSpec spec(static_cast<int>(width_), static_cast<int>(height_), outChannels, format.type);
    if (fileInfo_)
        copyMetadata(*fileInfo_, sameFormat, options.keepColorSpaceAttributes || !iccProfile_.empty(), spec);
    if (format.bits) spec.attribute("oiio:BitsPerSample", format.bits);
    // TIFF keeps half samples only when asked to (it writes float otherwise).
    if (format.type == OIIO::TypeDesc::HALF) spec.attribute("tiff:half", 1);
    if (keepAlpha) spec.alpha_channel = 3;
    spec.attribute("oiio:UnassociatedAlpha", 1);
    std::string compression = options.compression.value_or("");
    if (!options.compression && sameFormat) compression = fileInfo_->spec.get_string_attribute("compression");
    if (!compression.empty()) spec.attribute("compression", compression);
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
