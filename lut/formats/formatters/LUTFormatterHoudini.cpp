/*
 * Reads and writes Houdini LUT text for 1D curves, plain cubes and cubes with a prelut. Reading
 * runs in a fixed order: LUTFromString strips a byte-order mark, and HeaderReader collects the
 * keyword lines up to "LUT:", checks them and records where the blocks begin. wantedBlocks then
 * turns the type and lengths into named blocks with exact value counts, BlockReader fills those
 * blocks from that offset, and LUTOfBlocks builds the LUT1D or LUT3D. Writing picks curvesText or
 * cubeText by the LUT's dynamic type; each writes a header through appendHeader and then its
 * blocks.
 */
#include "lut/formats/formatters/LUTFormatterHoudini.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <map>
#include <optional>

#include "lut/formats/formatters/LUTImageworksText.h"
#include "lut/formats/text/LUTDataLines.h"
#include "lut/formats/text/LUTNumberText.h"
#include "lut/formats/text/LUTTextFunctions.h"
#include "lut/model/LUT1D.h"
#include "lut/model/LUT3D.h"
#include "lut/model/LUTException.h"

namespace tintwell {

namespace {

constexpr const char* kParserError = "HoudiniParserError";
constexpr const char* kWriterError = "HoudiniWriterError";
// Each written value has six digits after the point.
constexpr int kDecimals = 6;
// Enough of a file to find its first word behind a byte-order mark and
// blank lines.
constexpr size_t kHeadLength = 4096;

constexpr std::array<std::string_view, 8> kHeaderKeywords = {"version", "format", "type",  "from",
                                                             "to",      "black",  "white", "length"};

bool isAsciiSpace(char c) {
    // Bytes 0x0A to 0x0D (line feed, vertical tab, form feed, carriage return) give 0 to 3 after
    // the subtraction. Smaller bytes wrap to large unsigned values, so tab (0x09 becomes 0xFF)
    // needs its own test.
    return c == ' ' || c == '\t' || static_cast<unsigned char>(c - 0x0A) <= 3;
}

// "RGBA" maps to RGB as well, so both read the same three blocks.
enum class HoudiniType { Curve, RGB, Cube, ShapedCube };

// The header: each keyword's words after it, and the line it came from.
struct HeaderEntry {
    std::vector<std::string_view> words;
    std::string_view line;
};

struct HoudiniHeader {
    HoudiniType type = HoudiniType::Curve;
    // Always overwritten, because readEntries needs a "From" line.
    double from = 0.0, to = 1.0;
    // Entries of a curve, lattice points per axis, entries of the prelut.
    size_t length = 0, cubeSize = 0, preLength = 0;
    // Where the blocks start: just after the "LUT:" line.
    size_t dataOffset = 0;
};

class HeaderReader {
  public:
    // Keeps only a view, so the text must outlive the reader; dataOffset and the error line
    // numbers are measured from its start.
    explicit HeaderReader(std::string_view text) : text_(text) {}

    // Keywords are lowercased, so "Version", "VERSION" and "version" are one entry. Lines after
    // "LUT:" are never seen here.
    HoudiniHeader read() {
        LUTLineCursor cursor(text_);
        bool sawLUTLine = false;
        while (auto line = cursor.next()) {
            const auto words = whitespaceComponents(*line);
            if (words.empty()) continue;
            const std::string keyword = asciiLowercased(words[0]);
            if (keyword == "lut:") {
                if (words.size() != 1) fail(*line, "The \"LUT:\" line must hold nothing else");
                // The offset of the end of "LUT:" itself; the line break after it is skipped as
                // blank by BlockReader.
                header_.dataOffset = static_cast<size_t>(line->data() + line->size() - text_.data());
                sawLUTLine = true;
                break;
            }
            // A later line of the same keyword overrides, as in OpenColorIO;
            // lines it does not know are kept and never looked at.
            entries_[keyword] = {{words.begin() + 1, words.end()}, *line};
        }
        if (!sawLUTLine) raise(kParserError, "The file has no \"LUT:\" line before its blocks.");
        readEntries();
        return header_;
    }

  private:
    [[noreturn]] void fail(std::string_view line, const char* what) const {
        raisef(kParserError, "Line %zu: %s: \"%s\".",
               editorLineNumber(text_, static_cast<size_t>(line.data() - text_.data())), what,
               std::string(line));
    }

