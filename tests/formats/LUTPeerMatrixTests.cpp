// One table over every writer and variant: who else reads the files it
// writes. Each variant a peer reads (OpenColorIO for the text formats,
// ImageMagick and FFmpeg for Hald images, FFmpeg for Resolve DAT) is written
// through the export path, conformance included, at every depth and length
// it offers, from a grade whose outputs leave [0, 1] and from a LUT over the
// input domain [0, 2]. The peer's reading of the file must equal ours within
// one step of the file's depth, and ours must equal the LUT we meant to
// write: the source at each written node, clamped to [0, 1] where the file
// stores integers. Variants no peer reads name the reason in the table.
// The other way, files the peers write read here as the peers read them.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>

#include <gtest/gtest.h>

#include "../model/LUTTestSupport.h"
#include "ImageFormatTestSupport.h"
#include "OCIOTestSupport.h"
#include "PeerToolsSupport.h"
#include "TextFormatTestSupport.h"
#include "lut/formats/LUTExportDecision.h"
#include "lut/formats/LUTFormatter.h"
#include "lut/formats/formatters/LUTFormatterCDL.h"
#include "lut/formats/formatters/LUTFormatterCube.h"
#include "lut/formats/formatters/LUTHalfFloatCurves.h"
#include "lut/model/LUT1D.h"
#include "lut/model/LUT3D.h"
#include "lut/model/LUTError.h"
#include "lut/model/LUTException.h"
#include "lut/preview/LUTImageProcessing.h"

