#include "lut/formats/formatters/LUTFormatterCube.h"

#include <functional>
#include <optional>

#include <tbb/parallel_for.h>

#include "lut/formats/text/LUTDataLines.h"
#include "lut/formats/text/LUTMetadataFormatter.h"
#include "lut/formats/text/LUTNumberText.h"
#include "lut/formats/text/LUTTextFunctions.h"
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
    return (next == std::string_view::npos ? number.size() : next) - point - 1;
}

std::string variantForInputRangeText(std::string_view lowerText) {
    const auto decimals = decimalsAfterFirstPoint(lowerText);
    if (decimals == 10u) return LUTFormatterCube::kVariantResolve;
    if (decimals == 12u) return LUTFormatterCube::kVariantHighPrecision;
    return LUTFormatterCube::kVariantResolveLegacy;
}

// --- header -----------------------------------------------------------------

using Bounds = std::pair<double, double>;

// One kind's size and input range line. A Resolve file may hold both kinds:
// a 1D shaper read before the cube.
struct CubeSection {
    std::optional<size_t> size;
    std::optional<Bounds> range;
    std::string rangeVariant;
};

struct CubeHeader {
    CubeSection curves, cube;
    std::optional<double> domainLower;
    std::optional<double> domainUpper;
    std::string title;

    // Worked out by readHeader once every line is read.
    bool is3D = false;
    bool hasShaper = false;
    size_t size = 0;
    Bounds bounds{0.0, 1.0};
    Bounds shaperBounds{0.0, 1.0};
    std::string variant;

    bool anyRange() const { return curves.range || cube.range; }
};

size_t sizeFromLine(const std::vector<std::string_view>& fields, size_t maximum) {
    const auto size = fields.size() == 2 ? exactIntegerValue(fields[1]) : std::nullopt;
    // Checked before anything is allocated: a hostile size line must not
    // turn into a huge allocation.
    if (!size || *size < 1 || static_cast<uint64_t>(*size) > maximum)
        raise(kParserError, "Size parameter is invalid.");
    return static_cast<size_t>(*size);
}

void readSizeLine(CubeSection& section, const std::vector<std::string_view>& fields, size_t maximum) {
    if (section.size) raise(kParserError, "Size parameter read already once.");
    section.size = sizeFromLine(fields, maximum);
}

std::optional<double> boundValue(std::string_view field) {
    return stringIsNumber(field) ? exactNumberValue(field) : std::nullopt;
}

void readInputRangeLine(CubeHeader& header, CubeSection& section,
                        const std::vector<std::string_view>& fields) {
    if (section.range || header.domainLower || header.domainUpper)
        raise(kParserError, "Input Bounds already defined.");
    const auto lower = fields.size() == 3 ? boundValue(fields[1]) : std::nullopt;
    const auto upper = fields.size() == 3 ? boundValue(fields[2]) : std::nullopt;
    if (!lower || !upper) raise(kParserError, "INPUT_RANGE invalid.");
    section.range = Bounds{*lower, *upper};
    section.rangeVariant = variantForInputRangeText(fields[1]);
}

// DOMAIN_MIN / DOMAIN_MAX: one bound, repeated for the three channels.
void readDomainLine(const CubeHeader& header, std::optional<double>& bound,
                    const std::vector<std::string_view>& fields, const char* invalidReason) {
    if (bound || header.anyRange()) raise(kParserError, "Input Bound already defined.");
    if (fields.size() != 4) raise(kParserError, invalidReason);
    const auto value = boundValue(fields[1]);
    if (!value || value != boundValue(fields[2]) || value != boundValue(fields[3]))
        raise(kParserError, invalidReason);
    bound = value;
}