    // Only "from" and "to" ask for 2 to 2 values, and only "length" asks for 1 to 2, which is why
    // the message for a range speaks of one or two values.
    const HeaderEntry& entry(const char* keyword, size_t least, size_t most) const {
        const auto found = entries_.find(keyword);
        if (found == entries_.end()) raisef(kParserError, "The header has no \"%s\" line.", keyword);
        const size_t count = found->second.words.size();
        if (count < least || count > most)
            fail(found->second.line, least == most ? "The line needs exactly this many values"
                                                   : "The line needs one or two values");
        return found->second;
    }

    double number(const HeaderEntry& found, size_t index) const {
        const auto value = exactNumberValue(found.words[index]);
        if (!value) fail(found.line, "The value is not a finite number");
        return *value;
    }

    // The check against 2 comes before the cast, so a negative length never reaches the unsigned
    // comparison. "Length 1" and "Length -4" both fail here.
    size_t count(const HeaderEntry& found, size_t index, size_t maximum) const {
        const auto value = exactIntegerValue(found.words[index]);
        // Checked before anything is allocated for the blocks.
        if (!value || *value < 2 || static_cast<uint64_t>(*value) > maximum)
            raisef(kParserError, "Line %zu: a length must be a whole number from 2 to %zu: \"%s\".",
                   editorLineNumber(text_, static_cast<size_t>(found.line.data() - text_.data())), maximum,
                   std::string(found.line));
        return static_cast<size_t>(*value);
    }

    // The order of these calls decides which missing or bad line is reported first. "Format" only
    // has to exist with one word.
    void readEntries() {
        const HeaderEntry& version = entry("version", 1, 1);
        if (!exactIntegerValue(version.words[0])) fail(version.line, "The version is not a whole number");
        entry("format", 1, 1);
        readType(entry("type", 1, 1));
        const HeaderEntry& from = entry("from", 2, 2);
        header_.from = number(from, 0), header_.to = number(from, 1);
        // Written negated so that equal bounds are refused too; number has already turned down
        // anything that is not finite.
        if (!(header_.from < header_.to)) fail(from.line, "\"From\" needs the lower bound first");
        const HeaderEntry& to = entry("to", 2, 2);
        // The values are parsed only to check them and are then dropped, so "To", "Black" and
        // "White" change nothing.
        number(to, 0), number(to, 1);
        number(entry("black", 1, 1), 0);
        number(entry("white", 1, 1), 0);
        readLength();
    }

    void readType(const HeaderEntry& found) {
        static const std::map<std::string, HoudiniType> kTypes = {{"c", HoudiniType::Curve},
                                                                  {"rgb", HoudiniType::RGB},
                                                                  {"rgba", HoudiniType::RGB},
                                                                  {"3d", HoudiniType::Cube},
                                                                  {"3d+1d", HoudiniType::ShapedCube}};
        const auto type = kTypes.find(asciiLowercased(found.words[0]));
        if (type == kTypes.end())
            fail(found.line, "The type is none of \"C\", \"RGB\", \"RGBA\", \"3D\" and \"3D+1D\"");
        header_.type = type->second;
    }

    // A 3D+1D file must give both numbers. The other types accept a second number and ignore it.
    void readLength() {
        const bool shaped = header_.type == HoudiniType::ShapedCube;
        const HeaderEntry& length = shaped ? entry("length", 2, 2) : entry("length", 1, 2);
        switch (header_.type) {
        case HoudiniType::Curve:
        case HoudiniType::RGB:
            header_.length = count(length, 0, LUT1D::kMaximumSize);
            break;
        case HoudiniType::ShapedCube:
            // "Length 33 1024" gives preLength 1024 here, then falls through to give cubeSize 33.
            header_.preLength = count(length, 1, LUT1D::kMaximumSize);
            [[fallthrough]];
        case HoudiniType::Cube:
            header_.cubeSize = count(length, 0, LUT3D::kMaximumSize);
            break;
        }
    }

