/*
 * Reads Nuke vector field text into a LUT. VFHeaderReader walks the lines before "data", keeping
 * the grid size, the optional global transform and the offset where data begins. LUTFromString
 * then reads exactly size^3 lines of three numbers from that offset and reorders them from
 * blue-fastest into a lattice. LUTWithMatrix then turns the transform's RGB part into one of three
 * results: the cube unchanged, the cube behind a per-channel shaper, or a resampled lattice. The
 * formatter only reads, and the result carries the single "Nuke" variant as its passthrough
 * options.
 */
#include "lut/formats/formatters/LUTFormatterNukeVF.h"

#include <algorithm>
#include <array>
#include <cmath>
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

constexpr const char* kParserError = "NukeVFParserError";
// Matrix entries this close to the identity's are the identity's: files
// print the pre-scaled entries with six significant digits, so 1/3 comes
// back from 0.333333 as 0.999999.
constexpr double kIdentityTolerance = 1e-5;

// A matrix with cross terms folded into the lattice bends its cells, which
// a lattice of at least this size follows closely.
constexpr size_t kFoldedSize = 65;

using Matrix3 = std::array<std::array<double, 3>, 3>;

struct VFHeader {
    // Zero until a valid grid_size line is read; read() refuses a "data" line while it is still
    // zero.
    size_t size = 0;
    // The global transform as printed, row by row.
    std::optional<std::array<double, 16>> transform;
    // Where the data lines start: just after the "data" line.
    size_t dataOffset = 0;
};

class VFHeaderReader {
  public:
    explicit VFHeaderReader(std::string_view text) : text_(text) {}

    // Lines are taken in order, so a later grid_size or global_transform line replaces an earlier
    // one. The first "data" line ends the header, and everything after it is left to the data
    // reader. Keywords match case-insensitively.
    VFHeader read() {
        LUTLineCursor cursor(text_);
        readSignature(cursor);
        while (auto line = cursor.next()) {
            const auto words = whitespaceComponents(*line);
            // Blank lines and lines whose first word starts with "#" are skipped, including any
            // further "#Inventor" line.
            if (words.empty() || words[0].front() == '#') continue;
            const std::string keyword = asciiLowercased(words[0]);
            if (keyword == "grid_size") {
                readGridSize(*line, words);
            } else if (keyword == "global_transform") {
                readTransform(*line, words);
            } else if (keyword == "data") {
                if (words.size() != 1) fail(*line, "The \"data\" line must hold nothing else");
                if (!header_.size) fail(*line, "No \"grid_size\" line comes before the data");
                // A pointer difference from the start of text_: this holds only because `line` is
                // a view into text_ itself, which LUTLineCursor was built over.
                header_.dataOffset = static_cast<size_t>(line->data() + line->size() - text_.data());
                return header_;
            }
            // Other keywords ("element_size", "world_origin") change nothing.
        }
        raise(kParserError, "The file has no \"data\" line.");
    }

  private:
    // The line number is found from where `line` sits inside text_, so `line` must be a view into
    // text_.
    [[noreturn]] void fail(std::string_view line, const char* what) const {
        raisef(kParserError, "Line %zu: %s: \"%s\".",
               editorLineNumber(text_, static_cast<size_t>(line.data() - text_.data())), what,
               std::string(line));
    }

    void readSignature(LUTLineCursor& cursor) {
        constexpr std::string_view kSignature = "#inventor";
        while (auto line = cursor.next()) {
            const std::string_view trimmed = withoutSurroundingBlanks(*line);
            if (trimmed.empty()) continue;
            // Only the first non-blank line is checked, and only its first nine characters,
            // case-insensitively, so "#Inventor" followed by anything passes.
            if (asciiLowercased(trimmed.substr(0, kSignature.size())) != kSignature)
                fail(*line, "The file must start with \"#Inventor V2.1 ascii\"");
            return;
        }
        // Text holding only blank lines ends here.
        raise(kParserError, "The file is empty.");
    }

