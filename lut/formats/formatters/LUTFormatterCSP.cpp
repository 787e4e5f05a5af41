/*
 * Reads and writes cineSpace text files: a "CSPLUTV100" line, a 1D or 3D line, an optional
 * metadata block, a pre-LUT of three channels, a size line and three-number data rows. readHeader
 * walks the lines that hold more than blanks through that order and notes where the data begins.
 * LUTFromString then has LUTDataLineReader read exactly the number of rows the size implies.
 * cubeOf and curvesOf turn the pre-LUT into plain input bounds when it is an identity or one
 * shared domain map. Otherwise a cube keeps it as a shaper, and curves are sampled with the
 * pre-LUT composed in. Writing reverses this: metadata, then the shaper's or a two-point domain
 * pre-LUT, then the rows in red-fastest order.
 */
#include "lut/formats/formatters/LUTFormatterCSP.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "lut/formats/formatters/LUTCSPPreLUT.h"
#include "lut/formats/formatters/LUTImageworksText.h"
#include "lut/formats/text/LUTDataLines.h"
#include "lut/formats/text/LUTNumberText.h"
#include "lut/formats/text/LUTTextFunctions.h"
#include "lut/model/LUT1D.h"
#include "lut/model/LUT3D.h"
#include "lut/model/LUTException.h"
#include "lut/model/LUTHelpers.h"

namespace tintwell {

namespace {

constexpr const char* kParserError = "CSPParserError";
constexpr const char* kWriterError = "CSPWriterError";
// Data rows are written as fixed-point numbers with six decimals.
constexpr int kDecimals = 6;
// A pre-LUT may not have more points than a LUT1D has entries; the count is
// checked before anything is allocated for the points.
constexpr int64_t kMostPreLUTPoints = static_cast<int64_t>(LUT1D::kMaximumSize);
// Uneven pre-LUT points are sampled from this many intervals up.
constexpr size_t kUnevenBaseIntervals = 4095;
// Channel names are used only in error messages.
constexpr const char* kChannelNames[3] = {"red", "green", "blue"};

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    // The comparison is ASCII and ignores case. Each char goes through unsigned char because
    // toupper is undefined for negative values other than EOF.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) ==
                      std::toupper(static_cast<unsigned char>(y));
           });
}

// The lines of the text that hold more than blanks, one at a time, without
// the blanks around them; their line numbers are worked out for reasons only.
class CSPLineReader {
  public:
    // `text_` is kept because lineNumber and offsetAfter work by pointer arithmetic. They are
    // valid only for views that lie inside this text, such as the ones next returns.
    explicit CSPLineReader(std::string_view text) : text_(text), cursor_(text) {}

    std::optional<std::string_view> next() {
        while (auto line = cursor_.next()) {
            const std::string_view trimmed = withoutSurroundingBlanks(*line);
            if (!trimmed.empty()) return trimmed;
        }
        return std::nullopt;
    }
    // The next line; the file ending first is refused, naming what it lacks.
    std::string_view expect(const char* what) {
        if (auto line = next()) return *line;
        raisef(kParserError, "The file ends before %s.", what);
    }
    size_t lineNumber(std::string_view line) const {
        return editorLineNumber(text_, static_cast<size_t>(line.data() - text_.data()));
    }
    // This is the offset just past the line's last non-blank character in the whole text; the data
    // section starts reading from there.
    size_t offsetAfter(std::string_view line) const {
        return static_cast<size_t>(line.data() + line.size() - text_.data());
    }

  private:
    std::string_view text_;
    LUTLineCursor cursor_;
};

struct CSPFile {
    bool is3D = true;
    std::optional<std::string> title;
    std::string description;
    Dictionary metadata = Dictionary::object();
    std::array<CSPPreLUTChannel, 3> preLUT;
    // Lattice points per axis, or table entries.
    size_t size = 0;
    // Where the data lines start.
    size_t dataOffset = 0;
};

// --- the header ---------------------------------------------------------------