void readHeaderLine(CubeHeader& header, std::string_view line) {
    // Comments belong to the metadata block.
    if (contains(line, "#")) return;
    const auto fields = whitespaceComponents(line);
    // A title line is a title whatever words it holds ("LUT_3D_SIZE" too):
    // the writer must be able to store any title without spoiling the file.
    if (!fields.empty() && fields[0] == "TITLE") {
        if (auto title = titleInLine(line)) header.title.append(*title);
        return;
    }
    // Keywords are whole words: "XLUT_3D_SIZE_FOO 2" is no size line.
    const std::string_view keyword = fields.empty() ? std::string_view{} : fields[0];
    if (keyword == "LUT_3D_SIZE") return readSizeLine(header.cube, fields, LUT3D::kMaximumSize);
    if (keyword == "LUT_1D_SIZE") return readSizeLine(header.curves, fields, LUT1D::kMaximumSize);
    if (keyword == "LUT_3D_INPUT_RANGE") return readInputRangeLine(header, header.cube, fields);
    if (keyword == "LUT_1D_INPUT_RANGE") return readInputRangeLine(header, header.curves, fields);
    if (keyword == "DOMAIN_MIN")
        return readDomainLine(header, header.domainLower, fields, "DOMAIN_MIN invalid.");
    if (keyword == "DOMAIN_MAX")
        return readDomainLine(header, header.domainUpper, fields, "DOMAIN_MAX invalid.");
    if (auto title = titleInLine(line)) header.title.append(*title);
}

// Without any bound in the header, the decimals of the first data value tell
// a Resolve file (10) from an older one.
std::string variantFromFirstDataLine(std::string_view line) {
    size_t end = 0;
    while (end < line.size() && whitespaceSeparatorLength(line, end) == 0)
        ++end;
    const auto decimals = decimalsAfterFirstPoint(line.substr(0, end));
    return decimals == 10u ? LUTFormatterCube::kVariantResolve : LUTFormatterCube::kVariantResolveLegacy;
}

// A file of one kind takes its bounds from whichever range line it has, of
// either kind, or from the DOMAIN lines (a missing one counting as 0).
void resolveSingleKindBounds(CubeHeader& header, std::string_view firstDataLine) {
    if (header.curves.range && header.cube.range) raise(kParserError, "Input Bounds already defined.");
    const CubeSection& ranged = header.cube.range ? header.cube : header.curves;
    if (ranged.range) {
        header.bounds = *ranged.range;
        header.variant = ranged.rangeVariant;
    } else if (header.domainLower || header.domainUpper) {
        header.bounds = {header.domainLower.value_or(0.0), header.domainUpper.value_or(0.0)};
        header.variant = LUTFormatterCube::kVariantIridasAdobe;
    } else {
        header.variant = variantFromFirstDataLine(firstDataLine);
    }
}

// A 1D shaper before a cube: each has its own range line.
void resolveShaperBounds(CubeHeader& header, std::string_view firstDataLine) {
    if (header.domainLower || header.domainUpper)
        raise(kParserError, "DOMAIN_MIN and DOMAIN_MAX can't describe a shaper and a cube at once.");
    header.shaperBounds = header.curves.range.value_or(Bounds{0.0, 1.0});
    header.bounds = header.cube.range.value_or(Bounds{0.0, 1.0});
    const CubeSection& ranged = header.cube.range ? header.cube : header.curves;
    header.variant = ranged.range ? ranged.rangeVariant : variantFromFirstDataLine(firstDataLine);
}

CubeHeader readHeader(const Lines& headerLines, std::string_view firstDataLine) {
    CubeHeader header;
    for (std::string_view line : headerLines)
        readHeaderLine(header, line);
    if (!header.cube.size && !header.curves.size) raise(kParserError, "Couldn't find LUT size in file.");
    header.is3D = header.cube.size.has_value();
    header.hasShaper = header.cube.size && header.curves.size;
    header.size = header.is3D ? *header.cube.size : *header.curves.size;
    if (header.hasShaper)
        resolveShaperBounds(header, firstDataLine);
    else
        resolveSingleKindBounds(header, firstDataLine);
    return header;
}

