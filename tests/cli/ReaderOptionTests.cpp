// --reader: naming the formatter that reads a file, which is how readers that
// detection never offers (MatchLight) are reached.
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "../formats/TextFormatTestSupport.h"
#include "cli/Tintwell.h"
#include "lut/formats/formatters/LUTFormatterResolveDAT.h"
#include "lut/model/LUT3D.h"
#include "tests/cli/CliTestSupport.h"

namespace tintwell {
namespace {

namespace fs = std::filesystem;
using testing::runCli;

// Detection never offers this file's reader, so each command that must read it names that reader
// with --reader.
const fs::path kLook = testing::sampleFilesFolder("matchLight") / "look.mlc";

// TemporaryFolderTest gives each test a fresh folder_, and write() puts a named file in it, so
// converted outputs land there.
class ReaderOption : public testing::TemporaryFolderTest {};

TEST_F(ReaderOption, ReachesTheUnregisteredReaderInEveryVerbThatOpensAFile) {
    // Without --reader, detection finds no reader for the file, so info fails with status 1 and
    // the library's error name and reason.
    const auto detected = runCli({"info", kLook.string()});
    EXPECT_EQ(detected.status, 1);
    EXPECT_NE(detected.err.find("LUTFormatterNotFound: No suitable reader was found."), std::string::npos)
        << detected.err;

    const auto info = runCli({"info", kLook.string(), "--reader", "matchLight", "--json"});
    ASSERT_EQ(info.status, 0) << info.err;
    // With --json info prints a dictionary; sourceFormatterID shows which reader actually parsed
    // the file.
    EXPECT_EQ(Dictionary::parse(info.out)["sourceFormatterID"], "matchLight");

    // The option may come before the file; eval takes the three channel values after the path.
    const auto eval = runCli({"eval", "--reader", "matchLight", kLook.string(), "1", "1", "1"});
    ASSERT_EQ(eval.status, 0) << eval.err;
    // The pre-LUT's top entry is the cube's top; the cube's top holds
    // twisted(1, 1, 1) = (0.9, 0.95, 0.9).
    EXPECT_EQ(eval.out, "0.900000 0.950000 0.900000\n");

    const fs::path cube = folder_ / "look.cube";
    const auto convert = runCli({"convert", kLook.string(), cube.string(), "--reader", "matchLight"});
    ASSERT_EQ(convert.status, 0) << convert.err;
    // The cube written by convert must have the size of the LUT the library reads with the same
    // formatter directly.
    EXPECT_EQ(LUT::LUTFromURL(cube)->size(),
              LUTFromURLWithFormatter(kLook, *LUTFormatter::LUTFormatterClassWithID("matchLight"), nullptr)
                  ->size());

    // apply hands the reader on to the program that does the pictures.
    std::string given;
    // apply runs in process, with a callback in place of the image program; the callback only
    // records request.reader, so in.png and out.png are never opened. The 7 passed below is the
    // count of this array.
    const char* argv[] = {"tintwell", "apply", "--reader", "matchLight", kLook.c_str(), "in.png", "out.png"};
    std::istringstream in;
    std::ostringstream out, err;
    const int status =
        cli::runTintwell(7, argv, in, out, err, [&](const cli::ApplyRequest& request, cli::CommandContext&) {
            given = request.reader;
        });
    EXPECT_EQ(status, 0) << err.str();
    EXPECT_EQ(given, "matchLight");
}

TEST_F(ReaderOption, ForcesARegisteredReaderWhateverTheExtension) {
    // Resolve DAT text under a name no reader claims.
    const auto& resolveDAT = LUTFormatterResolveDAT::shared();
    // Size-2 identity text made by the formatter's own writer with its default options, saved as
    // .txt, which no reader claims.
    const fs::path file = write("grade.txt", resolveDAT.stringFromLUT(*LUT3D::LUTIdentityOfSize(2, 0, 1),
                                                                      resolveDAT.defaultOptions()));
    // Plain info fails, as detection finds no reader; --reader resolveDAT forces the one that
    // parses the text.
    EXPECT_EQ(runCli({"info", file.string()}).status, 1);
    const auto forced = runCli({"info", "--json", "--reader", "resolveDAT", file.string()});
    ASSERT_EQ(forced.status, 0) << forced.err;
    EXPECT_EQ(Dictionary::parse(forced.out)["size"], 2);
    // The named reader's own failure is reported as any reader's.
    const auto wrong = runCli({"info", "--reader", "cube", file.string()});
    // Cube text is expected but DAT text is given, so the cube reader fails. The line reads
    // "error: ", path, error name, reason, then the formatter name in parentheses.
    EXPECT_EQ(wrong.status, 1);
    EXPECT_EQ(wrong.err,
              "error: " + file.string() + ": CubeParserError: Couldn't find LUT size in file. (Cube LUT)\n");
}

TEST_F(ReaderOption, UnknownReadersAndReadOnlyWritersAreRefusedSayingWhy) {
    const auto unknown = runCli({"info", "--reader", "nothing", kLook.string()});
    // An unknown ID is a usage error; the message begins with the refusal and lists the readers,
    // each as ID followed by its name in parentheses.
    EXPECT_EQ(unknown.status, 2);
    EXPECT_EQ(unknown.err.rfind("error: No reader has the ID \"nothing\". Readers: ", 0), 0u) << unknown.err;
    EXPECT_NE(unknown.err.find("matchLight (LightIllusion MatchLight 3D LUT)"), std::string::npos)
        << unknown.err;

    const fs::path input = write(
        "in.dat", LUTFormatterResolveDAT::shared().stringFromLUT(
                      *LUT3D::LUTIdentityOfSize(2, 0, 1), LUTFormatterResolveDAT::shared().defaultOptions()));
    // Asking for the read-only format by --format or by an .mlc output extension is refused the
    // same way, before anything is written.
    const std::string readOnly =
        "\"matchLight\" (LightIllusion MatchLight 3D LUT) only reads files; it can't write them.";
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"convert", input.string(), (folder_ / "out.cube").string(), "--format", "matchLight"},
             {"convert", input.string(), (folder_ / "out.mlc").string()}}) {
        const auto refused = runCli(args);
        // Refusal happens while parsing, so the status is 2, and the message must begin stderr.
        EXPECT_EQ(refused.status, 2) << ::testing::PrintToString(args);
        EXPECT_EQ(refused.err.rfind("error: " + readOnly, 0), 0u) << refused.err;
        EXPECT_FALSE(fs::exists(folder_ / "out.mlc"));
    }
}

