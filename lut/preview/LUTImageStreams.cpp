#include "lut/preview/LUTImageStreams.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <numeric>

#include <fcntl.h>
#include <unistd.h>

#include <OpenImageIO/imageio.h>
#include <fmt/format.h>

#include "lut/model/LUTException.h"
#include "lut/preview/LUTImageFileChecks.h"
#include "lut/preview/LUTImageFileInfo.h"

namespace tintwell {

namespace fs = std::filesystem;

namespace {

// The image library's messages may span lines (its own text, then the
// codec's, or one line per damaged block): one line, the first few distinct
// parts joined with "; ".
std::string oneLine(const std::string& text) {
    constexpr int kMostParts = 3;
    std::string line;
    int parts = 0;
    size_t start = 0;
    while (start <= text.size() && parts < kMostParts) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string part = text.substr(start, end - start);
        while (!part.empty() && std::isspace(static_cast<unsigned char>(part.back())))
            part.pop_back();
        if (!part.empty() && line.find(part) == std::string::npos) {
            line += (line.empty() ? "" : "; ") + part;
            ++parts;
        }
        start = end + 1;
    }
    return line;
}

[[noreturn]] void failRead(const fs::path& path, const std::string& reason) {
    const std::string line = oneLine(reason);
    raisef("ImageReadError", "%s: %s", path.string().c_str(),
           line.empty() ? "the picture data cannot be read (damaged or cut short)" : line.c_str());
}

[[noreturn]] void failWrite(const fs::path& path, const std::string& reason) {
    const std::string line = oneLine(reason);
    raisef("ImageWriteError", "%s: %s", path.string().c_str(), line.empty() ? "unknown error" : line.c_str());
}

// The image library reports a missing or unreadable file in its own words;
// the system's reason ("Permission denied") is what the user needs.
void checkReadable(const fs::path& path) {
    const int descriptor = ::open(path.c_str(), O_RDONLY);
    if (descriptor < 0) failRead(path, std::strerror(errno));
    ::close(descriptor);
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

std::vector<uint8_t> iccProfileOf(const OIIO::ImageSpec& spec) {
    const OIIO::ParamValue* icc = spec.find_attribute("ICCProfile");
    if (!icc || icc->type().basetype != OIIO::TypeDesc::UINT8) return {};
    const auto* bytes = static_cast<const uint8_t*>(icc->data());
    return {bytes, bytes + icc->type().size()};
}

// About 4 GB of float samples: larger images are refused before anything is
// allocated, so a corrupt size field cannot exhaust memory.
constexpr size_t kMaximumPixelCount = size_t(1) << 28;

void checkPixelLimit(const fs::path& path, const OIIO::ImageSpec& spec, size_t maximumPixels) {
    const auto width = static_cast<size_t>(std::max(spec.width, 0));
    const auto height = static_cast<size_t>(std::max(spec.height, 0));
    const bool fits =
        width > 0 && height > 0 && width <= kMaximumPixelCount && height <= kMaximumPixelCount / width;
    if (!fits || spec.nchannels < 1 || spec.depth > 1) failRead(path, "unsupported image dimensions");
    if (width * height > maximumPixels)
        failRead(path, fmt::format("the picture is {} x {} pixels, more than the limit of {} pixels", width,
                                   height, maximumPixels));
}

// Grey, grey + alpha, RGB and RGBA sources all become RGBA.
void expandToRGBA(const float* source, size_t count, int channels, int alphaChannel, float* rgba) {
    const bool grey = channels < 3;
    for (size_t i = 0; i < count; ++i) {
        const float* in = source + i * static_cast<size_t>(channels);
        float* out = rgba + i * 4;
        out[0] = in[0];
        out[1] = grey ? in[0] : in[1];
        out[2] = grey ? in[0] : in[2];
        out[3] = alphaChannel >= 0 ? in[alphaChannel] : 1.0f;
    }
}

size_t leastCommonMultiple(size_t a, size_t b) {
    return a / std::gcd(a, b) * b;
}

} // namespace

// --- reading ------------------------------------------------------------------

struct LUTPictureReader::State {
    fs::path path;
    std::unique_ptr<OIIO::ImageInput> input;
    LUTPictureLayout layout;
    int alphaChannel = -1;
    size_t nextRow = 0;
    // Rows per request to the library; see rowsPerRequest.
    size_t requestRows = 0;
    std::vector<float> channelBuffer; // grey sources, before expansion