LUTSampleVector samplesBetween(const LUTSampleVector& samples, size_t firstEntry, size_t endEntry) {
    return LUTSampleVector(samples.begin() + static_cast<std::ptrdiff_t>(3 * firstEntry),
                           samples.begin() + static_cast<std::ptrdiff_t>(3 * endEntry));
}

LUT1DPtr curvesFromSamples(const LUTSampleVector& samples, size_t size, const Bounds& bounds) {
    LUT1DPtr curves = LUT1D::LUTOfSize(size, bounds.first, bounds.second);
    for (size_t i = 0; i < size; ++i)
        curves->setColor(LUTColor(samples[3 * i], samples[3 * i + 1], samples[3 * i + 2]), i, i, i);
    return curves;
}

// The LUT held by the entries the reader collected, in file order: the
// shaper's entries first, then the cube's or the curves'.
LUTPtr LUTFromEntries(const CubeHeader& header, LUTSampleVector samples) {
    const size_t n = header.size;
    if (!header.is3D) return curvesFromSamples(samples, n, header.bounds);
    // Red varies fastest and blue slowest, as in the lattice's storage.
    if (!header.hasShaper)
        return std::make_shared<LUT3D>(n, header.bounds.first, header.bounds.second,
                                       LUTLattice(n, std::move(samples)));
    const size_t shaperSize = *header.curves.size;
    const LUT1DPtr shaper = curvesFromSamples(samples, shaperSize, header.shaperBounds);
    const LUT3D cube(n, header.bounds.first, header.bounds.second,
                     LUTLattice(n, samplesBetween(samples, shaperSize, shaperSize + n * n * n)));
    // Kept as read: merging into one uniform cube over the shaper's domain
    // (often scene-linear, far beyond [0, 1]) would lose the shadows.
    return LUT3D::LUT3DWithShaper(shaper, cube);
}

// Reads the header, then the data through `feed`, which hands the data
// section to the entry reader.
template <class Feed>
LUTPtr readCube(const std::string& formatterID, const Lines& headerLines, std::string_view firstDataLine,
                LineNumbering lineNumberOf, Feed feed) {
    Dictionary comments = LUTMetadataFormatter::metadataAndDescriptionFromLines(headerLines);
    const CubeHeader header = readHeader(headerLines, firstDataLine);
    const size_t n = header.size;
    // Bad bounds are reported ahead of bad data.
    LUT::checkInputBounds(header.bounds.first, header.bounds.second);
    LUT::checkInputBounds(header.shaperBounds.first, header.shaperBounds.second);

    const size_t shaperEntries = header.hasShaper ? *header.curves.size : 0;
    const size_t capacity = shaperEntries + (header.is3D ? n * n * n : n);
    LUTDataLineReader reader({.errorName = kParserError}, capacity, std::move(lineNumberOf));
    feed(reader);
    if (reader.count() < capacity) raise(kParserError, "Incomplete data lines");
    LUTPtr lut = LUTFromEntries(header, reader.takeSamples());
    lut->setTitle(header.title);
    lut->setDescriptionText(comments["description"].get<std::string>());
    lut->setMetadata(std::move(comments["metadata"]));
    lut->setPassthroughFileOptions(
        Dictionary{{formatterID, Dictionary{{"fileTypeVariant", header.variant}}}});
    return lut;
}

} // namespace

const LUTFormatterCube& LUTFormatterCube::shared() {
    static const LUTFormatterCube formatter;
    return formatter;
}

Dictionary LUTFormatterCube::allOptions() const {
    Dictionary specs = Dictionary::array();
    for (const char* variant :
         {kVariantResolve, kVariantResolveLegacy, kVariantIridasAdobe, kVariantHighPrecision})
        specs.push_back(Dictionary{{"fileTypeVariant", variant}});
    return specs;
}

