// What every registered formatter promises, checked over the whole registry:
// a new formatter is covered as soon as it is registered. Each formatter's own
// test file keeps only what is peculiar to its format.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>

#include <unistd.h>

#include "lut/formats/LUTFormatter.h"
#include "lut/formats/formatters/LUTFormatterArriLook.h"
#include "lut/formats/formatters/LUTFormatterCDL.h"
#include "lut/formats/formatters/LUTFormatterSpiMtx.h"
#include "lut/model/LUT1D.h"
#include "lut/model/LUT3D.h"
#include "lut/model/LUTError.h"
#include "lut/model/LUTException.h"

using namespace tintwell;
namespace fs = std::filesystem;

namespace {

// --- fixtures ---------------------------------------------------------------

// Outputs in [0.02, 0.98] that differ per channel and mix the inputs, so that
// a swapped channel, a reversed entry order or an off-by-one index shows.
LUTColor curvedColor(const LUTColor& c) {
    return LUTColor(0.02 + 0.86 * c.red() * c.red() + 0.1 * c.green(),
                    0.02 + 0.9 * std::sqrt(c.green()) * (1 - 0.1 * c.blue()),
                    0.02 + 0.76 * std::pow(c.blue(), 1.5) + 0.2 * c.red());
}

LUTPtr curvedCube(size_t size) {
    auto cube = LUT3D::LUTOfSize(size, 0, 1);
    LUT3D& target = *cube;
    cube->LUTLoopWithBlock([&](size_t r, size_t g, size_t b) {
        target.setColor(curvedColor(target.identityColorAtR(r, g, b)), r, g, b);
    });
    return cube;
}

LUTPtr curvedCurves(size_t size) {
    auto curves = LUT1D::LUTOfSize(size, 0, 1);
    for (size_t i = 0; i < size; ++i) {
        const double x = static_cast<double>(i) / static_cast<double>(size - 1);
        curves->setColor(
            LUTColor(0.02 + 0.96 * x * x, 0.02 + 0.96 * std::sqrt(x), 0.02 + 0.96 * std::pow(x, 1.5)), i, i,
            i);
    }
    return curves;
}

// An affine map with cross-channel terms and outputs in [0.02, 0.98].
LUTColor mixedColor(const LUTColor& c) {
    return LUTColor(0.02 + 0.7 * c.red() + 0.2 * c.green(), 0.1 + 0.5 * c.green() + 0.3 * c.blue(),
                    0.98 - 0.6 * c.blue() - 0.2 * c.red());
}

LUTPtr affineCube(size_t size) {
    auto cube = LUT3D::LUTOfSize(size, 0, 1);
    LUT3D& target = *cube;
    cube->LUTLoopWithBlock([&](size_t r, size_t g, size_t b) {
        target.setColor(mixedColor(target.identityColorAtR(r, g, b)), r, g, b);
    });
    return cube;
}

LUTPtr straightCurves(size_t size) {
    auto curves = LUT1D::LUTOfSize(size, 0, 1);
    for (size_t i = 0; i < size; ++i) {
        const double x = static_cast<double>(i) / static_cast<double>(size - 1);
        curves->setColor(LUTColor(0.02 + 0.96 * x, 0.9 - 0.8 * x, 0.25 + 0.5 * x), i, i, i);
    }
    return curves;
}

// Formats that store a matrix and offset: their writers take affine LUTs
// only, so their sources are straight where the others' are curved.
bool holdsMatricesOnly(const LUTFormatter& formatter) {
    return formatter.formatterID() == "spimtx";
}

// A CDL writer takes only LUTs read from a CDL: corrections sampled as the
// reader samples them, a cube where the saturation mixes the channels,
// curves where it does not.
std::vector<std::pair<std::string, LUTPtr>> correctionSources() {
    LUTFormatterCDL::Correction grade{.id = "grade",
                                      .slope = {1.2, 0.9, 1.05},
                                      .offset = {-0.02, 0.05, 0.0},
                                      .power = {1.1, 0.95, 1.4},
                                      .saturation = 0.85};
    LUTFormatterCDL::Correction channels = grade;
    channels.id = "channels", channels.saturation = 1;
    const LUTFormatterCDL::Correction identity{.id = "identity"};
    const char* variant = LUTFormatterCDL::kVariantColorCorrection;
    return {{"identity correction",
             LUTFormatterCDL::LUTOfCorrection(identity, LUTFormatterCDL::kDefaultCurveSize, variant)},
            {"correction cube",
             LUTFormatterCDL::LUTOfCorrection(grade, LUTFormatterCDL::kDefaultCubeSize, variant)},
            {"correction curves",
             LUTFormatterCDL::LUTOfCorrection(channels, LUTFormatterCDL::kDefaultCurveSize, variant)}};
}

// The source LUTs a formatter's writer takes: cubes, curves or both.
std::vector<std::pair<std::string, LUTPtr>> sourcesFor(const LUTFormatter& formatter) {
    if (formatter.formatterID() == "cdl") return correctionSources();
    std::vector<std::pair<std::string, LUTPtr>> sources;
    const auto type = formatter.outputType();
    const bool matrices = holdsMatricesOnly(formatter);
    if (type == LUTFormatterOutputType::LUT3D || type == LUTFormatterOutputType::Either) {
        sources.emplace_back("identity cube", LUT3D::LUTIdentityOfSize(9, 0, 1));
        if (matrices)
            sources.emplace_back("affine cube", affineCube(9));
        else
            sources.emplace_back("curved cube", curvedCube(9));
    }
    if (type == LUTFormatterOutputType::LUT1D || type == LUTFormatterOutputType::Either) {
        sources.emplace_back("identity curves", LUT1D::LUTIdentityOfSize(64, 0, 1));
        if (matrices)
            sources.emplace_back("straight curves", straightCurves(64));
        else
            sources.emplace_back("curved curves", curvedCurves(64));
    }
    return sources;
}

// Every option set a writer offers: the defaults, then each variant with
// each of its choices in turn (the other options at their first choice).
std::vector<Dictionary> optionSetsOf(const LUTFormatter& formatter) {
    std::vector<Dictionary> sets = {formatter.defaultOptions()};
    const Dictionary specs = formatter.allOptions();
    if (!specs.is_array()) return sets;
    for (const Dictionary& spec : specs) {
        Dictionary first = Dictionary::object();
        for (const auto& [key, choices] : spec.items())
            first[key] = key == "fileTypeVariant" ? choices : choices.begin().value();
        sets.push_back({{formatter.formatterID(), first}});
        for (const auto& [key, choices] : spec.items()) {
            if (key == "fileTypeVariant") continue;
            for (auto choice = std::next(choices.begin()); choice != choices.end(); ++choice) {
                Dictionary varied = first;
                varied[key] = choice.value();
                sets.push_back({{formatter.formatterID(), varied}});
            }
        }
    }
    return sets;
}

// The largest output error the file's number text allows.
double precisionOf(const LUTFormatter& formatter, const Dictionary& options) {
    const Dictionary& mine = options.at(formatter.formatterID());
    if (mine.contains("integerMaxOutput")) return 1.0 / mine.at("integerMaxOutput").get<double>() + 1e-9;
    // Image samples of 8 or 16 bits.
    if (mine.contains("bitDepth")) return 1.0 / (std::ldexp(1.0, mine.at("bitDepth").get<int>()) - 1) + 1e-9;
    // Decimal text or device words of ten bits and more.
    return 1.0 / 1000;
}

double largestDifference(const LUT& a, const LUT& b) {
    double largest = 0;
    constexpr int kSteps = 9;
    for (int r = 0; r < kSteps; ++r)
        for (int g = 0; g < kSteps; ++g)
            for (int bl = 0; bl < kSteps; ++bl) {
                auto at = [](int i) { return static_cast<double>(i) / (kSteps - 1); };
                const LUTColor input(at(r), at(g), at(bl));
                const LUTColor x = a.colorAtColor(input), y = b.colorAtColor(input);
                largest = std::max({largest, std::abs(x.red() - y.red()), std::abs(x.green() - y.green()),
                                    std::abs(x.blue() - y.blue())});
            }
    return largest;
}

struct Written {
    LUTPtr conformed;
    Bytes bytes;
};

Written writeConformed(const LUTFormatter& formatter, const LUTPtr& source, const Dictionary& options) {
    LUTPtr conformed = source->LUTByConformingLUTWithOptions(options);
    return {conformed, formatter.dataFromLUT(*conformed, options)};
}

LUTPtr readBack(const LUTFormatter& formatter, const Bytes& bytes, LUTError& error) {
    return LUT::LUTFromData(bytes, formatter.formatterID(), &error);
}

std::string describe(const Dictionary& options) {
    return options.dump();
}

// --- formats whose reading does not undo their writing ----------------------

// What reading a format's own file promises. Most formats read back what they
// wrote, within their number precision, and write the same bytes again from
// it. A format that stores a LUT as something else states what reading gives.
struct ReadingPromise {
    // What reading the written, conformed LUT gives; nothing: that LUT.
    std::function<LUTPtr(const LUT& conformed)> readBack;
    // Whether what was read, written with its passthrough options, gives the
    // very bytes read. Otherwise it gives a file of the same flavour: one
    // that reads with the same passthrough options.
    bool rewritesTheSameBytes = true;
    // Options whose files read back re-sampled at a size of the reader's
    // choosing (their entries within a step, so neither size nor bytes need
    // match); nothing: none.
    std::function<bool(const Dictionary& options)> resamplesOnReading;
};

// A Discreet table of 65536 entries is indexed by half floats and reads back
// as even curves re-sampled from it.
bool isHalfIndexedDiscreet(const Dictionary& options) {
    return options.at("discreet").value("lutSize", 0) == 65536;
}

// An ARRI look file stores a curve as the tone map of a neutral look (in
// integers of twelve bits), and reading runs the camera's whole pipeline.
LUTPtr neutralLookOfCurve(const LUT& conformed) {
    const auto& curves = dynamic_cast<const LUT1D&>(conformed);
    LUT1D::Curve toneMap = curves.rgbCurveArray()[0];
    for (double& entry : toneMap)
        entry =
            std::round(entry * LUTFormatterArriLook::kToneMapMaximum) / LUTFormatterArriLook::kToneMapMaximum;
    LUTFormatterArriLook::Look look;
    look.toneMap = LUT1D::LUT1DWith1DCurve(toneMap, 0, 1);
    return LUTFormatterArriLook::LUTFromLook(look);
}

// A matrix file reads as a cube of the reader's size over [0, 1], whatever
// kind and domain were written.
LUTPtr cubeOfMatrix(const LUT& conformed) {
    auto cube = LUT3D::LUTOfSize(LUTFormatterSpiMtx::kReadCubeSize, 0, 1);
    LUT3D& target = *cube;
    cube->LUTLoopWithBlock([&](size_t r, size_t g, size_t b) {
        target.setColor(conformed.colorAtColor(target.identityColorAtR(r, g, b)), r, g, b);
    });
    return cube;
}

ReadingPromise readingPromiseOf(const LUTFormatter& formatter) {
    static const std::map<std::string, ReadingPromise> promises = {
        {"arriLook",
         {.readBack = neutralLookOfCurve, .rewritesTheSameBytes = false, .resamplesOnReading = {}}},
        {"spimtx", {.readBack = cubeOfMatrix, .rewritesTheSameBytes = true, .resamplesOnReading = {}}},
        {"discreet",
         {.readBack = {}, .rewritesTheSameBytes = true, .resamplesOnReading = isHalfIndexedDiscreet}},
    };
    const auto found = promises.find(formatter.formatterID());
    return found == promises.end() ? ReadingPromise{} : found->second;
}

// --- the suite --------------------------------------------------------------

class FormatterContract : public ::testing::TestWithParam<const LUTFormatter*> {
  protected:
    const LUTFormatter& formatter() const { return *GetParam(); }
    bool readsAndWrites() const { return formatter().canRead() && formatter().canWrite(); }
    ReadingPromise promise() const { return readingPromiseOf(formatter()); }
};

TEST_P(FormatterContract, EveryVariantRoundTripsWithinItsPrecision) {
    if (!readsAndWrites()) GTEST_SKIP() << formatter().formatterID() << " does not both read and write";
    for (const auto& [name, source] : sourcesFor(formatter()))
        for (const Dictionary& options : optionSetsOf(formatter())) {
            SCOPED_TRACE(name + " " + describe(options));
            const Written written = writeConformed(formatter(), source, options);
            LUTError error;
            const LUTPtr back = readBack(formatter(), written.bytes, error);
            ASSERT_TRUE(back) << error.errorName() << ": " << error.localizedDescription();
            const auto readBack = promise().readBack;
            const LUTPtr expected = readBack ? readBack(*written.conformed) : written.conformed;
            const bool resampled = promise().resamplesOnReading && promise().resamplesOnReading(options);
            if (!resampled) {
                EXPECT_EQ(back->size(), expected->size());
            }
            EXPECT_EQ(back->archiveKind(), expected->archiveKind());
            EXPECT_LE(largestDifference(*back, *expected), precisionOf(formatter(), options));
            // An identity stays an identity through whatever the format
            // forces (resampling, a change of kind, averaging into one curve);
            // a curved LUT may lose what the format cannot hold (a mono file
            // keeps the average of three curves).
            if (!readBack && name.starts_with("identity")) {
                EXPECT_LE(largestDifference(*back, *source), 0.05);
            }
        }
}

TEST_P(FormatterContract, RewritingWithThePassthroughOptionsGivesTheSameBytes) {
    if (!readsAndWrites()) GTEST_SKIP() << formatter().formatterID() << " does not both read and write";
    for (const auto& [name, source] : sourcesFor(formatter()))
        for (const Dictionary& options : optionSetsOf(formatter())) {
            SCOPED_TRACE(name + " " + describe(options));
            const Written written = writeConformed(formatter(), source, options);
            LUTError error;
            const LUTPtr back = readBack(formatter(), written.bytes, error);
            ASSERT_TRUE(back) << error.errorName() << ": " << error.localizedDescription();
            const Dictionary passthrough = back->passthroughFileOptions();
            ASSERT_TRUE(passthrough.contains(formatter().formatterID())) << passthrough.dump();
            EXPECT_TRUE(formatter().optionsAreValid(passthrough)) << passthrough.dump();
            const bool resampled = promise().resamplesOnReading && promise().resamplesOnReading(options);
            if (promise().rewritesTheSameBytes && !resampled) {
                EXPECT_TRUE(formatter().dataFromLUT(*back, passthrough) == written.bytes)
                    << passthrough.dump();
                continue;
            }
            const Written again = writeConformed(formatter(), back, passthrough);
            const LUTPtr reread = readBack(formatter(), again.bytes, error);
            ASSERT_TRUE(reread) << error.errorName() << ": " << error.localizedDescription();
            EXPECT_EQ(reread->passthroughFileOptions(), passthrough);
        }
}

// Lengths worth cutting a file at: every one in the header region, then a
// spread over the rest, and one short of the end.
std::vector<size_t> prefixLengths(size_t total) {
    std::set<size_t> lengths;
    for (size_t n = 0; n <= std::min<size_t>(total, 300); ++n)
        lengths.insert(n);
    for (size_t k = 0; k <= 200; ++k)
        lengths.insert(total * k / 200);
    if (total > 0) lengths.insert(total - 1);
    return {lengths.begin(), lengths.end()};
}

TEST_P(FormatterContract, EveryTruncatedFileReadsOrFailsWithTheFormatsError) {
    if (!readsAndWrites()) GTEST_SKIP() << formatter().formatterID() << " does not both read and write";
    const auto sources = sourcesFor(formatter());
    const Written written = writeConformed(formatter(), sources.back().second, formatter().defaultOptions());
    for (size_t length : prefixLengths(written.bytes.size())) {
        const Bytes prefix(written.bytes.begin(),
                           written.bytes.begin() + static_cast<std::ptrdiff_t>(length));
        LUTError error;
        LUTPtr lut;
        ASSERT_NO_THROW(lut = readBack(formatter(), prefix, error)) << "prefix of " << length << " bytes";
        if (lut) {
            EXPECT_TRUE(lut->archiveKind() == "LUT1D" || lut->archiveKind() == "LUT3D") << length;
            continue;
        }
        EXPECT_TRUE(error.errorName() == formatter().parserErrorName() ||
                    error.errorName() == "LUTFormatterNotFound")
            << "prefix of " << length << " bytes: " << error.errorName() << ": "
            << error.localizedDescription();
    }
}

// Pairs (reader, writer) sharing an extension whose detection rules overlap
// by design: the reader also accepts the writer's files. None do: the three
// image formats ("tiff") tell their files apart by the image's dimensions
// alone, and no dimensions belong to two of them (checked for every lattice
// size in LUTFormatterImageBasedTests.cpp).
const std::set<std::pair<std::string, std::string>> kDetectionOverlaps = {};

std::map<std::string, std::vector<const LUTFormatter*>> formattersSharingExtensions() {
    std::map<std::string, std::vector<const LUTFormatter*>> groups;
    for (const std::string& extension : LUTFormatter::allFormattersFileExtensions())
        groups[extension] = LUTFormatter::LUTFormattersForFileExtension(extension);
    std::erase_if(groups, [](const auto& group) { return group.second.size() < 2; });
    return groups;
}

class DetectionFolder : public ::testing::Test {
  protected:
    fs::path folder = fs::temp_directory_path() / ("tintwell-contract-" + std::to_string(::getpid()));
    void SetUp() override { fs::create_directories(folder); }
    void TearDown() override { fs::remove_all(folder); }
};

TEST_F(DetectionFolder, ReadersSharingAnExtensionRefuseEachOthersFiles) {
    for (const auto& [extension, formatters] : formattersSharingExtensions())
        for (const LUTFormatter* writer : formatters) {
            if (!writer->canWrite()) continue;
            SCOPED_TRACE(writer->formatterID() + " as ." + extension);
            const auto sources = sourcesFor(*writer);
            const Written written = writeConformed(*writer, sources.back().second, writer->defaultOptions());
            const fs::path file = folder / (writer->formatterID() + "." + extension);
            std::ofstream(file, std::ios::binary)
                .write(reinterpret_cast<const char*>(written.bytes.data()),
                       static_cast<std::streamsize>(written.bytes.size()));
            for (const LUTFormatter* reader : formatters) {
                if (reader == writer || !reader->canRead()) continue;
                if (kDetectionOverlaps.count({reader->formatterID(), writer->formatterID()})) continue;
                EXPECT_FALSE(reader->isValidReaderForURL(file)) << reader->formatterID() << " claims it";
            }
            if (writer->canRead()) {
                EXPECT_TRUE(writer->isValidReaderForURL(file));
            }
        }
}

std::string formatterName(const ::testing::TestParamInfo<const LUTFormatter*>& info) {
    return info.param->formatterID();
}

INSTANTIATE_TEST_SUITE_P(Registry, FormatterContract, ::testing::ValuesIn(LUTFormatter::registry()),
                         formatterName);

} // namespace
