/*
 * Reads and writes the SPILUT 3D text LUT. Its three header lines are a line starting with SPILUT,
 * the input and output counts "3 3", and the lattice size given three times; one line per lattice
 * point follows, with red, green and blue indices and then three outputs. Reading runs readHeader,
 * which checks the header and finds where the point lines begin, then LUTDataLineReader, which
 * parses six-number lines, then latticeOfEntries, which puts each line at the point its indices
 * name and refuses bad, repeated or missing points. Writing emits the header and then every point
 * in blue-fastest order, building the point lines in parallel. The format stores no input range,
 * so reading yields 0 to 1 and writing accepts only that range.
 */
#include "lut/formats/LUTFormatterSpi3D.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>

#include "lut/formats/LUTDataLines.h"
#include "lut/formats/LUTImageworksText.h"
#include "lut/formats/LUTNumberText.h"
#include "lut/formats/LUTTextFunctions.h"
#include "lut/model/LUT3D.h"
#include "lut/model/LUTException.h"

namespace tintwell {

namespace {

constexpr const char* kParserError = "Spi3DParserError";
constexpr const char* kWriterError = "Spi3DWriterError";
constexpr size_t kFieldCount = 6; // red, green and blue indices, then the three outputs
// Each output is written with this many digits after the point.
constexpr int kDecimals = 6;

struct Spi3DHeader {
    size_t size = 0;
    // Where the point lines start: just after the third header line.
    size_t dataOffset = 0;
};

// Compares the first six characters after trimming, ignoring case, and ignores whatever follows,
// so "spilut 1.0" and "SPILUT1.0" both pass and no version is checked.
bool startsWithSPILUT(std::string_view line) {
    constexpr std::string_view kMagic = "SPILUT";
    line = withoutSurroundingBlanks(line);
    if (line.size() < kMagic.size()) return false;
    for (size_t i = 0; i < kMagic.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(line[i])) != kMagic[i]) return false;
    return true;
}

// Each of the three fields must be an exact integer; with any other field count the optionals stay
// empty and the first check fails. Example: "33 33 33" gives 33, "33 33 17" fails the equality
// check, and "1 1 1" fails the range check.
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
    // Blank means empty after trimming, so lines holding only whitespace between the header lines
    // are skipped too.
    while (found < 3) {
        const auto line = cursor.next();
        if (!line) raise(kParserError, "The file ends before its three header lines.");
        if (withoutSurroundingBlanks(*line).empty()) continue;
        lines[found++] = *line;
    }
    if (!startsWithSPILUT(lines[0]))
        raisef(kParserError, "The first line must start with \"SPILUT\": \"%s\".", std::string(lines[0]));
    const auto counts = whitespaceComponents(lines[1]);
    // The fields are compared as text, so "3.0 3" or "03 3" is refused.
    if (counts.size() != 2 || counts[0] != "3" || counts[1] != "3")
        raisef(kParserError, "The second line must be \"3 3\" (three inputs, three outputs): \"%s\".",
               std::string(lines[1]));
    // The offset is the end of the third line measured from the start of text, which holds because
    // the cursor hands out views into text. The third line's terminator is therefore left at the
    // head of the data section.
    return {latticeSizeOfLine(lines[2]),
            static_cast<size_t>(lines[2].data() + lines[2].size() - text.data())};
}

// The line holding the entry-th point line (from 0) of the data section; for
// reasons only, as it counts from the start.
size_t lineNumberOfEntry(std::string_view text, size_t dataOffset, size_t entry) {
    // Rescans the data section, counting lines that are not empty. It runs only when an error is
    // being raised, so a good file never pays for the rescan. It returns 0 when the section has
    // fewer such lines than entry + 1.
    LUTLineCursor cursor(text.substr(dataOffset));
    size_t seen = 0;
    while (auto line = cursor.next()) {
        if (line->empty()) continue;
        if (seen++ == entry) return editorLineNumber(text, static_cast<size_t>(line->data() - text.data()));
    }
    return 0;
}

