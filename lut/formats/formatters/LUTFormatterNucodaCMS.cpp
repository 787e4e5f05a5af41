/*
 * Reads and writes a text LUT made of keyword header lines, comment metadata and one three-number
 * entry per line. The file holds a 1D LUT, a 3D cube, or a 1D pre-LUT followed by a cube, which is
 * read as one combined LUT. Reading drops empty lines and treats everything before the first data
 * line as header. It parses that header into NucodaHeader and checks the line count against the
 * announced sizes before allocating anything, then fills the LUTs through lut1DFromLines and
 * lut3DFromLines. Writing emits the metadata block, the version, the title, the size and, for
 * version 3 only, the input range, then the entries; writeData then turns each character beyond
 * ASCII into a question mark.
 */
#include "lut/formats/formatters/LUTFormatterNucodaCMS.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "lut/formats/text/LUTDataLines.h"
#include "lut/formats/text/LUTMetadataFormatter.h"
#include "lut/formats/text/LUTNumberText.h"
#include "lut/formats/text/LUTTextFunctions.h"
#include "lut/model/LUT1D.h"
#include "lut/model/LUT3D.h"
#include "lut/model/LUTException.h"

namespace tintwell {

namespace {

constexpr const char* kParserError = "NucodaCMSParserError";
constexpr const char* kWriterError = "NucodaCMSWriterError";
constexpr const char* kOptionsKey = "nucoda";

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

std::string_view trimmed(std::string_view line) {
    constexpr std::string_view kBlanks = " \t\n\v\f\r";
    const size_t first = line.find_first_not_of(kBlanks);
    // A line of blanks only becomes empty text, so it has no keyword.
    if (first == std::string_view::npos) return {};
    return line.substr(first, line.find_last_not_of(kBlanks) - first + 1);
}

// Keyword lines are split at single spaces only: a tab does not separate
// "LUT_3D_SIZE" from its number.
std::vector<std::string_view> spaceSeparatedFields(std::string_view line) {
    // Runs of spaces give no empty fields: "LUT_3D_SIZE  33" splits into two fields, while a tab
    // between keyword and number leaves one field, which is refused as invalid.
    std::vector<std::string_view> fields;
    size_t start = 0;
    for (size_t space; (space = line.find(' ', start)) != std::string_view::npos; start = space + 1)
        if (space > start) fields.push_back(line.substr(start, space - start));
    if (start < line.size()) fields.push_back(line.substr(start));
    return fields;
}

std::optional<double> numberField(std::string_view field) {
    // A field must pass stringIsNumber before it is converted; any other field gives nothing.
    return stringIsNumber(field) ? exactNumberValue(field) : std::nullopt;
}

// --- header -----------------------------------------------------------------

struct Range {
    std::optional<double> lower, upper;
    // Ranges are only ever assigned both bounds at once, so isSet is enough to mark a second range
    // line as a repeat.
    bool isSet() const { return lower || upper; }
    bool isComplete() const { return lower && upper; }
};

struct Section {
    bool present = false;
    // present is set as soon as a size line is seen, before its value is checked; size stays 0
    // until a valid size is read.
    size_t size = 0;
    Range range;
};

struct NucodaHeader {
    std::optional<int64_t> version;
    Section cube, curves;
    // Every title found is appended here, with no separator between them.
    std::string title;
};

void readVersionLine(NucodaHeader& header, std::string_view line) {
    if (header.version) raise(kParserError, "Version parameter read already once.");
    const auto fields = whitespaceComponents(line);
    // Unlike size lines, the version line is split at any whitespace, so a tab may separate its
    // number.
    const auto version = fields.size() == 2 ? exactIntegerValue(fields[1]) : std::nullopt;
    if (!version) raise(kParserError, "Version parameter is invalid.");
    if (*version < 1 || *version > 3) raise(kParserError, "Version must be 1, 2, or 3.");
    header.version = *version;
}

void readSizeLine(Section& section, std::string_view line, size_t maximum, const char* repeatedReason,
                  const char* invalidReason) {
    if (section.present) raise(kParserError, repeatedReason);
    section.present = true;
    const auto fields = spaceSeparatedFields(line);
    const auto size = fields.size() == 2 ? exactIntegerValue(fields[1]) : std::nullopt;
    // Checked before anything is allocated: a hostile size line must not
    // turn into a huge allocation.
    if (!size || *size < 1 || static_cast<uint64_t>(*size) > maximum) raise(kParserError, invalidReason);
    section.size = static_cast<size_t>(*size);
}

void readRangeLine(Range& range, std::string_view line, const char* repeatedReason,
                   const char* invalidReason) {
    if (range.isSet()) raise(kParserError, repeatedReason);
    const auto fields = spaceSeparatedFields(line);
    // Exactly three fields are needed: the keyword, the lower bound and the upper bound, and both
    // bounds must be numbers.
    const auto lower = fields.size() == 3 ? numberField(fields[1]) : std::nullopt;
    const auto upper = fields.size() == 3 ? numberField(fields[2]) : std::nullopt;
    if (!lower || !upper) raise(kParserError, invalidReason);
    range = {lower, upper};
}

void readHeaderLine(NucodaHeader& header, std::string_view rawLine) {
    const std::string_view line = trimmed(rawLine);
    // A '#' anywhere in the line, not just at its start, means the line is skipped here.
    if (contains(line, "#")) return; // comments belong to the metadata block
    // Keywords are whole words: "XLUT_3D_SIZE_FOO 2" is no size line.
    const std::string_view keyword = line.substr(0, line.find_first_of(" \t"));
    if (keyword == "NUCODA_3D_CUBE")
        readVersionLine(header, line);
    else if (keyword == "LUT_3D_SIZE")
        readSizeLine(header.cube, line, LUT3D::kMaximumSize, "3D Size parameter already read once.",
                     "Size parameter is invalid.");
    else if (keyword == "LUT_1D_SIZE")
        readSizeLine(header.curves, line, LUT1D::kMaximumSize, "1D Size parameter already read once.",
                     "1D Size parameter is invalid.");
    else if (keyword == "LUT_3D_INPUT_RANGE")
        readRangeLine(header.cube.range, line, "3D Input Bounds already defined.", "3D INPUT_RANGE invalid.");
    else if (keyword == "LUT_1D_INPUT_RANGE")
        readRangeLine(header.curves.range, line, "1D Input Bounds already defined.", "INPUT_RANGE invalid.");
    else if (auto title = titleInLine(line))
        header.title.append(*title);
}

// Versions 1 and 2 work over 0 to 1 whatever range lines they hold; version
// 3 must state the range of every LUT it holds.
void resolveBounds(NucodaHeader& header) {
    if (*header.version != 3) {
        // Any range lines read for versions 1 and 2 are overwritten here.
        header.curves.range = {0.0, 1.0};
        header.cube.range = {0.0, 1.0};
        return;
    }
    // In version 3 a section that is present needs both bounds; a range line without its size line
    // is simply unused.
    if (header.curves.present && !header.curves.range.isComplete())
        raise(kParserError, "Couldn't find 1D Input Bounds");
    if (header.cube.present && !header.cube.range.isComplete())
        raise(kParserError, "Couldn't find 3D Input Bounds");
}

NucodaHeader readHeader(const Lines& headerLines) {
    NucodaHeader header;
    for (std::string_view line : headerLines)
        readHeaderLine(header, line);
    // Without a version the input ranges would be 0 to 0: no LUT at all.
    if (!header.version) raise(kParserError, "Couldn't find NUCODA_3D_CUBE version line.");
    // At least one of the two size lines must appear; when both appear, the file is a pre-LUT
    // followed by a cube.
    if (!header.cube.present && !header.curves.present) raise(kParserError, "Couldn't find LUT size.");
    resolveBounds(header);
    // Bad bounds are reported ahead of bad data.
    for (const Section* section : {&header.curves, &header.cube})
        if (section->present) LUT::checkInputBounds(*section->range.lower, *section->range.upper);
    return header;
}

// --- data -------------------------------------------------------------------

// Lines handed in one by one have no text around them: a line's number is
// its position among them, looked up only for a message.
LineNumbering positionAmong(const Lines& lines) {
    // The lambda keeps its own copy of the views and matches a line by the address of its first
    // character, so only views into the same text match. A line that is not found gets the number
    // one past the last.
    return [lines](std::string_view line) {
        const auto at = std::find_if(lines.begin(), lines.end(), [&](std::string_view candidate) {
            return candidate.data() == line.data();
        });
        return static_cast<size_t>(at - lines.begin()) + 1;
    };
}

// The entries of `lines`, `capacity` of them, three values each.
LUTSampleVector entriesOfLines(const Lines& lines, size_t capacity, const char* kind,
                               LineNumbering lineNumberOf) {
    if (!lineNumberOf) lineNumberOf = positionAmong(lines);
    // The reason names the block, so a NaN report says whether it came from the 1D lines or the 3D
    // lines.
    const std::string nanReason = std::string("NaN detected at ") + kind + " line %i";
    LUTDataLineReader reader({.fieldCount = 3, .errorName = kParserError, .nanReason = nanReason}, capacity,
                             std::move(lineNumberOf));
    for (std::string_view line : lines)
        reader.readLine(line);
    // Raises when the lines held fewer entries than capacity.
    if (reader.count() < capacity) raise(kParserError, std::string("Incomplete data lines in ") + kind);
    return reader.takeSamples();
}

// Lines [begin, end) of `lines`, as far as there are any.
Lines linesBetween(const Lines& lines, size_t begin, size_t end) {
    begin = std::min(begin, lines.size());
    end = std::min(std::max(begin, end), lines.size());
    return Lines(lines.begin() + static_cast<std::ptrdiff_t>(begin),
                 lines.begin() + static_cast<std::ptrdiff_t>(end));
}

// Each entry takes a line of its own: a file with fewer lines than its LUTs
// need is refused before LUTs of the announced sizes are allocated. Its
// lines are read first, so a damaged value is reported as it would be later.
void refuseShortDataBeforeAllocating(const NucodaHeader& header, const Lines& lines, size_t firstDataLine,
                                     const LineNumbering& lineNumberOf) {
    const size_t curveEntries = header.curves.present ? header.curves.size : 0;
    const size_t cubeEntries =
        header.cube.present ? header.cube.size * header.cube.size * header.cube.size : 0;
    const size_t curveEnd = std::min(lines.size(), firstDataLine + curveEntries);
    if (curveEnd - firstDataLine < curveEntries) {
        entriesOfLines(linesBetween(lines, firstDataLine, curveEnd), curveEntries, "1D", lineNumberOf);
        raise(kParserError, "Incomplete data lines in 1D");
    }
    // curveEnd never exceeds lines.size(), so this subtraction cannot wrap; for a cube-only file
    // curveEnd is firstDataLine.
    if (lines.size() - curveEnd < cubeEntries) {
        entriesOfLines(linesBetween(lines, curveEnd, lines.size()), cubeEntries, "3D", lineNumberOf);
        raise(kParserError, "Incomplete data lines in 3D");
    }
}

// `lines` are the file's non-empty lines.
LUTPtr readNucoda(const Lines& lines, const LineNumbering& lineNumberOf) {
    // Everything before the first line the helper takes as data is header, and the data block runs
    // to the end.
    const size_t firstDataLine = indexOfFirstDataLine(lines, 3, 0);
    if (firstDataLine == kNotFound) raise(kParserError, "Couldn't find start of LUT data lines.");
    const Lines headerLines(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(firstDataLine));
    // Metadata and description come from the header lines' comments, read separately from the
    // keyword parse below.
    Dictionary comments = LUTMetadataFormatter::metadataAndDescriptionFromLines(headerLines);
    const NucodaHeader header = readHeader(headerLines);

    // This must run before blank1D or blank3D is called, or a large announced cube would be
    // allocated before a short file is noticed.
    refuseShortDataBeforeAllocating(header, lines, firstDataLine, lineNumberOf);

    LUTPtr lut;
    const bool both = header.curves.present && header.cube.present;
    // The blank LUTs only carry a size and bounds into the readers, which build new LUTs of their
    // own.
    const auto blank1D = [&] {
        return LUT1D::LUTOfSize(header.curves.size, *header.curves.range.lower, *header.curves.range.upper);
    };
    const auto blank3D = [&] {
        return LUT3D::LUTOfSize(header.cube.size, *header.cube.range.lower, *header.cube.range.upper);
    };
    // In a cube-only file curves.size is 0, so curveEnd equals firstDataLine.
    const size_t curveEnd = firstDataLine + header.curves.size;
    if (both) {
        LUTPtr shaper = LUTFormatterNucodaCMS::lut1DFromLines(linesBetween(lines, firstDataLine, curveEnd),
                                                              *blank1D(), lineNumberOf);
        // Every line after the pre-LUT's belongs to the cube.
        const auto cube = LUTFormatterNucodaCMS::lut3DFromLines(linesBetween(lines, curveEnd, lines.size()),
                                                                *blank3D(), lineNumberOf);
        // Version 1 pre-LUTs are stored in cube-index units.
        if (*header.version == 1)
            shaper = shaper->LUTByRemappingValuesWithInputLow(0, static_cast<double>(header.cube.size), 0, 1,
                                                              false);
        // The pre-LUT and the cube are folded into one LUT; lutType below records that this
        // happened.
        lut = shaper->LUTByCombiningWithLUT(*cube);
    } else if (header.curves.present) {
        lut = LUTFormatterNucodaCMS::lut1DFromLines(linesBetween(lines, firstDataLine, curveEnd), *blank1D(),
                                                    lineNumberOf);
    } else {
        // Only the first n*n*n lines are handed on; any lines after them are not read.
        const size_t n = header.cube.size;
        lut = LUTFormatterNucodaCMS::lut3DFromLines(
            linesBetween(lines, firstDataLine, firstDataLine + n * n * n), *blank3D(), lineNumberOf);
    }
    // The title is set even when it is empty.
    lut->setTitle(header.title);
    lut->setDescriptionText(comments["description"].get<std::string>());
    // comments is not used after this, so its metadata is moved instead of copied.
    lut->setMetadata(std::move(comments["metadata"]));
    // The variant is the version that was read, such as "v2", so writing back keeps it; lutType is
    // the value isDestructiveWithOptions tests.
    lut->setPassthroughFileOptions(Dictionary{
        {kOptionsKey, Dictionary{{"fileTypeVariant", std::string("v") + std::to_string(*header.version)},
                                 {"lutType", both ? LUTFormatterNucodaCMS::kLUTTypePreLUTAndLUT
                                                  : LUTFormatterNucodaCMS::kLUTTypeNoPreLUT}}}});
    return lut;
}

} // namespace

const LUTFormatterNucodaCMS& LUTFormatterNucodaCMS::shared() {
    static const LUTFormatterNucodaCMS formatter;
    return formatter;
}

Dictionary LUTFormatterNucodaCMS::allOptions() const {
    Dictionary specs = Dictionary::array();
    for (const char* variant : {"v3", "v2", "v1"})
        specs.push_back(Dictionary{{"fileTypeVariant", variant}});
    return specs;
}

Dictionary LUTFormatterNucodaCMS::defaultOptions() const {
    return Dictionary{{kOptionsKey, Dictionary{{"fileTypeVariant", "v3"}}}};
}

// Version 3 states the input range of its LUT, so it keeps any range;
// versions 1 and 2 always mean 0 to 1.
Dictionary LUTFormatterNucodaCMS::constraintsWithOptions(const Dictionary& options) const {
    Dictionary constraints = constantConstraints();
    const auto inner = options.find(kOptionsKey);
    // For v3 the input bounds become a pair of nulls. Every other variant, and options without
    // this formatter's entry, keep the constant constraints.
    if (inner != options.end() && inner->is_object() &&
        inner->value("fileTypeVariant", std::string()) == "v3")
        constraints["inputBounds"] = {nullptr, nullptr};
    return constraints;
}

bool LUTFormatterNucodaCMS::isDestructiveWithOptions(const Dictionary& options) const {
    if (!options.is_object() || !options.contains(kOptionsKey) || !options.at(kOptionsKey).is_object())
        return false;
    // Writing a LUT that was read from a pre-LUT-and-cube file counts as destructive, because
    // writeString emits a single 1D or 3D block and the separate pre-LUT cannot come back.
    return options.at(kOptionsKey).value("lutType", Dictionary()) == kLUTTypePreLUTAndLUT;
}

LUTPtr LUTFormatterNucodaCMS::LUTFromURL(const std::filesystem::path& url) const {
    const LUTCharBuffer contents = contentsOfFile(url);
    return LUTFromTextBytes(std::string_view(contents.data(), contents.size()));
}

LUTPtr LUTFormatterNucodaCMS::LUTFromString(std::string_view fileText) const {
    const std::string_view text = withoutByteOrderMark(fileText);
    // editorLineNumbering is given the whole text, not the filtered lines, so empty lines still
    // count toward a line's number.
    return readNucoda(arrayWithEmptyStringsRemoved(splitLines(text)), editorLineNumbering(text));
}

LUTPtr LUTFormatterNucodaCMS::LUTFromLines(const Lines& allLines) const {
    // Here numbering counts only non-empty lines, so a line's number can be lower than its place
    // in allLines.
    const Lines lines = arrayWithEmptyStringsRemoved(allLines);
    return readNucoda(lines, positionAmong(lines));
}

LUT1DPtr LUTFormatterNucodaCMS::lut1DFromLines(const Lines& lines, const LUT1D& blankLUT,
                                               const LineNumbering& lineNumberOf) {
    const size_t n = blankLUT.size();
    const LUTSampleVector samples = entriesOfLines(lines, n, "1D", lineNumberOf);
    // Only the size and bounds come from blankLUT; a new LUT is filled and returned.
    LUT1DPtr curves = LUT1D::LUTOfSize(n, blankLUT.inputLowerBound(), blankLUT.inputUpperBound());
    for (size_t i = 0; i < n; ++i)
        curves->setColor(LUTColor(samples[3 * i], samples[3 * i + 1], samples[3 * i + 2]), i, i, i);
    return curves;
}

std::shared_ptr<LUT3D> LUTFormatterNucodaCMS::lut3DFromLines(const Lines& lines, const LUT3D& blankLUT,
                                                             const LineNumbering& lineNumberOf) {
    // Red varies fastest, as in the lattice's storage.
    const size_t n = blankLUT.size();
    // The entries become the lattice as they are, with no reordering.
    LUTSampleVector samples = entriesOfLines(lines, n * n * n, "3D", lineNumberOf);
    return std::make_shared<LUT3D>(n, blankLUT.inputLowerBound(), blankLUT.inputUpperBound(),
                                   LUTLattice(n, std::move(samples)));
}

// --- writing ----------------------------------------------------------------

std::string LUTFormatterNucodaCMS::lutStringFromLUT(const LUT& lut) {
    // Each value gets six decimals, and values are two spaces apart.
    constexpr int kDecimals = 6;
    const auto appendEntry = [](std::string& line, const double* values) {
        for (int channel = 0; channel < 3; ++channel) {
            if (channel != 0) line += "  ";
            // A NaN first value writes 0.000000 for all three values of the entry.
            appendFixed(line, std::isnan(values[0]) ? 0.0 : values[channel], kDecimals);
        }
    };
    if (const auto* cube = dynamic_cast<const LUT3D*>(&lut)) {
        // Storage order is the file's order: red fastest.
        const LUTSampleVector& values = cube->latticeArray().values();
        return joinedLinesInParallel(values.size() / 3, [&](std::string& line, size_t n) {
            appendEntry(line, values.data() + 3 * n);
        });
    }
    return joinedLinesInParallel(lut.size(), [&](std::string& line, size_t i) {
        // A missing colour is written as a default-constructed LUTColor.
        const LUTColor color = lut.colorAtR(i, i, i).value_or(LUTColor());
        const double values[3] = {color.red(), color.green(), color.blue()};
        appendEntry(line, values);
    });
}

std::string LUTFormatterNucodaCMS::writeString(const LUT& lut, const Dictionary& options) const {
    const bool is3D = dynamic_cast<const LUT3D*>(&lut) != nullptr;
    // Anything that is neither a LUT3D nor archived as "LUT1D" raises before any text is built.
    if (!is3D && lut.archiveKind() != "LUT1D")
        raise(kWriterError, "Nucoda CMS files hold only 1D and 3D LUTs");
    const std::string variant = options.at(kOptionsKey).at("fileTypeVariant").get<std::string>();
    // Any other variant gives version 0 in the text and no range line.
    const int version = variant == "v1" ? 1 : variant == "v2" ? 2 : variant == "v3" ? 3 : 0;

    std::string text =
        LUTMetadataFormatter::stringFromMetadata(lut.metadata(), lut.descriptionText()) + " \n";
    text += std::string("NUCODA_3D_CUBE ") + std::to_string(version) + "\n\n";
    if (lut.title() && !lut.title()->empty())
        text += std::string("TITLE \"") + replacingLineEnds(*lut.title(), " ") + "\"\n\n";
    text += (is3D ? "LUT_3D_SIZE " : "LUT_1D_SIZE ") + std::to_string(lut.size()) + "\n";
    if (version == 3) {
        text += is3D ? "LUT_3D_INPUT_RANGE " : "LUT_1D_INPUT_RANGE ";
        // Range bounds get three decimals, while data values get six.
        appendFixedList(text, {lut.inputLowerBound(), lut.inputUpperBound()}, 3);
        text += "\n";
    }
    text += "\n";
    text += lutStringFromLUT(lut);
    text += "\n";
    return text;
}

Bytes LUTFormatterNucodaCMS::writeData(const LUT& lut, const Dictionary& options) const {
    const std::string text = writeString(lut, options);
    Bytes data;
    data.reserve(text.size());
    for (unsigned char c : text) {
        // Each character beyond ASCII becomes one '?': its lead byte is replaced and its
        // continuation bytes are dropped, so "é", two bytes, is written as a single '?'.
        if (c < 0x80)
            data.push_back(c);
        else if ((c & 0xC0) != 0x80) // the first byte of a character beyond ASCII
            data.push_back('?');
    }
    return data;
}

} // namespace tintwell