    const OIIO::ImageSpec& spec() const { return input->spec(); }
    void readRequest(size_t first, size_t rows, float* rgba);
    bool readBlock(int ybegin, int yend, int channels, float* data, OIIO::stride_t xstride);
};

// Rows of a tiled file are read as whole rows of tiles (bands are made of
// them): the library's row reading does not take tiled files.
bool LUTPictureReader::State::readBlock(int ybegin, int yend, int channels, float* data,
                                        OIIO::stride_t xstride) {
    const OIIO::ImageSpec& s = spec();
    if (s.tile_width > 0)
        return input->read_tiles(0, 0, s.x, s.x + s.width, ybegin, yend, s.z, s.z + 1, 0, channels,
                                 OIIO::TypeDesc::FLOAT, data, xstride);
    return input->read_scanlines(0, 0, ybegin, yend, 0, 0, channels, OIIO::TypeDesc::FLOAT, data, xstride);
}

namespace {

// The image library decodes whole zip-compressed TIFF strips itself, in
// parallel, and drops the codec's failures on the way: a damaged strip reads
// as black without an error. One row per request goes through libtiff,
// which reports them.
bool libraryHidesStripErrors(const OIIO::ImageInput& input) {
    const OIIO::ImageSpec& spec = input.spec();
    return std::strcmp(input.format_name(), "tiff") == 0 && spec.tile_width == 0 &&
           spec.get_string_attribute("compression") == "zip";
}

// A block of the file: a tile row, a TIFF strip, or one row.
size_t fileBlockRows(const OIIO::ImageSpec& spec) {
    if (spec.tile_width > 0 && spec.tile_height > 0) return static_cast<size_t>(spec.tile_height);
    const int strip = spec.get_int_attribute("tiff:RowsPerStrip", 0);
    return strip > 0 ? static_cast<size_t>(strip) : 1;
}

} // namespace

LUTPictureReader::LUTPictureReader(const fs::path& path, const LUTImageReadOptions& options)
    : state_(std::make_unique<State>()) {
    checkReadable(path);
    if (auto fault = LUTPictureFileFault(path)) failRead(path, *fault);
    OIIO::ImageSpec config;
    // Keep the stored code values: no premultiplication on reading.
    config.attribute("oiio:UnassociatedAlpha", 1);
    state_->path = path;
    state_->input = OIIO::ImageInput::open(path.string(), &config);
    if (!state_->input) failRead(path, OIIO::geterror());
    const OIIO::ImageSpec& spec = state_->spec();
    checkPixelLimit(path, spec, options.maximumPixels);
    state_->alphaChannel = alphaChannelOf(spec);
    state_->requestRows = libraryHidesStripErrors(*state_->input) ? 1 : 0;

    LUTPictureLayout& layout = state_->layout;
    layout.width = static_cast<size_t>(spec.width);
    layout.height = static_cast<size_t>(spec.height);
    layout.bitsPerSample = bitsOf(spec);
    layout.channels = state_->alphaChannel >= 0 ? 4 : 3;
    auto profile = iccProfileOf(spec);
    const std::string name = LUTColorSpaceNameFromICCProfile(profile);
    if (!name.empty()) {
        layout.colorSpaceName = name;
        layout.iccProfile = std::move(profile);
    }
    auto info = std::make_shared<LUTImageFileInfo>();
    info->formatName = state_->input->format_name();
    info->spec = spec;
    layout.fileInfo = std::move(info);
}

LUTPictureReader::~LUTPictureReader() = default;

const LUTPictureLayout& LUTPictureReader::layout() const {
    return state_->layout;
}

size_t LUTPictureReader::bandRows(size_t targetBytes, size_t alsoMultipleOf) const {
    const size_t height = state_->layout.height;
    const size_t rowBytes = state_->layout.width * 4 * sizeof(float);
    const size_t target = std::max<size_t>(1, targetBytes / rowBytes);
    // Blocks taller than a band are read a row at a time by the library
    // (strips) or, for tiles, must be whole.
    size_t block = fileBlockRows(state_->spec());
    if (block > target && state_->spec().tile_width == 0) block = 1;
    block = leastCommonMultiple(block, std::max<size_t>(1, alsoMultipleOf));
    const size_t rows = (target + block - 1) / block * block;
    return std::min(rows, height);
}

void LUTPictureReader::State::readRequest(size_t first, size_t rows, float* rgba) {
    const OIIO::ImageSpec& s = spec();
    const int ybegin = s.y + static_cast<int>(first), yend = ybegin + static_cast<int>(rows);
    const size_t pixels = rows * layout.width;
    const int channels = s.nchannels;
    bool read;
    if (channels >= 3 && (alphaChannel < 0 || alphaChannel == 3)) {
        // Straight into the RGBA rows; alpha filled in when there is none.
        const int count = alphaChannel == 3 ? 4 : 3;
        const auto xstride = static_cast<OIIO::stride_t>(4 * sizeof(float));
        read = readBlock(ybegin, yend, count, rgba, xstride);
        if (count == 3)
            for (size_t i = 0; i < pixels; ++i)
                rgba[i * 4 + 3] = 1.0f;
    } else {
        channelBuffer.resize(pixels * static_cast<size_t>(channels));
        read = readBlock(ybegin, yend, channels, channelBuffer.data(), OIIO::AutoStride);
        expandToRGBA(channelBuffer.data(), pixels, channels, alphaChannel, rgba);
    }
    // Some readers note a damaged block and still answer true.
    if (!read || input->has_error()) failRead(path, input->geterror());
}

void LUTPictureReader::readRows(size_t rows, float* rgba) {
    State& state = *state_;
    if (rows > state.layout.height - state.nextRow)
        failRead(state.path, "more rows asked for than the picture has");
    const size_t step = state.requestRows ? state.requestRows : rows;
    const size_t rowFloats = state.layout.width * 4;
    for (size_t done = 0; done < rows; done += step) {
        const size_t count = std::min(step, rows - done);
        state.readRequest(state.nextRow, count, rgba + done * rowFloats);
        state.nextRow += count;
    }
}

// --- writing ------------------------------------------------------------------

namespace {

std::string lowercaseExtension(const fs::path& path) {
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

OIIO::TypeDesc fileTypeFor(const LUTPictureLayout& layout, const std::string& extension) {
    const bool isFloat = layout.bitsPerSample == LUTImage::kBitsFloat;
    if (extension == ".exr") return OIIO::TypeDesc::FLOAT;
    if (extension == ".jpg" || extension == ".jpeg") return OIIO::TypeDesc::UINT8;
    if ((extension == ".tif" || extension == ".tiff") && isFloat) return OIIO::TypeDesc::FLOAT;
    if (layout.bitsPerSample <= 8) return OIIO::TypeDesc::UINT8;
    return OIIO::TypeDesc::UINT16;
}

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

OIIO::ImageSpec outputSpec(const LUTPictureLayout& layout, const LUTImageWriteOptions& options,
                           const OIIO::ImageOutput& output, const std::string& extension) {
    const LUTImageFileInfo* info = layout.fileInfo.get();
    const bool sameFormat = info && info->formatName == output.format_name();
    const bool keepAlpha = layout.channels == 4 && output.supports("alpha");
    SampleFormat format{fileTypeFor(layout, extension), 0};
    // Another format may not hold the source's type (EXR has no 16-bit
    // integers): it gets the defaults.
    if (sameFormat) format = sampleFormatOf(info->spec);
    if (options.sampleType) format = sampleFormatOf(*options.sampleType);
    OIIO::ImageSpec spec(static_cast<int>(layout.width), static_cast<int>(layout.height), keepAlpha ? 4 : 3,
                         format.type);
    if (info)
        copyMetadata(*info, sameFormat, options.keepColorSpaceAttributes || !layout.iccProfile.empty(), spec);
    if (format.bits) spec.attribute("oiio:BitsPerSample", format.bits);
    // TIFF keeps half samples only when asked to (it writes float otherwise).
    if (format.type == OIIO::TypeDesc::HALF) spec.attribute("tiff:half", 1);
    if (keepAlpha) spec.alpha_channel = 3;
    spec.attribute("oiio:UnassociatedAlpha", 1);
    std::string compression = options.compression.value_or("");
    if (!options.compression && sameFormat) compression = info->spec.get_string_attribute("compression");
    if (!compression.empty()) spec.attribute("compression", compression);
    if (!layout.iccProfile.empty())
        spec.attribute("ICCProfile",
                       OIIO::TypeDesc(OIIO::TypeDesc::UINT8, static_cast<int>(layout.iccProfile.size())),
                       layout.iccProfile.data());
    return spec;
}

} // namespace

struct LUTPictureWriter::State {
    fs::path path;
    std::unique_ptr<OIIO::ImageOutput> output;
    size_t width = 0, height = 0;
    size_t nextRow = 0;
    bool tiled = false;
    bool closed = false;

