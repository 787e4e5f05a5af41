// MatchLight files: a pre-LUT in cube-index units and a cube, read as one
// cube; read only and never registered, so only a caller that names the
// formatter reaches it.
#include <cstdio>

#include <gtest/gtest.h>

#include "../model/LUTTestSupport.h"
#include "TextFormatTestSupport.h"
#include "lut/formats/formatters/LUTFormatterCube.h"
#include "lut/formats/formatters/LUTFormatterMatchLight.h"
#include "lut/model/LUT3D.h"

namespace tintwell {
namespace {

// The formatter is reached only through this shared instance, because the registry by ID and by
// extension does not list it.
const LUTFormatterMatchLight& matchLight() {
    return LUTFormatterMatchLight::shared();
}

// An affine cube: interpolation reproduces it exactly between the nodes.
LUTColor affine(const LUTColor& c) {
    // For example, white maps to affine(1, 1, 1) = (0.7, 0.8, 0.4).
    return {0.2 + 0.5 * c.red(), 0.9 * c.green() - 0.1 * c.blue(), 0.3 * c.blue() + 0.1 * c.red()};
}

double squared(double x) {
    return x * x;
}

std::string line(double r, double g, double b) {
    char text[96];
    // Eight decimals make every line predictable, so the failure cases can find one exactly by its
    // text, such as "0.22222222 0.22222222 0.22222222".
    std::snprintf(text, sizeof text, "%.8f %.8f %.8f\n", r, g, b);
    return text;
}

// A file whose pre-LUT squares each channel (stored in cube-index units) and
// whose cube holds affine(), blue fastest.
std::string matchLightText(size_t preLUTSize, size_t cubeSize, const std::string& between = "") {
    std::string text = "# LightIllusion MatchLight\n# lutSize " + std::to_string(preLUTSize) +
                       "\n# cubeSize " + std::to_string(cubeSize) + "\n# LUT\n";
    const double top = static_cast<double>(cubeSize - 1);
    for (size_t i = 0; i < preLUTSize; ++i) {
        const double x = squared(double(i) / double(preLUTSize - 1)) * top;
        text += line(x, x, x);
    }
    text += between + "# CUBE\n";
    for (size_t n = 0; n < cubeSize * cubeSize * cubeSize; ++n) {
        const LUTColor out = affine({double(n / (cubeSize * cubeSize)) / top,
                                     double((n / cubeSize) % cubeSize) / top, double(n % cubeSize) / top});
        text += line(out.red(), out.green(), out.blue());
    }
    return text;
}

class LUTFormatterMatchLightFiles : public testing::TemporaryFolderTest {
  protected:
    // What the open entry for a named reader reports.
    std::string report(const std::string& text) {
        LUTError error;
        // The file is opened through the entry that takes a formatter by name, the only route that
        // reaches this reader.
        if (LUTFromURLWithFormatter(write("look.mlc", text), matchLight(), &error)) return "(read)";
        return error.errorName() + ": " + error.localizedDescription();
    }
};

TEST(LUTFormatterMatchLightIdentity, ReadOnlyAndReachedOnlyByName) {
    EXPECT_EQ(matchLight().formatterID(), "matchLight");
    EXPECT_EQ(matchLight().formatterName(), "LightIllusion MatchLight 3D LUT");
    EXPECT_EQ(matchLight().fileExtensions(), std::vector<std::string>{"mlc"});
    EXPECT_EQ(matchLight().utiString(), "com.lightillusion.mlc");
    EXPECT_EQ(matchLight().formatterRole(), LUTFormatterRole::ReadOnly);
    EXPECT_EQ(matchLight().outputType(), LUTFormatterOutputType::None);
    EXPECT_EQ(matchLight().defaultOptions(),
              (Dictionary{{"matchLight", {{"fileTypeVariant", "MatchLight"}}}}));

    // Lookup by ID and by extension do not find the formatter, while LUTFormatterClassWithID does,
    // case-sensitively. The generic data entry with id "matchLight" returns null.
    EXPECT_EQ(LUTFormatter::LUTFormatterWithID("matchLight"), nullptr);
    EXPECT_TRUE(LUTFormatter::LUTFormattersForFileExtension("mlc").empty());
    EXPECT_EQ(LUTFormatter::LUTFormatterClassWithID("matchLight"), &matchLight());
    EXPECT_EQ(LUTFormatter::LUTFormatterClassWithID("cube"), &LUTFormatterCube::shared());
    EXPECT_EQ(LUTFormatter::LUTFormatterClassWithID("MatchLight"), nullptr);
    EXPECT_EQ(LUTFormatter::LUTFormatterClassWithID("nothing"), nullptr);
    EXPECT_EQ(LUT::LUTFromData(testing::bytesOf(matchLightText(4, 3)), "matchLight"), nullptr);
}

TEST(LUTFormatterMatchLightReading, PreLUTThenCubeAsOneCube) {
    const LUTPtr lut = matchLight().LUTFromString(matchLightText(5, 3));
    ASSERT_EQ(lut->archiveKind(), "LUT3D");
    // The combined cube has the larger size, so its nodes are the pre-LUT's
    // entries: cube(pre-LUT(x)) exactly.
    ASSERT_EQ(lut->size(), 5u);
    EXPECT_EQ(lut->inputLowerBound(), 0.0);
    EXPECT_EQ(lut->inputUpperBound(), 1.0);
    testing::forEachPoint(5, [&](size_t r, size_t g, size_t b) {
        const LUTColor x = lut->identityColorAtR(r, g, b);
        const LUTColor expected = affine({squared(x.red()), squared(x.green()), squared(x.blue())});
        testing::expectColorNear(*lut->colorAtR(r, g, b), expected, 1e-7);
    });
    // A pre-LUT value of cube size less one is the top of the cube.
    testing::expectColorNear(*lut->colorAtR(4, 4, 4), affine({1, 1, 1}), 1e-9);
    EXPECT_EQ(lut->passthroughFileOptions(), matchLight().defaultOptions());
}

TEST(LUTFormatterMatchLightReading, LineEndsOfEveryKindReadAlike) {
    const std::string text = matchLightText(4, 3);
    const LUTPtr expected = matchLight().LUTFromString(text);
    // Every "\n" is replaced by CR LF and then by a lone CR, and each version must give the same
    // lattice as the original.
    for (const char* lineEnd : {"\r\n", "\r"}) {
        std::string other;
        for (char c : text)
            other += c == '\n' ? std::string(lineEnd) : std::string(1, c);
        testing::expectSameLattice(*matchLight().LUTFromString(other), *expected);
    }
}

TEST_F(LUTFormatterMatchLightFiles, FailuresAreNamedThroughTheNamedReaderEntry) {
    const std::string valid = matchLightText(4, 3);
    const auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = valid;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    const std::string parser = "MatchLightParserError: ";
    struct Case {
        std::string name;
        std::string text;
        std::string report;
    };
    // The "not text" length of 14 covers the 12 bytes of "# lutSize 4\n" plus the two non-UTF-8
    // bytes. A cube size of 256 is accepted, but a 3-point file's lines run out. The last 40 bytes
    // removed leave the cube incomplete.
    const Case cases[] = {
        {"valid", valid, "(read)"},
        {"no data", "# lutSize 4\n# cubeSize 3\n# CUBE\n", parser + "Couldn't find start of LUT data lines."},
        {"no pre-LUT size", replaced("# lutSize 4", "# size 4"), parser + "Couldn't find LUT sizes."},
        {"no cube size", replaced("# cubeSize 3", "# size 3"), parser + "Couldn't find LUT sizes."},
        {"no cube marker", replaced("# CUBE", "# cube"), parser + "Couldn't find LUT sizes."},
        {"not text", std::string("# lutSize 4\n\xFF\xFE", 14), parser + "Couldn't find LUT sizes."},
        // Lines 5 to 8 are the pre-LUT, 10 to 36 the cube. A first line
        // that is not three numbers is not where a block starts.
        {"NaN in the pre-LUT", replaced("0.22222222 0.22222222 0.22222222", "0 nan 0"),
         "MatchLightReadError: NaN detected at line 6"},
        {"NaN in the cube", replaced("0.20000000 -0.05000000 0.15000000", "0.2 0 inf"),
         "MatchLightReadError: NaN detected at line 11"},
        {"overflowing value", replaced("0.20000000 0.00000000 0.00000000", "0.2 0 1e999"),
         "MatchLightReadError: NaN detected at line 10"},
        // Beyond the format's own failures: sizes that no file can mean,
        // refused before anything is allocated, and files that end early.
        {"absurd cube size", replaced("# cubeSize 3", "# cubeSize 100000"),
         parser + "Size parameter is invalid."},
        {"absurd pre-LUT size", replaced("# lutSize 4", "# lutSize 99999999999"),
         parser + "Size parameter is invalid."},
        {"one-point cube", replaced("# cubeSize 3", "# cubeSize 1"), parser + "Size parameter is invalid."},
        {"size without a number", replaced("# cubeSize 3", "# cubeSize"),
         parser + "Size parameter is invalid."},
        {"largest cube, tiny file", replaced("# cubeSize 3", "# cubeSize 256"),
         parser + "Incomplete data lines"},
        {"cube cut short", valid.substr(0, valid.size() - 40), parser + "Incomplete data lines"},
        {"byte-order mark", "\xEF\xBB\xBF" + valid,
         parser + "The file starts with a UTF-8 byte-order mark, which MatchLight files don't have."},
    };
    // Each report must match exactly, so the error names and descriptions are checked whole, not
    // in part.
    for (const auto& c : cases)
        EXPECT_EQ(report(c.text), c.report) << c.name;
}

TEST_F(LUTFormatterMatchLightFiles, ReaderCheckWantsTextWithBothSizeWords) {
    struct Case {
        std::string name;
        std::string content;
        bool valid;
    };
    // The extension is matched without regard to case, and the content must be text holding both
    // size words. The "not-text" content is 11 ASCII bytes plus 0xFF, which makes its length 12.
    const Case cases[] = {
        {"look.mlc", matchLightText(4, 3), true},
        {"LOOK.MLC", matchLightText(4, 3), true},
        {"no-cube-size.mlc", "# lutSize 4\n0 0 0\n", false},
        {"not-text.mlc", std::string("lutS cubeS \xFF", 12), false},
        {"look.txt", matchLightText(4, 3), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(matchLight().isValidReaderForURL(write(c.name, c.content)), c.valid) << c.name;
    // Detection never offers it.
    LUTError error;
    // Detection by URL ignores even a valid .mlc file and reports LUTFormatterNotFound.
    EXPECT_EQ(LUT::LUTFromURL(write("found.mlc", matchLightText(4, 3)), &error), nullptr);
    EXPECT_EQ(error.errorName(), "LUTFormatterNotFound");
}

} // namespace
} // namespace tintwell
