#include "lut/formats/formatters/LUTFormatterSpi3D.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <exception>
#include <optional>

#include <tbb/parallel_for.h>

#include "lut/formats/formatters/LUTImageworksText.h"
#include "lut/formats/text/LUTDataLines.h"
#include "lut/formats/text/LUTNumberText.h"
#include "lut/formats/text/LUTTextFunctions.h"
#include "lut/model/LUT3D.h"
#include "lut/model/LUTException.h"

namespace tintwell {

namespace {

constexpr const char* kParserError = "Spi3DParserError";
constexpr const char* kWriterError = "Spi3DWriterError";
constexpr size_t kFieldCount = 6; // red, green and blue indices, then the three outputs
constexpr int kDecimals = 6;

struct Spi3DHeader {
    size_t size = 0;
    // Where the point lines start: just after the third header line.
    size_t dataOffset = 0;
};

bool startsWithSPILUT(std::string_view line) {
    constexpr std::string_view kMagic = "SPILUT";
    line = withoutSurroundingBlanks(line);
    if (line.size() < kMagic.size()) return false;
    for (size_t i = 0; i < kMagic.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(line[i])) != kMagic[i]) return false;
    return true;
}

size_t latticeSizeOfLine(std::string_view line) {
    const auto fields = whitespaceComponents(line);
    std::optional<int64_t> sizes[3];
    if (fields.size() == 3)
        for (size_t i = 0; i < 3; ++i)
            sizes[i] = exactIntegerValue(fields[i]);
    if (!sizes[0] || !sizes[1] || !sizes[2])
        raisef(kParserError, "The third line must give the lattice size three times: \"%s\".",
               std::string(line));
    if (*sizes[0] != *sizes[1] || *sizes[1] != *sizes[2])
        raisef(kParserError, "The lattice sizes \"%s\" differ: a lattice has one size on every axis.",
               std::string(line));
    // Checked before anything is allocated for the lattice.
    if (*sizes[0] < 2 || *sizes[0] > static_cast<int64_t>(LUT3D::kMaximumSize))
        raisef(kParserError, "The lattice size %lld is outside 2 to %zu.", static_cast<long long>(*sizes[0]),
               LUT3D::kMaximumSize);
    return static_cast<size_t>(*sizes[0]);
}

// The three header lines, empty lines between them skipped.
Spi3DHeader readHeader(std::string_view text) {
    LUTLineCursor cursor(text);
    std::string_view lines[3];
    size_t found = 0;
    while (found < 3) {
        const auto line = cursor.next();
        if (!line) raise(kParserError, "The file ends before its three header lines.");
        if (withoutSurroundingBlanks(*line).empty()) continue;
        lines[found++] = *line;
    }
    if (!startsWithSPILUT(lines[0]))
        raisef(kParserError, "The first line must start with \"SPILUT\": \"%s\".", std::string(lines[0]));
    const auto counts = whitespaceComponents(lines[1]);
    if (counts.size() != 2 || counts[0] != "3" || counts[1] != "3")
        raisef(kParserError, "The second line must be \"3 3\" (three inputs, three outputs): \"%s\".",
               std::string(lines[1]));
    return {latticeSizeOfLine(lines[2]),
            static_cast<size_t>(lines[2].data() + lines[2].size() - text.data())};
}

// The line holding the entry-th point line (from 0) of the data section; for
// reasons only, as it counts from the start.
size_t lineNumberOfEntry(std::string_view text, size_t dataOffset, size_t entry) {
    LUTLineCursor cursor(text.substr(dataOffset));
    size_t seen = 0;
    while (auto line = cursor.next()) {
        if (line->empty()) continue;
        if (seen++ == entry) return editorLineNumber(text, static_cast<size_t>(line->data() - text.data()));
    }
    return 0;
}

std::optional<size_t> latticeIndex(double value, size_t size) {
    if (!(value >= 0.0 && value < static_cast<double>(size)) || value != std::trunc(value))
        return std::nullopt;
    return static_cast<size_t>(value);
}

LUTDataLineRules pointLineRules() {
    return {.fieldCount = kFieldCount,
            .errorName = kParserError,
            .refusesOtherLines = true,
            .invalidLineReason =
                "Line %i is not a point line of three indices and three finite numbers: \"%s\".",
            .alignsColumns = true};
}

inline bool isLineEnd(char c) {
    return static_cast<unsigned char>(c - 0x0A) <= 3;
}
inline bool isBlank(char c) {
    return c == ' ' || c == '\t';
}
inline const char* skipBlanks(const char* p, const char* end) {
    while (p < end && isBlank(*p))
        ++p;
    return p;
}

// A field of one to nine digits at p; nullptr for any other field, which the
// line reader then reads (or refuses) as a number.
inline const char* readIndexField(const char* p, const char* end, size_t& index) {
    const char* q = p;
    index = 0;
    for (; q < end && q - p < 9 && static_cast<unsigned char>(*q - '0') <= 9; ++q)
        index = index * 10 + static_cast<size_t>(*q - '0');
    return q != p && dataFieldEndsAt(q, end) ? q : nullptr;
}

// A plain point line at p, blanks around and between its fields: three
// indices, three numbers. Returns where the line ends, or nullptr for any
// other line.
const char* readPointLine(const char* p, const char* end, size_t* indices, double* values) {
    for (size_t i = 0; i < kFieldCount; ++i) {
        const char* field = skipBlanks(p, end);
        if (i != 0 && field == p) return nullptr;
        p = i < 3 ? readIndexField(field, end, indices[i]) : readDataField(field, end, values[i - 3]);
        if (!p) return nullptr;
    }
    p = skipBlanks(p, end);
    return p == end || isLineEnd(*p) ? p : nullptr;
}

// The point lines of one piece of the data section, in file order: the
// lattice point each names and its values. Storage grows with the lines
// read, never ahead of what the text holds, so a short file claiming a large
// lattice costs no more than its own lines.
class PointPiece {
  public:
    PointPiece(std::string_view text, size_t size) : text_(text), size_(size) {
        // The shortest point line is "0 0 0 0 0 0" and its line end.
        const size_t mostLines = std::min(size * size * size, text.size() / 12 + 1);
        points_.reserve(mostLines);
        values_.reserve(3 * mostLines);
    }

