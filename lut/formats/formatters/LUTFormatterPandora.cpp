#include "lut/formats/formatters/LUTFormatterPandora.h"

#include <algorithm>

#include <cmath>
#include <optional>

#include "lut/formats/text/LUTDataLines.h"
#include "lut/formats/text/LUTNumberText.h"
#include "lut/formats/text/LUTTextFunctions.h"
#include "lut/model/LUT3D.h"
#include "lut/model/LUTException.h"

namespace tintwell {

namespace {

constexpr const char* kParserError = "PandoraParserError";
constexpr const char* kWriterError = "PandoraWriterError";
constexpr const char* kOptionsKey = "pandora";
constexpr size_t kDataFieldCount = 4; // the file's own index, then red, green, blue

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// The number of a "<keyword> <number>" line; nothing for any other line.
// Runs of blanks separate as one, as in the data lines: files aligned by
// hand ("in    4913") are common, and OpenColorIO reads them.
std::optional<double> keywordValue(std::string_view line, std::string_view keyword) {
    if (!contains(line, keyword)) return std::nullopt;
    const auto fields = whitespaceComponents(line);
    if (fields.size() != 2 || !stringIsNumber(fields[1])) return std::nullopt;
    return exactNumberValue(fields[1]);
}

// The largest integer whose cube is at most `count`: exact for perfect cubes
// (33 for 35937), where cbrt alone may land just below.
int64_t truncatedCubeRoot(double count) {
    if (!(count >= 1.0)) return 0;
    // A count far beyond any lattice (the caller refuses roots above the
    // largest size) is capped first, so that its root fits an integer.
    count = std::min(count, 1e15);
    auto root = static_cast<int64_t>(std::cbrt(count));
    while (static_cast<double>(root + 1) * static_cast<double>(root + 1) * static_cast<double>(root + 1) <=
           count)
        ++root;
    while (root > 0 &&
           static_cast<double>(root) * static_cast<double>(root) * static_cast<double>(root) > count)
        --root;
    return root;
}

struct PandoraHeader {
    size_t size = 0;
    double maximumOutput = 0;
};

PandoraHeader readHeader(const Lines& lines) {
    if (lines.empty()) raise(kParserError, "Couldn't find output bit-depth.");
    std::optional<double> entries, outputRange;
    for (std::string_view line : lines) {
        if (auto value = keywordValue(line, "in")) entries = value;
        if (auto value = keywordValue(line, "out")) outputRange = value;
    }
    if (!outputRange) raise(kParserError, "Couldn't find output bit-depth.");
    if (!entries) raise(kParserError, "Couldn't find LUT size.");
    // Both are checked before the lattice is allocated.
    const int64_t size = truncatedCubeRoot(*entries);
    if (size < 1 || size > static_cast<int64_t>(LUT3D::kMaximumSize))
        raise(kParserError, "LUT size invalid.");
    if (!(*outputRange - 1.0 >= 1.0)) raise(kParserError, "Output bit-depth invalid.");
    return {static_cast<size_t>(size), *outputRange - 1.0};
}

Dictionary numberValue(double value) {
    if (value == std::trunc(value) && std::fabs(value) < 9.0e15) return static_cast<int64_t>(value);
    return value;
}

template <class Feed> LUTPtr readPandora(const Lines& headerLines, LineNumbering lineNumberOf, Feed feed) {
    const PandoraHeader header = readHeader(headerLines);
    const size_t n = header.size;
    LUTDataLineReader reader({.fieldCount = kDataFieldCount,
                              .errorName = kParserError,
                              .refusesOtherLines = true,
                              .invalidLineReason = "Invalid line. (%i:%s)",
                              // OpenColorIO's own sample aligns its columns.
                              .alignsColumns = true},
                             n * n * n, std::move(lineNumberOf));
    feed(reader);
    // A lattice left partly unset (or a file without data) is not a LUT.
    if (reader.count() < n * n * n) raise(kParserError, "Incomplete data lines");
    LUTSampleVector samples = reader.takeSamples();
    divideSamplesBy(samples, header.maximumOutput);
    auto lut =
        std::make_shared<LUT3D>(n, 0.0, 1.0, latticeFromBlueFastestEntries(n, samples, kDataFieldCount, 1));
    lut->setPassthroughFileOptions(
        Dictionary{{kOptionsKey, Dictionary{{"fileTypeVariant", LUTFormatterPandora::kVariantPandora},
                                            {"integerMaxOutput", numberValue(header.maximumOutput)}}}});
    return lut;
}

std::optional<double> maximumOutputOption(const Dictionary& options) {
    if (!options.is_object()) return std::nullopt;
    const auto mine = options.find(kOptionsKey);
    if (mine == options.end() || !mine->is_object()) return std::nullopt;
    const auto given = mine->find("integerMaxOutput");
    if (given == mine->end() || !given->is_number()) return std::nullopt;
    return given->get<double>();
}

Lines nonEmptyLines(const Lines& lines) {
    return arrayWithEmptyStringsRemoved(lines);
}

} // namespace

const LUTFormatterPandora& LUTFormatterPandora::shared() {
    static const LUTFormatterPandora formatter;
    return formatter;
}

Dictionary LUTFormatterPandora::allOptions() const {
    return Dictionary::array({Dictionary{
        {"fileTypeVariant", kVariantPandora},
        {"integerMaxOutput", OrderedDictionary{{"16-bit", 65535}, {"12-bit", 4095}, {"10-bit", 1023}}}}});
}

Dictionary LUTFormatterPandora::defaultOptions() const {
    return Dictionary{
        {kOptionsKey, Dictionary{{"fileTypeVariant", kVariantPandora}, {"integerMaxOutput", 65535}}}};
}

Dictionary LUTFormatterPandora::constantConstraints() const {
    return Dictionary{{"inputBounds", {0, 1}}, {"outputBounds", {0, 1}}};
}

LUTPtr LUTFormatterPandora::LUTFromURL(const std::filesystem::path& url) const {
    const LUTCharBuffer contents = contentsOfFile(url);
    return LUTFromTextBytes(std::string_view(contents.data(), contents.size()));
}

LUTPtr LUTFormatterPandora::LUTFromString(std::string_view fileText) const {
    const std::string_view text = withoutByteOrderMark(fileText);
    // The keywords may stand anywhere, but a keyword line after the first
    // data line is refused as an invalid data line, so the header holds all
    // that count.
    auto sections = sectionsAtFirstDataLine(text, kDataFieldCount);
    if (!sections)
        return readPandora(nonEmptyLines(splitLines(text)), editorLineNumbering(text), [](auto&) {});
    return readPandora(nonEmptyLines(sections->headerLines), editorLineNumbering(text),
                       [&](LUTDataLineReader& reader) { reader.readSection(sections->data); });
}

LUTPtr LUTFormatterPandora::LUTFromLines(const Lines& allLines) const {
    const Lines lines = nonEmptyLines(allLines);
    const size_t firstDataLine = indexOfFirstDataLine(lines, kDataFieldCount, 0);
    size_t current = firstDataLine;
    return readPandora(
        lines, [&current](std::string_view) { return current + 1; },
        [&](LUTDataLineReader& reader) {
            for (; current < lines.size(); ++current)
                reader.readLine(lines[current]);
        });
}

std::string LUTFormatterPandora::writeString(const LUT& lut, const Dictionary& options) const {
    const auto* cube = dynamic_cast<const LUT3D*>(&lut);
    if (!cube) raise(kWriterError, "Pandora files hold only 3D LUTs");
    // The writer takes any bit depth, but it must have one: without it every
    // value would be written as 0.
    const auto given = maximumOutputOption(options);
    if (!given || *given < 1.0)
        raisef(kWriterError, "Options hold no integerMaxOutput of at least 1: %s", options.dump());
    const auto maximum = static_cast<long long>(*given);
    const size_t size = cube->size();
    const size_t count = size * size * size;

    std::string text = std::string("channel 3d\nin ") + std::to_string(count) + "\nout " +
                       std::to_string(maximum + 1) + "\n\nformat lut\n\nvalues\tred\tgreen\tblue\n";
    const auto scale = static_cast<double>(maximum);
    text += joinedLinesInParallel(count, [&](std::string& line, size_t n) {
        const LUTColor color = colorOfBlueFastestEntry(*cube, n);
        line += std::to_string(n);
        line += '\t';
        appendRoundedInteger(line, color.red(), scale);
        line += '\t';
        appendRoundedInteger(line, color.green(), scale);
        line += '\t';
        appendRoundedInteger(line, color.blue(), scale);
    });
    return text;
}

} // namespace tintwell
