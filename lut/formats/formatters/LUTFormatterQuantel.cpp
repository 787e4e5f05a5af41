/*
 * Reads and writes Quantel 3D LUT text, where a plain-language header gives the maximum integer
 * value and the points per axis, and each following line holds three integers with blue varying
 * fastest. LUTFromString and LUTFromLines both split the header from the data at the first line of
 * three numbers. Each then hands readQuantel a line-numbering function for error messages and a
 * feed that pushes the data into the entry reader. readQuantel checks the header before anything
 * is allocated, divides the entries by the maximum, and builds a lattice on 0 to 1. The writer
 * needs a positive "integerMaxOutput" and a "lutSize" equal to the cube's size.
 */
#include "lut/formats/formatters/LUTFormatterQuantel.h"

#include <optional>

#include "lut/formats/text/LUTDataLines.h"
#include "lut/formats/text/LUTNumberText.h"
#include "lut/formats/text/LUTTextFunctions.h"
#include "lut/model/LUT3D.h"
#include "lut/model/LUTException.h"

namespace tintwell {

namespace {

constexpr const char* kParserError = "QuantelParserError";
constexpr const char* kWriterError = "QuantelWriterError";
// The key under which the defaults, the reader's passthrough options and the writer's options are
// all kept.
constexpr const char* kOptionsKey = "quantel";
constexpr std::string_view kSignature = "blue is fastest changing";

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// The header's numbers are read by position, every single space counting:
// "max value 4095" holds the value in its third piece. A missing or damaged
// number ("4095abc") reads as -1, which the header check refuses.
int64_t integerAtPosition(std::string_view line, size_t position) {
    const auto fields = componentsSeparatedByWhitespace(line);
    return position < fields.size() ? exactIntegerValue(fields[position]).value_or(-1) : -1;
}

struct QuantelHeader {
    int64_t size = 0;
    int64_t maximumOutput = 0;
};

// Every line is checked for both phrases, so a later line overwrites an earlier value. A phrase
// that never appears leaves its value at 0, which the check below refuses; for example, "vertices
// 33" sets the size to 33 from its second piece.
QuantelHeader readHeader(const Lines& headerLines) {
    QuantelHeader header;
    for (std::string_view line : headerLines) {
        if (contains(line, "max value")) header.maximumOutput = integerAtPosition(line, 2);
        if (contains(line, "vertices")) header.size = integerAtPosition(line, 1);
    }
    // The size is checked before the lattice is allocated.
    if (header.size <= 0 || header.size > static_cast<int64_t>(LUT3D::kMaximumSize) ||
        header.maximumOutput <= 0)
        raise(kParserError, "Size or Max Output invalid.");
    return header;
}

// A numeric option's value; nothing when absent or not a number.
std::optional<double> numberOption(const Dictionary& options, const char* key) {
    const auto value = options.find(key);
    if (value == options.end() || !value->is_number()) return std::nullopt;
    return value->get<double>();
}

// `feed` is called exactly once, with a reader sized for the full lattice. `lineNumberOf` goes to
// the reader, which uses it to name a bad line.
template <class Feed> LUTPtr readQuantel(const Lines& headerLines, LineNumbering lineNumberOf, Feed feed) {
    const QuantelHeader header = readHeader(headerLines);
    // The size is at most LUT3D::kMaximumSize here, since readHeader refuses anything larger
    // before n * n * n is formed.
    const auto n = static_cast<size_t>(header.size);
    LUTDataLineReader reader({.fieldCount = 3, .truncatesToIntegers = true, .errorName = kParserError},
                             n * n * n, std::move(lineNumberOf));
    feed(reader);
    // A lattice left partly unset is not the file's LUT.
    if (reader.count() < n * n * n) raise(kParserError, "Incomplete data lines");
    LUTSampleVector samples = reader.takeSamples();
    // This maps the file's integers onto 0 to 1: with a maximum of 4095, an entry of 4095 becomes
    // 1.0 and 0 stays 0.0.
    divideSamplesBy(samples, static_cast<double>(header.maximumOutput));
    auto lut = std::make_shared<LUT3D>(n, 0.0, 1.0, latticeFromBlueFastestEntries(n, samples, 3));
    // These record the maximum and size the file stated, under the same keys writeString reads.
    lut->setPassthroughFileOptions(
        Dictionary{{kOptionsKey, Dictionary{{"fileTypeVariant", LUTFormatterQuantel::kVariantQuantel},
                                            {"integerMaxOutput", header.maximumOutput},
                                            {"lutSize", header.size}}}});
    return lut;
}

} // namespace

// This is a function-local static, built once on the first call.
const LUTFormatterQuantel& LUTFormatterQuantel::shared() {
    static const LUTFormatterQuantel formatter;
    return formatter;
}

Dictionary LUTFormatterQuantel::allOptions() const {
    // These are the writer's choices: a 12-bit or 16-bit maximum and 17, 33 or 65 points per axis.
    return Dictionary::array(
        {Dictionary{{"fileTypeVariant", kVariantQuantel},
                    {"integerMaxOutput", OrderedDictionary{{"12-bit", 4095}, {"16-bit", 65535}}},
                    {"lutSize", OrderedDictionary{{"17", 17}, {"33", 33}, {"65", 65}}}}});
}

Dictionary LUTFormatterQuantel::defaultOptions() const {
    return Dictionary{
        {kOptionsKey,
         Dictionary{{"fileTypeVariant", kVariantQuantel}, {"integerMaxOutput", 65535}, {"lutSize", 33}}}};
}

// Outputs are integers scaled to the file's maximum.
bool LUTFormatterQuantel::storesIntegerOutputsWithOptions(const Dictionary&) const {
    return true;
}

// The whole file is read to look for the signature. Only LUTException is caught, and it makes this
// reader decline the file.
bool LUTFormatterQuantel::isValidReaderForURL(const std::filesystem::path& url) const {
    if (!LUTFormatter::isValidReaderForURL(url)) return false;
    try {
        const LUTCharBuffer contents = contentsOfFile(url);
        const std::string_view text(contents.data(), contents.size());
        return isValidUTF8(text) && contains(text, kSignature);
    } catch (const LUTException&) {
        return false; // unreadable or oversized: not a file this reader takes
    }
}

LUTPtr LUTFormatterQuantel::LUTFromURL(const std::filesystem::path& url) const {
    const LUTCharBuffer contents = contentsOfFile(url);
    return LUTFromTextBytes(std::string_view(contents.data(), contents.size()));
}

LUTPtr LUTFormatterQuantel::LUTFromString(std::string_view fileText) const {
    const std::string_view text = withoutByteOrderMark(fileText);
    const auto sections = sectionsAtFirstDataLine(text, 3);
    if (!sections) raise(kParserError, "Couldn't find start of LUT data lines.");
    return readQuantel(sections->headerLines, editorLineNumbering(text),
                       [&](LUTDataLineReader& reader) { reader.readSection(sections->data); });
}

LUTPtr LUTFormatterQuantel::LUTFromLines(const Lines& lines) const {
    // The header is every line before the first line of three numbers.
    const size_t firstDataLine = indexOfFirstDataLine(lines, 3, 0);
    if (firstDataLine == kNotFound) raise(kParserError, "Couldn't find start of LUT data lines.");
    const Lines headerLines(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(firstDataLine));
    // `current` is shared by both lambdas, so the numbering lambda reports the 1-based number of
    // the line the feed is reading.
    size_t current = firstDataLine;
    return readQuantel(
        headerLines, [&current](std::string_view) { return current + 1; },
        [&](LUTDataLineReader& reader) {
            for (; current < lines.size(); ++current)
                reader.readLine(lines[current]);
        });
}

std::string LUTFormatterQuantel::writeString(const LUT& lut, const Dictionary& options) const {
    const auto* cube = dynamic_cast<const LUT3D*>(&lut);
    if (!cube) raise(kWriterError, "Quantel files hold only 3D LUTs");
    const Dictionary& mine = options.at(kOptionsKey);
    const double maximum = numberOption(mine, "integerMaxOutput").value_or(0.0);
    const size_t size = cube->size();
    // A missing or non-numeric maximum reads as 0.0 and is refused here, along with any value
    // below 1.
    if (maximum < 1.0) raisef(kWriterError, "Options don't pass the spec: %s", options.dump());
    // The header states the size the options ask for: a LUT of another size
    // would be written under a wrong header.
    if (numberOption(mine, "lutSize") != static_cast<double>(size))
        raisef(kWriterError, "The LUT has %i points per axis, the options ask for %s: conform it first.",
               static_cast<int>(size), mine.value("lutSize", Dictionary()).dump());

    std::string text = "max value ";
    text += std::to_string(static_cast<long long>(maximum)) + "\nvertices " + std::to_string(size) + "\n";
    // These fixed lines include the signature, so isValidReaderForURL accepts files written here.
    text += "blue is fastest changing\nred is slowest changing\n\ncube data\nR G B\n";
    // Entry n follows blue-fastest order, and each channel is scaled by the maximum and rounded;
    // for example, red 1.0 with a maximum of 4095 is written as 4095.
    text += joinedLinesInParallel(size * size * size, [&](std::string& line, size_t n) {
        const LUTColor color = colorOfBlueFastestEntry(*cube, n);
        appendRoundedInteger(line, color.red(), maximum);
        line += ' ';
        appendRoundedInteger(line, color.green(), maximum);
        line += ' ';
        appendRoundedInteger(line, color.blue(), maximum);
    });
    return text;
}

} // namespace tintwell
