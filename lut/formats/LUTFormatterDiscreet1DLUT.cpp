/*
 * Reads and writes Discreet 1D LUT text and its Nuke flavour. Reading trims every line and feeds
 * each to a DiscreetHeader, which picks up channels, entry count and integer maximum, while lines
 * without '#' or "LUT" are kept as data. Once the header is checked against the data count, the
 * data lines become integers, are split into one or three consecutive curves and are divided by
 * the maximum. Writing converts the LUT to 1D at its own size, writes the variant's header, then
 * each curve scaled by the maximum, one rounded integer per line.
 */
#include "lut/formats/LUTFormatterDiscreet1DLUT.h"

#include <algorithm>

#include "lut/formats/LUTDataLines.h"
#include "lut/formats/LUTIntegerText.h"
#include "lut/formats/LUTMetadataFormatter.h"
#include "lut/formats/LUTNumberText.h"
#include "lut/formats/LUTTextFunctions.h"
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

// An all-whitespace line becomes empty, which keeps it out of the data lines.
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
    // For example, pieceAt("LUT: 3 1024", ' ', 2) is "1024", and pieceAt("a::b", ':', 1) is empty.
    return text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

size_t pieceCount(std::string_view text, char separator) {
    // There is one more piece than separators: "LUT: 3 1024" has two spaces and three pieces, so
    // doubled spaces add pieces.
    return static_cast<size_t>(std::count(text.begin(), text.end(), separator)) + 1;
}

// n - 1 without overflowing at the bottom of the range.
int64_t oneLess(int64_t n) {
    // The unchanged INT64_MIN is below 1, so check() refuses it like any other non-positive
    // maximum.
    return n == INT64_MIN ? n : n - 1;
}

// What the lines around the data say about it. Every line is looked at, so a
// later line overrides an earlier one; in practice the "LUT:" line, which
// ends the header, decides.
struct DiscreetHeader {
    std::string variant = LUTFormatterDiscreet1DLUT::kVariantDiscreet;
    int64_t channels = 0;
    // These start values fail check() unless a "LUT" line sets them.
    int64_t size = -1;
    int64_t maximum = -1;

    void readLine(std::string_view line) {
        // "# Ouput Scale: 4095": the Nuke flavour names its maximum.
        if (contains(line, "Scale")) {
            // The maximum is the text after the first colon. Switching to Nuke makes a later "LUT"
            // line leave the maximum alone.
            maximum = integerValue(pieceAt(line, ':', 1));
            variant = LUTFormatterDiscreet1DLUT::kVariantNuke;
        }
        // "LUT: 3 1024" or "LUT: 3 1024 4096", the last being the integer
        // range of a Discreet file.
        if (contains(line, "LUT")) {
            channels = integerValue(pieceAt(line, ' ', 1));
            size = integerValue(pieceAt(line, ' ', 2));
            if (variant == LUTFormatterDiscreet1DLUT::kVariantDiscreet)
                maximum = oneLess(pieceCount(line, ' ') < 4 ? size : integerValue(pieceAt(line, ' ', 3)));
        }
    }

    Dictionary options() const {
        Dictionary options{{"fileTypeVariant", variant}};
        // lutSize is an option of the Discreet variant only, so a Nuke file records none.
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
        // Data lines beyond channels × size pass here; only a shortfall raises.
        if (dataLineCount < static_cast<size_t>(channels * size))
            raise(kParserError, "Incomplete data lines.");
    }
};

// Every data line must be one number, including any beyond the curves.
LUTSampleVector integersOfDataLines(const std::vector<std::string_view>& dataLines) {
    LUTDataLineReader reader({.fieldCount = 1,
                              .truncatesToIntegers = true,
                              .errorName = kParserError,
                              .refusesOtherLines = true,
                              .invalidLineReason = "NaN detected in LUT: \"%2$s\""},
                             dataLines.size(), [](std::string_view) { return size_t{0}; });
    // Every data line is read, so a non-number beyond the last curve still raises.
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

} // namespace

// A function-local static is built once on first call and then shared.
const LUTFormatterDiscreet1DLUT& LUTFormatterDiscreet1DLUT::shared() {
    static const LUTFormatterDiscreet1DLUT formatter;
    return formatter;
}

