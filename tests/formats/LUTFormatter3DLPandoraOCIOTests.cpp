// 3DL and Pandora files cross-checked against OpenColorIO, which reads both
// (Pandora also as Apple Color .mga) and writes 3DL as "flame" and "lustre":
// files we write must give OpenColorIO our outputs, and files it bakes must
// give us its outputs.
#include <cstdlib>
#include <fstream>
#include <random>

#include <gtest/gtest.h>

#include "../model/LUTTestSupport.h"
#include "OCIOTestSupport.h"
#include "TextFormatTestSupport.h"
#include "lut/formats/formatters/LUTFormatter3DL.h"
#include "lut/formats/formatters/LUTFormatterAppleColor.h"
#include "lut/formats/formatters/LUTFormatterCube.h"
#include "lut/formats/formatters/LUTFormatterPandora.h"
#include "lut/model/LUT3D.h"
#include "lut/model/LUTError.h"

namespace tintwell {
namespace {

using testing::cubeFrom;
using testing::twisted;

#ifdef TINTWELL_HAVE_OPENCOLORIO

// Outputs that reach 1.0 in every channel: OpenColorIO tells a 3DL file's bit
// depth from its largest value.
LUTColor curved(const LUTColor& c) {
    // At input (1, 1, 1) every channel is exactly 1: red is 1^0.8, green is 0.5 + 0.5, and blue is
    // 1 × (0.7 + 0.3).
    return {std::pow(c.red(), 0.8), 0.5 * c.green() + 0.5 * c.blue() * c.blue(),
            c.blue() * (0.7 + 0.3 * c.red())};
}

// Fixture over testing::TemporaryFolderTest. It writes files into a per-test folder, reads them
// back with our readers and with OpenColorIO, and compares outputs sample by sample.
class IntegerCubeOCIOCrossCheck : public testing::TemporaryFolderTest {
  protected:
    std::filesystem::path write(const LUTFormatter& formatter, const LUT& lut, const Dictionary& options,
                                const std::string& name) const {
        // Serialises the LUT with dataFromLUT and the formatter-keyed options, then stores the
        // bytes under name in the temporary folder.
        return TemporaryFolderTest::write(name, formatter.dataFromLUT(lut, options));
    }

    // OpenColorIO's output for every input (tetrahedral, as ours).
    static std::vector<LUTColor> ocioOutputs(const std::filesystem::path& path,
                                             const std::vector<LUTColor>& inputs) {
        // Both sides interpolate tetrahedrally, so any differences come from the file contents and
        // not from the interpolation.
        return testing::ocioOutputs(path, inputs, OCIO::INTERP_TETRAHEDRAL);
    }

    // The lattice corners and random points in [0, 1].
    static std::vector<LUTColor> samples() {
        // The eight lattice corners come first, then 200 seeded points. The fixed seed 13 gives
        // the same samples on every run. Each coordinate is narrowed to float first.
        std::vector<LUTColor> result;
        for (double r : {0.0, 1.0})
            for (double g : {0.0, 1.0})
                for (double b : {0.0, 1.0})
                    result.emplace_back(r, g, b);
        std::mt19937 random(13);
        std::uniform_real_distribution<double> spread(0.0, 1.0);
        for (int i = 0; i < 200; ++i)
            result.emplace_back(float(spread(random)), float(spread(random)), float(spread(random)));
        return result;
    }