Dictionary LUTFormatterCube::defaultOptions() const {
    return Dictionary{{formatterID(), Dictionary{{"fileTypeVariant", kVariantResolve}}}};
}

bool LUTFormatterCube::holdsShaperWithOptions(const Dictionary& options) const {
    // Iridas/Adobe's DOMAIN lines can give only one domain for the file.
    auto inner = options.find(formatterID());
    if (inner == options.end() || !inner->is_object()) return false;
    auto variant = inner->find("fileTypeVariant");
    return variant != inner->end() && variant->is_string() && *variant != kVariantIridasAdobe;
}

Dictionary LUTFormatterCube::constantConstraints() const {
    return Dictionary{{"inputBounds", {nullptr, nullptr}}, {"outputBounds", {nullptr, nullptr}}};
}

LUTPtr LUTFormatterCube::LUTFromURL(const std::filesystem::path& url) const {
    // Straight from a large buffer: a 65-point file is several megabytes.
    const LUTCharBuffer contents = contentsOfFile(url);
    return LUTFromTextBytes(std::string_view(contents.data(), contents.size()));
}

LUTPtr LUTFormatterCube::LUTFromString(std::string_view text) const {
    const auto sections = sectionsAtFirstDataLine(text, 3);
    if (!sections) raise(kParserError, "Couldn't find start of LUT data lines.");
    return readCube(formatterID(), sections->headerLines, sections->firstDataLine, editorLineNumbering(text),
                    [&](LUTDataLineReader& reader) { reader.readSection(sections->data); });
}

LUTPtr LUTFormatterCube::LUTFromLines(const Lines& lines) const {
    const size_t firstDataLine = indexOfFirstDataLine(lines, 3, 0);
    if (firstDataLine == kNotFound) raise(kParserError, "Couldn't find start of LUT data lines.");
    const Lines headerLines(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(firstDataLine));
    size_t current = firstDataLine;
    return readCube(
        formatterID(), headerLines, lines[firstDataLine],
        [&current](std::string_view) { return current + 1; },
        [&](LUTDataLineReader& reader) {
            for (; current < lines.size(); ++current)
                reader.readLine(lines[current]);
        });
}

// --- writing ----------------------------------------------------------------