    void readGridSize(std::string_view line, const std::vector<std::string_view>& words) {
        if (words.size() != 4) fail(line, "\"grid_size\" needs three sizes");
        std::optional<int64_t> sizes[3];
        for (size_t i = 0; i < 3; ++i) {
            sizes[i] = exactIntegerValue(words[i + 1]);
            if (!sizes[i]) fail(line, "A grid size must be a whole number");
        }
        if (*sizes[0] != *sizes[1] || *sizes[1] != *sizes[2])
            fail(line, "A lattice has one size on every axis");
        // Checked before anything is allocated for the lattice.
        if (*sizes[0] < 2 || *sizes[0] > static_cast<int64_t>(LUT3D::kMaximumSize))
            raisef(kParserError, "Line %zu: the grid size %lld is outside 2 to %zu.",
                   editorLineNumber(text_, static_cast<size_t>(line.data() - text_.data())),
                   static_cast<long long>(*sizes[0]), LUT3D::kMaximumSize);
        header_.size = static_cast<size_t>(*sizes[0]);
    }

    // The sixteen values are stored exactly as printed. Scaling by the grid size waits until
    // matrixOf, so grid_size may come before or after global_transform.
    void readTransform(std::string_view line, const std::vector<std::string_view>& words) {
        if (words.size() != 17) fail(line, "\"global_transform\" needs sixteen numbers");
        std::array<double, 16> values{};
        for (size_t i = 0; i < 16; ++i) {
            const auto value = exactNumberValue(words[i + 1]);
            if (!value) fail(line, "\"global_transform\" holds a value that is not a finite number");
            values[i] = *value;
        }
        header_.transform = values;
    }

    std::string_view text_;
    VFHeader header_;
};

// The part of the transform that touches RGB, its pre-scaling undone.
Matrix3 matrixOf(const VFHeader& header) {
    // Entry (i, j) is the printed entry at row i, column j times the size. For example, size 3
    // turns a printed 0.333333 into 0.999999, which isIdentity then accepts. Without a transform
    // the identity is used.
    Matrix3 m{};
    for (size_t i = 0; i < 3; ++i)
        for (size_t j = 0; j < 3; ++j)
            m[i][j] = header.transform ? (*header.transform)[4 * i + j] * static_cast<double>(header.size)
                                       : (i == j ? 1.0 : 0.0);
    return m;
}

// Each entry is compared with the identity's within kIdentityTolerance, so small printing errors
// on and off the diagonal are ignored.
bool isIdentity(const Matrix3& m) {
    for (size_t i = 0; i < 3; ++i)
        for (size_t j = 0; j < 3; ++j)
            if (std::abs(m[i][j] - (i == j ? 1.0 : 0.0)) > kIdentityTolerance) return false;
    return true;
}

// The comparison is exact, but it only runs after isIdentity has failed. A matrix with diagonal 2
// and an off-diagonal 1e-7 is therefore folded, not shaped.
bool hasCrossTerms(const Matrix3& m) {
    for (size_t i = 0; i < 3; ++i)
        for (size_t j = 0; j < 3; ++j)
            if (i != j && m[i][j] != 0.0) return true;
    return false;
}

// Row i of m times the input as a column vector.
LUTColor times(const Matrix3& m, const LUTColor& c) {
    const double in[3] = {c.red(), c.green(), c.blue()};
    double out[3];
    for (size_t i = 0; i < 3; ++i)
        out[i] = m[i][0] * in[0] + m[i][1] * in[1] + m[i][2] * in[2];
    return {out[0], out[1], out[2]};
}