    // Compares channel by channel. The first miss ends this helper with a fatal failure, and the
    // message names the file and the sample index.
    static void expectSameOutputs(const LUT& ours, const std::filesystem::path& path, double tolerance) {
        const auto inputs = samples();
        const auto theirs = ocioOutputs(path, inputs);
        for (size_t i = 0; i < inputs.size(); ++i) {
            const LUTColor mine = ours.colorAtColor(inputs[i]);
            ASSERT_NEAR(mine.red(), theirs[i].red(), tolerance) << path << " sample " << i;
            ASSERT_NEAR(mine.green(), theirs[i].green(), tolerance) << path << " sample " << i;
            ASSERT_NEAR(mine.blue(), theirs[i].blue(), tolerance) << path << " sample " << i;
        }
    }
};

// Options are keyed by the formatter ID "pandora", holding the variant and the integer maximum
// that sets the depth.
Dictionary pandoraOptions(int maximum) {
    return Dictionary{{"pandora", {{"fileTypeVariant", "Pandora"}, {"integerMaxOutput", maximum}}}};
}

// Same shape under "3dl", adding lutSize for the lattice size.
Dictionary options3DL(const char* variant, int maximum, int size) {
    return Dictionary{
        {"3dl", {{"fileTypeVariant", variant}, {"integerMaxOutput", maximum}, {"lutSize", size}}}};
}

// The read-back LUT must match OpenColorIO to 2e-6, since both read the same integers. The LUT
// written must match within one integer step plus 2e-6: for maximum 4095 that is about 0.000244.
TEST_F(IntegerCubeOCIOCrossCheck, Every3DLVariantWeWriteReadsTheSameInOpenColorIO) {
    struct Case {
        Dictionary options;
        size_t size;
        double step;
    };
    const Case cases[] = {
        {options3DL("Lustre", 4095, 17), 17, 1.0 / 4095},  {options3DL("Lustre", 65535, 33), 33, 1.0 / 65535},
        {options3DL("Flame", 1023, 32), 32, 1.0 / 1023},   {options3DL("Flame", 4095, 32), 32, 1.0 / 4095},
        {options3DL("Flame", 65535, 32), 32, 1.0 / 65535}, {options3DL("Nuke", 4095, 32), 32, 1.0 / 4095},
        {options3DL("Nuke", 65535, 64), 64, 1.0 / 65535},  {options3DL("Legacy", 4095, 33), 33, 1.0 / 4095},
    };
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options.dump());
        const auto lut = cubeFrom(c.size, 0, 1, curved);
        const auto path =
            write(LUTFormatter3DL::shared(), *lut, c.options, "ours" + std::to_string(number++) + ".3dl");
        LUTError error;
        const LUTPtr back = LUT::LUTFromURL(path, &error);
        ASSERT_NE(back, nullptr) << error.localizedDescription();
        // The same integers read the same (single precision aside), and they
        // hold the LUT we wrote within the written precision.
        expectSameOutputs(*back, path, 2e-6);
        expectSameOutputs(*lut, path, c.step + 2e-6);
    }
}

// A grade that leaves [0, 1] on both sides, its largest output about 1.2:
// within twice the white of every depth, so the depth stays decidable.
LUTColor lifted(const LUTColor& c) {
    // Red runs from -0.1 at input 0 to 1.2 at input 1. Blue at (1, 1, 1) is 0.7 + 0.3 + 0.2 = 1.2.
    return {1.3 * std::pow(c.red(), 0.8) - 0.1, 0.5 * c.green() + 0.7 * c.blue() * c.blue() - 0.05,
            c.blue() * (0.7 + 0.3 * c.red()) + 0.2 * c.green() * c.red()};
}

// The identity grade is run for every case beside the lifted one.
LUTColor unchanged(const LUTColor& c) {
    return c;
}

// Header lines replaced in a file's text: what other applications write over
// the same data.
std::string withHeaderLine(std::string text, const std::string& line, const std::string& replacement) {
    // Replaces only the first match. When the line is absent it records a non-fatal failure and
    // returns the text unchanged, so the case still runs.
    const size_t at = text.find(line);
    if (at == std::string::npos) {
        ADD_FAILURE() << "no line " << line;
        return text;
    }
    return text.replace(at, line.size(), replacement);
}

// Writes count integers spread evenly from 0 to last and rounded. For example, count 3 and last
// 4095 give "0 2048 4095", since 2047.5 rounds away from zero.
std::string spacedIntegers(size_t count, long last) {
    std::string text;
    for (size_t i = 0; i < count; ++i)
        text += (i ? " " : "") + std::to_string(std::lround(double(i) * double(last) / double(count - 1)));
    return text;
}

