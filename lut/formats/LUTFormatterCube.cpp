/*
 * Reads and writes .cube text LUTs. Reading finds the first data line and parses the lines before
 * it into a CubeHeader: size and kind, input bounds, title, and a variant judged from how numbers
 * are written. It then walks the data lines into either a 3D lattice filled red-fastest or a 1D
 * curve, while comments before the data go to the metadata formatter separately. The detected
 * variant is stored as the LUT's passthrough options. On writing, the chosen variant sets the
 * decimal count and whether and how the input range appears; the text is title, comments, size
 * line, range, a blank line and the data.
 */
#include "lut/formats/LUTFormatterCube.h"

#include <array>
#include <cstring>
#include <optional>

#include "lut/formats/LUTMetadataFormatter.h"
#include "lut/formats/LUTNumberText.h"
#include "lut/formats/LUTTextFunctions.h"
#include "lut/model/LUT1D.h"
#include "lut/model/LUT3D.h"
#include "lut/model/LUTException.h"

namespace tintwell {

namespace {

constexpr const char* kParserError = "CubeParserError";
constexpr const char* kWriterError = "CubeWriterError";

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// Characters after the first "." up to the next "." or the end; nothing when
// there is no point. The count of decimals tells which application wrote it.
std::optional<size_t> decimalsAfterFirstPoint(std::string_view number) {
    const size_t point = number.find('.');
    if (point == std::string_view::npos) return std::nullopt;
    const size_t next = number.find('.', point + 1);
    // The end index minus the point minus one counts only the characters between: "0.0000000000"
    // gives 12 - 1 - 1 = 10, and "1.25.3" stops at the second point and gives 2.
    return (next == std::string_view::npos ? number.size() : next) - point - 1;
}

std::string variantForInputRangeText(std::string_view lowerText) {
    const auto decimals = decimalsAfterFirstPoint(lowerText);
    // A number with no point yields an empty optional, which equals neither 10 nor 12, so it falls
    // through to the legacy variant.
    if (decimals == 10u) return LUTFormatterCube::kVariantResolve;
    if (decimals == 12u) return LUTFormatterCube::kVariantHighPrecision;
    return LUTFormatterCube::kVariantResolveLegacy;
}

// --- header -----------------------------------------------------------------

struct CubeHeader {
    std::optional<size_t> size;
    bool is3D = false;
    bool is1D = false;
    std::optional<double> lowerBound;
    std::optional<double> upperBound;
    std::string variant;
    std::string title;
};

size_t sizeFromLine(const std::vector<std::string_view>& fields, size_t maximum) {
    // The line must be exactly the keyword plus one number, and the result lies between 1 and
    // `maximum` inclusive; any other field count, a non-number or an out-of-range value raises the
    // same parser error.
    if (fields.size() != 2 || !stringIsNumber(fields[1])) raise(kParserError, "Size parameter is invalid.");
    const int64_t size = integerValue(fields[1]);
    // Checked before anything is allocated: a hostile size line must not
    // turn into a huge allocation.
    if (size < 1 || static_cast<uint64_t>(size) > maximum) raise(kParserError, "Size parameter is invalid.");
    return static_cast<size_t>(size);
}

// The kind flag is set before the duplicate check, so a second size line raises whether it names
// the same kind or the other one.
void readSizeLine(CubeHeader& header, const std::vector<std::string_view>& fields, bool is3D) {
    if (is3D)
        header.is3D = true;
    else
        header.is1D = true;
    if (header.size) raise(kParserError, "Size parameter read already once.");
    // Each kind has its own ceiling: LUT3D's for a 3D size line, LUT1D's for a 1D one.
    header.size = sizeFromLine(fields, is3D ? LUT3D::kMaximumSize : LUT1D::kMaximumSize);
}

void readInputRangeLine(CubeHeader& header, const std::vector<std::string_view>& fields) {
    // A bound set earlier by a DOMAIN_MIN or DOMAIN_MAX line also counts, so mixing INPUT_RANGE
    // with DOMAIN lines raises.
    if (header.lowerBound || header.upperBound) raise(kParserError, "Input Bounds already defined.");
    if (fields.size() != 3 || !stringIsNumber(fields[1]) || !stringIsNumber(fields[2]))
        raise(kParserError, "INPUT_RANGE invalid.");
    const double lower = numberValue(fields[1]), upper = numberValue(fields[2]);
    if (!std::isfinite(lower) || !std::isfinite(upper)) raise(kParserError, "INPUT_RANGE invalid.");
    header.lowerBound = lower;
    header.upperBound = upper;
    // The variant comes from the lower bound as written, not from its value: "0.0000000000" has 10
    // decimals and reads as Resolve, while "0.0" reads as legacy.
    header.variant = variantForInputRangeText(fields[1]);
}

// DOMAIN_MIN / DOMAIN_MAX: one bound, repeated for the three channels.
void readDomainLine(std::optional<double>& bound, const std::vector<std::string_view>& fields,
                    const char* invalidReason) {
    if (bound) raise(kParserError, "Input Bound already defined.");
    if (fields.size() != 4 || !stringIsNumber(fields[1])) raise(kParserError, invalidReason);
    const double value = numberValue(fields[1]);
    // All three written values must agree: "DOMAIN_MIN 0 0 0" gives 0, while "DOMAIN_MIN 0 0.1 0"
    // raises, as does a non-finite value.
    if (value != numberValue(fields[2]) || value != numberValue(fields[3]) || !std::isfinite(value))
        raise(kParserError, invalidReason);
    bound = value;
}

// The text between `TITLE "` and the next double quote.
std::optional<std::string_view> titleInLine(std::string_view line) {
    static constexpr std::string_view kOpening = "TITLE \"";
    const size_t start = line.find(kOpening);
    if (start == std::string_view::npos) return std::nullopt;
    const size_t from = start + kOpening.size();
    const size_t end = line.find('"', from);
    // For `TITLE "Film A"` the result is "Film A"; a line with no closing quote yields nothing and
    // adds no title.
    if (end == std::string_view::npos) return std::nullopt;
    return line.substr(from, end - from);
}

void readHeaderLine(CubeHeader& header, std::string_view line) {
    // Comments belong to the metadata block.
    if (contains(line, "#")) return;
    // Keywords are found anywhere in the line and checked in this order, and the first match
    // decides, so a line naming several keywords is read only as the first one.
    const auto fields = whitespaceComponents(line);
    if (contains(line, "LUT_3D_SIZE")) return readSizeLine(header, fields, true);
    if (contains(line, "LUT_1D_SIZE")) return readSizeLine(header, fields, false);
    if (contains(line, "LUT_3D_INPUT_RANGE") || contains(line, "LUT_1D_INPUT_RANGE"))
        return readInputRangeLine(header, fields);
    if (contains(line, "DOMAIN_MIN")) {
        // The variant is set before the line is validated; if the line is invalid, the raise
        // discards the whole header anyway.
        header.variant = LUTFormatterCube::kVariantIridasAdobe;
        return readDomainLine(header.lowerBound, fields, "DOMAIN_MIN invalid.");
    }
    if (contains(line, "DOMAIN_MAX")) {
        header.variant = LUTFormatterCube::kVariantIridasAdobe;
        return readDomainLine(header.upperBound, fields, "DOMAIN_MAX invalid.");
    }
    // Every title line before the data is appended, so two title lines give one joined title.
    if (auto title = titleInLine(line)) header.title.append(*title);
}

// Without any bound in the header, the decimals of the first data value tell
// a Resolve file (10) from an older one.
std::string variantFromFirstDataLine(std::string_view line) {
    size_t end = 0;
    // `end` stops at the first separator, so only the first number is measured: "0.0000000000 0.5
    // 1" gives 10 decimals and Resolve.
    while (end < line.size() && whitespaceSeparatorLength(line, end) == 0)
        ++end;
    const auto decimals = decimalsAfterFirstPoint(line.substr(0, end));
    return decimals == 10u ? LUTFormatterCube::kVariantResolve : LUTFormatterCube::kVariantResolveLegacy;
}

CubeHeader readHeader(const Lines& lines, size_t firstDataLine) {
    CubeHeader header;
    // Only lines before the first data line are header lines; a keyword appearing after it is
    // never read here.
    for (size_t i = 0; i < firstDataLine; ++i)
        readHeaderLine(header, lines[i]);
    if (!header.size) raise(kParserError, "Couldn't find LUT size in file.");
    if (header.is3D == header.is1D) raise(kParserError, "Couldn't determine if 3D or 1D LUT.");
    // The defaults 0 and 1 apply only when no bound was given at all, and only then is the variant
    // taken from the data rather than from an INPUT_RANGE or DOMAIN line.
    if (!header.lowerBound && !header.upperBound) {
        header.lowerBound = 0.0;
        header.upperBound = 1.0;
        header.variant = variantFromFirstDataLine(lines[firstDataLine]);
    }
    // With only one bound given, the other one counts as 0.
    if (!header.lowerBound) header.lowerBound = 0.0;
    // For example, a lone "DOMAIN_MAX 2 2 2" gives bounds 0 to 2, and a lone "DOMAIN_MIN 0.5 0.5
    // 0.5" gives 0.5 to 0.
    if (!header.upperBound) header.upperBound = 0.0;
    return header;
}

// --- data lines -------------------------------------------------------------

inline size_t separatorLengthAt(std::string_view line, size_t i) {
    const char c = line[i];
    if (c == ' ' || c == '\t') return 1;
    if (static_cast<unsigned char>(c) < 0x80) return 0;
    return whitespaceSeparatorLength(line, i);
}

// Splits a data line into at most four fields without allocating; the
// count tells three fields (a data entry) from anything else. With
// `keepEmptyFields` every single separator ends a field, so doubled or
// trailing separators add fields.
size_t splitDataFields(std::string_view line, bool keepEmptyFields, std::array<std::string_view, 3>& fields) {
    size_t count = 0;
    size_t start = 0;
    auto addField = [&](size_t end) {
        // Without keepEmptyFields a zero-length field is dropped, so "1  2 3" gives 3 fields; with
        // it, the doubled space adds an empty field and the count becomes 4.
        if (!keepEmptyFields && end == start) return;
        // Only the first three fields are stored; a fourth is counted but not kept, which is
        // enough for the caller to reject the line.
        if (count < fields.size()) fields[count] = line.substr(start, end - start);
        ++count;
    };
    // Scanning stops once the count passes three, so a long line costs no more than reaching its
    // fourth field.
    for (size_t i = 0; i < line.size() && count <= fields.size();) {
        const size_t length = separatorLengthAt(line, i);
        if (length == 0) {
            ++i;
            continue;
        }
        addField(i);
        i += length;
        start = i;
    }
    // The text after the last separator is the final field; with keepEmptyFields, a trailing
    // separator makes it empty, so "1 2 3 " counts 4.
    if (count <= fields.size()) addField(line.size());
    return count;
}

// Walks the data lines and hands every entry to `store` in file order;
// returns the number of entries.
template <class Store>
size_t readDataLines(const Lines& lines, size_t firstDataLine, bool keepEmptyFields, size_t capacity,
                     Store store) {
    std::array<std::string_view, 3> fields;
    size_t count = 0;
    for (size_t i = firstDataLine; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        // A line containing '#' anywhere is skipped whole, as is an empty line.
        if (line.empty() || std::memchr(line.data(), '#', line.size())) continue;
        // Lines of any other field count are skipped silently rather than raising.
        if (splitDataFields(line, keepEmptyFields, fields) != 3) continue;
        // A three-field line counts as an entry, so a non-number in any field raises instead of
        // being skipped; the reported number is firstDataLine plus the entries read so far.
        for (auto field : fields)
            if (!stringIsNumber(field))
                raisef(kParserError, "NaN detected at line %i",
                       static_cast<long long>(firstDataLine + count));
        // An entry beyond the lattice is refused here rather than left to the
        // lattice's index check, so the caller sees a parser error.
        if (count == capacity) raise(kParserError, "More data lines than the LUT size allows");
        // The store gets the zero-based entry index in file order.
        store(count, LUTColor(numberValue(fields[0]), numberValue(fields[1]), numberValue(fields[2])));
        ++count;
    }
    return count;
}

LUTPtr readLUT3D(const Lines& lines, size_t firstDataLine, const CubeHeader& header) {
    const size_t n = *header.size;
    auto lut = LUT3D::LUTOfSize(n, *header.lowerBound, *header.upperBound);
    // The counters carry the lattice position between calls, because the 3D store ignores the
    // entry index it is given.
    size_t r = 0, g = 0, b = 0;
    const size_t entries =
        readDataLines(lines, firstDataLine, false, n * n * n, [&](size_t, const LUTColor& color) {
            lut->setColor(color, r, g, b);
            // Red varies fastest, blue slowest.
            if (++r == n) {
                r = 0;
                // With n = 2, entries land at (0,0,0), (1,0,0), (0,1,0), (1,1,0), (0,0,1) and so
                // on; b reaches n only after the last entry, and the capacity check stops any
                // further store.
                if (++g == n) g = 0, ++b;
            }
        });
    // Too many entries already raised inside readDataLines, so only a short count is left to check
    // here.
    if (entries < n * n * n) raise(kParserError, "Incomplete data lines");
    return lut;
}

// 1D data lines must be exactly three fields between single separators: a
// doubled or trailing separator makes the line something else, skipped.
LUTPtr readLUT1D(const Lines& lines, size_t firstDataLine, const CubeHeader& header) {
    const size_t n = *header.size;
    auto lut = LUT1D::LUTOfSize(n, *header.lowerBound, *header.upperBound);
    // Entry i passes i as all three indices, so one data line fills position i for red, green and
    // blue.
    const size_t entries = readDataLines(lines, firstDataLine, true, n, [&](size_t i, const LUTColor& color) {
        lut->setColor(color, i, i, i);
    });
    if (entries < n) raise(kParserError, "Incomplete data lines");
    return lut;
}

} // namespace

// A function-local static is built once on first call and then shared, and the ITX formatter uses
// it too.
const LUTFormatterCube& LUTFormatterCube::shared() {
    static const LUTFormatterCube formatter;
    return formatter;
}

Dictionary LUTFormatterCube::allOptions() const {
    // There is one option dictionary per variant, in the order Resolve, legacy, Iridas/Adobe, high
    // precision.
    Dictionary specs = Dictionary::array();
    for (const char* variant :
         {kVariantResolve, kVariantResolveLegacy, kVariantIridasAdobe, kVariantHighPrecision})
        specs.push_back(Dictionary{{"fileTypeVariant", variant}});
    return specs;
}

Dictionary LUTFormatterCube::defaultOptions() const {
    // Options are keyed by formatterID, with Resolve as the default variant.
    return Dictionary{{formatterID(), Dictionary{{"fileTypeVariant", kVariantResolve}}}};
}

Dictionary LUTFormatterCube::constantConstraints() const {
    return Dictionary{{"inputBounds", {nullptr, nullptr}}, {"outputBounds", {nullptr, nullptr}}};
}

LUTPtr LUTFormatterCube::LUTFromLines(const Lines& lines) const {
    // Everything before the returned index is header and comment text; a file with no data line is
    // refused before anything is parsed.
    const size_t firstDataLine = indexOfFirstDataLine(lines, 3, 0);
    if (firstDataLine == kNotFound) raise(kParserError, "Couldn't find start of LUT data lines.");

    // The copy gives the metadata formatter the header lines only, never the data.
    const Lines headerLines(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(firstDataLine));
    Dictionary comments = LUTMetadataFormatter::metadataAndDescriptionFromLines(headerLines);
    // readHeader takes the full list with the same index, because it may read the first data line
    // to guess the variant.
    const CubeHeader header = readHeader(lines, firstDataLine);

    LUTPtr lut =
        header.is3D ? readLUT3D(lines, firstDataLine, header) : readLUT1D(lines, firstDataLine, header);
    lut->setTitle(header.title);
    lut->setDescriptionText(comments["description"].get<std::string>());
    lut->setMetadata(std::move(comments["metadata"]));
    // The detected variant stays with the LUT, so writing it back as .cube can reuse the same
    // style.
    lut->setPassthroughFileOptions(
        Dictionary{{formatterID(), Dictionary{{"fileTypeVariant", header.variant}}}});
    return lut;
}

// --- writing ----------------------------------------------------------------

namespace {

// Holds the decimals per number, whether the range is written even when it is 0 to 1, and whether
// DOMAIN_MIN/DOMAIN_MAX lines replace an INPUT_RANGE line.
struct VariantStyle {
    int decimals;
    bool alwaysWritesRange;
    bool usesDomainLines;
};

VariantStyle styleOfVariant(const std::string& variant) {
    if (variant == LUTFormatterCube::kVariantResolve) return {10, false, false};
    // Without its range line, a 12-decimal file would read back as legacy, since the reader
    // recognises this variant only from the lower bound's decimals in INPUT_RANGE.
    if (variant == LUTFormatterCube::kVariantHighPrecision) return {12, true, false};
    // The DOMAIN lines are always written because they are what the reader recognises this variant
    // by.
    if (variant == LUTFormatterCube::kVariantIridasAdobe) return {6, true, true};
    // The legacy name, and any unknown name, get six decimals and an INPUT_RANGE line only when
    // the range is not 0 to 1.
    return {6, false, false};
}

void appendNumbers(std::string& text, std::initializer_list<double> values, int decimals) {
    bool first = true;
    for (double value : values) {
        // Numbers are separated by one space, with no leading or trailing space.
        if (!first) text += ' ';
        appendFixed(text, value, decimals);
        first = false;
    }
}

void appendInputRange(std::string& text, const LUT& lut, bool is1D, const VariantStyle& style) {
    const double lower = lut.inputLowerBound(), upper = lut.inputUpperBound();
    // The range is skipped only when the style allows it and the bounds are exactly 0 and 1, which
    // is what the reader assumes for a file without range lines.
    if (!style.alwaysWritesRange && lower == 0.0 && upper == 1.0) return;
    if (style.usesDomainLines) {
        text += "DOMAIN_MIN ";
        // Each bound is repeated for the three channels, giving the four equal-valued fields that
        // readDomainLine requires.
        appendNumbers(text, {lower, lower, lower}, style.decimals);
        text += "\nDOMAIN_MAX ";
        appendNumbers(text, {upper, upper, upper}, style.decimals);
        text += "\n";
        return;
    }
    text += is1D ? "LUT_1D_INPUT_RANGE " : "LUT_3D_INPUT_RANGE ";
    // Lower then upper makes the three fields that readInputRangeLine expects.
    appendNumbers(text, {lower, upper}, style.decimals);
    text += "\n";
}

// No newline is written here; callers put '\n' between lines, so the text ends without one.
void appendDataLine(std::string& text, double red, double green, double blue, int decimals) {
    appendFixed(text, red, decimals);
    text += ' ';
    appendFixed(text, green, decimals);
    text += ' ';
    appendFixed(text, blue, decimals);
}

// The lattice is stored in file order (red fastest), so it is written
// straight from storage; a point never set is written as zeros.
void appendLatticeData(std::string& text, const LUT3D& lut, int decimals) {
    // Values are flat red, green, blue triples, so k steps by three from point to point.
    const std::vector<double>& values = lut.latticeArray().values();
    for (size_t k = 0; k < values.size(); k += 3) {
        if (k != 0) text += '\n';
        // Only red is tested, so a point whose red is NaN is written as three zeros.
        if (std::isnan(values[k]))
            appendDataLine(text, 0.0, 0.0, 0.0, decimals);
        else
            appendDataLine(text, values[k], values[k + 1], values[k + 2], decimals);
    }
}

void appendCurveData(std::string& text, const LUT& lut, int decimals) {
    for (size_t i = 0; i < lut.size(); ++i) {
        if (i != 0) text += '\n';
        // A position with no color is written from a default-constructed LUTColor.
        const LUTColor color = lut.colorAtR(i, i, i).value_or(LUTColor());
        appendDataLine(text, color.red(), color.green(), color.blue(), decimals);
    }
}

} // namespace

std::string LUTFormatterCube::stringFromLUT(const LUT& lut, const Dictionary& options) const {
    if (!optionsAreValid(options)) raisef(kWriterError, "Options don't pass the spec: %s", options.dump());
    // 3D LUTs are recognised by type and 1D LUTs by archive kind; anything else raises before
    // writing.
    const auto* cube = dynamic_cast<const LUT3D*>(&lut);
    const bool is1D = lut.archiveKind() == "LUT1D";
    if (!cube && !is1D) raise(kWriterError, "Cube files hold only 1D and 3D LUTs");
    const VariantStyle style =
        styleOfVariant(options.at(formatterID()).at("fileTypeVariant").get<std::string>());
    const size_t n = lut.size();

    std::string text;
    const size_t lineCount = is1D ? n : n * n * n;
    // The reserve allows the decimals plus four characters per number: a 33-point Resolve cube has
    // 35937 lines, giving 512 + 35937 × 42 = 1,509,866 bytes.
    text.reserve(512 + lineCount * (3 * (static_cast<size_t>(style.decimals) + 4)));
    // The title is written only when present and non-empty, and the quotes let titleInLine read it
    // back.
    if (lut.title() && !lut.title()->empty()) text += "TITLE \"" + *lut.title() + "\"\n";
    const std::string comments =
        LUTMetadataFormatter::stringFromMetadata(lut.metadata(), lut.descriptionText());
    if (!comments.empty()) text += comments + "\n";
    text += (is1D ? "LUT_1D_SIZE " : "LUT_3D_SIZE ") + std::to_string(n) + "\n";
    appendInputRange(text, lut, is1D, style);
    // The blank line separates header from data; readDataLines skips empty lines.
    text += "\n";
    if (cube)
        appendLatticeData(text, *cube, style.decimals);
    else
        appendCurveData(text, lut, style.decimals);
    return text;
}

} // namespace tintwell