// The matrix ahead of the lattice, as the one LUT it amounts to.
LUTPtr LUTWithMatrix(const std::shared_ptr<LUT3D>& cube, const Matrix3& m) {
    // Nothing to apply: the file's cube itself is returned.
    if (isIdentity(m)) return cube;
    if (!hasCrossTerms(m)) {
        // Each channel gets a straight two-entry curve from 0 to its diagonal entry over inputs 0
        // to 1. A diagonal of 0.5 halves that channel before the cube.
        const auto shaper =
            LUT1D::LUT1DWithRedCurve({0.0, m[0][0]}, {0.0, m[1][1]}, {0.0, m[2][2]}, 0.0, 1.0);
        return LUT3D::LUT3DWithShaper(shaper, *cube);
    }
    // The folded lattice is never smaller than the file's. A 3- or 33-point file is folded at 65
    // points, while a 129-point file stays at 129.
    const size_t n = std::max(cube->size(), kFoldedSize);
    auto folded = LUT3D::LUTOfSize(n, 0.0, 1.0);
    LUT3D& target = *folded;
    folded->LUTLoopWithBlock([&](size_t r, size_t g, size_t b) {
        // Each point takes its identity input through the matrix, clamps it to 0 to 1, and looks
        // it up in the file's cube.
        const LUTColor at = times(m, target.identityColorAtR(r, g, b));
        // The lattice holds its edges beyond 0 to 1, as OpenColorIO's does.
        const LUTColor clamped(std::clamp(at.red(), 0.0, 1.0), std::clamp(at.green(), 0.0, 1.0),
                               std::clamp(at.blue(), 0.0, 1.0));
        target.setColor(cube->colorAtColor(clamped), r, g, b);
    });
    return folded;
}

// The options sit under the formatter's ID, which is the shape defaultOptions and the passthrough
// options both use.
Dictionary nukeVFFileOptions(const std::string& formatterID) {
    return Dictionary{{formatterID, Dictionary{{"fileTypeVariant", LUTFormatterNukeVF::kVariantNuke}}}};
}

} // namespace

const LUTFormatterNukeVF& LUTFormatterNukeVF::shared() {
    static const LUTFormatterNukeVF formatter;
    return formatter;
}

Dictionary LUTFormatterNukeVF::allOptions() const {
    return Dictionary::array({Dictionary{{"fileTypeVariant", kVariantNuke}}});
}

Dictionary LUTFormatterNukeVF::defaultOptions() const {
    return nukeVFFileOptions(formatterID());
}

LUTPtr LUTFormatterNukeVF::LUTFromURL(const std::filesystem::path& url) const {
    const LUTCharBuffer contents = contentsOfFile(url);
    return LUTFromTextBytes(std::string_view(contents.data(), contents.size()));
}

LUTPtr LUTFormatterNukeVF::LUTFromString(std::string_view fileText) const {
    // The byte order mark goes first so that the signature check sees "#Inventor" at the start.
    const std::string_view text = withoutByteOrderMark(fileText);
    const VFHeader header = VFHeaderReader(text).read();
    // n is between 2 and LUT3D::kMaximumSize, as readGridSize checks, before the n^3 entries are
    // planned.
    const size_t n = header.size, points = n * n * n;
    // refusesOtherLines makes any comment or keyword line after "data" an error rather than a
    // skip.
    LUTDataLineReader reader({.fieldCount = 3,
                              .errorName = kParserError,
                              .refusesOtherLines = true,
                              .invalidLineReason = "Line %i is not a line of three finite numbers: \"%s\".",
                              .alignsColumns = true},
                             points, editorLineNumbering(text));
    reader.readSection(text.substr(header.dataOffset));
    // A file that ends early is refused here rather than leaving lattice points unset.
    if (reader.count() != points)
        raisef(kParserError, "The file holds %zu data lines where a %zu-point lattice needs %zu.",
               reader.count(), n, points);
    // The file's entries run blue fastest; latticeFromBlueFastestEntries reorders them into the
    // lattice's own storage.
    auto cube = std::make_shared<LUT3D>(n, 0.0, 1.0, latticeFromBlueFastestEntries(n, reader.samples(), 3));
    LUTPtr lut = LUTWithMatrix(cube, matrixOf(header));
    // The options go on the final LUT, which is the cube itself only when the matrix is the
    // identity.
    lut->setPassthroughFileOptions(nukeVFFileOptions(formatterID()));
    return lut;
}

LUTPtr LUTFormatterNukeVF::LUTFromLines(const Lines& lines) const {
    // An empty list raises before any text is joined and parsed.
    if (lines.empty()) raise(kParserError, "The file is empty or is not text.");
    return LUTFromString(textOfLines(lines));
}

} // namespace tintwell