namespace tintwell {
namespace {

namespace fs = std::filesystem;

enum class Peer { OpenColorIO, ImageMagick, FFmpeg, None };

struct WriterRow {
    const char* formatterID;
    const char* variant;
    // Whether the file stores outputs as integers scaled to a maximum (so
    // it cannot hold a value outside [0, 1]).
    bool integers;
    Peer peer;
    // The file's extension: the peers tell formats by it.
    const char* extension;
    // Why no peer reads the files (Peer::None only).
    const char* reason;
};

constexpr const char* kNoReason = "";
// OpenColorIO reads a CDL as its formula and we as samples of it, so a
// comparison between nodes measures our interpolation, not the file: the
// files are compared with OpenColorIO at the nodes in
// LUTFormatterCDLOCIOTests.cpp, for either style.
constexpr const char* kCDLReason =
    "OpenColorIO applies the formula, we sample it: compared at the nodes in LUTFormatterCDLOCIOTests";

// clang-format off
const WriterRow kWriters[] = {
    {"3dl", "Lustre", true, Peer::OpenColorIO, "3dl", kNoReason},
    {"3dl", "Flame", true, Peer::OpenColorIO, "3dl", kNoReason},
    {"3dl", "Nuke", true, Peer::OpenColorIO, "3dl", kNoReason},
    {"3dl", "Legacy", true, Peer::OpenColorIO, "3dl", kNoReason},
    {"3dl", "Assimilate", false, Peer::None, "3dl",
     "OpenColorIO's 3DL reader takes integer samples only and refuses the decimal lines; FFmpeg's reads "
     "every 3DL file as a 17-point 12-bit lattice"},
    {"appleColor", "Apple", true, Peer::OpenColorIO, "mga", kNoReason},
    {"arriLook", "Arri", true, Peer::None, "xml", "no peer reads ARRI look files"},
    {"clipster", "Clipster", true, Peer::None, "xml", "no peer reads DVS Clipster XML files"},
    {"cms", "TIFF", true, Peer::None, "tiff", "no peer reads the CMS test pattern's patch layout"},
    {"cube", "Resolve", false, Peer::OpenColorIO, "cube", kNoReason},
    {"cube", "Resolve Legacy", false, Peer::OpenColorIO, "cube", kNoReason},
    {"cube", "Iridas/Adobe", false, Peer::OpenColorIO, "cube", kNoReason},
    {"cube", "High Precision", false, Peer::OpenColorIO, "cube", kNoReason},
    {"resolveDAT", "Resolve", false, Peer::None, "dat",
     "FFmpeg's lut3d reads a .dat file of 33 points without a size line only (on a 17-point file with "
     "its \"3DLUTSIZE\" line it crashes); that case has its own cross-check, ResolveDATFFmpegCrossCheck"},
    {"davinciDAVLUT", "Resolve", false, Peer::None, "davlut",
     "no peer reads the .davlut extension (FFmpeg reads the same text only as .dat, the row above)"},
    {"discreet", "Discreet", true, Peer::OpenColorIO, "lut", kNoReason},
    {"discreet", "Nuke", true, Peer::OpenColorIO, "lut", kNoReason},
    {"kvnDAT", "v2", true, Peer::None, "dat", "the monitor's own packed format: no peer reads it"},
    {"kvnDAT", "v1 (Legacy)", true, Peer::None, "dat", "the monitor's own packed format: no peer reads it"},
    {"haldCLUT", "TIFF", true, Peer::ImageMagick, "tiff", kNoReason},
    {"haldCLUT", "TIFF", true, Peer::FFmpeg, "tiff", kNoReason},
    {"ilut", "ILUT", true, Peer::None, "ilut", "no peer reads Blackmagic 1D LUTs"},
    {"olut", "OLUT", true, Peer::None, "olut", "no peer reads Blackmagic 1D LUTs"},
    {"iridasITX", "Iridas", false, Peer::OpenColorIO, "itx", kNoReason},
    {"nucoda", "v1", false, Peer::None, "cms", "no peer reads Nucoda CMS files"},
    {"nucoda", "v2", false, Peer::None, "cms", "no peer reads Nucoda CMS files"},
    {"nucoda", "v3", false, Peer::None, "cms", "no peer reads Nucoda CMS files"},
    {"pansonicVLT", "v1.0", true, Peer::None, "vlt", "OpenColorIO and FFmpeg have no Panasonic VLT reader"},
    {"pandora", "Pandora", true, Peer::OpenColorIO, "m3d", kNoReason},
    {"quantel", "Quantel", true, Peer::None, "txt", "no peer reads Quantel 3D LUT text files"},
    {"unwrappedCube", "TIFF", true, Peer::None, "tiff", "no peer reads the unwrapped cube layout"},
    {"clf", "32f", false, Peer::OpenColorIO, "clf", kNoReason},
    {"clf", "16f", false, Peer::OpenColorIO, "clf", kNoReason},
    {"clf", "Integer", true, Peer::OpenColorIO, "clf", kNoReason},
    {"ctf", "32f", false, Peer::OpenColorIO, "ctf", kNoReason},
    {"ctf", "16f", false, Peer::OpenColorIO, "ctf", kNoReason},
    {"ctf", "Integer", true, Peer::OpenColorIO, "ctf", kNoReason},
    {"csp", "cineSpace", false, Peer::OpenColorIO, "csp", kNoReason},
    {"spi1d", "Imageworks", false, Peer::OpenColorIO, "spi1d", kNoReason},
    {"spi3d", "Imageworks", false, Peer::OpenColorIO, "spi3d", kNoReason},
    {"spimtx", "Imageworks", false, Peer::OpenColorIO, "spimtx", kNoReason},
    {"houdini", "Houdini", false, Peer::OpenColorIO, "lut", kNoReason},
    {"truelight", "Truelight", false, Peer::OpenColorIO, "cub", kNoReason},
    {"cdl", "ColorCorrection", false, Peer::None, "cc", kCDLReason},
    {"cdl", "ColorCorrectionCollection", false, Peer::None, "ccc", kCDLReason},
    {"cdl", "ColorDecisionList", false, Peer::None, "cdl", kCDLReason},
};
// clang-format on

std::string nameOf(const WriterRow& row) {
    static const char* const peers[] = {"OpenColorIO", "ImageMagick", "FFmpeg", "no peer"};
    return std::string(row.formatterID) + " \"" + row.variant + "\" / " + peers[static_cast<int>(row.peer)];
}

// --- the LUTs written ---------------------------------------------------------

// A grade that leaves [0, 1] on both sides in every channel, with
// cross-channel terms so a swapped channel shows.
LUTColor grade(const LUTColor& c) {
    return {1.3 * c.red() - 0.15 + 0.1 * c.green(), 0.5 * c.green() + 0.75 * c.blue() * c.blue() - 0.1,
            c.blue() * (1.1 + 0.3 * c.red()) - 0.05};
}

// A mapping meant for inputs up to 2: within [0, 1] on [0, 1] (reaching 0.85
// there, so a peer that tells the depth from the largest value sees the
// file's own), above 1 on the upper half of its domain.
LUTColor overTwo(const LUTColor& c) {
    return {0.42 * c.red() + 0.05 * c.green(), 1.2 * std::sqrt(c.green() / 2.0),
            0.1 + 0.4 * c.blue() + 0.05 * c.red()};
}

std::shared_ptr<LUT1D> curvesFrom(size_t size, double lower, double upper,
                                  LUTColor (*function)(const LUTColor&)) {
    LUT1D::Curve red, green, blue;
    for (size_t i = 0; i < size; ++i) {
        const double x = lower + (upper - lower) * double(i) / double(size - 1);
        // Each curve sees its own input on its channel only.
        red.push_back(function({x, 0, 0}).red());
        green.push_back(function({0, x, 0}).green());
        blue.push_back(function({0, 0, x}).blue());
    }
    return LUT1D::LUT1DWithRedCurve(red, green, blue, lower, upper);
}

// The same two as matrices with offsets, for the formats that hold nothing
// else.
LUTColor affineGrade(const LUTColor& c) {
    return {1.3 * c.red() - 0.15 + 0.1 * c.green(), 0.5 * c.green() + 0.75 * c.blue() - 0.1,
            1.1 * c.blue() + 0.3 * c.red() - 0.05};
}

LUTColor affineOverTwo(const LUTColor& c) {
    return {0.42 * c.red() + 0.05 * c.green(), 0.6 * c.green(), 0.1 + 0.4 * c.blue() + 0.05 * c.red()};
}

bool holdsMatricesOnly(const LUTFormatter& formatter) {
    return formatter.formatterID() == "spimtx";
}

struct Source {
    std::string name;
    LUTPtr lut;
};

// A CDL writer takes corrections read from a CDL only; read without the
// clamp, they leave [0, 1] as the others' grades do.
std::vector<Source> correctionSources() {
    LUTFormatterCDL::Correction grade{.id = "grade",
                                      .slope = {1.3, 0.8, 1.1},
                                      .offset = {-0.15, 0.05, -0.05},
                                      .power = {1.1, 1.0, 0.9},
                                      .saturation = 1.2,
                                      .style = LUTFormatterCDL::kStyleNoClamp};
    LUTFormatterCDL::Correction channels = grade;
    channels.saturation = 1;
    return {{"3D correction leaving [0, 1]", LUTFormatterCDL::LUTOfCorrection(grade, 17, "ColorCorrection")},
            {"1D correction leaving [0, 1]",
             LUTFormatterCDL::LUTOfCorrection(channels, 1024, "ColorCorrection")}};
}

// The sources a formatter takes: cubes for 3D writers, curves for 1D
// writers, both for writers of either kind.
std::vector<Source> sourcesFor(const LUTFormatter& formatter) {
    if (formatter.formatterID() == "cdl") return correctionSources();
    std::vector<Source> sources;
    const auto type = formatter.outputType();
    const bool matrices = holdsMatricesOnly(formatter);
    const auto inUnit = matrices ? affineGrade : grade;
    const auto overTwoInputs = matrices ? affineOverTwo : overTwo;
    if (type != LUTFormatterOutputType::LUT1D) {
        sources.push_back({"3D grade leaving [0, 1]", testing::cubeFrom(17, 0, 1, inUnit)});
        sources.push_back({"3D over [0, 2]", testing::cubeFrom(17, 0, 2, overTwoInputs)});
    }
    if (type != LUTFormatterOutputType::LUT3D) {
        sources.push_back({"1D grade leaving [0, 1]", curvesFrom(1024, 0, 1, inUnit)});
        sources.push_back({"1D over [0, 2]", curvesFrom(1024, 0, 2, overTwoInputs)});
    }
    return sources;
}

bool leavesUnitRange(const LUT& lut) {
    return lut.minimumOutputValue() < 0.0 || lut.maximumOutputValue() > 1.0;
}

// --- export through the decision ---------------------------------------------

// Every combination of the variant's option labels (depths, lengths,
// channels), as the export window offers them: (option index, label) pairs.
using LabelChoice = std::vector<std::pair<size_t, std::string>>;

std::vector<LabelChoice> labelCombinations(const LUTExportDecision& decision) {
    std::vector<LabelChoice> combinations{{}};
    for (size_t k = 0; k < LUTExportDecision::kOptionCount; ++k) {
        if (!decision.optionName(k)) continue;
        std::vector<LabelChoice> longer;
        for (const auto& combination : combinations)
            for (const auto& label : decision.optionOptions(k)) {
                longer.push_back(combination);
                longer.back().emplace_back(k, label);
            }
        combinations = longer;
    }
    return combinations;
}

void chooseKind(LUTExportDecision& decision, const LUT& source) {
    if (decision.outputDimensionIsFlexible())
        decision.setOutputDimension(source.archiveKind() == "LUT1D" ? 1 : 3);
}

struct Export {
    std::string what;
    Dictionary options; // the formatter's own dictionary
    LUTPtr conformed;   // what the writer was given
    fs::path path;
    // One step of the file's depth: 1 / maximum for integers, the printed
    // precision for decimals.
    double step = 0;
    size_t channels = 3;
};

double stepOf(const WriterRow& row, const Dictionary& options) {
    // Half floats keep eleven significant bits: within 2^-11 of outputs up to 2.
    if (std::string(row.variant) == "16f") return 1e-3;
    if (!row.integers) return 5e-6; // six decimals and single-precision reading
    if (options.contains("integerMaxOutput")) return 1.0 / options.at("integerMaxOutput").get<double>();
    if (options.contains("bitDepth")) return 1.0 / (std::ldexp(1.0, options.at("bitDepth").get<int>()) - 1.0);
    ADD_FAILURE() << row.formatterID << ": no depth in " << options.dump();
    return 0;
}

// --- peers ----------------------------------------------------------------------

using testing::kFFmpeg;
using testing::kImageMagick;

bool peerPresent(Peer peer) {
    switch (peer) {
#ifdef TINTWELL_HAVE_OPENCOLORIO
    case Peer::OpenColorIO:
        return true;
#endif
    case Peer::ImageMagick:
        return !kImageMagick.empty();
    case Peer::FFmpeg:
        return !kFFmpeg.empty();
    default:
        return false;
    }
}

std::string quoted(const fs::path& path) {
    std::string text(1, '\'');
    text.append(path.string()).push_back('\'');
    return text;
}

// The lattice corners of the domain, then spread points, in single
// precision as OpenColorIO takes them.
#ifdef TINTWELL_HAVE_OPENCOLORIO
std::vector<LUTColor> samplesIn(double lower, double upper) {
    return testing::cornersAndSpreadPoints(lower, upper, 150, 29, true);
}
#endif

// A 16-bit frame: every corner of the cube, then a spread of colours.
constexpr uint32_t kFrameWidth = 16, kFrameHeight = 8;

Bytes frameBytes() {
    Bytes frame;
    for (uint32_t i = 0; i < kFrameWidth * kFrameHeight * 3; ++i) {
        const uint32_t pixel = i / 3, channel = i % 3;
        const uint16_t sample = pixel < 8
                                    ? ((pixel >> channel & 1) ? 65535 : 0)
                                    : static_cast<uint16_t>((pixel * 7919u + channel * 21011u) % 65536u);
        frame.push_back(static_cast<uint8_t>(sample)), frame.push_back(static_cast<uint8_t>(sample >> 8));
    }
    return frame;
}

// Which codes the peer's frame differs from the frame through `lut` by our
// own apply; the largest difference, in 16-bit codes.
long largestFrameDifference(const LUTPtr& lut, const Bytes& in, const Bytes& theirs,
                            LUTInterpolation interpolation) {
    EXPECT_EQ(theirs.size(), in.size());
    if (theirs.size() != in.size()) return 65535;
    auto image = LUTImage::imageWithSize(kFrameWidth, kFrameHeight, 16, 4);
    for (size_t i = 0; i < in.size() / 2; ++i)
        image->pixels()[i / 3 * 4 + i % 3] = static_cast<float>((in[2 * i] | in[2 * i + 1] << 8) / 65535.0);
    const auto ours = processNSImage(lut, image, false, 0, interpolation);
    long largest = 0;
    for (size_t i = 0; i < in.size() / 2; ++i) {
        const double value = std::clamp(double(ours->pixels()[i / 3 * 4 + i % 3]), 0.0, 1.0);
        const long mine = std::lround(value * 65535.0);
        const long code = theirs[2 * i] | theirs[2 * i + 1] << 8;
        largest = std::max(largest, std::labs(mine - code));
    }
    return largest;
}

// Files of a row's variant its peer does not read: Houdini curves of three
// channels ("Type RGB"), which OpenColorIO 2.1 bakes but reads only as
// "Type C", one curve for all (its own bakes of them are checked against
// the baked transform in LUTFormatterHoudiniOCIOTests.cpp).
bool peerReadsFile(const WriterRow& row, const LUT& ours) {
    if (std::string(row.formatterID) != "houdini" || ours.archiveKind() != "LUT1D") return true;
    const auto curves = dynamic_cast<const LUT1D&>(ours).rgbCurveArray();
    return curves[0] == curves[1] && curves[1] == curves[2];
}

class PeerMatrix : public testing::TemporaryFolderTest {
  protected:
    // The frame through the file by the peer, in out.raw.
    void runPeerOnFrame(Peer peer, const fs::path& lutFile, const std::string& formatterID) const {
        testing::writeFile(folder_ / "in.raw", frameBytes());
        const std::string size = std::to_string(kFrameWidth) + "x" + std::to_string(kFrameHeight);
        std::string command;
        if (peer == Peer::ImageMagick) {
            const std::string raw = " -size " + size + " -depth 16 -endian LSB ";
            command = kImageMagick + raw + "rgb:" + quoted(folder_ / "in.raw") + " " + quoted(lutFile) +
                      " -hald-clut" + raw + "rgb:" + quoted(folder_ / "out.raw");
        } else if (formatterID == "haldCLUT") {
            command = kFFmpeg + " -f rawvideo -pix_fmt rgb48le -s " + size + " -i " +
                      quoted(folder_ / "in.raw") + " -i " + quoted(lutFile) +
                      " -filter_complex '[0:v][1:v]haldclut=interp=tetrahedral' -frames:v 1 -f rawvideo "
                      "-pix_fmt rgb48le " +
                      quoted(folder_ / "out.raw");
        } else {
            command = kFFmpeg + " -f rawvideo -pix_fmt rgb48le -s " + size + " -i " +
                      quoted(folder_ / "in.raw") + " -vf \"lut3d=file=" + quoted(lutFile) +
                      ":interp=tetrahedral\" -frames:v 1 -f rawvideo -pix_fmt rgb48le " +
                      quoted(folder_ / "out.raw");
        }
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }

    // The peer reads the file as we do, within one step of its depth.
    void expectPeerReadsAsWeDo(const WriterRow& row, const Export& file, const LUTPtr& ours) const {
        if (row.peer == Peer::OpenColorIO) {
#ifdef TINTWELL_HAVE_OPENCOLORIO
            const auto inputs = samplesIn(ours->inputLowerBound(), ours->inputUpperBound());
            const auto theirs = testing::ocioOutputs(file.path, inputs, OCIO::INTERP_BEST);
            const double tolerance = file.step + 2e-6;
            for (size_t i = 0; i < inputs.size(); ++i) {
                const LUTColor mine = ours->colorAtColor(inputs[i]);
                ASSERT_NEAR(mine.red(), theirs[i].red(), tolerance) << "sample " << i;
                ASSERT_NEAR(mine.green(), theirs[i].green(), tolerance) << "sample " << i;
                ASSERT_NEAR(mine.blue(), theirs[i].blue(), tolerance) << "sample " << i;
            }
#endif
            return;
        }
        runPeerOnFrame(row.peer, file.path, row.formatterID);
        if (::testing::Test::HasFatalFailure()) return;
        // ImageMagick interpolates a Hald image trilinearly, FFmpeg as told.
        const auto interpolation =
            row.peer == Peer::ImageMagick ? LUTInterpolation::Trilinear : LUTInterpolation::Tetrahedral;
        const long codes =
            largestFrameDifference(ours, frameBytes(), readFileBytes(folder_ / "out.raw"), interpolation);
        // One step of the file's depth in 16-bit codes, and one for the
        // frame's own rounding. FFmpeg widens an 8-bit Hald image's samples
        // by 256 rather than 257 (255 gives 65283, not 65535): up to one
        // more step at the top of the range.
        const bool widensBy256 = row.peer == Peer::FFmpeg && file.options.value("bitDepth", 16) == 8;
        EXPECT_LE(codes, std::lround(file.step * 65535.0) * (widensBy256 ? 2 : 1) + 1);
    }