// Each case writes our file, may swap one header line, and then checks three things: the variant
// and depth we infer, agreement with OpenColorIO, and closeness to the LUT written. For "16-bit
// mesh, 12-bit data", the header says 16 but the file is expected to read at depth 4095.
TEST_F(IntegerCubeOCIOCrossCheck, ThreeDLFilesReadAsOpenColorIOReadsThemWhateverTheirHeaderSays) {
    struct Case {
        const char* name;
        Dictionary options; // written by us at this depth,
        size_t size;
        std::string line, replacement; // then this header line replaced
        const char* variant;           // read back as
        int depth;
    };
    const Case cases[] = {
        {"Nuke for Flame, 10-bit shaper and data", options3DL("Flame", 1023, 32), 32, "", "", "Flame", 1023},
        {"Nuke for Flame at 17 points", options3DL("Legacy", 1023, 17), 17, "", "", "Legacy", 1023},
        {"16-bit mesh, 12-bit data", options3DL("Lustre", 4095, 17), 17, "Mesh 4 12", "Mesh 4 16", "Lustre",
         4095},
        {"10-bit mesh, 16-bit data", options3DL("Lustre", 65535, 17), 17, "Mesh 4 16", "Mesh 4 10", "Lustre",
         65535},
        {"12-bit shaper, 16-bit data", options3DL("Nuke", 65535, 32), 32, spacedIntegers(32, 65535),
         spacedIntegers(32, 4095), "Nuke", 65535},
        {"Lustre 12", options3DL("Lustre", 4095, 33), 33, "", "", "Lustre", 4095},
        {"Lustre 16", options3DL("Lustre", 65535, 17), 17, "", "", "Lustre", 65535},
        {"Legacy", options3DL("Legacy", 4095, 17), 17, "", "", "Legacy", 4095},
        {"Flame 10", options3DL("Flame", 1023, 32), 32, "", "", "Flame", 1023},
        {"Flame 12", options3DL("Flame", 4095, 32), 32, "", "", "Flame", 4095},
        {"Flame 16", options3DL("Flame", 65535, 32), 32, "", "", "Flame", 65535},
    };
    int number = 0;
    for (const auto& c : cases) {
        // Both grades come from one list of function pointers. The comparison with lifted picks
        // the trace label.
        for (const auto& grade : {lifted, unchanged}) {
            SCOPED_TRACE(std::string(c.name) + (grade == lifted ? ", graded" : ", identity"));
            const auto lut = cubeFrom(c.size, 0, 1, grade);
            std::string text = LUTFormatter3DL::shared().stringFromLUT(*lut, c.options);
            // Cases with an empty line keep the file exactly as our formatter wrote it.
            if (!c.line.empty()) text = withHeaderLine(text, c.line, c.replacement);
            const auto path = TemporaryFolderTest::write("file" + std::to_string(number++) + ".3dl", text);
            LUTError error;
            const LUTPtr back = LUT::LUTFromURL(path, &error);
            ASSERT_NE(back, nullptr) << error.localizedDescription();
            // The variant and depth we inferred are kept in passthroughFileOptions under "3dl".
            EXPECT_EQ(back->passthroughFileOptions()["3dl"]["fileTypeVariant"], c.variant);
            EXPECT_EQ(back->passthroughFileOptions()["3dl"]["integerMaxOutput"], c.depth);
            expectSameOutputs(*back, path, 2e-6);
            // And both hold the LUT written, within a step of its depth.
            expectSameOutputs(*lut, path, 1.0 / c.depth + 2e-6);
        }
    }
}

// These files are built by hand, so the data stays below OpenColorIO's threshold whatever header
// they carry.
TEST_F(IntegerCubeOCIOCrossCheck, ThreeDLDataTooDarkToTellTheirDepthKeepTheHeaderDepth) {
    // OpenColorIO refuses a 3DL file whose largest value is below 128 as
    // probably another format; we read it at the depth its header gives.
    struct Case {
        std::string header;
        long largest;
        int depth;
    };
    // The first header names a 12-bit mesh and the second a 16-bit mesh. The third has only a
    // shaper line up to 4095.
    const Case cases[] = {
        {"3DMESH\nMesh 4 12\n" + spacedIntegers(17, 1024), 0, 4095},
        {"3DMESH\nMesh 4 16\n" + spacedIntegers(17, 1024), 127, 65535},
        {spacedIntegers(17, 4095), 100, 4095},
    };
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header.substr(0, 20) + " " + std::to_string(c.largest));
        // The lattice inputs lie in [0, 1]. Red therefore reaches largest and green half of it,
        // while blue stays 0.
        const auto dark = cubeFrom(17, 0, 1, [&](const LUTColor& x) {
            return LUTColor(x.red() * c.largest, x.green() * c.largest * 0.5, 0);
        });
        std::string text = c.header + "\n\n";
        // Writes the 17³ data lines with blue varying fastest: n = 290 gives r = 1, g = 0, b = 1,
        // since 289 = 17 × 17. Values are cut to whole numbers by long.
        for (size_t n = 0; n < 17 * 17 * 17; ++n) {
            const LUTColor color = *dark->colorAtR(n / 289, n / 17 % 17, n % 17);
            text += std::to_string(long(color.red())) + " " + std::to_string(long(color.green())) + " 0\n";
        }
        const auto path = TemporaryFolderTest::write("dark" + std::to_string(number++) + ".3dl", text);
        // OpenColorIO must refuse the file, which proves the data lies below its threshold.
        EXPECT_THROW(ocioOutputs(path, samples()), OCIO::Exception);
        LUTError error;
        const LUTPtr ours = LUT::LUTFromURL(path, &error);
        ASSERT_NE(ours, nullptr) << error.localizedDescription();
        EXPECT_EQ(ours->passthroughFileOptions()["3dl"]["integerMaxOutput"], c.depth);
        // Lattice point (16, 16, 0) has red input 1, so red reads back as largest / depth; for
        // example 127 / 65535.
        EXPECT_EQ(ours->colorAtR(16, 16, 0)->red(), double(c.largest) / c.depth);
        // Green was truncated on writing: 127 × 0.5 = 63.5 becomes 63, so the expected value
        // truncates too.
        EXPECT_EQ(ours->colorAtR(16, 16, 0)->green(), double(long(c.largest * 0.5)) / c.depth);
    }
}

