// The loadable PNG decoder (see lut/formats/image/LUTPNGDecoderModule.h): a
// small shared object that links OpenImageIO, so that the library itself
// need not. It decodes one image at a time, row by row, keeping only one row
// of its own.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <OpenImageIO/filesystem.h>
#include <OpenImageIO/imageio.h>

#include "lut/formats/image/LUTPNGDecoderModule.h"

namespace tintwell {
namespace {

namespace fs = std::filesystem;

// A failure of the decoding itself; caught before the module returns.
struct DecodeFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// OpenImageIO's messages span lines ("PNG read error: IDAT: CRC error\nPNG
// library error"); one line reads better inside the library's reason.
std::string oneLine(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at))
        text.replace(at, 1, "; ");
    return text.empty() ? "OpenImageIO gave no reason" : text;
}

// OpenImageIO keeps a message it was not asked for and prints it when the
// program ends: every message is taken, the image's and the global one.
[[noreturn]] void fail(OIIO::ImageInput* input, const std::string& what) {
    std::string reason = input ? input->geterror() : std::string();
    const std::string global = OIIO::geterror();
    if (reason.empty()) reason = global;
    throw DecodeFailure(what + " (" + oneLine(reason) + ")");
}

// A private file holding the bytes, for a PNG reader that cannot read from
// memory; removed however decoding ends.
class TemporaryCopy {
  public:
    TemporaryCopy(const uint8_t* data, size_t size) {
        std::string pattern = (fs::temp_directory_path() / "tintwell-png-XXXXXX").string();
        const int descriptor = ::mkstemp(pattern.data());
        if (descriptor < 0) throw DecodeFailure("no temporary file could be made for the PNG decoder");
        path_ = pattern;
        for (size_t written = 0; written < size;) {
            const ssize_t n = ::write(descriptor, data + written, size - written);
            if (n <= 0) {
                ::close(descriptor);
                fs::remove(path_);
                throw DecodeFailure("the temporary copy of the PNG image could not be written");
            }
            written += static_cast<size_t>(n);
        }
        ::close(descriptor);
    }
    ~TemporaryCopy() {
        std::error_code ignored;
        fs::remove(path_, ignored);
    }
    TemporaryCopy(const TemporaryCopy&) = delete;
    TemporaryCopy& operator=(const TemporaryCopy&) = delete;
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

// The bytes as an open PNG input: read from memory where the reader can,
// else through a temporary file.
class PNGSource {
  public:
    PNGSource(const uint8_t* data, size_t size) : memory_(data, size) {
        OIIO::ImageSpec config;
        // The stored samples, never premultiplied by alpha.
        config.attribute("oiio:UnassociatedAlpha", 1);
        input_ = OIIO::ImageInput::create("png");
        if (!input_) fail(nullptr, "OpenImageIO has no PNG reader");
        OIIO::ImageSpec spec;
        if (input_->supports("ioproxy")) {
            input_->set_ioproxy(&memory_);
            if (!input_->open("image.png", spec, config)) fail(input_.get(), "the PNG image does not open");
            return;
        }
        copy_ = std::make_unique<TemporaryCopy>(data, size);
        if (!input_->open(copy_->path().string(), spec, config))
            fail(input_.get(), "the PNG image does not open");
    }
    ~PNGSource() {
        if (input_) input_->close();
    }
    PNGSource(const PNGSource&) = delete;
    PNGSource& operator=(const PNGSource&) = delete;

    OIIO::ImageInput& input() { return *input_; }

  private:
    OIIO::Filesystem::IOMemReader memory_;
    std::unique_ptr<TemporaryCopy> copy_;
    std::unique_ptr<OIIO::ImageInput> input_;
};

void checkDecodedImage(const OIIO::ImageSpec& spec, const LUTPNGExpectedImage& expected) {
    const OIIO::TypeDesc format =
        expected.bitsPerSample == 8 ? OIIO::TypeDesc::UINT8 : OIIO::TypeDesc::UINT16;
    if (spec.width != static_cast<int>(expected.width) || spec.height != static_cast<int>(expected.height) ||
        spec.nchannels != expected.channels || spec.format != format || spec.x != 0 || spec.y != 0)
        throw DecodeFailure("OpenImageIO decodes the PNG image as " + std::to_string(spec.width) + " x " +
                            std::to_string(spec.height) + " pixels of " + std::to_string(spec.nchannels) +
                            " " + spec.format.c_str() + " samples, not as its header says");
}

void decodeRows(const uint8_t* data, size_t size, const LUTPNGExpectedImage& expected, LUTPNGRowSink& sink) {
    PNGSource source(data, size);
    OIIO::ImageInput& input = source.input();
    checkDecodedImage(input.spec(), expected);
    const size_t width = expected.width, channels = static_cast<size_t>(expected.channels);
    const OIIO::TypeDesc format =
        expected.bitsPerSample == 8 ? OIIO::TypeDesc::UINT8 : OIIO::TypeDesc::UINT16;
    std::vector<uint8_t> row(width * channels * format.size());
    std::vector<uint16_t> rgb(width * 3);
    for (uint32_t y = 0; y < expected.height; ++y) {
        // Some readers note a damaged row and still answer true.
        if (!input.read_scanline(static_cast<int>(y), 0, format, row.data()) || input.has_error())
            fail(&input, "the PNG image's pixel data is damaged");
        for (size_t x = 0; x < width; ++x)
            for (size_t c = 0; c < 3; ++c) {
                const size_t i = x * channels + c;
                if (expected.bitsPerSample == 8)
                    rgb[3 * x + c] = row[i];
                else
                    std::memcpy(&rgb[3 * x + c], row.data() + 2 * i, 2);
            }
        sink.row(y, rgb.data());
    }
}

class OpenImageIOPNGDecoder final : public LUTPNGDecoder {
  public:
    bool decode(const uint8_t* data, size_t size, const LUTPNGExpectedImage& expected, LUTPNGRowSink& sink,
                char* error, size_t errorCapacity) const override {
        try {
            decodeRows(data, size, expected, sink);
            return true;
        } catch (const DecodeFailure& failure) {
            if (errorCapacity > 0) std::snprintf(error, errorCapacity, "%s", failure.what());
            return false;
        }
    }
};

} // namespace
} // namespace tintwell

extern "C" __attribute__((visibility("default"))) const tintwell::LUTPNGDecoder*
tintwellPNGDecoder(int version) {
    static const tintwell::OpenImageIOPNGDecoder decoder;
    return version == tintwell::kPNGDecoderModuleVersion ? &decoder : nullptr;
}