    // A Discreet table of 65536 entries is indexed by half-float codes: it
    // holds the curve at those codes and reads back re-sampled onto even
    // inputs. At the codes that is one step on top of the rounding, except
    // at a corner (the clamp at 0 or 1), which the even samples cut: up to
    // 2.3e-4 for these grades. (A known loss of the re-sampling; the peer's
    // reading of the same file is checked at its own precision above.)
    static bool readsBackResampled(const WriterRow& row, const Export& file) {
        return std::string(row.formatterID) == "discreet" && file.options.value("lutSize", 0) == 65536;
    }

    // Ours holds the source at every written node, clamped to [0, 1] where
    // the file stores integers (and averaged for a mono curve), within half
    // a step: values are rounded to the nearest integer.
    static void expectIntendedLUT(const WriterRow& row, const Export& file, const LUT& source,
                                  const LUT& ours) {
        const double tolerance = readsBackResampled(row, file) ? 1.5 * file.step + 4e-4
                                 : row.integers                ? file.step / 2 + 1e-9
                                                               : file.step;
        const double lower = ours.inputLowerBound(), upper = ours.inputUpperBound();
        const size_t size = ours.size();
        auto input = [&](size_t i) { return lower + (upper - lower) * double(i) / double(size - 1); };
        auto expected = [&](const LUTColor& at) {
            LUTColor value = source.colorAtColor(at);
            if (row.integers)
                value = LUTColor(std::clamp(value.red(), 0.0, 1.0), std::clamp(value.green(), 0.0, 1.0),
                                 std::clamp(value.blue(), 0.0, 1.0));
            if (file.channels == 1) {
                const double mean = (value.red() + value.green() + value.blue()) / 3.0;
                value = LUTColor(mean, mean, mean);
            }
            return value;
        };
        // Every node of curves; for cubes every node on a coarser grid and
        // the whole diagonal. A half-indexed table's nodes are its codes.
        std::vector<LUTColor> nodes;
        if (readsBackResampled(row, file)) {
            for (uint32_t code = 0; code < 65536; ++code) {
                const double at = halfFloatValue(static_cast<uint16_t>(code));
                if (std::isfinite(at) && at >= lower && at <= upper) nodes.emplace_back(at, at, at);
            }
        } else if (ours.archiveKind() == "LUT1D") {
            for (size_t i = 0; i < size; ++i)
                nodes.emplace_back(input(i), input(i), input(i));
        } else {
            const size_t stride = std::max<size_t>(1, size / 9);
            for (size_t r = 0; r < size; r += stride)
                for (size_t g = 0; g < size; g += stride)
                    for (size_t b = 0; b < size; b += stride)
                        nodes.emplace_back(input(r), input(g), input(b));
            for (size_t i = 0; i < size; ++i)
                nodes.emplace_back(input(i), input(size - 1 - i), input(i));
        }
        for (const auto& node : nodes) {
            // Curves read each channel at its own input.
            const LUTColor mine = ours.colorAtColor(node);
            const LUTColor wanted = expected(node);
            ASSERT_NEAR(mine.red(), wanted.red(), tolerance)
                << node.red() << " " << node.green() << " " << node.blue();
            ASSERT_NEAR(mine.green(), wanted.green(), tolerance)
                << node.red() << " " << node.green() << " " << node.blue();
            ASSERT_NEAR(mine.blue(), wanted.blue(), tolerance)
                << node.red() << " " << node.green() << " " << node.blue();
        }
    }
};

// Every writer and variant of the registry has a row: a peer, or the reason
// there is none.
TEST(PeerMatrixTable, EveryWriterAndVariantHasARow) {
    std::set<std::pair<std::string, std::string>> rows;
    for (const auto& row : kWriters) {
        rows.insert({row.formatterID, row.variant});
        EXPECT_EQ(row.peer == Peer::None, std::string(row.reason) != kNoReason) << nameOf(row);
    }
    std::set<std::pair<std::string, std::string>> offered;
    for (const LUTFormatter* formatter : LUTFormatter::allWritableFormatters()) {
        LUTExportDecision decision;
        decision.setFormatter(formatter);
        for (const auto& variant : decision.allFileTypeVariants()) {
            offered.insert({formatter->formatterID(), variant});
            EXPECT_TRUE(rows.count({formatter->formatterID(), variant}))
                << formatter->formatterID() << " \"" << variant << "\" has no row";
        }
    }
    for (const auto& row : rows)
        EXPECT_TRUE(offered.count(row)) << row.first << " \"" << row.second << "\" is not a writer's variant";
}

// Whatever a peer thinks: an integer file holds [0, 1] and says so, and a
// decimal file keeps what leaves it.
TEST_F(PeerMatrix, IntegerWritersClampOutputsAndRefuseWithoutConformance) {
    std::set<std::pair<std::string, std::string>> done;
    for (const auto& row : kWriters) {
        if (!done.insert({row.formatterID, row.variant}).second) continue;
        const LUTFormatter* formatter = LUTFormatter::LUTFormatterWithID(row.formatterID);
        ASSERT_NE(formatter, nullptr) << row.formatterID;
        LUTExportDecision decision;
        decision.setFormatter(formatter);
        decision.setFileTypeVariant(row.variant);
        const Dictionary options = decision.formatterOptionsFromDecision().value();
        EXPECT_EQ(formatter->storesIntegerOutputsWithOptions(options) ||
                      formatter->constantConstraints().value("outputBounds", Dictionary()) ==
                          Dictionary({0, 1}),
                  row.integers)
            << nameOf(row);
        for (const auto& source : sourcesFor(*formatter)) {
            SCOPED_TRACE(nameOf(row) + ", " + source.name);
            if (!leavesUnitRange(*source.lut)) continue;
            chooseKind(decision, *source.lut);
            const auto names = decision.conformanceActionNamesForLUT(*source.lut);
            const bool clamps = std::any_of(names.begin(), names.end(), [](const std::string& name) {
                return name.rfind("Clamp", 0) == 0;
            });
            EXPECT_EQ(clamps, row.integers);
            // Without conformance the write is refused and nothing is left.
            const fs::path refused = folder_ / (std::string("refused.") + row.extension);
            if (row.integers) {
                EXPECT_FALSE(source.lut->writeToURL(refused, true, row.formatterID, options, false));
                EXPECT_FALSE(fs::exists(refused));
            }
            LUTPtr conformed;
            ASSERT_TRUE(decision.dataFromLUTByApplyingDecision(*source.lut, &conformed));
            if (row.integers) {
                EXPECT_GE(conformed->minimumOutputValue(), 0.0);
                EXPECT_LE(conformed->maximumOutputValue(), 1.0);
            } else if (formatter->constantConstraints().value("outputBounds", Dictionary()) !=
                           Dictionary({0, 1}) &&
                       conformed->inputUpperBound() == source.lut->inputUpperBound()) {
                // Outputs are free and the domain kept: what leaves [0, 1] stays.
                EXPECT_TRUE(leavesUnitRange(*conformed));
            }
        }
    }
}

// Our files, read by the peer and by us. A row whose peer is missing on this
// machine is reported, not silently passed.
TEST_F(PeerMatrix, FilesWeWriteReadTheSameInThePeerAndHoldTheIntendedLUT) {
    int fileNumber = 0;
    std::vector<std::string> missingPeers;
    for (const auto& row : kWriters) {
        if (row.peer == Peer::None) continue;
        if (!peerPresent(row.peer)) {
            missingPeers.push_back(nameOf(row));
            continue;
        }
        const LUTFormatter* formatter = LUTFormatter::LUTFormatterWithID(row.formatterID);
        ASSERT_NE(formatter, nullptr) << row.formatterID;
        LUTExportDecision decision;
        decision.setFormatter(formatter);
        decision.setFileTypeVariant(row.variant);
        ASSERT_EQ(decision.fileTypeVariant().value_or(""), row.variant) << nameOf(row);
        for (const auto& labels : labelCombinations(decision)) {
            for (const auto& [k, label] : labels)
                ASSERT_TRUE(decision.setOption(k, label));
            for (const auto& source : sourcesFor(*formatter)) {
                chooseKind(decision, *source.lut);
                Export file;
                file.options = decision.formatterOptionsFromDecision().value().at(row.formatterID);
                file.what = nameOf(row) + " " + file.options.dump() + ", " + source.name;
                SCOPED_TRACE(file.what);
                const std::optional<Bytes> bytes =
                    decision.dataFromLUTByApplyingDecision(*source.lut, &file.conformed);
                ASSERT_TRUE(bytes);
                file.path = write("ours" + std::to_string(fileNumber++) + "." + row.extension, *bytes);
                file.step = stepOf(row, file.options);
                file.channels = file.options.value("lutChannels", 3);
                LUTPtr ours;
                try {
                    ours = formatter->LUTFromURL(file.path);
                } catch (const LUTException& failure) {
                    FAIL() << failure.name() << ": " << failure.reason();
                }
                ASSERT_TRUE(ours);
                if (peerReadsFile(row, *ours)) expectPeerReadsAsWeDo(row, file, ours);
                expectIntendedLUT(row, file, *source.lut, *ours);
                fs::remove(file.path);
            }
        }
    }
    if (!missingPeers.empty()) {
        std::string list;
        for (const auto& name : missingPeers)
            list += "\n  " + name;
        GTEST_SKIP() << "peers not found when building the tests; rows not checked:" << list;
    }
}

// --- the other way -----------------------------------------------------------

#if defined(TINTWELL_HAVE_OPENCOLORIO) && defined(TINTWELL_OCIOBAKELUT_PATH)

// OpenColorIO bakes files of its writers from the two sources; we read each
// as OpenColorIO reads it.
TEST_F(PeerMatrix, FilesOpenColorIOBakesReadHereAsOpenColorIOReadsThem) {
    const auto highPrecision = Dictionary{{"cube", {{"fileTypeVariant", "High Precision"}}}};
    const auto& cube = LUTFormatterCube::shared();
    const fs::path sources[] = {
        write("grade.cube", cube.dataFromLUT(*testing::cubeFrom(17, 0, 1, grade), highPrecision)),
        write("overTwo.cube", cube.dataFromLUT(*testing::cubeFrom(17, 0, 2, overTwo), highPrecision)),
        write("grade1d.cube", cube.dataFromLUT(*curvesFrom(1024, 0, 1, grade), highPrecision)),
    };
    struct Case {
        size_t source;
        const char* format;
        const char* sizeArgument;
        const char* extension;
        double tolerance; // both read the same numbers: single precision only
    };
    const Case cases[] = {
        {0, "flame", "--cubesize 17", "3dl", 2e-6},
        {0, "flame", "--cubesize 32", "3dl", 2e-6},
        {1, "flame", "--cubesize 33", "3dl", 2e-6},
        {0, "lustre", "--cubesize 17", "3dl", 2e-6},
        {1, "lustre", "--cubesize 33", "3dl", 2e-6},
        {0, "iridas_itx", "--cubesize 17", "itx", 4e-6},
        {1, "iridas_itx", "--cubesize 33", "itx", 4e-6},
        {0, "resolve_cube", "--cubesize 33", "cube", 4e-6},
        {1, "resolve_cube", "--cubesize 17", "cube", 4e-6},
        {2, "resolve_cube", "--shapersize 1024", "cube", 4e-6},
        {0, "iridas_cube", "--cubesize 17", "cube", 4e-6},
        {0, "houdini", "--cubesize 17", "lut", 2e-6},
        {1, "houdini", "--cubesize 33", "lut", 2e-6},
        {0, "truelight", "--cubesize 17", "cub", 2e-6},
        {1, "truelight", "--shapersize 64 --cubesize 33", "cub", 2e-6},
    };
    int fileNumber = 0;
    for (const auto& c : cases) {
        const std::string what =
            std::string(c.format) + " " + c.sizeArgument + " from " + sources[c.source].string();
        SCOPED_TRACE(what);
        const fs::path baked = folder_ / ("baked" + std::to_string(fileNumber++) + "." + c.extension);
        const std::string command = std::string(TINTWELL_OCIOBAKELUT_PATH) + " --lut " +
                                    quoted(sources[c.source]) + " --format " + c.format + " " +
                                    c.sizeArgument + " " + quoted(baked) + " > /dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        LUTError error;
        const LUTPtr ours = LUT::LUTFromURL(baked, &error);
        ASSERT_NE(ours, nullptr) << error.errorName() << ": " << error.localizedDescription();
        const auto inputs = samplesIn(ours->inputLowerBound(), ours->inputUpperBound());
        const auto theirs = testing::ocioOutputs(baked, inputs, OCIO::INTERP_BEST);
        for (size_t i = 0; i < inputs.size(); ++i) {
            const LUTColor mine = ours->colorAtColor(inputs[i]);
            ASSERT_NEAR(mine.red(), theirs[i].red(), c.tolerance) << "sample " << i;
            ASSERT_NEAR(mine.green(), theirs[i].green(), c.tolerance) << "sample " << i;
            ASSERT_NEAR(mine.blue(), theirs[i].blue(), c.tolerance) << "sample " << i;
        }
    }
}

#endif

// ImageMagick's graded Hald images, at several levels and both depths: we
// read each as ImageMagick applies it.
TEST_F(PeerMatrix, HaldImagesImageMagickWritesReadHereAsImageMagickAppliesThem) {
    if (kImageMagick.empty()) GTEST_SKIP() << "ImageMagick (convert) was not found when building the tests";
    struct Case {
        int level;
        int depth;
    };
    const Case cases[] = {{2, 16}, {3, 8}, {4, 16}, {5, 8}, {6, 16}, {7, 16}, {8, 8}};
    for (const auto& c : cases) {
        const std::string name = "hald" + std::to_string(c.level) + "-" + std::to_string(c.depth) + ".tiff";
        SCOPED_TRACE(name);
        // A grade that clips at both ends, so the image holds 0 and the
        // maximum.
        const std::string command = kImageMagick + " hald:" + std::to_string(c.level) +
                                    " -level 8%,88% -gamma 0.8 -depth " + std::to_string(c.depth) + " " +
                                    quoted(folder_ / name);
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        LUTError error;
        const LUTPtr ours = LUT::LUTFromURL(folder_ / name, &error);
        ASSERT_NE(ours, nullptr) << error.errorName() << ": " << error.localizedDescription();
        EXPECT_EQ(ours->size(), size_t(c.level * c.level));
        runPeerOnFrame(Peer::ImageMagick, folder_ / name, "haldCLUT");
        if (HasFatalFailure()) return;
        // Both read the same samples: the frame's rounding only.
        EXPECT_LE(largestFrameDifference(ours, frameBytes(), readFileBytes(folder_ / "out.raw"),
                                         LUTInterpolation::Trilinear),
                  1);
    }
}

} // namespace
} // namespace tintwell