// Pandora (.m3d) and Apple Color (.mga) files are written at three depths. The options read back
// must equal those written, so the variant and the depth survive the round trip.
TEST_F(IntegerCubeOCIOCrossCheck, PandoraAndAppleColorFilesWeWriteReadTheSameInOpenColorIO) {
    const auto lut = cubeFrom(17, 0, 1, twisted);
    int number = 0;
    for (int maximum : {65535, 4095, 1023}) {
        const Dictionary pandora{
            {"pandora", {{"fileTypeVariant", "Pandora"}, {"integerMaxOutput", maximum}}}};
        const Dictionary apple{{"appleColor", {{"fileTypeVariant", "Apple"}, {"integerMaxOutput", maximum}}}};
        // Each tuple pairs a formatter with its options and the extension by which the file is
        // read back.
        for (const auto& [formatter, options, extension] :
             {std::tuple<const LUTFormatter*, Dictionary, const char*>{&LUTFormatterPandora::shared(),
                                                                       pandora, ".m3d"},
              {&LUTFormatterAppleColor::shared(), apple, ".mga"}}) {
            SCOPED_TRACE(options.dump());
            const auto path = write(*formatter, *lut, options, "ours" + std::to_string(number++) + extension);
            LUTError error;
            const LUTPtr back = LUT::LUTFromURL(path, &error);
            ASSERT_NE(back, nullptr) << error.localizedDescription();
            EXPECT_EQ(back->passthroughFileOptions(), options);
            expectSameOutputs(*back, path, 2e-6);
            expectSameOutputs(*lut, path, 1.0 / maximum + 2e-6);
        }
    }
}

// Pandora files with aligned columns, as OpenColorIO's own sample file has
// them: runs of spaces between the columns and right-aligned numbers.
TEST_F(IntegerCubeOCIOCrossCheck, PandoraFilesWithAlignedColumnsReadTheSameInOpenColorIO) {
    const auto lut = cubeFrom(9, 0, 1, curved);
    const std::string tabbed = LUTFormatterPandora::shared().stringFromLUT(*lut, pandoraOptions(4095));
    std::string aligned;
    size_t lineNumber = 0;
    // Splits the text on newlines and also visits the piece after the last one. The loop ends once
    // start passes the end of the text.
    for (size_t start = 0; start <= tabbed.size();) {
        size_t end = tabbed.find('\n', start);
        if (end == std::string::npos) end = tabbed.size();
        std::string line = tabbed.substr(start, end - start);
        // The first seven lines are header lines whose tabs become spaces. Each later line is
        // parsed as four integers and reprinted in padded columns: index 3 and red 4095 give "3
        // 4095".
        if (lineNumber++ >= 7) { // a data line: index, red, green, blue
            long index, red, green, blue;
            ASSERT_EQ(std::sscanf(line.c_str(), "%ld %ld %ld %ld", &index, &red, &green, &blue), 4) << line;
            char padded[64];
            std::snprintf(padded, sizeof padded, "%-4ld %5ld   %5ld  %5ld", index, red, green, blue);
            line = padded;
        } else {
            for (char& c : line)
                if (c == '\t') c = ' ';
        }
        aligned += line + "\n";
        start = end + 1;
    }
    // Makes sure the rewrite really produced runs of spaces, or the test would check nothing
    // beyond the tabbed file.
    ASSERT_NE(aligned.find("   "), std::string::npos);
    const auto path = TemporaryFolderTest::write("aligned.m3d", Bytes(aligned.begin(), aligned.end()));
    LUTError error;
    const LUTPtr back = LUT::LUTFromURL(path, &error);
    ASSERT_NE(back, nullptr) << error.localizedDescription();
    EXPECT_EQ(back->passthroughFileOptions(), pandoraOptions(4095));
    expectSameOutputs(*back, path, 2e-6);
    expectSameOutputs(*lut, path, 1.0 / 4095 + 2e-6);
}