    std::string_view text_;
    // The transparent comparator lets entry() look a keyword up by its const char* as it stands.
    std::map<std::string, HeaderEntry, std::less<>> entries_;
    HoudiniHeader header_;
};

// One block the file's type needs, and how many values it must hold.
struct WantedBlock {
    std::string name;
    size_t expected = 0;
    LUTSampleVector values{};
    // Set as soon as the block opens; BlockReader uses it to refuse a second block of the same
    // name.
    bool seen = false;
};

// The blocks after "LUT:", each "<name> {" (or a lone "{" for "3D") and
// numbers up to "}". Blocks the type does not use are read and dropped, as
// in OpenColorIO; a block given twice is refused.
class BlockReader {
  public:
    BlockReader(std::string_view text, size_t offset, std::vector<WantedBlock>& wanted)
        : text_(text), p_(text.data() + offset), end_(text.data() + text.size()), wanted_(wanted) {}

    // A lone "{" is taken as the "3d" block. Because a name is a whole word, "R{" without a space
    // is read as the name "r{" and fails. Unused blocks are still parsed, and their names are kept
    // in `others` so that a repeat of one is refused too.
    void read() {
        std::vector<std::string> others;
        while (skipSpace()) {
            const char* at = p_;
            std::string name = asciiLowercased(nextWord());
            if (name == "{") {
                name = "3d";
            } else if (!skipSpace() || nextWord() != "{") {
                fail(at, "A block name must be followed by \"{\"");
            }
            WantedBlock* block = find(name);
            if (!block) {
                if (std::find(others.begin(), others.end(), name) != others.end())
                    fail(at, "The file gives this block twice");
                others.push_back(name);
            } else if (block->seen) {
                fail(at, "The file gives this block twice");
            }
            readNumbers(block, at);
        }
        // Each block the type needs must appear. A file that ends after "LUT:" fails here, naming
        // the first block it lacks.
        for (const WantedBlock& block : wanted_)
            if (!block.seen) raisef(kParserError, "The file has no \"%s\" block.", block.name);
    }

  private:
    // Quotes the word that starts at `at`, up to the next blank.
    [[noreturn]] void fail(const char* at, const char* what) const {
        const char* wordEnd = at;
        while (wordEnd < end_ && !isAsciiSpace(*wordEnd))
            ++wordEnd;
        raisef(kParserError, "Line %zu: %s: \"%s\".",
               editorLineNumber(text_, static_cast<size_t>(at - text_.data())), what,
               std::string(at, static_cast<size_t>(wordEnd - at)));
    }

    // Skips blanks and line ends; false at the end of the text.
    bool skipSpace() {
        while (p_ < end_ && isAsciiSpace(*p_))
            ++p_;
        return p_ < end_;
    }

    std::string_view nextWord() {
        const char* start = p_;
        while (p_ < end_ && !isAsciiSpace(*p_))
            ++p_;
        return {start, static_cast<size_t>(p_ - start)};
    }

    WantedBlock* find(const std::string& name) {
        for (WantedBlock& block : wanted_)
            if (block.name == name) return &block;
        return nullptr;
    }

    // The numbers of one block up to its "}"; `block` is null for a block
    // that is read and dropped. Storage grows with the values read: a short
    // file claiming a large lattice costs no more than its own text.
    void readNumbers(WantedBlock* block, const char* opening) {
        if (block) {
            block->seen = true;
            // Each value needs at least one character and one separator, so no more than half the
            // remaining bytes plus one can ever be read. With 100 bytes left, at most 51 are
            // reserved, even if the header claims a lattice of millions.
            block->values.reserve(std::min(block->expected, static_cast<size_t>(end_ - p_) / 2 + 1));
        }
        size_t count = 0;
        while (skipSpace()) {
            // A "}" closes the block only when dataFieldEndsAt accepts what follows it; otherwise
            // it is read as a number field.
            if (*p_ == '}' && dataFieldEndsAt(p_ + 1, end_)) {
                ++p_;
                if (block && count != block->expected)
                    raisef(kParserError, "The \"%s\" block holds %zu values where the header asks for %zu.",
                           block->name, count, block->expected);
                return;
            }
            double value;
            const char* after = readDataField(p_, end_, value);
            if (!after) fail(p_, "This is not a finite number");
            if (block) {
                // The count is checked before the push, so the first extra value is the one quoted
                // in the error.
                if (count == block->expected)
                    fail(p_, "The block holds more values than the header asks for");
                block->values.push_back(value);
            }
            ++count;
            p_ = after;
        }
        // Reached when the text ends inside a block.
        fail(opening, "The block has no closing \"}\"");
    }