void readMetadataLine(std::string_view line, CSPFile& file) {
    // The reader trims and skips blank lines, so front() always has a character. One space after
    // '#' is dropped, so "# a: b" goes to the description as "a: b" rather than into the metadata.
    if (line.front() == '#') {
        line.remove_prefix(line.size() > 1 && line[1] == ' ' ? 2 : 1);
        file.description.append(line).push_back('\n');
    } else if (auto title = titleInLine(line)) {
        file.title = std::string(*title);
    } else if (const size_t colon = line.find(':');
               colon != std::string_view::npos && line.find(':', colon + 1) == std::string_view::npos &&
               !withoutSurroundingBlanks(line.substr(0, colon)).empty()) {
        file.metadata[std::string(withoutSurroundingBlanks(line.substr(0, colon)))] =
            std::string(withoutSurroundingBlanks(line.substr(colon + 1)));
    } else {
        file.description.append(line).push_back('\n');
    }
}

// The block from "BEGIN METADATA" to "END METADATA"; answers the line after
// it. `line` is the first line after the kind line.
std::string_view readMetadataBlock(CSPLineReader& lines, std::string_view line, CSPFile& file) {
    // With no block, the line given is already the red channel's count line, and it is handed back
    // as it is.
    if (!equalsIgnoringCase(line, "BEGIN METADATA")) return line;
    for (;;) {
        const auto inside = lines.next();
        if (!inside) raise(kParserError, "The metadata block has no \"END METADATA\" line.");
        if (equalsIgnoringCase(*inside, "END METADATA")) break;
        readMetadataLine(*inside, file);
    }
    return lines.expect("its pre-LUT");
}

std::vector<double> numbersOfLine(const CSPLineReader& lines, std::string_view line, size_t count,
                                  const char* channel, const char* what) {
    // Every field must be a finite number, and their count must equal the channel's point count.
    const auto fields = whitespaceComponents(line);
    if (fields.size() != count)
        raisef(kParserError, "Line %zu: the %s pre-LUT's %s line holds %zu numbers where its count says %zu.",
               lines.lineNumber(line), channel, what, fields.size(), count);
    std::vector<double> values;
    values.reserve(count);
    for (std::string_view field : fields) {
        const auto value = exactNumberValue(field);
        if (!value)
            raisef(kParserError, "Line %zu: \"%s\" in the %s pre-LUT's %s is not a finite number.",
                   lines.lineNumber(line), std::string(field), channel, what);
        values.push_back(*value);
    }
    return values;
}

CSPPreLUTChannel readPreLUTChannel(CSPLineReader& lines, std::string_view countLine, const char* channel) {
    // The count is bounded before any points are read. The inputs must rise strictly: for example,
    // "0 0.5 0.5 1" is refused.
    const auto count = exactIntegerValue(countLine);
    if (!count || *count < 2 || *count > kMostPreLUTPoints)
        raisef(kParserError,
               "Line %zu: the %s pre-LUT's point count must be a whole number from 2 to %lld: \"%s\".",
               lines.lineNumber(countLine), channel, static_cast<long long>(kMostPreLUTPoints),
               std::string(countLine));
    const auto n = static_cast<size_t>(*count);
    const std::string_view inputLine = lines.expect("the pre-LUT's input points");
    CSPPreLUTChannel result;
    result.inputs = numbersOfLine(lines, inputLine, n, channel, "input");
    result.outputs = numbersOfLine(lines, lines.expect("the pre-LUT's output points"), n, channel, "output");
    for (size_t i = 1; i < n; ++i)
        if (!(result.inputs[i] > result.inputs[i - 1]))
            raisef(kParserError, "Line %zu: the %s pre-LUT's inputs must rise, but %g follows %g.",
                   lines.lineNumber(inputLine), channel, result.inputs[i], result.inputs[i - 1]);
    return result;
}

