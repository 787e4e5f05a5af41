/*
 * Tests the `info` verb. `printLUTInfo` is run on an in-memory cube with values outside [0, 1], in
 * both JSON and text form. Then the command line is run on KVNDAT files whose encoded bytes were
 * damaged first, to see how the header checksum, payload checksum and length field are reported.
 * Files in other formats must show no such checks. A cube with a per-channel domain must be
 * refused with a note.
 */
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include <gtest/gtest.h>

#include "cli/Tintwell.h"
#include "lut/formats/formatters/LUTFormatterKVNDAT.h"
#include "lut/model/LUT3D.h"
#include "tests/cli/CliTestSupport.h"

using namespace tintwell;

namespace {

// Starts from a size-5 identity and moves two lattice points out of range: red 1.25 at (2, 3, 4)
// and green -0.125 at (4, 0, 1). So the per-channel extremes become min (0, -0.125, 0) and max
// (1.25, 1, 1).
std::shared_ptr<LUT3D> cubeWithOutliers() {
    auto cube = LUT3D::LUTIdentityOfSize(5, 0.0, 1.0);
    cube->setColor(LUTColor(1.25, 0.5, 0.5), 2, 3, 4);
    cube->setColor(LUTColor(0.5, -0.125, 0.5), 4, 0, 1);
    return cube;
}

} // namespace

TEST(VerbInfo, JsonListsTheOutputExtremesAsArrays) {
    std::ostringstream out;
    // The `true` argument selects JSON output; the plain-text test below passes `false` to the
    // same function.
    cli::printLUTInfo(*cubeWithOutliers(), true, out);
    const Dictionary info = Dictionary::parse(out.str());
    // The extremes are per channel, not one lattice point: the minimum joins black's 0.0 for red
    // and blue with the outlier's -0.125 for green.
    EXPECT_EQ(info["minimumOutputColor"], Dictionary::parse("[0.0, -0.125, 0.0]"));
    EXPECT_EQ(info["maximumOutputColor"], Dictionary::parse("[1.25, 1.0, 1.0]"));
}

TEST(VerbInfo, PlainTextShowsTheExtremesAsColours) {
    std::ostringstream out;
    cli::printLUTInfo(*cubeWithOutliers(), false, out);
    // Text output prints each channel with six decimals, so -0.125 appears as -0.125000.
    EXPECT_NE(out.str().find("Minimum output: (0.000000, -0.125000, 0.000000)\n"), std::string::npos)
        << out.str();
    EXPECT_NE(out.str().find("Maximum output: (1.250000, 1.000000, 1.000000)\n"), std::string::npos)
        << out.str();
    EXPECT_NE(out.str().find("Size: 5\n"), std::string::npos);
}