    std::string_view text_;
    const char* p_;
    const char* end_;
    std::vector<WantedBlock>& wanted_;
};

std::vector<WantedBlock> wantedBlocks(const HoudiniHeader& header) {
    const size_t n = header.cubeSize;
    switch (header.type) {
    case HoudiniType::Curve:
        return {{.name = "rgb", .expected = header.length}};
    case HoudiniType::RGB:
        return {{.name = "r", .expected = header.length},
                {.name = "g", .expected = header.length},
                {.name = "b", .expected = header.length}};
    case HoudiniType::Cube:
        // Three values for each lattice point: a cube of 17 expects 3 × 4913 = 14739. The header
        // bounds the cube by LUT3D::kMaximumSize.
        return {{.name = "3d", .expected = 3 * n * n * n}};
    case HoudiniType::ShapedCube:
        return {{.name = "pre", .expected = header.preLength}, {.name = "3d", .expected = 3 * n * n * n}};
    }
    // Reached only for a value outside the enumeration.
    return {};
}

LUT1D::Curve curveOf(LUTSampleVector& values) {
    return LUT1D::Curve(values.begin(), values.end());
}

// The indices follow wantedBlocks: for 3D+1D, block 0 is the prelut and block 1 is the lattice.
LUTPtr LUTOfBlocks(const HoudiniHeader& header, std::vector<WantedBlock>& blocks) {
    switch (header.type) {
    case HoudiniType::Curve:
        return LUT1D::LUT1DWith1DCurve(curveOf(blocks[0].values), header.from, header.to);
    case HoudiniType::RGB:
        return LUT1D::LUT1DWithRedCurve(curveOf(blocks[0].values), curveOf(blocks[1].values),
                                        curveOf(blocks[2].values), header.from, header.to);
    case HoudiniType::Cube:
        return std::make_shared<LUT3D>(header.cubeSize, header.from, header.to,
                                       LUTLattice(header.cubeSize, std::move(blocks[0].values)));
    case HoudiniType::ShapedCube: {
        const LUTSampleVector& pre = blocks[0].values;
        // Red fastest, as the lattice is stored.
        LUTLattice lattice(header.cubeSize, std::move(blocks[1].values));
        // The prelut our writer gives a plain lattice over another domain.
        if (pre.size() == 2 && pre[0] == 0.0 && pre[1] == 1.0)
            return std::make_shared<LUT3D>(header.cubeSize, header.from, header.to, std::move(lattice));
        const LUT3D cube(header.cubeSize, 0.0, 1.0, std::move(lattice));
        // The single prelut curve is placed over From as a shaper ahead of a lattice over 0 to 1.
        return LUT3D::LUT3DWithShaper(
            LUT1D::LUT1DWith1DCurve(curveOf(blocks[0].values), header.from, header.to), cube);
    }
    }
    return nullptr;
}

std::string headOfFile(const std::filesystem::path& url) {
    std::ifstream file(url, std::ios::binary);
    std::string head(kHeadLength, '\0');
    file.read(head.data(), static_cast<std::streamsize>(head.size()));
    // Trims to the bytes actually read. A file that can't be opened gives an empty head, which
    // startsLikeHoudiniLUT answers false.
    head.resize(static_cast<size_t>(std::max<std::streamsize>(file.gcount(), 0)));
    return head;
}

// --- writing ------------------------------------------------------------------

void appendHeader(std::string& text, int version, const char* type, double from, double to,
                  const std::string& length) {
    // "To", "Black" and "White" are written as fixed values because the reader ignores them.
    text += "Version\t\t" + std::to_string(version) + "\nFormat\t\tany\nType\t\t" + type + "\nFrom\t\t";
    appendShortestNumber(text, from);
    text += ' ';
    appendShortestNumber(text, to);
    text += "\nTo\t\t0 1\nBlack\t\t0\nWhite\t\t1\nLength\t\t" + length + "\nLUT:\n";
}

void appendValues(std::string& text, const double* values, size_t count) {
    char buffer[3 * (kShortFixedTextCapacity + 1)];
    // Tries the faster list writer into a stack buffer sized for three values first; when it gives
    // null, each value is appended on its own. Callers pass a count of 1 or 3.
    if (char* end = writeShortFixedList(buffer, values, count, kDecimals)) {
        text.append(buffer, static_cast<size_t>(end - buffer));
        return;
    }
    for (size_t i = 0; i < count; ++i) {
        if (i != 0) text += ' ';
        appendFixed(text, values[i], kDecimals);
    }
}

void appendCurveBlock(std::string& text, const char* name, const LUT1D::Curve& curve) {
    text += name;
    text += " {\n";
    text += joinedLinesInParallel(curve.size(), [&](std::string& line, size_t i) {
        line += '\t';
        appendValues(line, &curve[i], 1);
    });
    text += "\n}\n";
}

void appendLatticeBlock(std::string& text, const char* opening, const LUT3D& cube) {
    text += opening;
    const LUTLattice& lattice = cube.latticeArray();
    text += joinedLinesInParallel(lattice.pointCount(), [&](std::string& line, size_t k) {
        const double* p = lattice.values().data() + 3 * k;
        // The reader refuses numbers that are not finite, so NaN lattice entries are written as 0
        // to keep the file readable.
        const double values[3] = {std::isnan(p[0]) ? 0.0 : p[0], std::isnan(p[1]) ? 0.0 : p[1],
                                  std::isnan(p[2]) ? 0.0 : p[2]};
        line += '\t';
        appendValues(line, values, 3);
    });
    text += "\n}\n";
}

std::string curvesText(const LUT1D& curves) {
    const auto rgb = curves.rgbCurveArray();
    const std::string length = std::to_string(curves.size());
    std::string text;
    // Three equal curves go out as type "C" with one "RGB" block, and the reader spreads that
    // block over all three channels again.
    if (rgb[0] == rgb[1] && rgb[1] == rgb[2]) {
        appendHeader(text, 1, "C", curves.inputLowerBound(), curves.inputUpperBound(), length);
        appendCurveBlock(text, "RGB", rgb[0]);
        return text;
    }
    appendHeader(text, 1, "RGB", curves.inputLowerBound(), curves.inputUpperBound(), length);
    appendCurveBlock(text, "R", rgb[0]);
    appendCurveBlock(text, "G", rgb[1]);
    appendCurveBlock(text, "B", rgb[2]);
    return text;
}

// The shaper as a prelut: its outputs re-expressed as positions in a
// lattice domain of 0 to 1.
LUT1D::Curve preCurveOf(const LUT3D& cube) {
    // Expresses the shaper's outputs as positions within the lattice domain: with a lattice over 0
    // to 2, an output of 1.0 becomes 0.5. Only the red curve is taken; writeString merges a shaper
    // whose curves differ before this is reached.
    const double lower = cube.latticeInputLowerBound(), upper = cube.latticeInputUpperBound();
    LUT1D::Curve pre = cube.shaper()->rgbCurveArray()[0];
    if (lower != 0.0 || upper != 1.0)
        for (double& entry : pre)
            entry = (entry - lower) / (upper - lower);
    return pre;
}

std::string cubeText(const LUT3D& cube) {
    const std::string size = std::to_string(cube.size());
    std::string text;
    // "3D" is written only without a shaper and over exactly 0 to 1, because the reader gives a
    // plain "3D" file the From domain and a prelut-less cube can carry no other.
    if (!cube.hasShaper() && cube.inputLowerBound() == 0.0 && cube.inputUpperBound() == 1.0) {
        appendHeader(text, 2, "3D", 0.0, 1.0, size);
        appendLatticeBlock(text, "{\n", cube);
        return text;
    }
    const LUT1D::Curve pre = cube.hasShaper() ? preCurveOf(cube) : LUT1D::Curve{0.0, 1.0};
    // The cube size comes first and the prelut length second, which is the order readLength reads
    // them in.
    appendHeader(text, 3, "3D+1D", cube.inputLowerBound(), cube.inputUpperBound(),
                 size + ' ' + std::to_string(pre.size()));
    appendCurveBlock(text, "Pre", pre);
    appendLatticeBlock(text, "3D {\n", cube);
    return text;
}

bool shaperIsOneCurve(const LUT3D& cube) {
    // Dereferences the shaper, so it is called only after hasShaper.
    const auto rgb = cube.shaper()->rgbCurveArray();
    return rgb[0] == rgb[1] && rgb[1] == rgb[2];
}

// Recorded on every LUT this reader returns, under this formatter's ID.
Dictionary houdiniFileOptions(const std::string& formatterID) {
    return Dictionary{{formatterID, Dictionary{{"fileTypeVariant", LUTFormatterHoudini::kVariantHoudini}}}};
}

} // namespace

const LUTFormatterHoudini& LUTFormatterHoudini::shared() {
    static const LUTFormatterHoudini formatter;
    return formatter;
}

// Only the first word of the first non-blank line decides. A Discreet file that opens with "LUT: 3
// 1024" gives "lut:", which is not a keyword, so the answer is false.
bool LUTFormatterHoudini::startsLikeHoudiniLUT(std::string_view text) {
    LUTLineCursor cursor(withoutByteOrderMark(text));
    while (auto line = cursor.next()) {
        const auto words = whitespaceComponents(*line);
        if (words.empty()) continue;
        const std::string first = asciiLowercased(words[0]);
        return std::find(kHeaderKeywords.begin(), kHeaderKeywords.end(), first) != kHeaderKeywords.end();
    }
    return false;
}

bool LUTFormatterHoudini::fileStartsLikeHoudiniLUT(const std::filesystem::path& url) {
    return startsLikeHoudiniLUT(headOfFile(url));
}

Dictionary LUTFormatterHoudini::allOptions() const {
    return Dictionary::array({Dictionary{{"fileTypeVariant", kVariantHoudini}}});
}

Dictionary LUTFormatterHoudini::defaultOptions() const {
    return houdiniFileOptions(formatterID());
}

Dictionary LUTFormatterHoudini::constantConstraints() const {
    // Null bounds on both sides, meaning no fixed input or output range.
    return Dictionary{{"inputBounds", {nullptr, nullptr}}, {"outputBounds", {nullptr, nullptr}}};
}

bool LUTFormatterHoudini::holdsShaperWithOptions(const Dictionary&) const {
    return true;
}

bool LUTFormatterHoudini::isValidReaderForURL(const std::filesystem::path& url) const {
    return LUTFormatter::isValidReaderForURL(url) && fileStartsLikeHoudiniLUT(url);
}

LUTPtr LUTFormatterHoudini::LUTFromURL(const std::filesystem::path& url) const {
    const LUTCharBuffer contents = contentsOfFile(url);
    return LUTFromTextBytes(std::string_view(contents.data(), contents.size()));
}

LUTPtr LUTFormatterHoudini::LUTFromString(std::string_view fileText) const {
    const std::string_view text = withoutByteOrderMark(fileText);
    // The header must be read first: it supplies the blocks' offset and the value counts they are
    // checked against.
    const HoudiniHeader header = HeaderReader(text).read();
    std::vector<WantedBlock> blocks = wantedBlocks(header);
    BlockReader(text, header.dataOffset, blocks).read();
    LUTPtr lut = LUTOfBlocks(header, blocks);
    lut->setPassthroughFileOptions(houdiniFileOptions(formatterID()));
    return lut;
}

LUTPtr LUTFormatterHoudini::LUTFromLines(const Lines& lines) const {
    // An empty list is refused here, before any text is built from it.
    if (lines.empty()) raise(kParserError, "The file is empty or is not text.");
    return LUTFromString(textOfLines(lines));
}

std::string LUTFormatterHoudini::writeString(const LUT& lut, const Dictionary&) const {
    if (const auto* curves = dynamic_cast<const LUT1D*>(&lut)) return curvesText(*curves);
    const auto* cube = dynamic_cast<const LUT3D*>(&lut);
    if (!cube) raise(kWriterError, "Houdini LUT files hold 1D or 3D LUTs only.");
    // A shaper with one shared curve stays as the prelut; one with differing curves is merged into
    // the lattice first.
    if (cube->hasShaper() && !shaperIsOneCurve(*cube)) return cubeText(*cube->LUT3DByMergingShaper());
    return cubeText(*cube);
}

} // namespace tintwell