    void check(bool written) {
        if (!written || output->has_error()) failWrite(path, output->geterror());
    }
};

LUTPictureWriter::LUTPictureWriter(const fs::path& path, const LUTPictureLayout& layout,
                                   const LUTImageWriteOptions& options, const fs::path& formatPath)
    : state_(std::make_unique<State>()) {
    const fs::path& named = formatPath.empty() ? path : formatPath;
    if (layout.width == 0 || layout.height == 0) failWrite(path, "the image has no pixels");
    state_->path = path;
    // The format comes from the name's extension, which the path written
    // need not have.
    state_->output = OIIO::ImageOutput::create(named.string());
    if (!state_->output) failWrite(path, OIIO::geterror());
    const OIIO::ImageSpec spec = outputSpec(layout, options, *state_->output, lowercaseExtension(named));
    if (!state_->output->open(path.string(), spec)) failWrite(path, state_->output->geterror());
    state_->width = layout.width;
    state_->height = layout.height;
    state_->tiled = state_->output->spec().tile_width > 0;
}

LUTPictureWriter::~LUTPictureWriter() {
    // An unfinished file is the caller's to discard; the library's handle
    // is closed all the same.
    if (state_ && state_->output && !state_->closed) state_->output->close();
}

size_t LUTPictureWriter::blockRows() const {
    const OIIO::ImageSpec& spec = state_->output->spec();
    return state_->tiled && spec.tile_height > 0 ? static_cast<size_t>(spec.tile_height) : 1;
}

void LUTPictureWriter::writeRows(size_t rows, const float* rgba) {
    State& state = *state_;
    if (rows > state.height - state.nextRow) failWrite(state.path, "more rows given than the picture has");
    const OIIO::ImageSpec& spec = state.output->spec();
    const int ybegin = spec.y + static_cast<int>(state.nextRow), yend = ybegin + static_cast<int>(rows);
    // Four floats per pixel in memory; alpha is skipped through the x stride
    // when the file has none.
    const auto xstride = static_cast<OIIO::stride_t>(4 * sizeof(float));
    const bool written =
        state.tiled ? state.output->write_tiles(spec.x, spec.x + spec.width, ybegin, yend, 0, 1,
                                                OIIO::TypeDesc::FLOAT, rgba, xstride)
                    : state.output->write_scanlines(ybegin, yend, 0, OIIO::TypeDesc::FLOAT, rgba, xstride);
    state.check(written);
    state.nextRow += rows;
}

void LUTPictureWriter::close() {
    State& state = *state_;
    if (state.nextRow != state.height) failWrite(state.path, "the picture was not written whole");
    state.closed = true;
    // Only the answer counts here: the TIFF writer notes an error about an
    // empty Exif directory on every file it finishes, and the file is whole.
    if (!state.output->close()) failWrite(state.path, state.output->geterror());
}

} // namespace tintwell
