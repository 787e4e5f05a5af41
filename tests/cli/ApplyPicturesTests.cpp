// `tintwell apply` on real picture files: scene-linear values against
// OpenColorIO's ocioconvert, and what of the input file the output keeps.
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <OpenImageIO/imageio.h>
#include <gtest/gtest.h>

#include "cli/Tintwell.h"
#include "cli/images/ApplyCommand.h"
#include "tests/cli/CliTestSupport.h"

namespace tintwell::cli {
namespace {

namespace fs = std::filesystem;

// ocioconvert's path, or empty when OpenColorIO's tools are not installed.
std::string ocioconvertPath() {
    for (const char* folder : {"/usr/bin", "/usr/local/bin"}) {
        const fs::path candidate = fs::path(folder) / "ocioconvert";
        if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    }
    return {};
}

// Smooth, clearly non-identity outputs in [0, 1] for normalised inputs.
void curvedColor(double r, double g, double b, double out[3]) {
    out[0] = 0.1 + 0.8 * r * r * (0.5 + 0.5 * g);
    out[1] = std::sqrt(g) * 0.7 + 0.2 * b;
    out[2] = 0.3 * r + 0.6 * b * b + 0.05;
}

// Cube files written here, not by our writer, so that both programs read
// the same independent text.
void writeCube3D(const fs::path& path, int size, double domainTop) {
    std::ofstream file(path);
    file << "LUT_3D_SIZE " << size << "\nDOMAIN_MIN 0 0 0\nDOMAIN_MAX " << domainTop << " " << domainTop
         << " " << domainTop << "\n";
    file.precision(9);
    for (int b = 0; b < size; ++b)
        for (int g = 0; g < size; ++g)
            for (int r = 0; r < size; ++r) {
                double out[3];
                curvedColor(r / double(size - 1), g / double(size - 1), b / double(size - 1), out);
                file << out[0] << " " << out[1] << " " << out[2] << "\n";
            }
}

void writeCube1D(const fs::path& path, int size) {
    std::ofstream file(path);
    file << "LUT_1D_SIZE " << size << "\n";
    file.precision(9);
    for (int i = 0; i < size; ++i) {
        const double x = i / double(size - 1);
        file << x * x << " " << std::sqrt(x) << " " << 0.2 + 0.6 * x << "\n";
    }
}

// The CRC of PNG chunks (ISO 3309), bit by bit.
uint32_t crc32(const char* data, size_t length) {
    uint32_t crc = 0xffffffffu;
    for (size_t i = 0; i < length; ++i) {
        crc ^= static_cast<unsigned char>(data[i]);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xffffffffu;
}

struct Picture {
    OIIO::ImageSpec spec;
    std::vector<float> pixels; // as floats, channel after channel
};

// Writes through the image library directly, with whatever attributes the
// spec carries: the fixtures do not depend on our writer.
void writePicture(const fs::path& path, const OIIO::ImageSpec& spec, float top) {
    std::vector<float> pixels(size_t(spec.width) * spec.height * spec.nchannels);
    for (int y = 0; y < spec.height; ++y)
        for (int x = 0; x < spec.width; ++x)
            for (int c = 0; c < spec.nchannels; ++c) {
                const float t = float(x + y * spec.width) / float(spec.width * spec.height - 1);
                pixels[(size_t(y) * spec.width + x) * spec.nchannels + c] = top * (c == 0   ? t
                                                                                   : c == 1 ? 1 - t
                                                                                            : t * t);
            }
    auto output = OIIO::ImageOutput::create(path.string());
    ASSERT_TRUE(output && output->open(path.string(), spec)) << OIIO::geterror();
    ASSERT_TRUE(output->write_image(OIIO::TypeDesc::FLOAT, pixels.data()));
    output->close();
}

Picture readPicture(const fs::path& path) {
    auto input = OIIO::ImageInput::open(path.string());
    if (!input) {
        ADD_FAILURE() << path << ": " << OIIO::geterror();
        return {};
    }
    Picture picture{input->spec(), {}};
    picture.pixels.resize(size_t(picture.spec.width) * picture.spec.height * picture.spec.nchannels);
    EXPECT_TRUE(
        input->read_image(0, 0, 0, picture.spec.nchannels, OIIO::TypeDesc::FLOAT, picture.pixels.data()));
    return picture;
}

float largestDifference(const Picture& a, const Picture& b) {
    EXPECT_EQ(a.pixels.size(), b.pixels.size());
    float worst = 0;
    for (size_t i = 0; i < std::min(a.pixels.size(), b.pixels.size()); ++i)
        worst = std::max(worst, std::fabs(a.pixels[i] - b.pixels[i]));
    return worst;
}

class ApplyPictures : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() /
                  ("tintwell-pictures-" + std::to_string(::getpid()) + "-" +
                   std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override {
        fs::permissions(folder_, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(folder_);
    }
    fs::path path(const std::string& name) const { return folder_ / name; }

    // `tintwell apply` in-process; returns the exit status, keeps the errors.
    int apply(std::vector<std::string> args) {
        args.insert(args.begin(), "apply");
        const testing::CliResult result = testing::runCli(args, {}, runApplyRequest);
        errors_ = result.err;
        return result.status;
    }
    // Applies `lut` to `input` with ocioconvert into `output`.
    static void ocioconvert(const fs::path& lut, const fs::path& input, const fs::path& output) {
        const std::string command = ocioconvertPath() + " --lut '" + lut.string() + "' '" + input.string() +
                                    "' '" + output.string() + "' >/dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }

    fs::path folder_;
    std::string errors_;
};

// A float EXR ramp to 8.0 through a 1D LUT (domain 0..1: everything above
// 1 takes the last entry) and through cubes whose domain reaches 4 (4.0 and
// above take the top lattice point), with the command line's defaults.
TEST_F(ApplyPictures, SceneLinearRampMatchesOpenColorIO) {
    if (ocioconvertPath().empty()) GTEST_SKIP() << "ocioconvert (opencolorio-tools) is not installed";
    writeCube1D(path("curves.cube"), 4096);
    writeCube3D(path("cube4.cube"), 33, 4.0);
    writeCube3D(path("cube4-65.cube"), 65, 4.0); // reaches the filter resampled to 64 points
    OIIO::ImageSpec spec(257, 3, 3, OIIO::TypeDesc::FLOAT);
    writePicture(path("ramp.exr"), spec, 8.0f);
    const struct {
        const char* lut;
        float tolerance;
    } cases[] = {{"curves.cube", 2e-5f}, {"cube4.cube", 2e-5f}, {"cube4-65.cube", 2e-3f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lut);
        ASSERT_EQ(apply({path(c.lut).string(), path("ramp.exr").string(), path("ours.exr").string()}), 0)
            << errors_;
        ocioconvert(path(c.lut), path("ramp.exr"), path("theirs.exr"));
        const Picture ours = readPicture(path("ours.exr")), theirs = readPicture(path("theirs.exr"));
        EXPECT_LT(largestDifference(ours, theirs), c.tolerance);
        // The last pixel (8, 0, 8) really lies beyond the domain and both
        // gave its blue the LUT's top value, not a cropped or zero one.
        EXPECT_GT(theirs.pixels[size_t(257 * 3 - 1) * 3 + 2], 0.75f);
    }
}

// What ocioconvert keeps, we keep: sample type, compression and every
// metadata attribute, and the pixels match its own within one code value.
TEST_F(ApplyPictures, OutputKeepsTheInputsSampleTypeCompressionAndMetadata) {
    writeCube3D(path("look.cube"), 17, 1.0);
    OIIO::ImageSpec png(64, 4, 3, OIIO::TypeDesc::UINT8);
    png.attribute("Comment", "graded on set");
    png.attribute("XResolution", 300.0f), png.attribute("YResolution", 300.0f);
    png.attribute("ResolutionUnit", "inch");
    OIIO::ImageSpec exr(64, 4, 4, OIIO::TypeDesc::HALF);
    exr.alpha_channel = 3;
    const unsigned timecode[2] = {0x01020304, 0};
    exr.attribute("smpte:TimeCode", OIIO::TypeTimeCode, timecode);
    const int rate[2] = {24000, 1001};
    exr.attribute("FramesPerSecond", OIIO::TypeRational, rate);
    exr.attribute("studio:shot", "sh010");
    exr.attribute("compression", "piz");
    OIIO::ImageSpec dpx(64, 4, 3, OIIO::TypeDesc::UINT16);
    dpx.attribute("oiio:BitsPerSample", 10);
    dpx.attribute("smpte:TimeCode", OIIO::TypeTimeCode, timecode);
    OIIO::ImageSpec tif(64, 4, 3, OIIO::TypeDesc::UINT16);
    tif.attribute("compression", "none");
    tif.attribute("ImageDescription", "plate");
    const struct {
        const char* name;
        OIIO::ImageSpec spec;
        float codeValue;
    } cases[] = {{"in.png", png, 1 / 255.0f},
                 {"in.exr", exr, 1e-3f},
                 {"in.dpx", dpx, 1 / 1023.0f},
                 {"in.tif", tif, 1 / 65535.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writePicture(path(c.name), c.spec, 1.0f);
        const fs::path ours = path(std::string("ours-") + c.name);
        ASSERT_EQ(apply({path("look.cube").string(), path(c.name).string(), ours.string()}), 0) << errors_;
        const Picture input = readPicture(path(c.name)), output = readPicture(ours);
        EXPECT_EQ(output.spec.format, input.spec.format);
        EXPECT_EQ(output.spec.nchannels, input.spec.nchannels);
        EXPECT_EQ(output.spec.get_int_attribute("oiio:BitsPerSample"),
                  input.spec.get_int_attribute("oiio:BitsPerSample"));
        for (const OIIO::ParamValue& attribute : input.spec.extra_attribs) {
            const std::string name = attribute.name().string();
            if (name == "oiio:ColorSpace" || name == "oiio:Gamma") continue; // follows the label rule
            if (name == "tiff:RowsPerStrip") continue;                       // the writer's layout
            const OIIO::ParamValue* kept = output.spec.find_attribute(name);
            ASSERT_TRUE(kept) << name << " was dropped";
            EXPECT_EQ(kept->get_string(), attribute.get_string()) << name;
        }
        if (ocioconvertPath().empty()) continue;
        const fs::path theirs = path(std::string("theirs-") + c.name);
        ocioconvert(path("look.cube"), path(c.name), theirs);
        EXPECT_LE(largestDifference(output, readPicture(theirs)), c.codeValue * 1.01f);
    }
}

TEST_F(ApplyPictures, BitDepthAndCompressionOptionsChangeThem) {
    writeCube3D(path("look.cube"), 17, 1.0);
    OIIO::ImageSpec tif(32, 4, 3, OIIO::TypeDesc::UINT16);
    tif.attribute("compression", "none");
    writePicture(path("in.tif"), tif, 1.0f);
    const struct {
        const char* bitDepth;
        const char* compression;
        OIIO::TypeDesc type;
        int bits;
    } cases[] = {{"8", "lzw", OIIO::TypeDesc::UINT8, 8},
                 {"half", "zip", OIIO::TypeDesc::HALF, 16},
                 {"float", "none", OIIO::TypeDesc::FLOAT, 32}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bitDepth);
        ASSERT_EQ(apply({path("look.cube").string(), path("in.tif").string(), path("out.tif").string(),
                         "--bit-depth", c.bitDepth, "--compression", c.compression}),
                  0)
            << errors_;
        const Picture output = readPicture(path("out.tif"));
        EXPECT_EQ(output.spec.format, c.type);
        EXPECT_EQ(output.spec.get_string_attribute("compression"), c.compression);
    }
    EXPECT_EQ(apply({path("look.cube").string(), path("in.tif").string(), path("x.tif").string(),
                     "--bit-depth", "7"}),
              2);
}

// Errors are one line, name the user's path (never the hidden temporary
// file) and carry the system's reason.
TEST_F(ApplyPictures, ErrorsAreOneLineWithTheUsersPathAndTheSystemsReason) {
    writeCube3D(path("look.cube"), 5, 1.0);
    OIIO::ImageSpec png(16, 16, 3, OIIO::TypeDesc::UINT8);
    writePicture(path("in.png"), png, 1.0f);
    {
        std::ifstream whole(path("in.png"), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(whole)), {});
        std::ofstream(path("truncated.png"), std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    }
    fs::create_directories(path("locked"));
    fs::permissions(path("locked"), fs::perms::owner_read | fs::perms::owner_exec);
    const bool isRoot = ::geteuid() == 0; // root writes into read-only folders
    const struct {
        std::string input, output, mentions, reason;
    } cases[] = {
        {path("in.png").string(), path("locked/out.png").string(), "locked/out.png",
         isRoot ? "" : "Permission denied"},
        {path("missing.png").string(), path("out.png").string(), "missing.png", "No such file or directory"},
        {path("truncated.png").string(), path("out.png").string(), "truncated.png", "truncated"},
        {path("in.png").string(), path("no/such/folder/out.png").string(), "no/such/folder/out.png",
         "No such file or directory"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input + " -> " + c.output);
        if (c.reason.empty()) continue;
        EXPECT_EQ(apply({path("look.cube").string(), c.input, c.output}), 1);
        EXPECT_EQ(errors_.find('\n'), errors_.size() - 1) << errors_;
        EXPECT_NE(errors_.find(c.mentions), std::string::npos) << errors_;
        EXPECT_NE(errors_.find(c.reason), std::string::npos) << errors_;
        EXPECT_EQ(errors_.find(".tintwell-"), std::string::npos) << errors_;
        EXPECT_EQ(errors_.find("/proc/self/fd"), std::string::npos) << errors_;
    }
    // Not a PNG at all: the image library's own reason, still on one line.
    std::ofstream(path("junk.png")) << "no picture here";
    EXPECT_EQ(apply({path("look.cube").string(), path("junk.png").string(), path("out.png").string()}), 1);
    EXPECT_EQ(errors_.find("truncated"), std::string::npos) << errors_;
    EXPECT_EQ(errors_.find('\n'), errors_.size() - 1) << errors_;
    EXPECT_FALSE(fs::exists(path("out.png")));
}

// A header claiming more pixels than the limit is refused before the
// pixels are allocated, naming the size; --max-pixels moves the limit.
TEST_F(ApplyPictures, PicturesAboveThePixelLimitAreRefusedWithTheirSize) {
    writeCube3D(path("look.cube"), 5, 1.0);
    OIIO::ImageSpec png(300, 200, 3, OIIO::TypeDesc::UINT8);
    writePicture(path("in.png"), png, 1.0f);
    EXPECT_EQ(apply({path("look.cube").string(), path("in.png").string(), path("out.png").string(),
                     "--max-pixels", "59999"}),
              1);
    EXPECT_NE(errors_.find("300 x 200"), std::string::npos) << errors_;
    EXPECT_FALSE(fs::exists(path("out.png")));
    EXPECT_EQ(apply({path("look.cube").string(), path("in.png").string(), path("out.png").string(),
                     "--max-pixels", "60000"}),
              0)
        << errors_;
    // A PNG header claiming 65535 x 4096 pixels: refused by the default.
    std::ifstream whole(path("in.png"), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(whole)), {});
    const unsigned char size[8] = {0, 0, 0xff, 0xff, 0, 0, 0x10, 0}; // IHDR width and height
    bytes.replace(16, 8, reinterpret_cast<const char*>(size), 8);
    const uint32_t crc = crc32(bytes.data() + 12, 17); // the IHDR type and its 13 bytes
    for (int i = 0; i < 4; ++i)
        bytes[29 + i] = char(crc >> (24 - 8 * i));
    std::ofstream(path("huge.png"), std::ios::binary) << bytes;
    EXPECT_EQ(apply({path("look.cube").string(), path("huge.png").string(), path("huge-out.png").string()}),
              1);
    EXPECT_NE(errors_.find("65535 x 4096"), std::string::npos) << errors_;
}

TEST_F(ApplyPictures, TetrahedralIsTheDefaultAndHelpSaysSo) {
    writeCube3D(path("look.cube"), 5, 1.0); // coarse, so the two interpolations differ clearly
    writePicture(path("in.exr"), OIIO::ImageSpec(97, 5, 3, OIIO::TypeDesc::FLOAT), 1.0f);
    const std::string lut = path("look.cube").string(), input = path("in.exr").string();
    ASSERT_EQ(apply({lut, input, path("default.exr").string()}), 0) << errors_;
    ASSERT_EQ(apply({lut, input, path("tetra.exr").string(), "--interpolation", "tetrahedral"}), 0);
    ASSERT_EQ(apply({lut, input, path("tri.exr").string(), "--interpolation", "trilinear"}), 0);
    const Picture byDefault = readPicture(path("default.exr"));
    EXPECT_EQ(largestDifference(byDefault, readPicture(path("tetra.exr"))), 0.0f);
    EXPECT_GT(largestDifference(byDefault, readPicture(path("tri.exr"))), 1e-4f);

    std::vector<const char*> argv = {"tintwell", "apply", "--help"};
    std::istringstream in;
    std::ostringstream out, err;
    runTintwell(int(argv.size()), argv.data(), in, out, err, runApplyRequest);
    EXPECT_NE(out.str().find("=tetrahedral"), std::string::npos) << out.str();
}

// Frame patterns as FFmpeg and oiiotool users write them: every frame found,
// or a range, every frame of which must exist: a missing one stops the
// command before anything is written, naming the first missing frame.
TEST_F(ApplyPictures, FramePatternsExpandToTheirFrames) {
    writeCube3D(path("look.cube"), 5, 1.0);
    for (const char* name :
         {"shot.0001.png", "shot.0002.png", "shot.0010.png", "shot.0001.tif", "other.0003.png"})
        writePicture(path(name), OIIO::ImageSpec(8, 2, 3, OIIO::TypeDesc::UINT8), 1.0f);
    const std::string lut = path("look.cube").string(), pattern = path("shot.%04d.png").string();
    auto outputs = [&](const std::string& folder) {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(path(folder)))
            names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    };
    fs::create_directories(path("all")), fs::create_directories(path("range")),
        fs::create_directories(path("gap"));
    ASSERT_EQ(apply({lut, pattern, "-o", path("all").string()}), 0) << errors_;
    EXPECT_EQ(outputs("all"), (std::vector<std::string>{"shot.0001.png", "shot.0002.png", "shot.0010.png"}));
    ASSERT_EQ(apply({lut, pattern, "-o", path("range").string(), "--frames", "2-10"}), 1);
    EXPECT_TRUE(outputs("range").empty());
    EXPECT_NE(errors_.find(path("shot.0003.png").string() + ": no such frame"), std::string::npos) << errors_;
    EXPECT_EQ(errors_.find("shot.0004.png"), std::string::npos) << errors_;
    ASSERT_EQ(apply({lut, pattern, "-o", path("range").string(), "--frames", "1-2"}), 0) << errors_;
    EXPECT_EQ(outputs("range"), (std::vector<std::string>{"shot.0001.png", "shot.0002.png"}));
    EXPECT_EQ(apply({lut, path("shot.%d.png").string(), "-o", path("gap").string()}),
              1);                                                  // no unpadded frames
    EXPECT_EQ(apply({lut, pattern, path("out.png").string()}), 2); // needs -o
    EXPECT_EQ(apply({lut, pattern, "-o", path("all").string(), "--frames", "9-3"}), 2);
}

// The largest range is named a frame at a time, never spelt out as a list:
// one whose frames are missing is refused at once, naming the first gap.
TEST_F(ApplyPictures, LargeRangesAreCheckedFrameByFrame) {
    writeCube3D(path("look.cube"), 5, 1.0);
    for (const char* name : {"shot.1.png", "shot.2.png"})
        writePicture(path(name), OIIO::ImageSpec(8, 2, 3, OIIO::TypeDesc::UINT8), 1.0f);
    fs::create_directories(path("out"));
    const std::string lut = path("look.cube").string(), pattern = path("shot.%d.png").string();
    const struct {
        const char* range;
        const char* firstMissing;
    } cases[] = {
        {"1-1000000", "shot.3.png"}, {"0-999999", "shot.0.png"}, {"500000-999999", "shot.500000.png"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.range);
        EXPECT_EQ(apply({lut, pattern, "-o", path("out").string(), "--frames", c.range}), 1);
        EXPECT_NE(errors_.find(path(c.firstMissing).string() + ": no such frame"), std::string::npos)
            << errors_;
        EXPECT_TRUE(fs::is_empty(path("out")));
    }
}

} // namespace
} // namespace tintwell::cli