namespace {

struct VariantStyle {
    int decimals;
    bool alwaysWritesRange;
    bool usesDomainLines;
};

VariantStyle styleOfVariant(const std::string& variant) {
    if (variant == LUTFormatterCube::kVariantResolve) return {10, false, false};
    if (variant == LUTFormatterCube::kVariantHighPrecision) return {12, true, false};
    if (variant == LUTFormatterCube::kVariantIridasAdobe) return {6, true, true};
    return {6, false, false};
}

void appendInputRange(std::string& text, double lower, double upper, bool is1D, const VariantStyle& style) {
    if (!style.alwaysWritesRange && lower == 0.0 && upper == 1.0) return;
    if (style.usesDomainLines) {
        text += "DOMAIN_MIN ";
        appendFixedList(text, {lower, lower, lower}, style.decimals);
        text += "\nDOMAIN_MAX ";
        appendFixedList(text, {upper, upper, upper}, style.decimals);
        text += "\n";
        return;
    }
    text += is1D ? "LUT_1D_INPUT_RANGE " : "LUT_3D_INPUT_RANGE ";
    appendFixedList(text, {lower, upper}, style.decimals);
    text += "\n";
}

// Points [begin, end) of the lattice, one line each, every line but the
// file's first preceded by a line end; a point never set is written as zeros.
void appendLatticePoints(std::string& text, const LUTSampleVector& values, size_t begin, size_t end,
                         int decimals) {
    for (size_t point = begin; point < end; ++point) {
        if (point != 0) text += '\n';
        const double* p = values.data() + 3 * point;
        if (std::isnan(p[0]))
            appendFixedList(text, {0.0, 0.0, 0.0}, decimals);
        else
            appendFixedList(text, {p[0], p[1], p[2]}, decimals);
    }
}

// The same lines as appendLatticePoints written straight into `piece`;
// false, with the piece unfinished, when a value needs printf's long form.
bool writeLatticePoints(LUTCharBuffer& piece, const LUTSampleVector& values, size_t begin, size_t end,
                        int decimals) {
    constexpr size_t kLineCapacity = 3 * (kShortFixedTextCapacity + 1);
    piece.resize((end - begin) * kLineCapacity);
    char* out = piece.data();
    for (size_t point = begin; point < end; ++point) {
        if (point != 0) *out++ = '\n';
        static constexpr double kZeros[3] = {0.0, 0.0, 0.0};
        const double* p = values.data() + 3 * point;
        if (!(out = writeShortFixedList(out, std::isnan(p[0]) ? kZeros : p, 3, decimals))) return false;
    }
    piece.resize(static_cast<size_t>(out - piece.data()));
    return true;
}

// Where the data lines of a file go, in order.
using CubeTextSink = std::function<void(const char* text, size_t length)>;
// Where the header goes: it holds the title and comments, which may hold any
// text, where the data lines are ASCII.
using CubeHeaderSink = std::function<void(const std::string& header)>;

// The lattice is stored in file order (red fastest), so it is written
// straight from storage, in pieces on all cores, each written straight into
// its buffer: the exact decimal text is the costly part of writing. Pieces
// are made a batch at a time and handed on in order, so that what is held
// stays small beside the lattice (a 256-point cube is over 400 MB of text).
void emitLatticeData(const LUT3D& lut, int decimals, const CubeTextSink& emit) {
    constexpr size_t kPointsPerPiece = 16384;
    constexpr size_t kPiecesPerBatch = 64;
    const LUTSampleVector& values = lut.latticeArray().values();
    const size_t points = values.size() / 3;
    const size_t pieceCount = (points + kPointsPerPiece - 1) / kPointsPerPiece;
    std::vector<LUTCharBuffer> batch(std::min(pieceCount, kPiecesPerBatch));
    for (size_t first = 0; first < pieceCount; first += batch.size()) {
        const size_t count = std::min(batch.size(), pieceCount - first);
        tbb::parallel_for(size_t{0}, count, [&](size_t i) {
            const size_t begin = (first + i) * kPointsPerPiece;
            const size_t end = std::min(points, begin + kPointsPerPiece);
            if (writeLatticePoints(batch[i], values, begin, end, decimals)) return;
            std::string text;
            appendLatticePoints(text, values, begin, end, decimals);
            batch[i].assign(text.begin(), text.end());
        });
        for (size_t i = 0; i < count; ++i)
            emit(batch[i].data(), batch[i].size());
    }
}

std::string curveData(const LUT& lut, int decimals) {
    std::string text;
    for (size_t i = 0; i < lut.size(); ++i) {
        if (i != 0) text += '\n';
        const LUTColor color = lut.colorAtR(i, i, i).value_or(LUTColor());
        appendFixedList(text, {color.red(), color.green(), color.blue()}, decimals);
    }
    return text;
}

// A file's text, in order: the header, then the data lines.
void emitCubeText(const LUTFormatterCube& formatter, const LUT& lut, const Dictionary& options,
                  const CubeHeaderSink& emitHeader, const CubeTextSink& emit) {
    const auto* cube = dynamic_cast<const LUT3D*>(&lut);
    const bool is1D = lut.archiveKind() == "LUT1D";
    if (!cube && !is1D) raise(kWriterError, "Cube files hold only 1D and 3D LUTs");
    const VariantStyle style =
        styleOfVariant(options.at(formatter.formatterID()).at("fileTypeVariant").get<std::string>());

    std::string header;
    if (lut.title() && !lut.title()->empty())
        header += "TITLE \"" + replacingLineEnds(*lut.title(), " ") + "\"\n";
    const std::string comments =
        LUTMetadataFormatter::stringFromMetadata(lut.metadata(), lut.descriptionText());
    if (!comments.empty()) header += comments + "\n";
    // A shaped cube as Resolve writes it: the shaper's size and range, the
    // cube's, then the shaper's entries ahead of the lattice.
    if (cube && cube->hasShaper()) {
        const LUT1D& shaper = *cube->shaper();
        header += "LUT_1D_SIZE " + std::to_string(shaper.size()) + "\n";
        appendInputRange(header, shaper.inputLowerBound(), shaper.inputUpperBound(), true, style);
        header += "LUT_3D_SIZE " + std::to_string(cube->size()) + "\n";
        appendInputRange(header, cube->latticeInputLowerBound(), cube->latticeInputUpperBound(), false,
                         style);
        header += "\n";
        emitHeader(header);
        std::string shaperLines = curveData(shaper, style.decimals);
        shaperLines += '\n';
        emit(shaperLines.data(), shaperLines.size());
        emitLatticeData(*cube, style.decimals, emit);
        return;
    }
    header += (is1D ? "LUT_1D_SIZE " : "LUT_3D_SIZE ") + std::to_string(lut.size()) + "\n";
    appendInputRange(header, lut.inputLowerBound(), lut.inputUpperBound(), is1D, style);
    header += "\n";
    emitHeader(header);
    if (cube) {
        emitLatticeData(*cube, style.decimals, emit);
        return;
    }
    const std::string curveLines = curveData(lut, style.decimals);
    emit(curveLines.data(), curveLines.size());
}

// Room for the whole text of most files at once: a data line is three
// numbers of a digit, the decimals and a separator each.
size_t likelyTextLength(const LUT& lut, const Dictionary& options, const LUTFormatterCube& formatter) {
    const size_t decimals = static_cast<size_t>(
        styleOfVariant(options.at(formatter.formatterID()).at("fileTypeVariant").get<std::string>())
            .decimals);
    const size_t lines = lut.archiveKind() == "LUT1D" ? lut.size() : lut.size() * lut.size() * lut.size();
    return 4096 + lines * 3 * (decimals + 3);
}

} // namespace