#ifdef TINTWELL_OCIOBAKELUT_PATH

// Runs only where the ociobakelut path was given at build time. It bakes 9-point High Precision
// .cube sources into 3DL at several sizes. It expects size 32 from "flame" as the Flame variant,
// 17 or 33 from "flame" as Legacy, and all "lustre" files as Lustre.
TEST_F(IntegerCubeOCIOCrossCheck, ThreeDLFilesBakedByOpenColorIOReadTheSame) {
    // ociobakelut writes 12-bit data, clamped to [0, 1]. A dark LUT's largest
    // value is then below 2048, and OpenColorIO reads its own file as 10-bit,
    // four times brighter; we read it as it does, so the file means one thing.
    const auto dim = [](const LUTColor& c) {
        // The largest output is 0.45, and 0.45 × 4095 ≈ 1843, under 2048; this makes the 1023
        // depth expected for dimSource.
        return LUTColor(0.45 * c.red(), 0.3 * c.green(), 0.4 * c.blue());
    };
    const Dictionary highPrecision{{"cube", {{"fileTypeVariant", "High Precision"}}}};
    const auto twistedSource =
        write(LUTFormatterCube::shared(), *cubeFrom(9, 0, 1, twisted), highPrecision, "twisted.cube");
    const auto liftedSource =
        write(LUTFormatterCube::shared(), *cubeFrom(9, 0, 1, lifted), highPrecision, "lifted.cube");
    const auto dimSource =
        write(LUTFormatterCube::shared(), *cubeFrom(9, 0, 1, dim), highPrecision, "dim.cube");
    struct Case {
        std::filesystem::path source;
        std::string format;
        int size;
        const char* variant;
        int depth;
    };
    const Case cases[] = {
        {twistedSource, "flame", 17, "Legacy", 4095},  {twistedSource, "flame", 32, "Flame", 4095},
        {twistedSource, "flame", 33, "Legacy", 4095},  {twistedSource, "lustre", 17, "Lustre", 4095},
        {twistedSource, "lustre", 33, "Lustre", 4095}, {liftedSource, "flame", 32, "Flame", 4095},
        {liftedSource, "lustre", 17, "Lustre", 4095},  {dimSource, "flame", 17, "Legacy", 1023},
        {dimSource, "lustre", 33, "Lustre", 1023}};
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source.filename().string() + " " + c.format + " " + std::to_string(c.size));
        const auto baked = folder_ / ("baked" + std::to_string(number++) + ".3dl");
        // Paths are single-quoted so spaces survive the shell. All output is discarded, leaving
        // only the exit status to check.
        const std::string command = std::string(TINTWELL_OCIOBAKELUT_PATH) + " --lut '" + c.source.string() +
                                    "' --format " + c.format + " --cubesize " + std::to_string(c.size) +
                                    " '" + baked.string() + "' > /dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        LUTError error;
        const LUTPtr ours = LUT::LUTFromURL(baked, &error);
        ASSERT_NE(ours, nullptr) << error.localizedDescription();
        // The baked file must keep the requested cube size, not the 9 points of its source.
        EXPECT_EQ(ours->size(), size_t(c.size));
        EXPECT_EQ(ours->passthroughFileOptions()["3dl"]["fileTypeVariant"], c.variant);
        EXPECT_EQ(ours->passthroughFileOptions()["3dl"]["integerMaxOutput"], c.depth);
        // Only OpenColorIO's reading is compared, since the baked data are clamped and resampled
        // from the source.
        expectSameOutputs(*ours, baked, 2e-6);
    }
}

#endif

#else

// Stands in for the suite when OpenColorIO was not found, so the run reports it as skipped.
TEST(IntegerCubeOCIOCrossCheck, Skipped) {
    GTEST_SKIP() << "OpenColorIO was not found when building the tests";
}

#endif

} // namespace
} // namespace tintwell
