/*
 * Reads and writes Imageworks 1D LUT text, where keyword lines (Version, From, Length, Components)
 * run up to a "{" line, then come entries of one to three numbers, ended by "}". readHeader scans
 * up to the "{" line and checks each keyword, and it records where the entries begin.
 * LUTFromString reads the entries between that point and the first "}", requires exactly "Length"
 * of them, and spreads them onto red, green and blue curves over From to To. LUTFromLines joins
 * its lines and takes the same path. The writer uses one component when all three curves are equal
 * and three otherwise.
 */
#include "lut/formats/formatters/LUTFormatterSpi1D.h"

#include <optional>

#include "lut/formats/formatters/LUTImageworksText.h"
#include "lut/formats/text/LUTDataLines.h"
#include "lut/formats/text/LUTNumberText.h"
#include "lut/formats/text/LUTTextFunctions.h"
#include "lut/model/LUT1D.h"
#include "lut/model/LUTException.h"

namespace tintwell {

namespace {

constexpr const char* kParserError = "Spi1DParserError";
constexpr const char* kWriterError = "Spi1DWriterError";
// This is the number of decimals for each written entry value.
constexpr int kDecimals = 6;

// The optionals tell an absent keyword apart from a given one. Without a "From" line, the input
// range stays 0 to 1.
struct Spi1DHeader {
    std::optional<int64_t> version;
    double from = 0.0, to = 1.0;
    std::optional<int64_t> length;
    std::optional<int64_t> components;
    // Where the entries start: just after the "{" line.
    size_t dataOffset = 0;
};

// This accepts only a keyword with exactly one value after it; any other shape gives nothing,
// which the callers refuse.
std::optional<int64_t> integerField(const std::vector<std::string_view>& fields) {
    return fields.size() == 2 ? exactIntegerValue(fields[1]) : std::nullopt;
}

// One header line of `text`. Its number is worked out only for a reason: a
// long header would cost a count from the start for every line.
void readKeywordLine(std::string_view text, std::string_view line, Spi1DHeader& header) {
    // The line number is computed only when an error message needs it.
    const auto lineNumber = [&] {
        return editorLineNumber(text, static_cast<size_t>(line.data() - text.data()));
    };
    const auto fields = whitespaceComponents(line);
    if (fields.empty()) return;
    const std::string_view keyword = fields[0];
    if (keyword == "Version") {
        header.version = integerField(fields);
        // A missing or non-integer value is also unequal to 1, so it is refused here.
        if (header.version != 1)
            raisef(kParserError, "Line %zu: only Version 1 files are read, not \"%s\".", lineNumber(),
                   std::string(line));
    } else if (keyword == "From") {
        const auto from = fields.size() == 3 ? exactNumberValue(fields[1]) : std::nullopt;
        const auto to = fields.size() == 3 ? exactNumberValue(fields[2]) : std::nullopt;
        // Equal bounds such as "From 0 0" are refused, since the lower one must be strictly less.
        if (!from || !to || !(*from < *to))
            raisef(kParserError, "Line %zu: \"From\" needs two numbers, the lower one first: \"%s\".",
                   lineNumber(), std::string(line));
        header.from = *from, header.to = *to;
    } else if (keyword == "Length") {
        // Checked before anything is allocated for the entries.
        header.length = integerField(fields);
        // A length of 1 is refused, so each curve has at least two points.
        if (!header.length || *header.length < 2 ||
            *header.length > static_cast<int64_t>(LUT1D::kMaximumSize))
            raisef(kParserError, "Line %zu: \"Length\" must be a whole number from 2 to %zu: \"%s\".",
                   lineNumber(), LUT1D::kMaximumSize, std::string(line));
    } else if (keyword == "Components") {
        header.components = integerField(fields);
        if (!header.components || *header.components < 1 || *header.components > 3)
            raisef(kParserError, "Line %zu: \"Components\" must be 1, 2 or 3: \"%s\".", lineNumber(),
                   std::string(line));
    }
    // Other lines are comments to OpenColorIO, and so here.
}

// Lines are read up to the first one that is "{" apart from blanks, and `dataOffset` points just
// past that line's text. The missing-keyword checks come before the missing "{" check, and a
// repeated keyword overwrites the earlier one.
Spi1DHeader readHeader(std::string_view text) {
    Spi1DHeader header;
    LUTLineCursor cursor(text);
    bool opened = false;
    while (auto line = cursor.next()) {
        if (withoutSurroundingBlanks(*line) == "{") {
            header.dataOffset = static_cast<size_t>(line->data() + line->size() - text.data());
            opened = true;
            break;
        }
        readKeywordLine(text, *line, header);
    }
    if (!header.version) raise(kParserError, "The file has no \"Version\" line.");
    if (!header.length) raise(kParserError, "The file has no \"Length\" line.");
    if (!header.components) raise(kParserError, "The file has no \"Components\" line.");
    if (!opened) raise(kParserError, "The file has no \"{\" line before its entries.");
    return header;
}

// `samples` holds length × components values, one entry after another. With one component, that
// value goes to all three curves. With two, blue stays 0.0. For example, the entry (0.2, 0.7)
// gives red 0.2, green 0.7 and blue 0.
LUTPtr curvesFromEntries(const Spi1DHeader& header, const LUTSampleVector& samples) {
    const auto length = static_cast<size_t>(*header.length);
    const auto components = static_cast<size_t>(*header.components);
    LUT1D::Curve red(length), green(length), blue(length, 0.0);
    for (size_t i = 0; i < length; ++i) {
        const double* entry = samples.data() + i * components;
        red[i] = entry[0];
        green[i] = components > 1 ? entry[1] : entry[0];
        if (components != 2) blue[i] = entry[components - 1];
    }
    return LUT1D::LUT1DWithRedCurve(std::move(red), std::move(green), std::move(blue), header.from,
                                    header.to);
}

bool curvesAreEqual(const std::array<LUT1D::Curve, 3>& curves) {
    return curves[0] == curves[1] && curves[1] == curves[2];
}

// The fast path writes into a stack buffer. When writeShortFixedList gives no end pointer, the
// values are appended one by one instead.
void appendEntry(std::string& text, const double* values, size_t count) {
    char buffer[3 * (kShortFixedTextCapacity + 1)];
    if (char* end = writeShortFixedList(buffer, values, count, kDecimals)) {
        text.append(buffer, static_cast<size_t>(end - buffer));
        return;
    }
    for (size_t i = 0; i < count; ++i) {
        if (i != 0) text += ' ';
        appendFixed(text, values[i], kDecimals);
    }
}

} // namespace

const LUTFormatterSpi1D& LUTFormatterSpi1D::shared() {
    static const LUTFormatterSpi1D formatter;
    return formatter;
}

Dictionary LUTFormatterSpi1D::allOptions() const {
    return Dictionary::array({Dictionary{{"fileTypeVariant", kVariantImageworks}}});
}

Dictionary LUTFormatterSpi1D::defaultOptions() const {
    return imageworksFileOptions(formatterID());
}

Dictionary LUTFormatterSpi1D::constantConstraints() const {
    return Dictionary{{"inputBounds", {nullptr, nullptr}}, {"outputBounds", {nullptr, nullptr}}};
}

LUTPtr LUTFormatterSpi1D::LUTFromURL(const std::filesystem::path& url) const {
    const LUTCharBuffer contents = contentsOfFile(url);
    return LUTFromTextBytes(std::string_view(contents.data(), contents.size()));
}

LUTPtr LUTFormatterSpi1D::LUTFromString(std::string_view fileText) const {
    const std::string_view text = withoutByteOrderMark(fileText);
    const Spi1DHeader header = readHeader(text);
    // These dereferences hold because readHeader has already refused a file without these lines.
    const auto length = static_cast<size_t>(*header.length);
    const auto components = static_cast<size_t>(*header.components);
    // The entries end at the "}" line; OpenColorIO reads a file without one
    // to its end, and ignores whatever follows it.
    std::string_view entries = text.substr(header.dataOffset);
    // Without a "}", find gives npos and the rest of the text is kept. Any "}" ends the entries,
    // even one in the middle of a line.
    entries = entries.substr(0, entries.find('}'));
    LUTDataLineReader reader({.fieldCount = components,
                              .errorName = kParserError,
                              .refusesOtherLines = true,
                              .invalidLineReason = "Line %i is not an entry of " +
                                                   std::to_string(components) + " finite number(s): \"%s\".",
                              .alignsColumns = true},
                             length, editorLineNumbering(text));
    reader.readSection(entries);
    // A count of entries that differs from "Length" either way raises this error.
    if (reader.count() != length)
        raisef(kParserError, "The file holds %zu entries where its \"Length\" line says %zu.", reader.count(),
               length);
    LUTPtr lut = curvesFromEntries(header, reader.samples());
    lut->setPassthroughFileOptions(imageworksFileOptions(formatterID()));
    return lut;
}

LUTPtr LUTFormatterSpi1D::LUTFromLines(const Lines& lines) const {
    // An empty input raises here, before joining, with a message of its own.
    if (lines.empty()) raise(kParserError, "The file is empty or is not text.");
    return LUTFromString(textOfLines(lines));
}

std::string LUTFormatterSpi1D::writeString(const LUT& lut, const Dictionary&) const {
    const auto* curves = dynamic_cast<const LUT1D*>(&lut);
    if (!curves) raise(kWriterError, "Sony Imageworks 1D LUT files hold only 1D LUTs.");
    const auto rgb = curves->rgbCurveArray();
    // Three identical curves are written as a single column.
    const size_t components = curvesAreEqual(rgb) ? 1 : 3;
    const size_t length = curves->size();

    std::string text = "Version 1\nFrom ";
    appendShortestNumber(text, curves->inputLowerBound());
    text += ' ';
    appendShortestNumber(text, curves->inputUpperBound());
    text += "\nLength " + std::to_string(length) + "\nComponents " + std::to_string(components) + "\n{\n";
    // Each entry always takes all three channels, but appendEntry writes only the first
    // `components`; with one component it writes red, which equals the others.
    text += joinedLinesInParallel(length, [&](std::string& line, size_t i) {
        const double entry[3] = {rgb[0][i], rgb[1][i], rgb[2][i]};
        appendEntry(line, entry, components);
    });
    text += "\n}\n";
    return text;
}

} // namespace tintwell
