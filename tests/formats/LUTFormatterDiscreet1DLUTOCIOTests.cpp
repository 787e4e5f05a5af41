// Discreet 1D files cross-checked against OpenColorIO, which reads them the
// way Autodesk's products do: curves we write, in either flavour and at every
// length, must give OpenColorIO our outputs, and files in the forms other
// writers use (half-float entries, tables indexed by half floats, tabs in the
// "LUT:" line) must read here as there.
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <random>

#include <gtest/gtest.h>

#include "OCIOTestSupport.h"
#include "TextFormatTestSupport.h"
#include "lut/formats/formatters/LUTFormatterDiscreet1DLUT.h"
#include "lut/formats/formatters/LUTHalfFloatCurves.h"
#include "lut/model/LUT1D.h"
#include "lut/model/LUTError.h"

#ifdef TINTWELL_HAVE_OPENCOLORIO
// Half floats as OpenEXR computes them, without its lookup table (no library
// to link).
#define IMATH_HALF_NO_LOOKUP_TABLE
#include <Imath/half.h>
#endif

namespace tintwell {
namespace {

#ifdef TINTWELL_HAVE_OPENCOLORIO

class Discreet1DOCIOCrossCheck : public testing::TemporaryFolderTest {
  protected:
    // OpenColorIO's output for every input (linear, as ours).
    static std::vector<LUTColor> ocioOutputs(const std::filesystem::path& path,
                                             const std::vector<LUTColor>& inputs) {
        return testing::ocioOutputs(path, inputs, OCIO::INTERP_LINEAR);
    }

    // The ends, then random inputs, rounded to single precision as
    // OpenColorIO sees them.
    static std::vector<LUTColor> sampleInputs() {
        std::vector<LUTColor> samples = {{0, 0, 0}, {1, 1, 1}, {0, 0.5, 1}};
        std::mt19937 random(5);
        std::uniform_real_distribution<float> spread(0, 1);
        for (int i = 0; i < 300; ++i)
            samples.emplace_back(spread(random), spread(random), spread(random));
        return samples;
    }