std::string LUTFormatterCube::writeString(const LUT& lut, const Dictionary& options) const {
    std::string text;
    text.reserve(likelyTextLength(lut, options, *this));
    adviseHugePages(text.data(), text.capacity());
    const auto append = [&](const char* piece, size_t length) { text.append(piece, length); };
    emitCubeText(
        *this, lut, options, [&](const std::string& header) { text += header; }, append);
    return text;
}

// Straight into bytes, without the whole text as one string first.
Bytes LUTFormatterCube::writeData(const LUT& lut, const Dictionary& options) const {
    Bytes data;
    data.reserve(likelyTextLength(lut, options, *this));
    adviseHugePages(data.data(), data.capacity());
    // Data lines are numbers only: ASCII, so valid as they are.
    emitCubeText(
        *this, lut, options, [&](const std::string& header) { appendTextBytes(data, header); },
        [&](const char* piece, size_t length) { data.insert(data.end(), piece, piece + length); });
    return data;
}

void LUTFormatterCube::writeLUTToSink(const LUT& lut, const Dictionary& options,
                                      const LUTByteSink& sink) const {
    checkWriterOptions(options);
    const LUTPtr merged =
        lut.hasShaper() && !holdsShaperWithOptions(options) ? lut.LUTByMergingShaper() : nullptr;
    const auto emitHeader = [&](const std::string& header) {
        Bytes bytes;
        appendTextBytes(bytes, header);
        sink(bytes.data(), bytes.size());
    };
    emitCubeText(*this, merged ? *merged : lut, options, emitHeader, [&](const char* piece, size_t length) {
        sink(reinterpret_cast<const uint8_t*>(piece), length);
    });
}

} // namespace tintwell