size_t latticeSizeOfLine(const CSPLineReader& lines, std::string_view line) {
    const auto fields = whitespaceComponents(line);
    // The sizes stay empty unless there are exactly three fields, so one check refuses both a
    // wrong field count and a field that is not an integer.
    std::optional<int64_t> sizes[3];
    if (fields.size() == 3)
        for (size_t i = 0; i < 3; ++i)
            sizes[i] = exactIntegerValue(fields[i]);
    if (!sizes[0] || !sizes[1] || !sizes[2])
        raisef(kParserError, "Line %zu: the lattice size must be given three times as whole numbers: \"%s\".",
               lines.lineNumber(line), std::string(line));
    if (*sizes[0] != *sizes[1] || *sizes[1] != *sizes[2])
        raisef(kParserError,
               "Line %zu: the lattice sizes \"%s\" differ: a lattice has one size on every axis.",
               lines.lineNumber(line), std::string(line));
    // The range is checked after the three sizes are known to be equal, so one value covers them
    // all.
    if (*sizes[0] < 2 || *sizes[0] > static_cast<int64_t>(LUT3D::kMaximumSize))
        raisef(kParserError, "Line %zu: the lattice size %lld is outside 2 to %zu.", lines.lineNumber(line),
               static_cast<long long>(*sizes[0]), LUT3D::kMaximumSize);
    return static_cast<size_t>(*sizes[0]);
}

size_t tableSizeOfLine(const CSPLineReader& lines, std::string_view line) {
    const auto count = exactIntegerValue(line);
    if (!count || *count < 2 || *count > static_cast<int64_t>(LUT1D::kMaximumSize))
        raisef(kParserError,
               "Line %zu: the 1D table's entry count must be a whole number from 2 to %zu: \"%s\".",
               lines.lineNumber(line), LUT1D::kMaximumSize, std::string(line));
    return static_cast<size_t>(*count);
}

// The header is read in the file's fixed order. Each missing part is refused by the name it lacks,
// and the data offset is taken after the size line.
CSPFile readHeader(std::string_view text) {
    CSPLineReader lines(text);
    CSPFile file;
    const auto magic = lines.next();
    if (!magic) raise(kParserError, "The file is empty.");
    if (!equalsIgnoringCase(*magic, "CSPLUTV100"))
        raisef(kParserError, "The first line must be \"CSPLUTV100\": \"%s\".", std::string(*magic));
    const std::string_view kind = lines.expect("its \"1D\" or \"3D\" line");
    if (!equalsIgnoringCase(kind, "1D") && !equalsIgnoringCase(kind, "3D"))
        raisef(kParserError, "Line %zu: the second line must be \"1D\" or \"3D\": \"%s\".",
               lines.lineNumber(kind), std::string(kind));
    file.is3D = equalsIgnoringCase(kind, "3D");
    std::string_view line = readMetadataBlock(lines, lines.expect("its pre-LUT"), file);
    for (size_t c = 0; c < 3; ++c) {
        if (c != 0) line = lines.expect("its pre-LUT");
        file.preLUT[c] = readPreLUTChannel(lines, line, kChannelNames[c]);
    }
    line = lines.expect(file.is3D ? "its lattice size" : "its 1D table's entry count");
    file.size = file.is3D ? latticeSizeOfLine(lines, line) : tableSizeOfLine(lines, line);
    file.dataOffset = lines.offsetAfter(line);
    return file;
}

// --- the LUT --------------------------------------------------------------------

bool isIdentity(const std::array<CSPPreLUTChannel, 3>& preLUT) {
    return std::all_of(preLUT.begin(), preLUT.end(), [](const auto& c) { return c.isIdentity(); });
}

// [lower, upper] when every channel maps that domain straight onto [0, 1].
std::optional<std::pair<double, double>> sharedDomainMap(const std::array<CSPPreLUTChannel, 3>& preLUT) {
    // The bounds are compared exactly, so channels whose domains differ only slightly still count
    // as different.
    const double lower = preLUT[0].lowerInput(), upper = preLUT[0].upperInput();
    for (const auto& channel : preLUT)
        if (!channel.isDomainMap() || channel.lowerInput() != lower || channel.upperInput() != upper)
            return std::nullopt;
    return std::pair{lower, upper};
}