    static void expectNear(const LUTColor& mine, const LUTColor& theirs, double tolerance,
                           const std::string& what) {
        EXPECT_NEAR(mine.red(), theirs.red(), tolerance) << what;
        EXPECT_NEAR(mine.green(), theirs.green(), tolerance) << what;
        EXPECT_NEAR(mine.blue(), theirs.blue(), tolerance) << what;
    }
};

// Three different curves, so a swapped channel or a misplaced range shows.
std::shared_ptr<LUT1D> curvedCurves(size_t n) {
    LUT1D::Curve red, green, blue;
    for (size_t i = 0; i < n; ++i) {
        const double x = double(i) / double(n - 1);
        red.push_back(std::pow(x, 2.2));
        green.push_back(std::sqrt(x) * 0.9 + 0.05);
        blue.push_back(0.5 - 0.5 * std::cos(x * 3.14159265358979));
    }
    return LUT1D::LUT1DWithRedCurve(red, green, blue, 0, 1);
}

// A grade over [-0.25, 2] whose outputs stay within [0, 1].
std::shared_ptr<LUT1D> wideGrade() {
    LUT1D::Curve red, green, blue;
    for (int i = 0; i < 226; ++i) {
        const double x = -0.25 + 2.25 * i / 225.0;
        red.push_back(0.1 + 0.4 * x);
        green.push_back(1 / (1 + std::exp(-3 * (x - 0.7))));
        blue.push_back(0.5 + 0.45 * std::sin(x * 2));
    }
    return LUT1D::LUT1DWithRedCurve(red, green, blue, -0.25, 2);
}

TEST_F(Discreet1DOCIOCrossCheck, CurvesWeWriteGiveOpenColorIOOurOutputs) {
    const LUTFormatterDiscreet1DLUT& discreet = LUTFormatterDiscreet1DLUT::shared();
    auto inputs = sampleInputs();
    // Inputs beyond [0, 1] as well: re-bounded curves stay at their ends
    // there, half-indexed tables keep the grade's own domain.
    for (double x : {-0.5, -0.25, -0.1, 1.2, 1.5, 2.0, 3.0})
        inputs.emplace_back(x, 1 - x, x / 2);
    std::vector<Dictionary> layouts;
    for (int maximum : {1023, 4095, 65535})
        for (int channels : {3, 1}) {
            for (int size : {1024, 4096, 65536})
                layouts.push_back({{"discreet", Dictionary{{"fileTypeVariant", "Discreet"},
                                                           {"integerMaxOutput", maximum},
                                                           {"lutSize", size},
                                                           {"lutChannels", channels}}}});
            layouts.push_back({{"discreet", Dictionary{{"fileTypeVariant", "Nuke"},
                                                       {"integerMaxOutput", maximum},
                                                       {"lutChannels", channels}}}});
        }
    int fileNumber = 0;
    for (const auto& source : {std::static_pointer_cast<LUT1D>(curvedCurves(700)), wideGrade()})
        for (const auto& options : layouts) {
            const std::string what = options.dump() + " over " + std::to_string(source->inputLowerBound());
            const double maximum = options["discreet"]["integerMaxOutput"].get<double>();
            const LUTPtr conformed = source->LUTByConformingLUTWithOptions(options);
            const auto path = write("ours" + std::to_string(fileNumber++) + ".lut",
                                    discreet.dataFromLUT(*conformed, options));
            const LUTPtr ours = LUT::LUTFromURL(path);
            ASSERT_NE(ours, nullptr) << what;
            const auto theirs = ocioOutputs(path, inputs);
            // Single-precision arithmetic on both sides of a step.
            constexpr double kFloatNoise = 2e-6;
            // Evenly indexed files hold the same lines for both readers; a
            // half-indexed one comes back here re-sampled within a step.
            const bool halfIndexed = options["discreet"].value("lutSize", 0) == 65536;
            const double readingTolerance = halfIndexed ? 1.0 / maximum + kFloatNoise : kFloatNoise;
            for (size_t i = 0; i < inputs.size(); ++i) {
                // What the file holds, as both readers see it.
                expectNear(ours->colorAtColor(inputs[i]), theirs[i], readingTolerance, what);
                // What we meant to write, within one integer step.
                expectNear(conformed->colorAtColor(inputs[i]), theirs[i], 1.0 / maximum + kFloatNoise, what);
                if (HasFailure()) return;
            }
        }
}

// Entries of a table for `count` inputs, as text lines.
std::string tableLines(size_t count, const std::function<long(size_t)>& entry) {
    std::string text;
    for (size_t i = 0; i < count; ++i)
        text += std::to_string(entry(i)) + "\n";
    return text;
}

TEST_F(Discreet1DOCIOCrossCheck, HeaderFormsOfOtherWritersReadAsOpenColorIOReadsThem) {
    std::mt19937 random(11);
    // Smooth curves with a little noise (OpenColorIO finds its place on a
    // curve in single precision, so a jagged one would differ by slope, not
    // by reading): halves from -8 to 8, or integers within the depth.
    auto halfEntry = [&](size_t count) {
        return [&random, count](size_t i) -> long {
            const double x = double(i % count) / double(count - 1);
            const double noise = std::uniform_real_distribution<double>(-0.01, 0.01)(random);
            return Imath::half(float(16 * x * x - 8 + noise)).bits();
        };
    };
    auto integerEntry = [&](size_t count, long maximum) {
        return [&random, count, maximum](size_t i) -> long {
            const double x = double(i % count) / double(count - 1);
            const long noise = std::uniform_int_distribution<long>(-2, 2)(random);
            const double power = 1 + 0.4 * double(i / count);
            return std::clamp(std::lround(double(maximum) * std::pow(x, power)) + noise, 0L, maximum);
        };
    };
    struct Case {
        std::string header;
        size_t entries;
        std::function<long(size_t)> entry;
    };
    const Case cases[] = {
        {"LUT: 3 5 65536f", 15, halfEntry(5)},
        {"LUT: 1 17 65536F", 17, halfEntry(17)},
        {"LUT:\t3\t1024", 3072, integerEntry(1024, 1023)},
        {"LUT:   1   4096   1024", 4096, integerEntry(4096, 1023)},
        {"lut: 3 256", 768, integerEntry(256, 255)},
        {"LUT: 3 16 4096f", 48, integerEntry(16, 4095)},
        {"LUT: 3 33 65536", 99, integerEntry(33, 65535)},
    };
    auto inputs = sampleInputs();
    for (double x : {-1.0, -0.01, 1.01, 3.0})
        inputs.emplace_back(x, x, x);
    int fileNumber = 0;
    for (const auto& c : cases) {
        const auto path = write("theirs" + std::to_string(fileNumber++) + ".lut",
                                "# written elsewhere\n" + c.header + "\n" + tableLines(c.entries, c.entry));
        LUTError error;
        const LUTPtr ours = LUT::LUTFromURL(path, &error);
        ASSERT_NE(ours, nullptr) << c.header << ": " << error.localizedDescription();
        const auto theirs = ocioOutputs(path, inputs);
        for (size_t i = 0; i < inputs.size(); ++i) {
            // Half entries reach 8; single precision in OpenColorIO.
            expectNear(ours->colorAtColor(inputs[i]), theirs[i], 1e-5, c.header);
            if (HasFailure()) return;
        }
    }
}

TEST_F(Discreet1DOCIOCrossCheck, HalfFloatsAreOpenEXRs) {
    for (uint32_t code = 0; code < 65536; ++code) {
        Imath::half half;
        half.setBits(static_cast<uint16_t>(code));
        const double mine = halfFloatValue(static_cast<uint16_t>(code));
        if (half.isNan()) {
            EXPECT_TRUE(std::isnan(mine)) << code;
        } else {
            ASSERT_EQ(mine, double(float(half))) << code;
        }
    }
}

// A table of 65536 entries indexed by half floats, one curve per channel.
std::string halfIndexedTable(const std::string& header,
                             const std::vector<std::function<long(double)>>& channels) {
    std::string text = "# float curves\n" + header + "\n\n";
    for (const auto& entry : channels)
        text += tableLines(65536, [&](size_t code) {
            Imath::half half;
            half.setBits(static_cast<uint16_t>(code));
            // NaN codes get the entry for 0; OpenColorIO gives finite inputs
            // none of them.
            return entry(half.isNan() ? 0.0 : double(float(half)));
        });
    return text;
}

long halfBits(double value) {
    return Imath::half(float(value)).bits();
}

TEST_F(Discreet1DOCIOCrossCheck, HalfIndexedTablesReadAsOpenColorIOEvaluatesThem) {
    // Inputs from -60000 to 60000, most of them near and within [0, 1].
    std::vector<LUTColor> inputs;
    for (double x : {-60000.0, -100.0, -1.0, -0.18,  -1e-3, -1e-6, 0.0,  1e-6,  1e-4,   1e-3,    0.01, 0.18,
                     0.5,      0.9999, 1.0,  1.0001, 1.5,   4.0,   16.0, 100.0, 1000.0, 60000.0, 1e6})
        inputs.emplace_back(x, x, x);
    std::mt19937 random(3);
    std::uniform_real_distribution<double> exponent(-20, 10);
    std::uniform_int_distribution<int> sign(0, 3);
    for (int i = 0; i < 400; ++i) {
        auto one = [&] { return float((sign(random) == 0 ? -1 : 1) * std::exp2(exponent(random))); };
        inputs.emplace_back(one(), one(), one());
    }
    auto logCode = [](double x, double maximum) {
        // Scene-linear to a log code, clipped at both ends like Flame's.
        return std::lround(maximum * std::clamp((std::log2(std::max(x, 1e-12)) + 10) / 16, 0.0, 1.0));
    };
    struct Case {
        std::string name;
        std::string header;
        std::vector<std::function<long(double)>> channels;
        // One output step: 1 / maximum, or a fraction of the value for halves.
        double step;
        // The largest change of slope at a corner of the curves: even
        // samples h apart cut it by up to slope * h / 4.
        double cornerSlope = 0;
    };
    const Case cases[] = {
        // Flat beyond -4 and 64, as float grades usually are somewhere.
        {"half outputs, curves beyond [0, 1] and below 0",
         "LUT: 3 65536 65536f",
         {[](double x) { return halfBits(std::clamp(x, -4.0, 64.0)); },
          [](double x) {
              return halfBits(x < 0 ? std::max(0.25 * x, -1.0) : std::min(x, 64.0) / (1 + std::min(x, 64.0)));
          },
          [](double x) { return halfBits(std::log2(std::clamp(x, 0x1p-8, 32.0)) / 8); }},
         0},
        {"10-bit log codes", "LUT: 1 65536 1024", {[&](double x) { return logCode(x, 1023); }}, 1 / 1023.0},
        {"16-bit codes, clipped",
         "LUT: 3 65536",
         {[](double x) { return std::lround(65535 * std::clamp(x, 0.0, 1.0)); },
          [](double x) {
              return std::lround(65535 * std::clamp(x, 0.0, 64.0) / (1 + std::clamp(x, 0.0, 64.0)));
          },
          [](double x) {
              // A video gamma of |x| / 16, bounded in slope.
              const double v = std::min(std::abs(x) / 16, 1.0);
              return std::lround(65535 * (v < 0.018 ? 4.5 * v : 1.099 * std::pow(v, 0.45) - 0.099));
          }},
         1 / 65535.0},
        // Clipped below 2^-10 and above 64: finer than one 16-bit step the
        // corner at 2^-10 is not followed by samples 64 / 2^20 apart.
        {"16-bit log codes",
         "LUT: 1 65536",
         {[&](double x) { return logCode(x, 65535); }},
         1 / 65535.0,
         1 / (0x1p-10 * std::log(2.0) * 16)},
    };
    int fileNumber = 0;
    for (const auto& c : cases) {
        const auto path =
            write("float" + std::to_string(fileNumber++) + ".lut", halfIndexedTable(c.header, c.channels));
        const LUTPtr ours = LUT::LUTFromURL(path);
        ASSERT_NE(ours, nullptr) << c.name;
        const auto theirs = ocioOutputs(path, inputs);
        for (size_t i = 0; i < inputs.size(); ++i) {
            const LUTColor mine = ours->colorAtColor(inputs[i]);
            for (auto [m, t] :
                 {std::pair{mine.red(), theirs[i].red()}, std::pair{mine.green(), theirs[i].green()},
                  std::pair{mine.blue(), theirs[i].blue()}}) {
                // The stated tolerance: one output step (for half outputs
                // 2^-10 of the value, at least 2^-14, the smallest normal
                // half), plus single-precision noise.
                const double step = c.step > 0 ? c.step : std::max(std::abs(t) * 0x1p-10, 0x1p-14);
                const double spacing =
                    (ours->inputUpperBound() - ours->inputLowerBound()) / double(ours->size() - 1);
                const double tolerance = step + c.cornerSlope * spacing / 4 + 4e-7 * std::abs(t) + 1e-7;
                EXPECT_NEAR(m, t, tolerance) << c.name << " at " << inputs[i].red() << ", "
                                             << inputs[i].green() << ", " << inputs[i].blue();
            }
            if (HasFailure()) return;
        }
    }
}

#ifdef TINTWELL_OCIOBAKELUT_PATH

TEST_F(Discreet1DOCIOCrossCheck, AHoudiniLutFileOpensAsHoudiniAndIsRefusedNotMisreadAsDiscreet) {
    // ".lut" also names Houdini's curve files, which OpenColorIO bakes.
    const auto baked = folder_ / "houdini.lut";
    const std::string command = std::string(TINTWELL_OCIOBAKELUT_PATH) +
                                " --power 2.2 2.2 2.2 --format houdini '" + baked.string() +
                                "' > /dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    LUTError error;
    const LUTPtr opened = LUT::LUTFromURL(baked, &error);
    ASSERT_NE(opened, nullptr) << error.errorName() << ": " << error.localizedDescription();
    EXPECT_EQ(opened->passthroughFileOptions().begin().key(), "houdini");
    const auto& discreet = LUTFormatterDiscreet1DLUT::shared();
    EXPECT_FALSE(discreet.isValidReaderForURL(baked));
    // Named as a Discreet file anyway, it is refused by name.
    EXPECT_EQ(LUTFromURLWithFormatter(baked, discreet, &error), nullptr);
    EXPECT_EQ(error.errorName(), "Discreet1DParserError") << error.localizedDescription();
    EXPECT_EQ(error.localizedDescription(),
              "This is a Houdini LUT (it starts with \"Version\"), not a Discreet 1D LUT.");
}

#endif

#else

TEST(Discreet1DOCIOCrossCheck, Skipped) {
    GTEST_SKIP() << "OpenColorIO was not found when building the tests";
}

#endif

} // namespace
} // namespace tintwell