std::optional<size_t> latticeIndex(double value, size_t size) {
    // The negated comparison also refuses NaN. Only whole numbers from 0 to size − 1 pass: with
    // size 17, 16.0 gives 16, while 2.5, −1 and 17 give none.
    if (!(value >= 0.0 && value < static_cast<double>(size)) || value != std::trunc(value))
        return std::nullopt;
    return static_cast<size_t>(value);
}

// The entries placed on the lattice by their own indices: each point once.
LUTLattice latticeOfEntries(std::string_view text, const Spi3DHeader& header, const LUTSampleVector& samples,
                            size_t count) {
    const size_t n = header.size;
    LUTSampleVector values(3 * n * n * n);
    // Which entry gave each point (a lattice holds fewer than 2^32 points).
    constexpr uint32_t kNotGiven = UINT32_MAX;
    // Set when a point is first placed, and read back only to report a repeat with both of its
    // lines and to find a missing point.
    std::vector<uint32_t> entryAtPoint(n * n * n, kNotGiven);
    for (size_t entry = 0; entry < count; ++entry) {
        const double* fields = samples.data() + entry * kFieldCount;
        const auto r = latticeIndex(fields[0], n), g = latticeIndex(fields[1], n),
                   b = latticeIndex(fields[2], n);
        if (!r || !g || !b)
            raisef(kParserError,
                   "Line %zu: the indices %g %g %g are not those of a point of a %zu-point lattice.",
                   lineNumberOfEntry(text, header.dataOffset, entry), fields[0], fields[1], fields[2], n);
        // Red varies fastest in storage. Example with n = 17: indices 1 2 3 give point 1 + 2·17 +
        // 3·289 = 902, whose outputs go to values[2706] through values[2708].
        const size_t point = *r + *g * n + *b * n * n;
        if (entryAtPoint[point] != kNotGiven)
            raisef(kParserError, "Line %zu gives the point %zu %zu %zu again, given before at line %zu.",
                   lineNumberOfEntry(text, header.dataOffset, entry), *r, *g, *b,
                   lineNumberOfEntry(text, header.dataOffset, entryAtPoint[point]));
        entryAtPoint[point] = static_cast<uint32_t>(entry);
        double* out = values.data() + 3 * point;
        out[0] = fields[3], out[1] = fields[4], out[2] = fields[5];
    }
    // A repeated point is refused, so count entries fill count distinct points. Equal to n³ means
    // every point is filled, and more than n³ would have forced a repeat, so only fewer needs
    // checking.
    if (count < n * n * n) {
        // The first unfilled point is turned back into red, green and blue indices by the same
        // red-fastest layout. Example with n = 2: point 5 gives 1 0 1.
        const size_t missing = static_cast<size_t>(
            std::find(entryAtPoint.begin(), entryAtPoint.end(), kNotGiven) - entryAtPoint.begin());
        raisef(kParserError,
               "The file gives %zu of the %zu lattice points: the point %zu %zu %zu is missing.", count,
               n * n * n, missing % n, missing / n % n, missing / (n * n));
    }
    return LUTLattice(n, std::move(values));
}

// 24 characters hold any 64-bit size_t in decimal, so the to_chars result needs no error check.
void appendIndex(std::string& text, size_t index) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, index).ptr;
    text.append(digits, static_cast<size_t>(end - digits));
}

// Entry counts in blue-fastest order, the order the point lines are written in, and
// colorOfBlueFastestEntry reads the colour for that same order. Example with n = 33: entry 1090
// gives red 1090 / 1089 = 1, green 1090 / 33 % 33 = 0 and blue 1090 % 33 = 1, so the line starts
// "1 0 1".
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
    // Holds three short fixed texts with one separator each; when writeShortFixedList returns
    // null, the three values are written by appendFixedList instead.
    char buffer[3 * (kShortFixedTextCapacity + 1)];
    if (char* end = writeShortFixedList(buffer, values, 3, kDecimals))
        text.append(buffer, static_cast<size_t>(end - buffer));
    else
        appendFixedList(text, {values[0], values[1], values[2]}, kDecimals);
}

} // namespace

