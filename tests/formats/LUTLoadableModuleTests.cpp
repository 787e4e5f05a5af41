// The picture codecs are modules the library opens when it first meets an
// image of their kind: the PNG decoder and the TIFF codec. Where one is
// missing or is not what it should be, the image gets the format's named
// error saying so and where it was looked for; PNG header checks need no
// module at all.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "../model/LUTTestSupport.h"
#include "ImageFormatTestSupport.h"
#include "TextFormatTestSupport.h"
#include "lut/color/LUTResourceBundles.h"
#include "lut/formats/image/LUTLoadableModules.h"
#include "lut/formats/image/LUTPNGImage.h"
#include "lut/formats/image/LUTTIFFCodecModule.h"
#include "lut/model/LUTException.h"
#include "tests/cli/CliTestSupport.h"

namespace tintwell {
namespace {

namespace fs = std::filesystem;
using testing::caughtLUTException;
using testing::handMadePNGData;

class ModuleFolder : public ::testing::Test {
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
    testing::CliResult info(const fs::path& path) const { return run({"info", path.string()}); }
    testing::CliResult run(const std::vector<std::string>& arguments) const {
        std::vector<std::string> command = {"TINTWELL_MODULE_DIR=" + modules.string(),
                                            "ASAN_OPTIONS=detect_leaks=0", TINTWELL_CLI_PATH};
        command.insert(command.end(), arguments.begin(), arguments.end());
        return testing::runProgram(command, "/usr/bin/env");
    }
};

// The file of a shared object that is not the decoder: the maths library.
fs::path anotherSharedObject() {
    Dl_info info{};
    EXPECT_NE(::dladdr(reinterpret_cast<void*>(static_cast<double (*)(double)>(&::cos)), &info), 0);
    return info.dli_fname;
}

TEST_F(ModuleFolder, AMissingOrForeignModuleIsNamedWithWhereItWasLookedFor) {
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
TEST_F(ModuleFolder, TheCommandLineNamesWhatStopsAPNGImage) {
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

// Without the TIFF module no TIFF image is read or written, and the command
// says why rather than that no reader was found; nothing is written.
TEST_F(ModuleFolder, WithoutTheTIFFModuleTIFFImagesAreRefusedByName) {
    const fs::path hald = testing::sampleFilesFolder("haldCLUT") / "imagemagick-level-2-rgba.tiff";
    const fs::path cube = folder / "grade.cube";
    std::ofstream(cube) << "LUT_3D_SIZE 2\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n";
    const fs::path written = folder / "grade.tiff";
    const std::string missing =
        "TIFF images cannot be read or written here: the TIFF module tintwell_tiff.so was "
        "not found (looked in: " +
        modules.string() + ")";

    const auto read = info(hald);
    EXPECT_EQ(read.status, 1) << read.out;
    EXPECT_NE(read.out.find(missing), std::string::npos) << read.out;
    const auto write = run({"convert", cube.string(), written.string()});
    EXPECT_EQ(write.status, 1) << write.out;
    EXPECT_NE(write.out.find(missing), std::string::npos) << write.out;
    EXPECT_FALSE(fs::exists(written));

    modules = TINTWELL_TEST_MODULE_DIR;
    EXPECT_EQ(info(hald).status, 0);
    EXPECT_EQ(run({"convert", cube.string(), written.string()}).status, 0);
    EXPECT_EQ(run({"info", written.string()}).status, 0);
}

TEST_F(ModuleFolder, AForeignTIFFModuleIsRefusedAsSuch) {
    fs::create_directories(folder / "foreign");
    fs::create_symlink(anotherSharedObject(), folder / "foreign" / "tintwell_tiff.so");
    const LUTLoadableModule tiff{kTIFFCodecModuleName,
                                 kTIFFCodecFactorySymbol,
                                 kTIFFCodecModuleVersion,
                                 "TIFF images cannot be read or written here",
                                 "TIFF",
                                 "TIFF codec",
                                 "Set "};
    const auto refused = caughtLUTException(
        [&] { moduleEntryIn<LUTTIFFCodec>(tiff, {folder / "foreign"}, "ImageBasedReaderError"); });
    EXPECT_EQ(refused.name(), "ImageBasedReaderError");
    EXPECT_TRUE(refused.reason().starts_with("TIFF images cannot be read or written here: the module " +
                                             (folder / "foreign" / "tintwell_tiff.so").string() +
                                             " is not this library's TIFF codec"))
        << refused.reason();
    // The module the build made answers for this version only.
    EXPECT_NO_THROW(moduleEntryIn<LUTTIFFCodec>(tiff, moduleSearchFolders(), "Test"));
    const LUTLoadableModule otherVersion{kTIFFCodecModuleName,
                                         kTIFFCodecFactorySymbol,
                                         kTIFFCodecModuleVersion + 1,
                                         "TIFF images cannot be read or written here",
                                         "TIFF",
                                         "TIFF codec",
                                         "Set "};
    EXPECT_NE(
        caughtLUTException([&] { moduleEntryIn<LUTTIFFCodec>(otherVersion, moduleSearchFolders(), "Test"); })
            .reason()
            .find("is not this library's TIFF codec (or is from another version of it)"),
        std::string::npos);
}

} // namespace
} // namespace tintwell
