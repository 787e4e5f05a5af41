/*
 * Parses Truelight cube text into a 1D LUT, a plain cube or a cube with a shaper, and writes a
 * cube back out. TruelightReader walks the text once. It checks the signature line, records the
 * width and lutLength tags, and hands each section to a data-line reader that must find exactly
 * the count the earlier tag set, so a size tag has to come before its section. LUTOfContent turns
 * the recorded sizes and samples into a LUT and folds identity input curves away. The writer emits
 * the tags, the input curves in cube-index units and the lattice in its stored order.
 */
#include "lut/formats/formatters/LUTFormatterTruelight.h"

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

constexpr const char* kParserError = "TruelightParserError";
constexpr const char* kWriterError = "TruelightWriterError";
constexpr int kDecimals = 6;
// Input curves within this many cube-index units of the identity are the
// identity: OpenColorIO bakes its identity in single precision (about 1e-7
// relative on indices up to 256) and prints six decimals.
constexpr double kIdentityTolerance = 1e-5;

// What the file gives: sizes from its tags, numbers from its sections.
struct TruelightContent {
    // Each member stays empty until its tag or section is read, and read() decides which of them
    // may still be missing at the end.
    std::optional<size_t> width, lutLength;
    std::optional<LUTSampleVector> input, cube;
};

// read() moves content_ out, so each reader serves a single read() call.
class TruelightReader {
  public:
    explicit TruelightReader(std::string_view text) : text_(text) {}

    TruelightContent read() {
        LUTLineCursor cursor(text_);
        readSignature(cursor);
        // After a section, the cursor is rebuilt over the text from the section's end, so the loop
        // resumes at the tag line that closed it.
        while (auto line = cursor.next()) {
            const std::string_view trimmed = withoutSurroundingBlanks(*line);
            if (trimmed.empty()) continue;
            // Outside a section only blank lines and tag lines may appear.
            if (trimmed.front() != '#')
                fail(*line, "Numbers must follow a \"# InputLUT\" or \"# Cube\" line");
            const auto words = whitespaceComponents(trimmed.substr(1));
            // A bare "#" line is skipped like a comment.
            if (words.empty()) continue;
            // Tags match case-insensitively, so "# Width" and "# width" read the same.
            const std::string tag = asciiLowercased(words[0]);
            if (tag == "end") break;
            if (tag == "width") {
                readWidth(*line, words);
            } else if (tag == "lutlength") {
                readLutLength(*line, words);
            } else if (tag == "inputlut" || tag == "cube") {
                cursor = LUTLineCursor(text_.substr(readSection(*line, tag == "cube")));
            }
            // Other tags ("iDims", "oDims") and comments change nothing.
        }
        // A file may hold only curves (read as a 1D LUT) or only a cube, and a width with no cube
        // section passes.
        if (!content_.input && !content_.cube)
            raise(kParserError, "The file has neither a \"# InputLUT\" nor a \"# Cube\" section.");
        if (content_.lutLength && !content_.input)
            raise(kParserError, "The file gives \"# lutLength\" but no \"# InputLUT\" section.");
        return std::move(content_);
    }

  private:
    // Only valid for views into text_, because the line's offset from the start of text_ is what
    // becomes the editor line number.
    size_t lineNumberOf(std::string_view line) const {
        return editorLineNumber(text_, static_cast<size_t>(line.data() - text_.data()));
    }

    [[noreturn]] void fail(std::string_view line, const char* what) const {
        raisef(kParserError, "Line %zu: %s: \"%s\".", lineNumberOf(line), what, std::string(line));
    }

    void readSignature(LUTLineCursor& cursor) {
        constexpr std::string_view kSignature = "# truelight cube";
        while (auto line = cursor.next()) {
            const std::string_view trimmed = withoutSurroundingBlanks(*line);
            if (trimmed.empty()) continue;
            if (asciiLowercased(trimmed.substr(0, kSignature.size())) != kSignature)
                fail(*line, "The file must start with \"# Truelight Cube\"");
            return;
        }
        raise(kParserError, "The file is empty.");
    }