    size_t count() const { return points_.size(); }
    uint32_t pointAt(size_t entry) const { return points_[entry]; }
    const double* valuesAt(size_t entry) const { return values_.data() + 3 * entry; }
    // Whether the points run blue fastest from the first one on, and where
    // that run starts and ends (blue-fastest numbers r S^2 + g S + b).
    bool runsBlueFastest() const { return runsBlueFastest_; }
    size_t firstOrder() const { return firstOrder_; }
    size_t lastOrder() const { return lastOrder_; }

    // Reads every line of the piece; the file's whole text names the lines
    // in reasons.
    void read(std::string_view fileText) {
        LUTDataLineReader lineReader(pointLineRules(), size_ * size_ * size_, editorLineNumbering(fileText));
        const char* p = text_.data();
        const char* const end = p + text_.size();
        size_t indices[3];
        double values[3];
        while (p < end) {
            if (isLineEnd(*p)) {
                ++p;
                continue;
            }
            if (const char* lineEnd = readPointLine(p, end, indices, values)) {
                add(indices, values, [&] { return lineNumberAt(fileText, p); });
                p = lineEnd;
                continue;
            }
            // Other separators or damage: the shared line reader reads the
            // line by the same rules or refuses it by name.
            const char* lineEnd = p;
            while (lineEnd < end && !isLineEnd(*lineEnd))
                ++lineEnd;
            lineReader.readLine(std::string_view(p, static_cast<size_t>(lineEnd - p)));
            addFields(lineReader.samples().data() + (lineReader.count() - 1) * kFieldCount,
                      [&] { return lineNumberAt(fileText, p); });
            p = lineEnd;
        }
    }

    // One line's six fields as numbers; `lineNumber()` gives its number for
    // a reason.
    template <class LineNumber> void addFields(const double* fields, LineNumber lineNumber) {
        const std::optional<size_t> whole[3] = {
            latticeIndex(fields[0], size_), latticeIndex(fields[1], size_), latticeIndex(fields[2], size_)};
        if (!whole[0] || !whole[1] || !whole[2])
            raisef(kParserError,
                   "Line %zu: the indices %g %g %g are not those of a point of a %zu-point lattice.",
                   lineNumber(), fields[0], fields[1], fields[2], size_);
        const size_t indices[3] = {*whole[0], *whole[1], *whole[2]};
        add(indices, fields + 3, lineNumber);
    }

  private:
    static size_t lineNumberAt(std::string_view fileText, const char* line) {
        return editorLineNumber(fileText, static_cast<size_t>(line - fileText.data()));
    }

    template <class LineNumber> void add(const size_t* indices, const double* values, LineNumber lineNumber) {
        const size_t n = size_;
        if (indices[0] >= n || indices[1] >= n || indices[2] >= n)
            raisef(kParserError,
                   "Line %zu: the indices %zu %zu %zu are not those of a point of a %zu-point lattice.",
                   lineNumber(), indices[0], indices[1], indices[2], n);
        // A piece never holds more lines than the lattice has points: the
        // caller counts the lines of all pieces together.
        if (points_.size() == n * n * n)
            raisef(kParserError,
                   "Line %zu: the file holds more point lines than the %zu points of the lattice.",
                   lineNumber(), n * n * n);
        const size_t order = (indices[0] * n + indices[1]) * n + indices[2];
        if (points_.empty())
            firstOrder_ = order;
        else
            runsBlueFastest_ = runsBlueFastest_ && order == lastOrder_ + 1;
        lastOrder_ = order;
        points_.push_back(static_cast<uint32_t>(indices[0] + indices[1] * n + indices[2] * n * n));
        values_.push_back(values[0]);
        values_.push_back(values[1]);
        values_.push_back(values[2]);
    }