// Every channel's inputs: beyond its own points a channel holds its end
// outputs.
std::pair<double, double> unitedDomain(const std::array<CSPPreLUTChannel, 3>& preLUT) {
    double lower = preLUT[0].lowerInput(), upper = preLUT[0].upperInput();
    for (const auto& channel : preLUT)
        lower = std::min(lower, channel.lowerInput()), upper = std::max(upper, channel.upperInput());
    return {lower, upper};
}

// The pre-LUT's own interval count when all three channels share evenly
// spaced points over the whole domain: sampling then starts at its points.
std::optional<size_t> evenIntervalsOf(const std::array<CSPPreLUTChannel, 3>& preLUT) {
    // All channels must have identical inputs that are evenly spaced. The answer is the number of
    // points minus one; for example, 5 points give 4 intervals.
    const auto& first = preLUT[0];
    for (const auto& channel : preLUT)
        if (channel.inputs != first.inputs || !channel.hasEvenInputs()) return std::nullopt;
    return first.inputs.size() - 1;
}

// 1 when the three channels are the same points, as bakers write them: the
// curve is then worked out once.
size_t distinctChannelsOf(const std::array<CSPPreLUTChannel, 3>& preLUT) {
    // Both inputs and outputs must match for the curve to be worked out once.
    for (const auto& channel : preLUT)
        if (channel.inputs != preLUT[0].inputs || channel.outputs != preLUT[0].outputs) return 3;
    return 1;
}

LUT1DPtr shaperOf(const std::array<CSPPreLUTChannel, 3>& preLUT) {
    const std::array<CSPPreLUTCurve, 3> curves = {CSPPreLUTCurve(preLUT[0]), CSPPreLUTCurve(preLUT[1]),
                                                  CSPPreLUTCurve(preLUT[2])};
    const auto [lower, upper] = unitedDomain(preLUT);
    // With even points, sampling uses the pre-LUT's own interval count and is handed the channels'
    // outputs. Otherwise it takes 4095 intervals and gets no points.
    const auto even = evenIntervalsOf(preLUT);
    const std::array<LUT1D::Curve, 3> points = {preLUT[0].outputs, preLUT[1].outputs, preLUT[2].outputs};
    auto sampled = sampledFaithfully(
        lower, upper, even.value_or(kUnevenBaseIntervals), distinctChannelsOf(preLUT),
        [&](size_t c, double x) { return curves[c].valueAt(x); }, even ? &points : nullptr);
    return LUT1D::LUT1DWithRedCurve(std::move(sampled[0]), std::move(sampled[1]), std::move(sampled[2]),
                                    lower, upper);
}

// There are three cases. An identity pre-LUT gives a cube over 0 to 1; one shared domain map
// becomes the cube's bounds; anything else becomes a shaper ahead of a unit cube.
LUTPtr cubeOf(const CSPFile& file, LUTSampleVector samples) {
    const size_t n = file.size;
    // Red fastest, as the lattice stores its points.
    LUTLattice lattice(n, std::move(samples));
    if (isIdentity(file.preLUT)) return std::make_shared<LUT3D>(n, 0.0, 1.0, std::move(lattice));
    if (const auto domain = sharedDomainMap(file.preLUT))
        return std::make_shared<LUT3D>(n, domain->first, domain->second, std::move(lattice));
    // Kept as the cube's shaper: merging it into a plain cube would spend
    // the lattice's points evenly over inputs the pre-LUT spaces unevenly.
    LUT3D cube(n, 0.0, 1.0, std::move(lattice));
    return LUT3D::LUT3DWithShaper(shaperOf(file.preLUT), std::move(cube));
}