    // For example, "# width 33 33 33" gives 33, while 0, 1 or anything above `maximum` raises.
    size_t size(std::string_view line, std::string_view word, size_t maximum) const {
        const auto value = exactIntegerValue(word);
        // Checked before anything is allocated for the sections.
        if (!value || *value < 2 || static_cast<uint64_t>(*value) > maximum)
            raisef(kParserError, "Line %zu: a size must be a whole number from 2 to %zu: \"%s\".",
                   lineNumberOf(line), maximum, std::string(line));
        return static_cast<size_t>(*value);
    }

    void readWidth(std::string_view line, const std::vector<std::string_view>& words) {
        if (words.size() != 4) fail(line, "\"width\" needs three sizes");
        const size_t sizes[3] = {size(line, words[1], LUT3D::kMaximumSize),
                                 size(line, words[2], LUT3D::kMaximumSize),
                                 size(line, words[3], LUT3D::kMaximumSize)};
        if (sizes[0] != sizes[1] || sizes[1] != sizes[2]) fail(line, "A lattice has one size on every axis");
        // Dereferencing width is sound here, because a cube section can only have been read after
        // a width.
        if (content_.cube && *content_.width != sizes[0]) fail(line, "\"width\" changes after the cube");
        content_.width = sizes[0];
    }

    void readLutLength(std::string_view line, const std::vector<std::string_view>& words) {
        if (words.size() != 2) fail(line, "\"lutLength\" needs one length");
        const size_t length = size(line, words[1], LUT1D::kMaximumSize);
        if (content_.input && *content_.lutLength != length)
            fail(line, "\"lutLength\" changes after the curves");
        content_.lutLength = length;
    }

    // The lines after a section's tag up to the next tag (data lines hold no
    // "#"), read strictly: three finite numbers each. Returns where the
    // section ends.
    size_t readSection(std::string_view tagLine, bool isCube) {
        // The section fills content_.cube or content_.input and takes its line count from the
        // matching tag: width cubed for the cube (33 gives 35937 lines), or lutLength for the
        // curves.
        std::optional<LUTSampleVector>& target = isCube ? content_.cube : content_.input;
        if (target) fail(tagLine, "The file gives this section twice");
        const std::optional<size_t>& size = isCube ? content_.width : content_.lutLength;
        if (!size)
            fail(tagLine, isCube ? "No \"# width\" line comes before the cube"
                                 : "No \"# lutLength\" line comes before the curves");
        const size_t expected = isCube ? *size * *size * *size : *size;
        // This is the offset just past the tag line's own text, so the tag itself never reaches
        // the data reader.
        const size_t start = static_cast<size_t>(tagLine.data() + tagLine.size() - text_.data());
        // The section runs to the next "#" anywhere in the text, moved back to the start of that
        // line so read() sees the whole tag line. A number line carrying a trailing "#" therefore
        // ends the section before itself, and the file is refused, by the count check or by
        // read().
        size_t end = text_.find('#', start);
        if (end == std::string_view::npos)
            end = text_.size();
        else
            while (end > start && text_[end - 1] != '\n' && text_[end - 1] != '\r')
                --end; // back to the start of the tag's line
        LUTDataLineReader reader(
            {.fieldCount = 3,
             .errorName = kParserError,
             .refusesOtherLines = true,
             .invalidLineReason = "Line %i is not a line of three finite numbers: \"%s\".",
             .alignsColumns = true},
            expected, editorLineNumbering(text_));
        reader.readSection(text_.substr(start, end - start));
        // Too few lines and too many both raise, so a size tag that disagrees with its section is
        // caught here.
        if (reader.count() != expected)
            raisef(kParserError, "The \"%s\" section holds %zu lines where %zu are needed.",
                   isCube ? "# Cube" : "# InputLUT", reader.count(), expected);
        target = reader.takeSamples();
        return end;
    }