namespace {

namespace fs = std::filesystem;

class VerbInfoDAT : public ::testing::Test {
  protected:
    void SetUp() override {
        // The folder name joins the process id and the test name so parallel runs and tests never
        // share a folder. Anything left over from an earlier run is removed before the folder is
        // recreated.
        folder =
            fs::temp_directory_path() / ("tintwell-info-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    // Encodes a size-17 identity with the formatter's default options. The `damage` callback then
    // changes the encoded bytes before they are written. The file's path is returned.
    fs::path writeDAT(const std::string& name, const std::function<void(Bytes&)>& damage) const {
        const auto& dat = LUTFormatterKVNDAT::shared();
        Bytes file = dat.dataFromLUT(*LUT3D::LUTIdentityOfSize(17, 0, 1), dat.defaultOptions());
        damage(file);
        const fs::path path = folder / name;
        // The temporary stream is destroyed at the end of the statement, so the bytes are flushed
        // and the file closed before the CLI reads it; binary mode keeps every byte as it is.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
        return path;
    }

    fs::path folder;
};

// Writes the least significant byte first: 7 becomes 07 00 00 00, and 1048576 (0x100000) becomes
// 00 00 10 00.
void setLittleEndian32(Bytes& file, size_t offset, uint32_t value) {
    for (size_t i = 0; i < 4; ++i)
        file[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

// Recomputes byte 127 so that only the field changed is wrong.
void resealHeader(Bytes& file) {
    // Sums bytes 0 to 126, wrapping modulo 256 through the uint8_t cast.
    uint8_t sum = 0;
    for (size_t i = 0; i < 127; ++i)
        sum = static_cast<uint8_t>(sum + file[i]);
    file[127] = sum;
}

} // namespace

// The reader ignores the header's checksums and length field; `info` checks
// them, says so on standard output and warns on standard error about each one
// that does not hold, without failing.
TEST_F(VerbInfoDAT, ChecksTheHeaderAndWarnsAboutWhatDoesNotHold) {
    // `failing` lists the checks that must be reported wrong; every key absent from it must be
    // reported ok.
    struct Case {
        std::string name;
        std::function<void(Bytes&)> damage;
        std::vector<std::string> failing; // among headerChecksum, payloadChecksum, payloadLength
    };
    const Case cases[] = {
        {"intact.dat", [](Bytes&) {}, {}},
        {"header-sum.dat", [](Bytes& f) { f[127] ^= 0x01; }, {"headerChecksum"}},
        {"payload.dat", [](Bytes& f) { f[200] ^= 0x01; }, {"payloadChecksum"}},
        {"payload-sum.dat",
         [](Bytes& f) {
             // Puts 7 in the four bytes at offset 40, then reseals byte 127. The header sum still
             // holds, and only the payload checksum is expected to fail.
             setLittleEndian32(f, 40, 7);
             resealHeader(f);
         },
         {"payloadChecksum"}},
        {"length.dat",
         [](Bytes& f) {
             // Puts 1048576 in the four bytes at offset 44 and reseals, so the length field alone
             // is expected to fail.
             setLittleEndian32(f, 44, 1048576);
             resealHeader(f);
         },
         {"payloadLength"}},
        {"title-and-payload.dat",
         [](Bytes& f) {
             // Neither change is resealed. The header byte breaks the header sum and the flipped
             // bit at 5000 breaks the payload sum, so two warnings are expected.
             f[68] = 'X';
             f[5000] ^= 0x10;
         },
         {"headerChecksum", "payloadChecksum"}},
    };
    // Maps each JSON key to the label that starts its text row.
    const std::pair<std::string, std::string> labels[] = {
        {"headerChecksum", "Header checksum"},
        {"payloadChecksum", "Payload checksum"},
        {"payloadLength", "Length field"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = writeDAT(c.name, c.damage);
        const auto fails = [&](const std::string& key) {
            return std::find(c.failing.begin(), c.failing.end(), key) != c.failing.end();
        };

        const auto text = tintwell::testing::runCli({"info", path.string()});
        // A failed check is only a warning: the exit status stays 0.
        EXPECT_EQ(text.status, 0) << text.err;
        // Each failing check writes exactly one stderr line, so counting newlines checks the
        // number of warnings; the intact file must leave stderr empty.
        EXPECT_EQ(static_cast<size_t>(std::count(text.err.begin(), text.err.end(), '\n')), c.failing.size())
            << text.err;
        for (const auto& [key, label] : labels) {
            // Rows read, for example, "Header checksum: wrong". The leading newline in the search
            // makes the row start a line.
            const std::string row = label + (fails(key) ? ": wrong" : ": ok");
            EXPECT_NE(text.out.find("\n" + row), std::string::npos) << row << "\n" << text.out;
            std::string lowered = label;
            // The warning uses the label with a lowercase first letter, for example "header
            // checksum".
            lowered[0] = static_cast<char>(std::tolower(lowered[0]));
            EXPECT_EQ(text.err.find("warning: " + path.string() + ": " + lowered) != std::string::npos,
                      fails(key))
                << text.err;
        }

        const auto json = tintwell::testing::runCli({"info", "--json", path.string()});
        EXPECT_EQ(json.status, 0);
        // JSON mode reports the checks only in `fileChecks`, with nothing on stderr.
        EXPECT_EQ(json.err, "");
        const Dictionary checks = Dictionary::parse(json.out)["fileChecks"];
        for (const auto& [key, label] : labels)
            EXPECT_EQ(checks[key]["holds"], !fails(key)) << key << " " << checks.dump();
    }
}

TEST_F(VerbInfoDAT, OtherFormatsHaveNoFileChecks) {
    const fs::path cube = folder / "plain.cube";
    // A minimal size-2 cube: eight rows, one per lattice point.
    std::ofstream(cube) << "LUT_3D_SIZE 2\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n";
    const auto json = tintwell::testing::runCli({"info", "--json", cube.string()});
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_FALSE(Dictionary::parse(json.out).contains("fileChecks"));
    const auto text = tintwell::testing::runCli({"info", cube.string()});
    EXPECT_EQ(text.out.find("checksum"), std::string::npos) << text.out;
}

TEST(VerbInfo, PerChannelDomainsAreRefusedWithANote) {
    // This test has no fixture folder, so the file lives directly in the temp directory. It is
    // removed right after the run, before any assertion can stop the test.
    const fs::path path = fs::temp_directory_path() / ("tintwell-domain-" + std::to_string(::getpid()) + ".cube");
    // DOMAIN_MAX gives the green channel 2 and the others 1. These three values differ, which is
    // the case the note describes.
    std::ofstream(path) << "LUT_3D_SIZE 2\nDOMAIN_MIN 0 0 0\nDOMAIN_MAX 1 2 1\n"
                           "0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n";
    const auto result = tintwell::testing::runCli({"info", path.string()});
    fs::remove(path);
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("CubeParserError: DOMAIN_MAX invalid."), std::string::npos) << result.err;
    // The note must start on its own line after the parser's error.
    EXPECT_NE(result.err.find("\nnote: a domain line whose three values differ is a per-channel domain"),
              std::string::npos)
        << result.err;
}