// The table's value for one channel at a pre-LUT output, as a 1D LUT over
// [0, 1] gives it: linear between entries, the end entries beyond.
double tableValueAt(const LUTSampleVector& samples, size_t count, size_t channel, double at) {
    // Rows are stored red, green, blue per entry, so entry i of a channel is samples[3i + c]. For
    // example, count 5 at 0.6 gives index 2.4, entry 2, fraction 0.4. At 1 the index is 4, `below`
    // is capped at 3 and the fraction is 1, giving the last entry.
    const double index = std::clamp(at, 0.0, 1.0) * static_cast<double>(count - 1);
    const auto below = std::min(static_cast<size_t>(index), count - 2);
    const double fraction = index - static_cast<double>(below);
    const double a = samples[3 * below + channel], b = samples[3 * (below + 1) + channel];
    return a + (b - a) * fraction;
}

LUTPtr curvesOf(const CSPFile& file, const LUTSampleVector& samples) {
    const size_t n = file.size;
    std::array<LUT1D::Curve, 3> table;
    // The file's interleaved rows are split into one curve per channel.
    for (size_t c = 0; c < 3; ++c) {
        table[c].resize(n);
        for (size_t i = 0; i < n; ++i)
            table[c][i] = samples[3 * i + c];
    }
    // The lambda moves the curves, so each path calls it once. On the sampled path, `table` is
    // reassigned before the call.
    auto curves = [&](double lower, double upper) {
        return LUT1D::LUT1DWithRedCurve(std::move(table[0]), std::move(table[1]), std::move(table[2]), lower,
                                        upper);
    };
    if (isIdentity(file.preLUT)) return curves(0.0, 1.0);
    if (const auto domain = sharedDomainMap(file.preLUT)) return curves(domain->first, domain->second);
    // The pre-LUT followed by the table, sampled as one curve per channel.
    const std::array<CSPPreLUTCurve, 3> preLUT = {
        CSPPreLUTCurve(file.preLUT[0]), CSPPreLUTCurve(file.preLUT[1]), CSPPreLUTCurve(file.preLUT[2])};
    const auto [lower, upper] = unitedDomain(file.preLUT);
    // The interval count is at least n − 1, so the composed curves are never coarser than the
    // table. Three channels are always sampled, because the table's channels can differ even when
    // the pre-LUT's do not.
    table = sampledFaithfully(
        lower, upper, std::max(evenIntervalsOf(file.preLUT).value_or(kUnevenBaseIntervals), n - 1), 3,
        [&](size_t c, double x) { return tableValueAt(samples, n, c, preLUT[c].valueAt(x)); });
    return curves(lower, upper);
}

Dictionary cineSpaceFileOptions(const std::string& formatterID) {
    // These options are both the defaults and what every read LUT carries.
    return Dictionary{{formatterID, Dictionary{{"fileTypeVariant", LUTFormatterCSP::kVariantCineSpace}}}};
}

// --- writing ----------------------------------------------------------------------

void appendNumberLine(std::string& text, size_t count, const std::function<double(size_t)>& value) {
    for (size_t i = 0; i < count; ++i) {
        if (i != 0) text += ' ';
        appendShortestNumber(text, value(i));
    }
    text += '\n';
}

// The title, the description and the metadata, in a block only when there
// is any of them.
std::string metadataBlock(const LUT& lut) {
    std::string block;
    // Line ends in the title are replaced with spaces, so it stays on one TITLE line.
    if (const auto title = lut.title(); title && !title->empty())
        block += "TITLE \"" + replacingLineEnds(*title, " ") + "\"\n";
    if (const auto description = lut.descriptionText(); description && !description->empty()) {
        std::string_view rest = *description;
        // Dropping one trailing newline avoids writing an extra empty comment line. An empty line
        // inside is written as "# "; the reader trims it to "#", which gives back the empty line.
        if (rest.back() == '\n') rest.remove_suffix(1);
        // "# " keeps a line that holds a colon from reading back as metadata.
        for (size_t start = 0;;) {
            const size_t end = rest.find('\n', start);
            block += "# " + replacingLineEnds(rest.substr(start, end - start), " ") + "\n";
            if (end == std::string_view::npos) break;
            start = end + 1;
        }
    }
    if (lut.metadata().is_object())
        for (const auto& [key, value] : lut.metadata().items()) {
            // Values that are not strings are written as their JSON text. They read back as a
            // string of that text.
            const std::string text = value.is_string() ? value.get<std::string>() : value.dump();
            const std::string line = replacingLineEnds(key + ": " + text, " ");
            // A key holding a colon could not be told from its value.
            block += (key.empty() || key.find(':') != std::string::npos ? "# " : "") + line + "\n";
        }
    // A blank line follows the block. With no title, description or metadata there is no block at
    // all.
    return block.empty() ? block : "BEGIN METADATA\n" + block + "END METADATA\n\n";
}