    std::string_view text_;
    TruelightContent content_;
};

// The input curves, divided by `scale`, as three curves.
std::array<LUT1D::Curve, 3> curvesOf(const LUTSampleVector& samples, double scale) {
    std::array<LUT1D::Curve, 3> curves;
    const size_t length = samples.size() / 3;
    for (size_t c = 0; c < 3; ++c) {
        curves[c].resize(length);
        for (size_t i = 0; i < length; ++i)
            curves[c][i] = samples[3 * i + c] / scale;
    }
    return curves;
}

// Each entry is compared with the even ramp from 0 to cubeSize - 1. The two-entry curve 0, 32 the
// writer gives a 33-point cube matches exactly, so a written plain cube reads back plain. size()
// refuses a lutLength below 2, so length - 1 is never zero.
bool isIdentity(const LUTSampleVector& samples, size_t cubeSize) {
    const size_t length = samples.size() / 3;
    const double top = static_cast<double>(cubeSize - 1);
    for (size_t i = 0; i < length; ++i) {
        const double expected = top * static_cast<double>(i) / static_cast<double>(length - 1);
        for (size_t c = 0; c < 3; ++c)
            if (std::abs(samples[3 * i + c] - expected) > kIdentityTolerance) return false;
    }
    return true;
}

LUTPtr LUTOfContent(TruelightContent& content) {
    if (!content.cube) {
        // Without a cube, the curve values are used as they stand, over inputs 0 to 1.
        auto curves = curvesOf(*content.input, 1.0);
        return LUT1D::LUT1DWithRedCurve(std::move(curves[0]), std::move(curves[1]), std::move(curves[2]), 0,
                                        1);
    }
    const size_t n = *content.width;
    auto cube = std::make_shared<LUT3D>(n, 0.0, 1.0, LUTLattice(n, std::move(*content.cube)));
    // With no curves, or with curves that are the identity, the cube alone is returned.
    if (!content.input || isIdentity(*content.input, n)) return cube;
    // Dividing by n - 1 turns cube indices into the lattice's 0-to-1 inputs.
    auto curves = curvesOf(*content.input, static_cast<double>(n - 1));
    const auto shaper =
        LUT1D::LUT1DWithRedCurve(std::move(curves[0]), std::move(curves[1]), std::move(curves[2]), 0, 1);
    return LUT3D::LUT3DWithShaper(shaper, *cube);
}

// --- writing ------------------------------------------------------------------

void appendLine(std::string& text, const double* values) {
    // The stack buffer is used when writeShortFixedList gives an end pointer; when it gives none,
    // appendFixedList writes the three values instead.
    char buffer[3 * (kShortFixedTextCapacity + 1)];
    if (char* end = writeShortFixedList(buffer, values, 3, kDecimals))
        text.append(buffer, static_cast<size_t>(end - buffer));
    else
        appendFixedList(text, {values[0], values[1], values[2]}, kDecimals);
}

// The input curves in cube-index units: the shaper's outputs as positions in
// the lattice's own domain, or the two-entry identity.
std::array<LUT1D::Curve, 3> inputCurvesOf(const LUT3D& cube) {
    const double top = static_cast<double>(cube.size() - 1);
    // A plain cube gets the curve 0, size - 1 on each channel, which the reader's identity test
    // folds away.
    if (!cube.hasShaper()) return {LUT1D::Curve{0, top}, LUT1D::Curve{0, top}, LUT1D::Curve{0, top}};
    const double lower = cube.latticeInputLowerBound(), upper = cube.latticeInputUpperBound();
    auto curves = cube.shaper()->rgbCurveArray();
    for (auto& curve : curves)
        for (double& entry : curve)
            entry = (entry - lower) / (upper - lower) * top;
    return curves;
}