Dictionary LUTFormatterDiscreet1DLUT::allOptions() const {
    // Both variants offer the same maximums and channels; only Discreet offers lutSize.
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

Dictionary LUTFormatterDiscreet1DLUT::defaultOptions() const {
    return Dictionary{{formatterID(), Dictionary{{"fileTypeVariant", kVariantDiscreet},
                                                 {"integerMaxOutput", 4095},
                                                 {"lutSize", 4096},
                                                 {"lutChannels", 3}}}};
}

std::vector<LUTActionPtr>
LUTFormatterDiscreet1DLUT::conformanceLUTActionsForLUT(const LUT& lut, const Dictionary& options) const {
    std::vector<LUTActionPtr> steps = LUTFormatter::conformanceLUTActionsForLUT(lut, options);
    // A mono file carries the average of the three curves.
    if (integerOption(options.at(formatterID()), "lutChannels") == 1)
        steps.push_back(LUTAction::actionWithLUTBySwizzlingWithMethod(0));
    return steps;
}

LUTPtr LUTFormatterDiscreet1DLUT::LUTFromLines(const Lines& lines) const {
    // The index serves only to refuse a file with no data and to bound the lines given to the
    // metadata formatter; the header is read from every line.
    const size_t firstDataLine = indexOfFirstDataLine(lines, 1, 0);
    if (firstDataLine == kNotFound) raise(kParserError, "Couldn't find start of LUT data lines.");
    DiscreetHeader header;
    std::vector<std::string_view> dataLines;
    for (std::string_view line : lines) {
        line = trimmed(line);
        // The header sees every trimmed line, data lines included, and a line containing '#' or
        // "LUT" is never data.
        if (!line.empty() && !contains(line, "#") && !contains(line, "LUT")) dataLines.push_back(line);
        header.readLine(line);
    }
    // Checking before the data is parsed means a zero or oversized size raises before any curve is
    // built.
    header.check(dataLines.size());
    const LUTSampleVector integers = integersOfDataLines(dataLines);

    const auto n = static_cast<size_t>(header.size);
    const auto maximum = static_cast<double>(header.maximum);
    LUT1DPtr lut =
        header.channels == 1
            ? LUT1D::LUT1DWith1DCurve(curveAt(integers, 0, n, maximum), 0, 1)
            : LUT1D::LUT1DWithRedCurve(curveAt(integers, 0, n, maximum), curveAt(integers, n, n, maximum),
                                       curveAt(integers, 2 * n, n, maximum), 0, 1);
    Dictionary comments = LUTMetadataFormatter::metadataAndDescriptionFromLines(
        Lines(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(firstDataLine)));
    lut->setDescriptionText(comments["description"].get<std::string>());
    lut->setMetadata(std::move(comments["metadata"]));
    // The read variant, maximum and channels travel with the LUT so it can be written back the
    // same way.
    lut->setPassthroughFileOptions(Dictionary{{formatterID(), header.options()}});
    return lut;
}

// --- writing ----------------------------------------------------------------

namespace {

void appendHeader(std::string& text, const std::string& variant, int64_t channels, size_t size,
                  int64_t maximum) {
    // Discreet's range is the maximum plus one: size 4096 with maximum 4095 writes "LUT: 3 4096",
    // and size 1024 with maximum 4095 writes "LUT: 3 1024 4096", matching how readLine derives the
    // maximum. Any other variant name writes no header.
    if (variant == LUTFormatterDiscreet1DLUT::kVariantNuke) {
        // The channel line says 3 for mono files too.
        text +=
            fmt::sprintf("#\n# Discreet LUT file\n#\tChannels: 3\n# Input Samples: %d\n# Ouput Scale: %d\n#\n"
                         "# Exported from Tintwell\n#\nLUT: %i %d\n\n",
                         size, maximum, channels, size);
    } else if (variant == LUTFormatterDiscreet1DLUT::kVariantDiscreet) {
        // The range is written only when it is not the entry count.
        text += static_cast<int64_t>(size) == maximum + 1
                    ? fmt::sprintf("LUT: %i %i\n\n", channels, size)
                    : fmt::sprintf("LUT: %i %i %i\n\n", channels, size, maximum + 1);
    }
}

void appendCurve(std::string& text, const LUT1D::Curve& curve, int64_t maximum) {
    for (double value : curve) {
        // For example, 1.0 at maximum 1023 writes 1023, each value on its own line.
        appendRoundedInteger(text, value * static_cast<double>(maximum));
        text += '\n';
    }
}

} // namespace

std::string LUTFormatterDiscreet1DLUT::writeString(const LUT& lut, const Dictionary& options) const {
    const Dictionary& mine = options.at(formatterID());
    const auto maximum = integerOption(mine, "integerMaxOutput");
    const auto channels = integerOption(mine, "lutChannels");
    // channels is an optional; a missing value compares unequal to both 1 and 3 and raises.
    if (!maximum || *maximum < 1 || *maximum > INT32_MAX || (channels != 1 && channels != 3))
        raisef(kWriterError, "Options don't pass the spec: %s", options.dump());
    const size_t n = lut.size();
    // The file holds lut.size() entries per curve, regardless of any lutSize option.
    const LUTPtr converted = LUTAsLUT1D(lut, n);
    const auto curves = std::dynamic_pointer_cast<LUT1D>(converted)->rgbCurveArray();

    std::string text;
    // The reserve allows about six characters per value, plus 200 for the header.
    text.reserve(n * 6 * static_cast<size_t>(*channels) + 200);
    appendHeader(text, mine.at("fileTypeVariant").get<std::string>(), *channels, n, *maximum);
    for (int64_t channel = 0; channel < *channels; ++channel)
        appendCurve(text, curves[static_cast<size_t>(channel)], *maximum);
    return text;
}

} // namespace tintwell