// The input domain onto [0, 1], for each channel.
void appendDomainPreLUT(std::string& text, double lower, double upper) {
    // Each channel gets two points mapping the LUT's bounds to 0 and 1. For example, a LUT over −1
    // to 2 writes "-1 2" then "0 1".
    for (size_t c = 0; c < 3; ++c) {
        text += "2\n";
        appendNumberLine(text, 2, [&](size_t i) { return i == 0 ? lower : upper; });
        text += "0 1\n";
    }
}

// The shaper's entries as the pre-LUT's points, their outputs re-expressed
// over the lattice's domain, which the pre-LUT's [0, 1] indexes.
void appendShaperPreLUT(std::string& text, const LUT3D& cube) {
    const LUT1D& shaper = *cube.shaper();
    const auto curves = shaper.rgbCurveArray();
    const size_t count = shaper.size();
    // The pre-LUT's outputs index the lattice over 0 to 1, so shaper outputs are rescaled from the
    // lattice's domain. For example, a domain of −0.5 to 1.5 maps an output of 1.5 to 1. A unit
    // lattice skips the division, so its values are written exactly.
    const double lower = cube.latticeInputLowerBound(), upper = cube.latticeInputUpperBound();
    const bool unitLattice = lower == 0.0 && upper == 1.0;
    for (size_t c = 0; c < 3; ++c) {
        text += std::to_string(count) + "\n";
        appendNumberLine(text, count, [&](size_t i) {
            // The inputs are spaced evenly over the shaper's own domain, one per shaper entry.
            return cspEvenInput(shaper.inputLowerBound(), shaper.inputUpperBound(), i, count);
        });
        appendNumberLine(text, count, [&](size_t i) {
            return unitLattice ? curves[c][i] : (curves[c][i] - lower) / (upper - lower);
        });
    }
}

void appendRow(std::string& text, const double* values) {
    double row[3];
    for (size_t c = 0; c < 3; ++c)
        row[c] = std::isnan(values[c]) ? 0.0 : values[c]; // a point never set is black
    // The buffer holds three short fixed numbers with their separators. When writeShortFixedList
    // answers null, the row goes through appendFixedList instead.
    char buffer[3 * (kShortFixedTextCapacity + 1)];
    if (char* end = writeShortFixedList(buffer, row, 3, kDecimals))
        text.append(buffer, static_cast<size_t>(end - buffer));
    else
        appendFixedList(text, {row[0], row[1], row[2]}, kDecimals);
}

std::string cubeData(const LUT3D& cube) {
    const size_t n = cube.size();
    const std::string size = std::to_string(n);
    // The lattice's stored values are written as they stand, three per point. The first line
    // repeats the size three times, as the reader expects.
    const double* values = cube.latticeArray().values().data();
    // The lattice stores its points red fastest, as the file lists them.
    return size + ' ' + size + ' ' + size + '\n' +
           joinedLinesInParallel(n * n * n,
                                 [&](std::string& line, size_t k) { appendRow(line, values + 3 * k); }) +
           '\n';
}

std::string curveData(const LUT1D& curves) {
    const auto rgb = curves.rgbCurveArray();
    const size_t n = curves.size();
    return std::to_string(n) + '\n' +
           joinedLinesInParallel(n,
                                 [&](std::string& line, size_t i) {
                                     const double row[3] = {rgb[0][i], rgb[1][i], rgb[2][i]};
                                     appendRow(line, row);
                                 }) +
           '\n';
}

} // namespace