Dictionary truelightFileOptions(const std::string& formatterID) {
    return Dictionary{
        {formatterID, Dictionary{{"fileTypeVariant", LUTFormatterTruelight::kVariantTruelight}}}};
}

} // namespace

// The single instance is built on the first call.
const LUTFormatterTruelight& LUTFormatterTruelight::shared() {
    static const LUTFormatterTruelight formatter;
    return formatter;
}

Dictionary LUTFormatterTruelight::allOptions() const {
    return Dictionary::array({Dictionary{{"fileTypeVariant", kVariantTruelight}}});
}

Dictionary LUTFormatterTruelight::defaultOptions() const {
    // These are the same options LUTFromString attaches to every LUT it reads.
    return truelightFileOptions(formatterID());
}

Dictionary LUTFormatterTruelight::constantConstraints() const {
    return Dictionary{{"inputBounds", {0, 1}}, {"outputBounds", {nullptr, nullptr}}};
}

bool LUTFormatterTruelight::holdsShaperWithOptions(const Dictionary&) const {
    return true;
}

LUTPtr LUTFormatterTruelight::LUTFromURL(const std::filesystem::path& url) const {
    const LUTCharBuffer contents = contentsOfFile(url);
    return LUTFromTextBytes(std::string_view(contents.data(), contents.size()));
}

LUTPtr LUTFormatterTruelight::LUTFromString(std::string_view fileText) const {
    // The byte order mark is dropped first, since the signature test compares the line's opening
    // characters.
    TruelightContent content = TruelightReader(withoutByteOrderMark(fileText)).read();
    LUTPtr lut = LUTOfContent(content);
    lut->setPassthroughFileOptions(truelightFileOptions(formatterID()));
    return lut;
}

LUTPtr LUTFormatterTruelight::LUTFromLines(const Lines& lines) const {
    if (lines.empty()) raise(kParserError, "The file is empty or is not text.");
    // The lines are joined with newlines and parsed as one text.
    return LUTFromString(textOfLines(lines));
}

std::string LUTFormatterTruelight::writeString(const LUT& lut, const Dictionary&) const {
    const auto* cube = dynamic_cast<const LUT3D*>(&lut);
    if (!cube) raise(kWriterError, "Truelight files hold only 3D LUTs.");
    // The comparison is exact: only a LUT already over 0 to 1 passes, since the file has nowhere
    // to state a range.
    if (cube->inputLowerBound() != 0.0 || cube->inputUpperBound() != 1.0)
        raisef(kWriterError,
               "Truelight files have no input range: the LUT's inputs %g to %g must be conformed to 0 to 1 "
               "first.",
               cube->inputLowerBound(), cube->inputUpperBound());
    // The lutLength tag is taken from the red curve's length.
    const auto input = inputCurvesOf(*cube);
    const std::string size = std::to_string(cube->size());
    std::string text = "# Truelight Cube v2.0\n# lutLength " + std::to_string(input[0].size()) +
                       "\n# iDims     3\n# oDims     3\n# width     " + size + ' ' + size + ' ' + size +
                       "\n\n# InputLUT\n";
    text += joinedLinesInParallel(input[0].size(), [&](std::string& line, size_t i) {
        const double values[3] = {input[0][i], input[1][i], input[2][i]};
        appendLine(line, values);
    });
    text += "\n\n# Cube\n";
    const LUTLattice& lattice = cube->latticeArray();
    text += joinedLinesInParallel(lattice.pointCount(), [&](std::string& line, size_t k) {
        const double* p = lattice.values().data() + 3 * k; // red fastest, as stored
        // NaN is written as 0, because the reader accepts only finite numbers and would refuse the
        // file.
        const double values[3] = {std::isnan(p[0]) ? 0.0 : p[0], std::isnan(p[1]) ? 0.0 : p[1],
                                  std::isnan(p[2]) ? 0.0 : p[2]};
        appendLine(line, values);
    });
    text += "\n# end\n";
    return text;
}

} // namespace tintwell
