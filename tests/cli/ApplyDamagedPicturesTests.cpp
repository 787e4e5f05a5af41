// `tintwell apply` on damaged pictures: every fault the file holds, or the
// image library notes while decoding, fails that picture with its path and
// a reason, and nothing is written in its place; a batch goes on with the
// others and names the failed ones at the end.
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>

#include <OpenImageIO/imageio.h>
#include <gtest/gtest.h>

#include "../preview/PreviewTestSupport.h"
#include "cli/Tintwell.h"
#include "cli/images/ApplyCommand.h"
#include "lut/formats/io/LUTFileWriting.h"
#include "tests/cli/CliTestSupport.h"

namespace tintwell::cli {
namespace {

namespace fs = std::filesystem;
using Bytes = std::string;

Bytes readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void writeBytes(const fs::path& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

void put32(Bytes& bytes, size_t at, uint32_t value, bool bigEndian) {
    for (int i = 0; i < 4; ++i)
        bytes[at + size_t(i)] = char(value >> (bigEndian ? 24 - 8 * i : 8 * i));
}

uint32_t get32(const Bytes& bytes, size_t at, bool bigEndian) {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value |= uint32_t(static_cast<unsigned char>(bytes[at + size_t(i)]))
                 << (bigEndian ? 24 - 8 * i : 8 * i);
    return value;
}

uint16_t get16(const Bytes& bytes, size_t at, bool bigEndian) {
    const auto a = static_cast<unsigned char>(bytes[at]), b = static_cast<unsigned char>(bytes[at + 1]);
    return bigEndian ? uint16_t(a << 8 | b) : uint16_t(b << 8 | a);
}

// The entries of a TIFF file's first directory: tag -> offset of the entry.
struct TIFFDirectory {
    bool bigEndian;
    std::map<uint16_t, size_t> entries;

    explicit TIFFDirectory(const Bytes& bytes) : bigEndian(bytes[0] == 'M') {
        const size_t start = get32(bytes, 4, bigEndian);
        const uint16_t count = get16(bytes, start, bigEndian);
        for (size_t i = 0; i < count; ++i) {
            const size_t entry = start + 2 + 12 * i;
            entries[get16(bytes, entry, bigEndian)] = entry;
        }
    }
    // The first value of a LONG array tag (StripOffsets), wherever it lives.
    size_t arrayValue(const Bytes& bytes, uint16_t tag, size_t index) const {
        const size_t entry = entries.at(tag);
        const uint32_t count = get32(bytes, entry + 4, bigEndian);
        const size_t values = count == 1 ? entry + 8 : get32(bytes, entry + 8, bigEndian);
        return get32(bytes, values + 4 * index, bigEndian);
    }
};

constexpr uint16_t kSamplesPerPixel = 277, kBitsPerSample = 258, kStripOffsets = 273, kSampleFormat = 339;

// A strip's compressed data overwritten from its start: the codec meets
// garbage at the strip's first byte.
void clobberStrip(Bytes& bytes, size_t strip) {
    const TIFFDirectory directory(bytes);
    const size_t offset = directory.arrayValue(bytes, kStripOffsets, strip);
    for (size_t i = 0; i < 16; ++i)
        bytes[offset + i] = char(0xff);
}

// 200 samples per pixel, each of the stored size: every strip is far
// shorter than the header says.
void claim200Samples(Bytes& bytes) {
    const TIFFDirectory directory(bytes);
    const bool big = directory.bigEndian;
    auto setShort = [&](uint16_t tag, uint16_t value) {
        const size_t entry = directory.entries.at(tag);
        put32(bytes, entry + 4, 1, big); // one value, held in the entry
        bytes[entry + 8] = char(big ? value >> 8 : value & 0xff);
        bytes[entry + 9] = char(big ? value & 0xff : value >> 8);
        bytes[entry + 10] = bytes[entry + 11] = 0;
    };
    const uint16_t bits = 16;
    setShort(kBitsPerSample, bits);
    if (directory.entries.count(kSampleFormat)) setShort(kSampleFormat, 1);
    setShort(kSamplesPerPixel, 200);
}

bool dpxIsBigEndian(const Bytes& bytes) {
    return bytes.compare(0, 4, "SDPX") == 0;
}

class ApplyDamagedPictures : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() /
                  ("tintwell-damaged-" + std::to_string(::getpid()) + "-" +
                   std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(folder_);
        fs::create_directories(folder_ / "out");
        lut_ = folder_ / "look.cube";
        ASSERT_TRUE(tintwell::testing::curvedCube(9)->writeToURL(lut_, true, "cube", std::nullopt, true));
    }
    void TearDown() override { fs::remove_all(folder_); }

    fs::path path(const std::string& name) const { return folder_ / name; }

    // A smooth picture written by the image library itself, in strips of a
    // few rows so that damage to one strip leaves others intact.
    fs::path writePicture(const std::string& name, OIIO::ImageSpec spec) {
        spec.attribute("tiff:RowsPerStrip", 8);
        std::vector<float> pixels(size_t(spec.width) * spec.height * spec.nchannels);
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = float(i % 997) / 997.0f;
        auto output = OIIO::ImageOutput::create(name);
        EXPECT_TRUE(output && output->open(path(name).string(), spec)) << OIIO::geterror();
        EXPECT_TRUE(output->write_image(OIIO::TypeDesc::FLOAT, pixels.data()));
        output->close();
        return path(name);
    }

    // `tintwell apply` in-process; returns the exit status, keeps the errors.
    int apply(std::vector<std::string> args) {
        args.insert(args.begin(), {"apply", lut_.string()});
        const testing::CliResult result = testing::runCli(args, {}, runApplyRequest);
        errors_ = result.err;
        return result.status;
    }

    std::vector<std::string> entriesOf(const fs::path& folder) const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path folder_, lut_;
    std::string errors_;
};

OIIO::ImageSpec dpxSpec(int bits) {
    OIIO::ImageSpec spec(96, 64, 3, OIIO::TypeDesc::UINT16);
    spec.attribute("oiio:BitsPerSample", bits);
    return spec;
}

OIIO::ImageSpec tiffSpec(const char* compression) {
    OIIO::ImageSpec spec(96, 64, 3, OIIO::TypeDesc::UINT16);
    spec.attribute("compression", compression);
    return spec;
}

struct Damage {
    const char* name;
    const char* file;
    OIIO::ImageSpec spec;
    std::function<void(Bytes&)> damage;
    const char* reason; // what the message says, in part
};

std::vector<Damage> damages() {
    auto half = [](Bytes& bytes) { bytes.resize(bytes.size() / 2); };
    return {
        {"10-bit DPX cut in half", "cut10.dpx", dpxSpec(10), half, "cut short"},
        {"16-bit DPX cut in half", "cut16.dpx", dpxSpec(16), half, "cut short"},
        {"DPX image data placed far beyond the end", "offset.dpx", dpxSpec(10),
         [](Bytes& bytes) {
             const bool big = dpxIsBigEndian(bytes);
             put32(bytes, 4, 0x7ffffff0u, big);
             put32(bytes, 808, 0x7ffffff0u, big);
         },
         "beyond the end"},
        {"DPX element data placed beyond the end", "element.dpx", dpxSpec(10),
         [](Bytes& bytes) { put32(bytes, 808, 0x7ffffff0u, dpxIsBigEndian(bytes)); }, "cut short"},
        {"DPX with an unknown descriptor", "descriptor.dpx", dpxSpec(10),
         [](Bytes& bytes) { bytes[800] = char(200); }, "unknown descriptor 200"},
        {"zip TIFF with a damaged strip", "zip.tif", tiffSpec("zip"),
         [](Bytes& bytes) { clobberStrip(bytes, 4); }, "scanline 32"},
        {"LZW TIFF with a damaged strip", "lzw.tif", tiffSpec("lzw"),
         [](Bytes& bytes) { clobberStrip(bytes, 4); }, "y=32"},
        {"zip TIFF claiming 200 samples per pixel", "spp-zip.tif", tiffSpec("zip"), claim200Samples,
         "Not enough data"},
        {"LZW TIFF claiming 200 samples per pixel", "spp-lzw.tif", tiffSpec("lzw"), claim200Samples,
         "Not enough data"},
        {"uncompressed TIFF cut in half", "cut.tif", tiffSpec("none"), half, ""},
        {"EXR cut in half", "cut.exr", OIIO::ImageSpec(96, 64, 3, OIIO::TypeDesc::HALF), half, ""},
    };
}

// Each picture reads without fault before the damage, and fails after it:
// exit status 1, one line naming the file and the reason, no output and no
// temporary file left in the output folder.
TEST_F(ApplyDamagedPictures, EachFaultFailsThePictureWithItsReasonAndWritesNothing) {
    for (const Damage& c : damages()) {
        SCOPED_TRACE(c.name);
        const fs::path input = writePicture(c.file, c.spec);
        const fs::path output = folder_ / "out" / c.file;
        ASSERT_EQ(apply({input.string(), output.string()}), 0) << errors_;
        fs::remove(output);
        Bytes bytes = readBytes(input);
        c.damage(bytes);
        writeBytes(input, bytes);
        EXPECT_EQ(apply({input.string(), output.string()}), 1);
        EXPECT_EQ(errors_.find('\n'), errors_.size() - 1) << errors_;
        EXPECT_NE(errors_.find(input.string()), std::string::npos) << errors_;
        EXPECT_NE(errors_.find(c.reason), std::string::npos) << errors_;
        EXPECT_EQ(errors_.find("unknown error"), std::string::npos) << errors_;
        EXPECT_TRUE(entriesOf(folder_ / "out").empty());
    }
}

// A frame sequence with damaged frames: the good ones are written, each
// damaged one is reported as it fails, and the summary names them all.
TEST_F(ApplyDamagedPictures, ASequenceGoesOnPastDamagedFramesAndNamesThemAtTheEnd) {
    for (int frame = 1; frame <= 5; ++frame)
        writePicture("shot." + std::to_string(frame) + ".dpx", dpxSpec(10));
    for (int frame : {2, 4}) {
        const fs::path damaged = path("shot." + std::to_string(frame) + ".dpx");
        Bytes bytes = readBytes(damaged);
        bytes.resize(bytes.size() / 2);
        writeBytes(damaged, bytes);
    }
    EXPECT_EQ(apply({path("shot.%d.dpx").string(), "-o", (folder_ / "out").string()}), 1);
    EXPECT_EQ(entriesOf(folder_ / "out"),
              (std::vector<std::string>{"shot.1.dpx", "shot.3.dpx", "shot.5.dpx"}));
    const std::string summary = errors_.substr(errors_.rfind("error: "));
    EXPECT_NE(summary.find("2 of 5 images failed: " + path("shot.2.dpx").string() + ", " +
                           path("shot.4.dpx").string()),
              std::string::npos)
        << errors_;
}

// Pictures are written through a file without a name, so a process killed
// at any moment leaves no temporary file; one left by a killed writer of
// the older kind (a hidden name of ours whose process is gone) is removed
// by the next run into that folder, while others' files stay.
TEST_F(ApplyDamagedPictures, KilledRunsLeaveNothingAndStaleTemporariesAreSweptUp) {
    OIIO::ImageSpec spec(1024, 1024, 3, OIIO::TypeDesc::FLOAT);
    spec.attribute("compression", "zip");
    const fs::path input = writePicture("big.exr", spec);
    const std::string program = std::string(TINTWELL_CLI_PATH);
    for (int delayMs : {5, 20, 40, 80, 120, 200}) {
        SCOPED_TRACE(delayMs);
        const pid_t child = ::fork();
        if (child == 0) {
            ::execl(program.c_str(), program.c_str(), "apply", lut_.c_str(), input.c_str(),
                    (folder_ / "out" / "big.exr").c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::usleep(useconds_t(delayMs) * 1000);
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        for (const auto& name : entriesOf(folder_ / "out"))
            EXPECT_EQ(name, "big.exr") << "left behind";
    }

    // A finished child's process ID names a writer that is gone.
    const pid_t gone = ::fork();
    if (gone == 0) ::_exit(0);
    ::waitpid(gone, nullptr, 0);
    const std::string stale = ".big.tintwell-" + std::to_string(gone) + "-k3v9x0qa.exr";
    const std::string running = ".big.tintwell-" + std::to_string(::getpid()) + "-a1b2c3d4.exr";
    for (const auto& name : {stale, running, std::string(".someone-elses.exr")})
        writeBytes(folder_ / "out" / name, "partial");
    ASSERT_EQ(apply({input.string(), (folder_ / "out" / "big.exr").string()}), 0) << errors_;
    const auto left = entriesOf(folder_ / "out");
    EXPECT_EQ(std::count(left.begin(), left.end(), stale), 0);
    EXPECT_EQ(std::count(left.begin(), left.end(), running), 1);
    EXPECT_EQ(std::count(left.begin(), left.end(), ".someone-elses.exr"), 1);
}

} // namespace
} // namespace tintwell::cli