// --reader-option KEY=VALUE: a correction of a CDL collection, and its
// sampling, in every verb that reads a file and takes it.
TEST_F(ReaderOption, ReaderOptionsReachTheCDLReaderAndOthersRefuseThem) {
    const fs::path collection = testing::sampleFilesFolder("cdl") / "two-corrections.ccc";
    // The collection holds shot_020 and shot_030, as the error below lists; id picks one and size
    // sets the sampled lattice, reported as size 3.
    const auto second = runCli({"info", collection.string(), "--reader-option", "id=shot_030",
                                "--reader-option", "size=3", "--json"});
    ASSERT_EQ(second.status, 0) << second.err;
    const Dictionary info = Dictionary::parse(second.out);
    // The reader options given are echoed back under passthroughFileOptions, keyed by the reader
    // ID "cdl".
    EXPECT_EQ(info["passthroughFileOptions"]["cdl"]["id"], "shot_030");
    EXPECT_EQ(info["size"], 3);

    // Saturation 0.5 of grey input (1, 0, 0): luma 0.2126, half way to it.
    const auto eval = runCli({"eval", collection.string(), "--reader-option", "id=1", "1", "0", "0"});
    ASSERT_EQ(eval.status, 0) << eval.err;
    // Luma of (1, 0, 0) with weight 0.2126; halfway to it, red gives 0.2126 + 0.5 × (1 − 0.2126) =
    // 0.6063 and green and blue give 0.5 × 0.2126 = 0.1063.
    EXPECT_EQ(eval.out, "0.606300 0.106300 0.106300\n");

    const fs::path out = folder_ / "second.cc";
    const auto convert =
        runCli({"convert", collection.string(), out.string(), "--reader-option", "id=shot_030"});
    // The .cc output holds a single correction, which must carry the chosen id, found by searching
    // the written XML.
    ASSERT_EQ(convert.status, 0) << convert.err;
    std::stringstream written;
    written << std::ifstream(out).rdbuf();
    EXPECT_NE(written.str().find("<ColorCorrection xmlns=\"urn:ASC:CDL:v1.2\" id=\"shot_030\">"),
              std::string::npos);

    const auto unknownID = runCli({"info", collection.string(), "--reader-option", "id=shot_999"});
    // An id missing from the file is a read failure, status 1, and the message lists the ids the
    // file does hold.
    EXPECT_EQ(unknownID.status, 1);
    EXPECT_NE(unknownID.err.find("CDLParserError: No ColorCorrection has the id \"shot_999\"; the file holds "
                                 "\"shot_020\", \"shot_030\"."),
              std::string::npos)
        << unknownID.err;

    const auto malformed = runCli({"info", collection.string(), "--reader-option", "shot_030"});
    // A value without '=' is caught while parsing the command line, so the status is 2.
    EXPECT_EQ(malformed.status, 2);
    EXPECT_NE(malformed.err.find("--reader-option takes KEY=VALUE"), std::string::npos) << malformed.err;

    const auto noOptions =
        runCli({"info", kLook.string(), "--reader", "matchLight", "--reader-option", "id=1"});
    // A reader that takes no options rejects any given, naming the first key; this is a failure of
    // the read, status 1.
    EXPECT_EQ(noOptions.status, 1);
    EXPECT_NE(noOptions.err.find(
                  "MatchLightParserError: The LightIllusion MatchLight 3D LUT reader takes no reader "
                  "options (given \"id\")."),
              std::string::npos)
        << noOptions.err;
}

TEST(ReaderOptionHelp, EveryVerbThatOpensAFileOffersIt) {
    // apply is included: its help comes from the command line's own parsing, with the same
    // --reader option.
    for (const char* verb : {"info", "eval", "convert", "apply"}) {
        const auto help = runCli({verb, "--help"});
        EXPECT_EQ(help.status, 0) << verb;
        EXPECT_NE(help.out.find("--reader"), std::string::npos) << verb;
        // The help lists reader IDs, including the reader detection never offers.
        EXPECT_NE(help.out.find("matchLight"), std::string::npos) << verb;
    }
}

} // namespace
} // namespace tintwell