// Created on the first call as a function-local static; the registry stores its address.
const LUTFormatterSpi3D& LUTFormatterSpi3D::shared() {
    static const LUTFormatterSpi3D formatter;
    return formatter;
}

Dictionary LUTFormatterSpi3D::allOptions() const {
    return Dictionary::array({Dictionary{{"fileTypeVariant", kVariantImageworks}}});
}

// This is the same dictionary that LUTFromString attaches to each LUT it reads.
Dictionary LUTFormatterSpi3D::defaultOptions() const {
    return imageworksFileOptions(formatterID());
}

Dictionary LUTFormatterSpi3D::constantConstraints() const {
    // Inputs are pinned to 0 to 1 because the format has no input range; the output bounds are
    // left null on both ends.
    return Dictionary{{"inputBounds", {0, 1}}, {"outputBounds", {nullptr, nullptr}}};
}

LUTPtr LUTFormatterSpi3D::LUTFromURL(const std::filesystem::path& url) const {
    const LUTCharBuffer contents = contentsOfFile(url);
    return LUTFromTextBytes(std::string_view(contents.data(), contents.size()));
}

LUTPtr LUTFormatterSpi3D::LUTFromString(std::string_view fileText) const {
    const std::string_view text = withoutByteOrderMark(fileText);
    const Spi3DHeader header = readHeader(text);
    const size_t n = header.size;
    // The reader is passed n³, the number of lattice points, and refuses any line that is not a
    // point line. It numbers lines against the whole text, so errors cite lines as an editor shows
    // them.
    LUTDataLineReader reader(
        {.fieldCount = kFieldCount,
         .errorName = kParserError,
         .refusesOtherLines = true,
         .invalidLineReason =
             "Line %i is not a point line of three indices and three finite numbers: \"%s\".",
         .alignsColumns = true},
        n * n * n, editorLineNumbering(text));
    reader.readSection(text.substr(header.dataOffset));
    // The lattice comes from latticeOfEntries rather than straight from the reader because point
    // lines may come in any order. The inputs are set to 0 to 1, the range writeString demands
    // back.
    auto lut = std::make_shared<LUT3D>(n, 0.0, 1.0,
                                       latticeOfEntries(text, header, reader.samples(), reader.count()));
    lut->setPassthroughFileOptions(imageworksFileOptions(formatterID()));
    return lut;
}

LUTPtr LUTFormatterSpi3D::LUTFromLines(const Lines& lines) const {
    // Empty input is refused here; otherwise the lines are joined back into text and parsed by
    // LUTFromString.
    if (lines.empty()) raise(kParserError, "The file is empty or is not text.");
    return LUTFromString(textOfLines(lines));
}

std::string LUTFormatterSpi3D::writeString(const LUT& lut, const Dictionary&) const {
    const auto* cube = dynamic_cast<const LUT3D*>(&lut);
    if (!cube) raise(kWriterError, "Sony Imageworks 3D LUT files hold only 3D LUTs.");
    // The comparison is exact, so a LUT whose bounds differ from 0 and 1 by any amount is refused
    // rather than written with a range the file cannot state.
    if (cube->inputLowerBound() != 0.0 || cube->inputUpperBound() != 1.0)
        raisef(kWriterError,
               "Sony Imageworks 3D LUT files have no input range: the LUT's inputs %g to %g must be "
               "conformed to "
               "0 to 1 first.",
               cube->inputLowerBound(), cube->inputUpperBound());
    const size_t n = cube->size();
    const std::string size = std::to_string(n);
    // Writes version 1.0 and the size three times, which is what readHeader requires.
    std::string text = "SPILUT 1.0\n3 3\n" + size + ' ' + size + ' ' + size + '\n';
    // Builds one line per entry, with entry running over all n³ points in blue-fastest order; the
    // text ends with the newline appended after.
    text += joinedLinesInParallel(
        n * n * n, [&](std::string& line, size_t entry) { appendPointLine(line, *cube, entry); });
    text += '\n';
    return text;
}

} // namespace tintwell