    std::string_view text_;
    size_t size_;
    std::vector<uint32_t> points_;
    LUTSampleVector values_;
    bool runsBlueFastest_ = true;
    size_t firstOrder_ = 0, lastOrder_ = 0;
};

// The data section cut at line ends into pieces of about a megabyte, read at
// the same time: number text is the cost of reading a large lattice.
std::vector<std::string_view> piecesOf(std::string_view data) {
    constexpr size_t kPieceLength = size_t{1} << 20;
    std::vector<std::string_view> pieces;
    size_t start = 0;
    while (start < data.size()) {
        size_t cut = std::min(data.size(), start + kPieceLength);
        while (cut < data.size() && !isLineEnd(data[cut]))
            ++cut;
        pieces.push_back(data.substr(start, cut - start));
        start = cut;
    }
    return pieces;
}

// Every piece read, in parallel; the failure of the earliest piece that
// failed is the file's, so a file with several faults always reports the
// first.
std::vector<PointPiece> readPieces(std::string_view text, std::string_view data, size_t size) {
    std::vector<PointPiece> pieces;
    for (std::string_view piece : piecesOf(data))
        pieces.emplace_back(piece, size);
    std::vector<std::exception_ptr> failures(pieces.size());
    tbb::parallel_for(size_t{0}, pieces.size(), [&](size_t k) {
        try {
            pieces[k].read(text);
        } catch (...) {
            failures[k] = std::current_exception();
        }
    });
    for (const auto& failure : failures)
        if (failure) std::rethrow_exception(failure);
    return pieces;
}

// Whether the pieces together give every point once, blue fastest from the
// first: the order writers use, which needs no check for repeated points.
bool coverInBlueFastestOrder(const std::vector<PointPiece>& pieces, size_t pointCount) {
    size_t next = 0;
    for (const PointPiece& piece : pieces) {
        if (piece.count() == 0) continue;
        if (!piece.runsBlueFastest() || piece.firstOrder() != next) return false;
        next = piece.lastOrder() + 1;
    }
    return next == pointCount;
}

// Each entry's values at the point it names, every point once.
LUTLattice latticeOfPieces(std::string_view text, const Spi3DHeader& header,
                           const std::vector<PointPiece>& pieces) {
    const size_t n = header.size, pointCount = n * n * n;
    size_t total = 0;
    for (const PointPiece& piece : pieces)
        total += piece.count();
    const auto lineOfEntry = [&](size_t entry) { return lineNumberOfEntry(text, header.dataOffset, entry); };
    if (total > pointCount)
        raisef(kParserError, "Line %zu: the file holds more point lines than the %zu points of the lattice.",
               lineOfEntry(pointCount), pointCount);
    LUTSampleVector lattice(3 * pointCount);
    auto place = [&](const PointPiece& piece, size_t entry) {
        std::copy_n(piece.valuesAt(entry), 3, lattice.data() + 3 * size_t{piece.pointAt(entry)});
    };
    if (coverInBlueFastestOrder(pieces, pointCount)) {
        tbb::parallel_for(size_t{0}, pieces.size(), [&](size_t k) {
            for (size_t entry = 0; entry < pieces[k].count(); ++entry)
                place(pieces[k], entry);
        });
        return LUTLattice(n, std::move(lattice));
    }
    // Which entry gave each point (a lattice holds fewer than 2^32 points).
    constexpr uint32_t kNotGiven = UINT32_MAX;
    std::vector<uint32_t> entryAtPoint(pointCount, kNotGiven);
    size_t entry = 0;
    for (const PointPiece& piece : pieces)
        for (size_t k = 0; k < piece.count(); ++k, ++entry) {
            const uint32_t point = piece.pointAt(k);
            if (entryAtPoint[point] != kNotGiven)
                raisef(kParserError, "Line %zu gives the point %zu %zu %zu again, given before at line %zu.",
                       lineOfEntry(entry), point % n, point / n % n, point / (n * n),
                       lineOfEntry(entryAtPoint[point]));
            entryAtPoint[point] = static_cast<uint32_t>(entry);
            place(piece, k);
        }
    if (total < pointCount) {
        const auto missing = static_cast<size_t>(
            std::find(entryAtPoint.begin(), entryAtPoint.end(), kNotGiven) - entryAtPoint.begin());
        raisef(kParserError,
               "The file gives %zu of the %zu lattice points: the point %zu %zu %zu is missing.", total,
               pointCount, missing % n, missing / n % n, missing / (n * n));
    }
    return LUTLattice(n, std::move(lattice));
}

// The point lines of the data section, onto the lattice.
LUTLattice latticeOfPointLines(std::string_view text, const Spi3DHeader& header) {
    const std::string_view data = text.substr(header.dataOffset);
    if (isASCII(data)) return latticeOfPieces(text, header, readPieces(text, data, header.size));
    // Unicode blanks and line ends: the shared line reader throughout, as
    // one piece.
    const size_t n = header.size;
    LUTDataLineReader lineReader(pointLineRules(), n * n * n, editorLineNumbering(text));
    lineReader.readSection(data);
    std::vector<PointPiece> pieces;
    PointPiece& piece = pieces.emplace_back(data, n);
    for (size_t entry = 0; entry < lineReader.count(); ++entry)
        piece.addFields(lineReader.samples().data() + entry * kFieldCount,
                        [&] { return lineNumberOfEntry(text, header.dataOffset, entry); });
    return latticeOfPieces(text, header, pieces);
}

void appendIndex(std::string& text, size_t index) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, index).ptr;
    text.append(digits, static_cast<size_t>(end - digits));
}

