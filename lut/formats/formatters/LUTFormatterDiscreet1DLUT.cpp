#include "lut/formats/formatters/LUTFormatterDiscreet1DLUT.h"

#include <algorithm>
#include <cmath>

#include <strings.h>

#include "lut/formats/formatters/LUTFormatterHoudini.h"
#include "lut/formats/formatters/LUTHalfFloatCurves.h"
#include "lut/formats/text/LUTDataLines.h"
#include "lut/formats/text/LUTIntegerText.h"
#include "lut/formats/text/LUTMetadataFormatter.h"
#include "lut/formats/text/LUTNumberText.h"
#include "lut/formats/text/LUTTextFunctions.h"
#include "lut/model/LUT1D.h"
#include "lut/model/LUTException.h"
#include "lut/model/LUTKinds.h"

namespace tintwell {

namespace {

constexpr const char* kParserError = "Discreet1DParserError";
constexpr const char* kWriterError = "Discreet1DWriterError";

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

std::string_view trimmed(std::string_view line) {
    constexpr std::string_view kWhitespace = " \t\n\v\f\r";
    const size_t first = line.find_first_not_of(kWhitespace);
    if (first == std::string_view::npos) return {};
    return line.substr(first, line.find_last_not_of(kWhitespace) - first + 1);
}

// Piece `index` of the text split at every `separator`, empty pieces kept;
// empty when there are fewer pieces.
std::string_view pieceAt(std::string_view text, char separator, size_t index) {
    size_t start = 0;
    for (size_t i = 0; i < index; ++i) {
        const size_t at = text.find(separator, start);
        if (at == std::string_view::npos) return {};
        start = at + 1;
    }
    const size_t end = text.find(separator, start);
    return text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

// The "LUT:" line: any line naming "LUT" outside a comment, or starting with
// "lut:" in any case, which Autodesk's readers and OpenColorIO accept too.
// Comments that mention LUTs ("# Discreet LUT file") are not the header.
bool isHeaderLine(std::string_view line) {
    if (line.empty() || line.front() == '#') return false;
    return contains(line, "LUT") || (line.size() >= 4 && ::strncasecmp(line.data(), "lut:", 4) == 0);
}

// n - 1 without overflowing at the bottom of the range.
int64_t oneLess(int64_t n) {
    return n == INT64_MIN ? n : n - 1;
}

// What the lines around the data say about it. Every line is looked at, so a
// later line overrides an earlier one; in practice the "LUT:" line, which
// ends the header, decides.
struct DiscreetHeader {
    std::string variant = LUTFormatterDiscreet1DLUT::kVariantDiscreet;
    int64_t channels = 0;
    int64_t size = -1;
    int64_t maximum = -1;
    // "LUT: 3 65536 65536f": the entries are the bits of half floats, as
    // Flame and Smoke write float output curves.
    bool halfOutputs = false;

    void readLine(std::string_view line) {
        // "# Ouput Scale: 4095": the Nuke flavour names its maximum.
        if (contains(line, "Scale")) {
            maximum = integerOrInvalid(pieceAt(line, ':', 1));
            variant = LUTFormatterDiscreet1DLUT::kVariantNuke;
        }
        // "LUT: 3 1024" or "LUT: 3 1024 4096", the last being the integer
        // range of a Discreet file. Tabs or runs of spaces separate the
        // numbers as well as single spaces do.
        if (isHeaderLine(line)) {
            const std::vector<std::string_view> fields = whitespaceComponents(line);
            auto field = [&](size_t index) {
                return index < fields.size() ? fields[index] : std::string_view{};
            };
            channels = integerOrInvalid(field(1));
            size = integerOrInvalid(field(2));
            if (variant == LUTFormatterDiscreet1DLUT::kVariantDiscreet) {
                halfOutputs = fields.size() >= 4 && isHalfFloatDepth(fields[3]);
                const int64_t depth = fields.size() < 4 ? size
                                      : halfOutputs     ? int64_t{65536}
                                                        : integerOrInvalid(withoutFloatMark(fields[3]));
                maximum = oneLess(depth);
            }
        }
    }

    // A header number, or -1 (refused by check) for a missing or damaged one:
    // "1024abc" is not 1024.
    static int64_t integerOrInvalid(std::string_view text) { return exactIntegerValue(text).value_or(-1); }

    // "4096f": a depth may carry a float mark, which only 65536 means.
    static std::string_view withoutFloatMark(std::string_view depth) {
        if (!depth.empty() && (depth.back() == 'f' || depth.back() == 'F')) depth.remove_suffix(1);
        return depth;
    }

    // "65536f" (or "65536F"); other depths with an "f" are integer depths
    // to Autodesk's readers and OpenColorIO alike.
    static bool isHalfFloatDepth(std::string_view depth) {
        return depth.size() == 6 && depth.substr(0, 5) == "65536" && (depth[5] == 'f' || depth[5] == 'F');
    }

    Dictionary options() const {
        Dictionary options{{"fileTypeVariant", variant}};
        if (variant == LUTFormatterDiscreet1DLUT::kVariantDiscreet) options["lutSize"] = size;
        options["integerMaxOutput"] = maximum;
        options["lutChannels"] = channels;
        return options;
    }

    void check(size_t dataLineCount) const {
        if (channels != 1 && channels != 3) raise(kParserError, "Invalid LUT channels (1 or 3 only).");
        // A size or range read from a damaged file must neither allocate
        // without bound nor divide by zero.
        if (size < 2 || static_cast<uint64_t>(size) > LUT1D::kMaximumSize)
            raisef(kParserError, "Invalid LUT size (2 to %llu only).",
                   static_cast<unsigned long long>(LUT1D::kMaximumSize));
        if (maximum < 1) raise(kParserError, "Invalid output scale (1 or more only).");
        if (dataLineCount < static_cast<size_t>(channels * size))
            raise(kParserError, "Incomplete data lines.");
    }
};

// Houdini also names its curve files ".lut"; they open with a "Version" line
// and carry decimal curves that would read here as nonsense.
void refuseHoudiniFile(const Lines& lines) {
    for (std::string_view line : lines) {
        line = trimmed(withoutByteOrderMark(line));
        if (line.empty()) continue;
        if (line.rfind("Version", 0) == 0)
            raise(kParserError, "This is a Houdini LUT (it starts with \"Version\"), not a Discreet 1D LUT.");
        return;
    }
}

// Every data line must be one number, including any beyond the curves.
LUTSampleVector integersOfDataLines(const std::vector<std::string_view>& dataLines) {
    LUTDataLineReader reader({.fieldCount = 1,
                              .truncatesToIntegers = true,
                              .errorName = kParserError,
                              .refusesOtherLines = true,
                              .invalidLineReason = "NaN detected in LUT: \"%2$s\""},
                             dataLines.size(), [](std::string_view) { return size_t{0}; });
    for (std::string_view line : dataLines)
        reader.readLine(line);
    return reader.takeSamples();
}

LUT1D::Curve curveAt(const LUTSampleVector& integers, size_t first, size_t size, double maximum) {
    LUT1D::Curve curve(size);
    for (size_t i = 0; i < size; ++i)
        curve[i] = integers[first + i] / maximum;
    return curve;
}

// The entries as half-float bits; the model holds finite values only, so
// infinities become the largest half and NaNs 0.
LUT1D::Curve halfCurveAt(const LUTSampleVector& integers, const std::vector<std::string_view>& lines,
                         size_t first, size_t size) {
    LUT1D::Curve curve(size);
    for (size_t i = 0; i < size; ++i) {
        const double bits = integers[first + i];
        if (bits < 0 || bits > 65535)
            raisef(kParserError, "Half float out of range (0 to 65535): \"%s\"",
                   std::string(lines[first + i]));
        const double value = halfFloatValue(static_cast<uint16_t>(bits));
        curve[i] = std::isnan(value) ? 0.0 : std::clamp(value, -kLargestHalf, kLargestHalf);
    }
    return curve;
}

} // namespace

const LUTFormatterDiscreet1DLUT& LUTFormatterDiscreet1DLUT::shared() {
    static const LUTFormatterDiscreet1DLUT formatter;
    return formatter;
}

Dictionary LUTFormatterDiscreet1DLUT::allOptions() const {
    const OrderedDictionary maximums{{"10-bit", 1023}, {"12-bit", 4095}, {"16-bit", 65535}};
    const OrderedDictionary channels{{"RGB", 3}, {"Mono", 1}};
    return Dictionary::array({
        Dictionary{{"fileTypeVariant", kVariantDiscreet},
                   {"lutSize", OrderedDictionary{{"1024", 1024}, {"4096", 4096}, {"65536", 65536}}},
                   {"integerMaxOutput", maximums},
                   {"lutChannels", channels}},
        Dictionary{
            {"fileTypeVariant", kVariantNuke}, {"integerMaxOutput", maximums}, {"lutChannels", channels}},
    });
}

bool LUTFormatterDiscreet1DLUT::isValidReaderForURL(const std::filesystem::path& url) const {
    return LUTFormatter::isValidReaderForURL(url) && !LUTFormatterHoudini::fileStartsLikeHoudiniLUT(url);
}

Dictionary LUTFormatterDiscreet1DLUT::defaultOptions() const {
    return Dictionary{{formatterID(), Dictionary{{"fileTypeVariant", kVariantDiscreet},
                                                 {"integerMaxOutput", 4095},
                                                 {"lutSize", 4096},
                                                 {"lutChannels", 3}}}};
}

// Outputs are integers scaled to the file's maximum.
bool LUTFormatterDiscreet1DLUT::storesIntegerOutputsWithOptions(const Dictionary&) const {
    return true;
}

std::vector<LUTActionPtr>
LUTFormatterDiscreet1DLUT::conformanceLUTActionsForLUT(const LUT& lut, const Dictionary& options) const {
    std::vector<LUTActionPtr> steps = LUTFormatter::conformanceLUTActionsForLUT(lut, options);
    const Dictionary& mine = options.at(formatterID());
    const std::string variant = mine.at("fileTypeVariant").get<std::string>();
    if (variant == kVariantDiscreet && integerOption(mine, "lutSize") == int64_t(kHalfIndexedSize)) {
        // A half-indexed table is sampled from the curves at every half
        // float when written, whatever their domain and length: re-bounding
        // to [0, 1] would lose the inputs beyond, and resizing would only
        // interpolate twice.
        std::erase_if(steps, [](const LUTActionPtr& step) {
            return step->actionID() == "Resize" || step->actionID() == "ChangeInputBounds";
        });
    } else if (variant == kVariantNuke) {
        // Without a size option the curves keep their length, but readers
        // take the input depth from it: only these lengths read the same
        // in Nuke, Autodesk's products and OpenColorIO.
        const size_t size = nukeTableLength(lut.size());
        if (size != lut.size()) steps.push_back(LUTAction::actionWithLUTByResizingToSize(size));
    }
    // A mono file carries the average of the three curves.
    if (integerOption(mine, "lutChannels") == 1)
        steps.push_back(LUTAction::actionWithLUTBySwizzlingWithMethod(0));
    return steps;
}

size_t LUTFormatterDiscreet1DLUT::nukeTableLength(size_t size) {
    for (size_t length : {256, 1024, 4096})
        if (size <= length) return length;
    return 4096;
}

LUTPtr LUTFormatterDiscreet1DLUT::LUTFromLines(const Lines& lines) const {
    refuseHoudiniFile(lines);
    const size_t firstDataLine = indexOfFirstDataLine(lines, 1, 0);
    if (firstDataLine == kNotFound) raise(kParserError, "Couldn't find start of LUT data lines.");
    DiscreetHeader header;
    std::vector<std::string_view> dataLines;
    for (std::string_view line : lines) {
        line = trimmed(line);
        if (!line.empty() && !contains(line, "#") && !isHeaderLine(line)) dataLines.push_back(line);
        header.readLine(line);
    }
    header.check(dataLines.size());
    const LUTSampleVector integers = integersOfDataLines(dataLines);

    const auto n = static_cast<size_t>(header.size);
    const auto maximum = static_cast<double>(header.maximum);
    std::vector<LUT1D::Curve> curves;
    for (size_t channel = 0; channel < static_cast<size_t>(header.channels); ++channel)
        curves.push_back(header.halfOutputs ? halfCurveAt(integers, dataLines, channel * n, n)
                                            : curveAt(integers, channel * n, n, maximum));
    LUT1DPtr lut;
    if (n == kHalfIndexedSize) {
        // Entry i is the output for the half float whose bits are i.
        lut = LUT1DFromHalfIndexedCurves(curves, header.halfOutputs ? 0.0 : 1.0 / maximum);
    } else {
        lut = curves.size() == 1 ? LUT1D::LUT1DWith1DCurve(curves[0], 0, 1)
                                 : LUT1D::LUT1DWithRedCurve(curves[0], curves[1], curves[2], 0, 1);
    }
    Dictionary comments = LUTMetadataFormatter::metadataAndDescriptionFromLines(
        Lines(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(firstDataLine)));
    lut->setDescriptionText(comments["description"].get<std::string>());
    lut->setMetadata(std::move(comments["metadata"]));
    lut->setPassthroughFileOptions(Dictionary{{formatterID(), header.options()}});
    return lut;
}

// --- writing ----------------------------------------------------------------

namespace {

// The integer range goes on the "LUT:" line whenever it is not the entry
// count, in both flavours: OpenColorIO and Autodesk's readers take it from
// there (the Nuke flavour's "Ouput Scale" comment is for Nuke alone).
void appendHeader(std::string& text, const std::string& variant, int64_t channels, size_t size,
                  int64_t maximum) {
    const std::string lutLine = static_cast<int64_t>(size) == maximum + 1
                                    ? fmt::sprintf("LUT: %i %i\n\n", channels, size)
                                    : fmt::sprintf("LUT: %i %i %i\n\n", channels, size, maximum + 1);
    if (variant == LUTFormatterDiscreet1DLUT::kVariantNuke) {
        // The channel line says 3 for mono files too.
        text +=
            fmt::sprintf("#\n# Discreet LUT file\n#\tChannels: 3\n# Input Samples: %d\n# Ouput Scale: %d\n#\n"
                         "# Exported from Tintwell\n#\n",
                         size, maximum);
        text += lutLine;
    } else if (variant == LUTFormatterDiscreet1DLUT::kVariantDiscreet) {
        text += lutLine;
    }
}

void appendCurve(std::string& text, const LUT1D::Curve& curve, int64_t maximum) {
    for (double value : curve) {
        appendRoundedInteger(text, value * static_cast<double>(maximum));
        text += '\n';
    }
}

// The curves at every half float, in code order.
std::array<LUT1D::Curve, 3> halfIndexedCurves(const LUT& lut) {
    std::array<LUT1D::Curve, 3> curves;
    for (auto& curve : curves)
        curve.resize(kHalfIndexedSize);
    for (size_t code = 0; code < kHalfIndexedSize; ++code) {
        const double input = halfIndexedInput(static_cast<uint16_t>(code));
        const LUTColor output = lut.colorAtColor(LUTColor(input, input, input));
        curves[0][code] = output.red();
        curves[1][code] = output.green();
        curves[2][code] = output.blue();
    }
    return curves;
}

} // namespace

std::string LUTFormatterDiscreet1DLUT::writeString(const LUT& lut, const Dictionary& options) const {
    const Dictionary& mine = options.at(formatterID());
    const auto maximum = integerOption(mine, "integerMaxOutput");
    const auto channels = integerOption(mine, "lutChannels");
    if (!maximum || *maximum < 1 || *maximum > INT32_MAX || (channels != 1 && channels != 3))
        raisef(kWriterError, "Options don't pass the spec: %s", options.dump());
    const std::string variant = mine.at("fileTypeVariant").get<std::string>();
    // 65536 entries are indexed by half floats, as Autodesk's products and
    // OpenColorIO read them, whatever the curves' own length and domain.
    const bool halfIndexed =
        lut.size() == kHalfIndexedSize ||
        (variant == kVariantDiscreet && integerOption(mine, "lutSize") == int64_t(kHalfIndexedSize));
    const size_t n = halfIndexed ? kHalfIndexedSize : lut.size();
    const auto curves = halfIndexed ? halfIndexedCurves(lut)
                                    : std::dynamic_pointer_cast<LUT1D>(LUTAsLUT1D(lut, n))->rgbCurveArray();

    std::string text;
    text.reserve(n * 6 * static_cast<size_t>(*channels) + 200);
    appendHeader(text, variant, *channels, n, *maximum);
    for (int64_t channel = 0; channel < *channels; ++channel)
        appendCurve(text, curves[static_cast<size_t>(channel)], *maximum);
    return text;
}

} // namespace tintwell
