/*
 * Reads and writes the headerless, comma-separated integer curve files of
 * LUTFormatterBlackmagic1D, and every difference between the twin formats comes from constants_.
 * Reading trims each line and drops any line that contains a skipped marker. A LUTDataLineReader
 * takes the remaining lines, and the first three fields of each become red, green and blue divided
 * by maximumOutput. Writing turns any LUT into curves of exactly constants_.entries entries,
 * clamps them to [0, 1], scales them to maximumOutput and prints rounded integers. The fields
 * after the third are zeros or the colour repeated.
 */
#include "lut/formats/formatters/LUTFormatterBlackmagic1D.h"

#include <algorithm>

#include "lut/formats/text/LUTDataLines.h"
#include "lut/formats/text/LUTIntegerText.h"
#include "lut/model/LUT1D.h"
#include "lut/model/LUTException.h"
#include "lut/model/LUTKinds.h"

namespace tintwell {

namespace {

// Gives an empty view for a blank or all-whitespace line, and otherwise the span from the first to
// the last non-whitespace character, so "  10,20,30\r" becomes "10,20,30".
std::string_view trimmed(std::string_view line) {
    constexpr std::string_view kWhitespace = " \t\n\v\f\r";
    const size_t first = line.find_first_not_of(kWhitespace);
    if (first == std::string_view::npos) return {};
    return line.substr(first, line.find_last_not_of(kWhitespace) - first + 1);
}

// Matches a marker anywhere in the line. With no markers it is always false, so every line then
// goes to the reader.
bool containsAny(std::string_view line, const std::vector<std::string>& markers) {
    return std::any_of(markers.begin(), markers.end(), [line](const std::string& marker) {
        return line.find(marker) != std::string_view::npos;
    });
}

// Counts the lines that hold anything besides whitespace, which is an upper bound on the data
// lines the reader can keep.
size_t nonEmptyLineCount(const Lines& lines) {
    return static_cast<size_t>(std::count_if(lines.begin(), lines.end(),
                                             [](std::string_view line) { return !trimmed(line).empty(); }));
}

} // namespace

// Offers the one variant with the one size this formatter writes, keyed by the entry count's
// decimal text.
Dictionary LUTFormatterBlackmagic1D::allOptions() const {
    const std::string entries = std::to_string(constants_.entries);
    return Dictionary::array({Dictionary{{"fileTypeVariant", constants_.variant},
                                         {"lutSize", OrderedDictionary{{entries, constants_.entries}}}}});
}

Dictionary LUTFormatterBlackmagic1D::defaultOptions() const {
    return Dictionary{{formatterID(),
                       Dictionary{{"fileTypeVariant", constants_.variant}, {"lutSize", constants_.entries}}}};
}

// Outputs are integers scaled to the file's maximum.
bool LUTFormatterBlackmagic1D::storesIntegerOutputsWithOptions(const Dictionary&) const {
    return true;
}

LUTPtr LUTFormatterBlackmagic1D::LUTFromLines(const Lines& lines) const {
    const size_t fields = constants_.fieldCount;
    // No count is fixed: the curves are as long as the file's data lines,
    // up to the longest curve there is.
    const size_t capacity = std::min(nonEmptyLineCount(lines), LUT1D::kMaximumSize);
    LUTDataLineReader reader({.fieldCount = fields,
                              .separator = ',',
                              .truncatesToIntegers = true,
                              .errorName = parserErrorName(),
                              .nanReason = "NaN detected in LUT: \"%2$s\""},
                             capacity, [](std::string_view) { return size_t{0}; });
    // Lines are trimmed before the reader sees them, so surrounding whitespace or a trailing
    // carriage return does not reach the field parsing.
    for (std::string_view line : lines) {
        line = trimmed(line);
        if (!containsAny(line, constants_.skippedMarkers)) reader.readLine(line);
    }
    // A curve needs two entries to span its domain.
    if (reader.count() < 2) raise(parserErrorName(), "Couldn't find enough LUT data lines (2 or more).");

    const LUTSampleVector& samples = reader.samples();
    const size_t size = reader.count();
    LUT1D::Curve red(size), green(size), blue(size);
    for (size_t i = 0; i < size; ++i) {
        // Samples are stored flat with fieldCount values per kept line, so line i starts at i *
        // fields. Only the first three fields are read, which means an OLUT's repeated colour is
        // ignored. With maximumOutput 4095, a value of 2048 becomes about 0.5001.
        const double* entry = samples.data() + i * fields;
        red[i] = entry[0] / constants_.maximumOutput;
        green[i] = entry[1] / constants_.maximumOutput;
        blue[i] = entry[2] / constants_.maximumOutput;
    }
    LUT1DPtr lut = LUT1D::LUT1DWithRedCurve(std::move(red), std::move(green), std::move(blue), 0, 1);
    // The format has one flavour; these options write it again.
    lut->setPassthroughFileOptions(
        Dictionary{{formatterID(),
                    Dictionary{{"fileTypeVariant", constants_.variant}, {"lutSize", constants_.entries}}}});
    return lut;
}

std::string LUTFormatterBlackmagic1D::writeString(const LUT& lut, const Dictionary&) const {
    const size_t entries = constants_.entries;
    // The hardware takes exactly `entries` entries: a LUT of another size or
    // kind is sampled at that size.
    LUTPtr converted;
    // A 1D LUT that already has the written size is used as it is, with no resampling. converted
    // owns any resampled LUT and keeps curves pointing at live data until the end.
    const auto* curves = dynamic_cast<const LUT1D*>(&lut);
    if (!curves || curves->size() != entries) {
        converted = LUTAsLUT1D(lut, entries);
        curves = dynamic_cast<const LUT1D*>(converted.get());
    }
    const auto rgb = curves->rgbCurveArray();
    // Outputs outside [0, 1] are pinned before scaling, so 1.2 is written as maximumOutput and
    // -0.1 as 0.
    auto integer = [this](double value) { return std::clamp(value, 0.0, 1.0) * constants_.maximumOutput; };

    std::string text;
    // Reserves roughly six characters per field.
    text.reserve(entries * 6 * constants_.fieldCount);
    for (size_t i = 0; i < entries; ++i) {
        const double values[3] = {integer(rgb[0][i]), integer(rgb[1][i]), integer(rgb[2][i])};
        for (size_t field = 0; field < constants_.fieldCount; ++field) {
            if (field != 0) text += ',';
            // Fields past blue take values[field % 3] when repeatsColor is set, so field 3 repeats
            // red, field 4 repeats green and field 5 repeats blue; otherwise they are 0.
            appendRoundedInteger(text, field < 3                 ? values[field]
                                       : constants_.repeatsColor ? values[field % 3]
                                                                 : 0.0);
        }
        text += '\n';
    }
    return text;
}

} // namespace tintwell