void appendPointLine(std::string& text, const LUT3D& cube, size_t entry) {
    const size_t n = cube.size();
    appendIndex(text, entry / (n * n));
    text += ' ';
    appendIndex(text, entry / n % n);
    text += ' ';
    appendIndex(text, entry % n);
    text += ' ';
    const LUTColor color = colorOfBlueFastestEntry(cube, entry);
    const double values[3] = {color.red(), color.green(), color.blue()};
    char buffer[3 * (kShortFixedTextCapacity + 1)];
    if (char* end = writeShortFixedList(buffer, values, 3, kDecimals))
        text.append(buffer, static_cast<size_t>(end - buffer));
    else
        appendFixedList(text, {values[0], values[1], values[2]}, kDecimals);
}

} // namespace

const LUTFormatterSpi3D& LUTFormatterSpi3D::shared() {
    static const LUTFormatterSpi3D formatter;
    return formatter;
}

Dictionary LUTFormatterSpi3D::allOptions() const {
    return Dictionary::array({Dictionary{{"fileTypeVariant", kVariantImageworks}}});
}

Dictionary LUTFormatterSpi3D::defaultOptions() const {
    return imageworksFileOptions(formatterID());
}

Dictionary LUTFormatterSpi3D::constantConstraints() const {
    return Dictionary{{"inputBounds", {0, 1}}, {"outputBounds", {nullptr, nullptr}}};
}

LUTPtr LUTFormatterSpi3D::LUTFromURL(const std::filesystem::path& url) const {
    const LUTCharBuffer contents = contentsOfFile(url);
    return LUTFromTextBytes(std::string_view(contents.data(), contents.size()));
}

LUTPtr LUTFormatterSpi3D::LUTFromString(std::string_view fileText) const {
    const std::string_view text = withoutByteOrderMark(fileText);
    const Spi3DHeader header = readHeader(text);
    auto lut = std::make_shared<LUT3D>(header.size, 0.0, 1.0, latticeOfPointLines(text, header));
    lut->setPassthroughFileOptions(imageworksFileOptions(formatterID()));
    return lut;
}

LUTPtr LUTFormatterSpi3D::LUTFromLines(const Lines& lines) const {
    if (lines.empty()) raise(kParserError, "The file is empty or is not text.");
    return LUTFromString(textOfLines(lines));
}

std::string LUTFormatterSpi3D::writeString(const LUT& lut, const Dictionary&) const {
    const auto* cube = dynamic_cast<const LUT3D*>(&lut);
    if (!cube) raise(kWriterError, "Sony Imageworks 3D LUT files hold only 3D LUTs.");
    if (cube->inputLowerBound() != 0.0 || cube->inputUpperBound() != 1.0)
        raisef(kWriterError,
               "Sony Imageworks 3D LUT files have no input range: the LUT's inputs %g to %g must be "
               "conformed to "
               "0 to 1 first.",
               cube->inputLowerBound(), cube->inputUpperBound());
    const size_t n = cube->size();
    const std::string size = std::to_string(n);
    std::string text = "SPILUT 1.0\n3 3\n" + size + ' ' + size + ' ' + size + '\n';
    text += joinedLinesInParallel(
        n * n * n, [&](std::string& line, size_t entry) { appendPointLine(line, *cube, entry); });
    text += '\n';
    return text;
}

} // namespace tintwell