const LUTFormatterCSP& LUTFormatterCSP::shared() {
    static const LUTFormatterCSP formatter;
    return formatter;
}

Dictionary LUTFormatterCSP::allOptions() const {
    return Dictionary::array({Dictionary{{"fileTypeVariant", kVariantCineSpace}}});
}

Dictionary LUTFormatterCSP::defaultOptions() const {
    return cineSpaceFileOptions(formatterID());
}

Dictionary LUTFormatterCSP::constantConstraints() const {
    return Dictionary{{"inputBounds", {nullptr, nullptr}}, {"outputBounds", {nullptr, nullptr}}};
}

// Any cube's shaper can be written as the pre-LUT, so this answers true for every option set.
bool LUTFormatterCSP::holdsShaperWithOptions(const Dictionary&) const {
    return true;
}

LUTPtr LUTFormatterCSP::LUTFromURL(const std::filesystem::path& url) const {
    const LUTCharBuffer contents = contentsOfFile(url);
    return LUTFromTextBytes(std::string_view(contents.data(), contents.size()));
}

LUTPtr LUTFormatterCSP::LUTFromString(std::string_view fileText) const {
    // The byte-order mark is dropped so that the first line can match "CSPLUTV100".
    const std::string_view text = withoutByteOrderMark(fileText);
    const CSPFile file = readHeader(text);
    // The expected row count is n³ for a cube and n for a table. Every line after the header must
    // be a data row. The count is checked afterwards because the file may end early.
    const size_t entries = file.is3D ? file.size * file.size * file.size : file.size;
    LUTDataLineReader reader({.fieldCount = 3,
                              .errorName = kParserError,
                              .refusesOtherLines = true,
                              .invalidLineReason = "Line %i is not a line of three finite numbers: \"%s\".",
                              .alignsColumns = true},
                             entries, editorLineNumbering(text));
    reader.readSection(text.substr(file.dataOffset));
    if (reader.count() != entries)
        raisef(kParserError, "The file holds %zu of the %zu %s.", reader.count(), entries,
               file.is3D ? "lattice points" : "1D table entries");
    // A cube takes ownership of the samples into its lattice. Curves only read them, since they
    // are copied or sampled.
    LUTPtr lut = file.is3D ? cubeOf(file, reader.takeSamples()) : curvesOf(file, reader.samples());
    if (file.title) lut->setTitle(file.title);
    if (!file.description.empty()) lut->setDescriptionText(file.description);
    if (!file.metadata.empty()) lut->setMetadata(file.metadata);
    lut->setPassthroughFileOptions(cineSpaceFileOptions(formatterID()));
    return lut;
}

LUTPtr LUTFormatterCSP::LUTFromLines(const Lines& lines) const {
    // An empty line list is refused before the lines are joined into text.
    if (lines.empty()) raise(kParserError, "The file is empty or is not text.");
    return LUTFromString(textOfLines(lines));
}

// There is only one variant, so the options are not read.
std::string LUTFormatterCSP::writeString(const LUT& lut, const Dictionary&) const {
    const auto* cube = dynamic_cast<const LUT3D*>(&lut);
    const auto* curves = dynamic_cast<const LUT1D*>(&lut);
    if (!cube && !curves) raise(kWriterError, "cineSpace files hold only 1D and 3D LUTs.");
    std::string text = cube ? "CSPLUTV100\n3D\n\n" : "CSPLUTV100\n1D\n\n";
    text += metadataBlock(lut);
    // Only a cube's shaper becomes the pre-LUT. Curves and unshaped cubes get the two-point domain
    // map.
    if (cube && cube->hasShaper())
        appendShaperPreLUT(text, *cube);
    else
        appendDomainPreLUT(text, lut.inputLowerBound(), lut.inputUpperBound());
    text += '\n';
    text += cube ? cubeData(*cube) : curveData(*curves);
    return text;
}

} // namespace tintwell
