// The PNG decoder is a module the library opens when it first meets a PNG
// image. Where it is missing or is not the decoder, a PNG gets the reader's
// named error saying so and where it was looked for; the header checks need
// no module at all.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cmath>
#include <filesystem>

#include <unistd.h>

#include "../model/LUTTestSupport.h"
#include "ImageFormatTestSupport.h"
#include "lut/color/LUTResourceBundles.h"
#include "lut/formats/image/LUTPNGImage.h"
#include "lut/model/LUTException.h"
#include "tests/cli/CliTestSupport.h"

namespace tintwell {
namespace {

namespace fs = std::filesystem;
using testing::caughtLUTException;
using testing::handMadePNGData;

class PNGModuleFolder : public ::testing::Test {
  protected:
    fs::path folder = fs::temp_directory_path() / ("tintwell-png-module-" + std::to_string(::getpid()));
    fs::path modules = folder / "modules";
    void SetUp() override { fs::create_directories(modules); }
    void TearDown() override { fs::remove_all(folder); }

    fs::path file(const std::string& name, const Bytes& bytes) const {
        testing::writeFile(folder / name, bytes);
        return folder / name;
    }
    // `tintwell info` on the file with the module looked for in `modules`
    // alone. The decoder's image library leaks a little when its codec gives
    // up on damaged data, which a sanitizer build would report on exit.
    testing::CliResult info(const fs::path& path) const {
        return testing::runProgram({"TINTWELL_MODULE_DIR=" + modules.string(), "ASAN_OPTIONS=detect_leaks=0",
                                    TINTWELL_CLI_PATH, "info", path.string()},
                                   "/usr/bin/env");
    }
};

// The file of a shared object that is not the decoder: the maths library.
fs::path anotherSharedObject() {
    Dl_info info{};
    EXPECT_NE(::dladdr(reinterpret_cast<void*>(static_cast<double (*)(double)>(&::cos)), &info), 0);
    return info.dli_fname;
}

TEST_F(PNGModuleFolder, AMissingOrForeignModuleIsNamedWithWhereItWasLookedFor) {
    fs::create_directories(folder / "bogus");
    testing::writeFile(folder / "bogus" / "tintwell_png.so", Bytes{'n', 'o', 't', ' ', 'E', 'L', 'F'});
    fs::create_directories(folder / "foreign");
    fs::create_symlink(anotherSharedObject(), folder / "foreign" / "tintwell_png.so");
    const struct {
        std::vector<fs::path> folders;
        std::string says;
    } cases[] = {
        {{modules, folder / "absent"},
         "the decoder module tintwell_png.so was not found (looked in: " + modules.string() + ", " +
             (folder / "absent").string() + ")"},
        {{}, "the decoder module tintwell_png.so was not found (looked in: nowhere)"},
        {{modules, folder / "bogus"},
         "the module " + (folder / "bogus" / "tintwell_png.so").string() + " does not load ("},
        {{folder / "foreign"},
         "the module " + (folder / "foreign" / "tintwell_png.so").string() +
             " is not this library's PNG decoder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        const auto refused =
            caughtLUTException([&] { PNGDecoderModuleIn(c.folders, "HaldCLUTReaderError"); });
        EXPECT_EQ(refused.name(), "HaldCLUTReaderError");
        EXPECT_TRUE(refused.reason().starts_with("PNG images cannot be decoded here: " + c.says))
            << refused.reason();
        EXPECT_NE(refused.reason().find("Save the image as a TIFF file"), std::string::npos)
            << refused.reason();
    }
}

TEST(PNGModule, TheBuiltModuleIsFoundWhereTheLibraryLooks) {
    const auto folders = moduleSearchFolders();
    ASSERT_FALSE(folders.empty());
    EXPECT_NO_THROW(PNGDecoderModuleIn(folders, "Test"));
    EXPECT_EQ(&PNGDecoderModule("Test"), &PNGDecoderModuleIn(folders, "Test"));
}

// What the command line says for a PNG without the module, for one whose
// header is refused (no module needed), and, with the module, for one whose
// compressed pixel data only the decoder finds damaged.
TEST_F(PNGModuleFolder, TheCommandLineNamesWhatStopsAPNGImage) {
    Bytes damaged = handMadePNGData({.width = 27, .height = 27});
    const size_t idat = testing::pngChunkAt(damaged, "IDAT");
    const Bytes data(damaged.begin() + static_cast<std::ptrdiff_t>(idat + 8),
                     damaged.end() - 12 - 4); // the IDAT data, without its CRC and IEND
    damaged.resize(idat);
    Bytes reservedBlock = data;
    reservedBlock[2] = 0x07; // the first deflate block names the reserved type
    testing::detail::putChunk(damaged, "IDAT", reservedBlock);
    testing::detail::putChunk(damaged, "IEND", {});
    const fs::path level3 = file("level3.png", handMadePNGData({.width = 27, .height = 27}));
    const fs::path level17 =
        file("level17.png", handMadePNGData({.width = 4913, .height = 4913, .headerOnly = true}));
    const fs::path broken = file("broken.png", damaged);

    const auto missing = info(level3);
    EXPECT_EQ(missing.status, 1) << missing.out;
    EXPECT_NE(missing.out.find("ImageBasedReaderError: PNG images cannot be decoded here: the decoder module "
                               "tintwell_png.so was not found (looked in: " +
                               modules.string() + ")"),
              std::string::npos)
        << missing.out;

    const auto tooLarge = info(level17);
    EXPECT_EQ(tooLarge.status, 1) << tooLarge.out;
    EXPECT_NE(tooLarge.out.find("HaldCLUTReaderError: The image is a level 17 Hald CLUT"), std::string::npos)
        << tooLarge.out;

    modules = TINTWELL_TEST_MODULE_DIR;
    const auto read = info(level3);
    EXPECT_EQ(read.status, 0) << read.out;
    const auto damage = info(broken);
    EXPECT_EQ(damage.status, 1) << damage.out;
    EXPECT_NE(damage.out.find(
                  "ImageBasedReaderError: The PNG image's pixel data is damaged (PNG read error: IDAT: "),
              std::string::npos)
        << damage.out;
}

} // namespace
} // namespace tintwell
