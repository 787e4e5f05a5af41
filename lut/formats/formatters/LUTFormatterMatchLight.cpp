#include "lut/formats/formatters/LUTFormatterMatchLight.h"

#include "lut/formats/text/LUTDataLines.h"
#include "lut/formats/text/LUTNumberText.h"
#include "lut/formats/text/LUTTextFunctions.h"
#include "lut/model/LUT1D.h"
#include "lut/model/LUT3D.h"
#include "lut/model/LUTException.h"

namespace tintwell {

namespace {

constexpr const char* kParserError = "MatchLightParserError";
// Values that are not numbers have a name of their own in this format.
constexpr const char* kReadError = "MatchLightReadError";

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// No other reader of these files is known to take a byte-order mark:
// refused by name rather than read past.
void refuseByteOrderMark(std::string_view firstText) {
    if (firstText.starts_with("\xEF\xBB\xBF"))
        raise(kParserError,
              "The file starts with a UTF-8 byte-order mark, which MatchLight files don't have.");
}

// Where the two blocks are and how large they are.
struct MatchLightLayout {
    size_t preLUTStart = 0;
    size_t preLUTSize = 0;
    size_t cubeStart = 0;
    size_t cubeSize = 0;
};

// The third token of a size line ("# lutSize 1024"). Checked before
// anything is allocated: at least two points, since pre-LUT values are
// divided by the cube size less one.
size_t sizeFromLine(std::string_view line, size_t maximum) {
    const auto fields = whitespaceComponents(line);
    const auto size = fields.size() >= 3 ? exactIntegerValue(fields[2]) : std::nullopt;
    if (!size || *size < 2 || static_cast<uint64_t>(*size) > maximum)
        raise(kParserError, "Size parameter is invalid.");
    return static_cast<size_t>(*size);
}

MatchLightLayout layoutOfLines(const Lines& lines) {
    if (lines.empty()) raise(kParserError, "Couldn't find LUT sizes.");
    MatchLightLayout layout;
    layout.preLUTStart = indexOfFirstDataLine(lines, 3, 0);
    if (layout.preLUTStart == kNotFound) raise(kParserError, "Couldn't find start of LUT data lines.");
    std::optional<size_t> preLUTSize, cubeSize, cubeStart;
    for (size_t i = 0; i < lines.size() && !cubeStart; ++i) {
        if (contains(lines[i], "lutS"))
            preLUTSize = sizeFromLine(lines[i], LUT1D::kMaximumSize);
        else if (contains(lines[i], "cubeS"))
            cubeSize = sizeFromLine(lines[i], LUT3D::kMaximumSize);
        else if (contains(lines[i], "# CUBE"))
            cubeStart = indexOfFirstDataLine(lines, 3, i);
    }
    if (!cubeStart || *cubeStart == kNotFound || !preLUTSize || !cubeSize)
        raise(kParserError, "Couldn't find LUT sizes.");
    layout.preLUTSize = *preLUTSize;
    layout.cubeSize = *cubeSize;
    layout.cubeStart = *cubeStart;
    // Each block is a number of lines: a file that ends before them is
    // refused before anything is allocated.
    const size_t cubeEntries = layout.cubeSize * layout.cubeSize * layout.cubeSize;
    if (lines.size() - layout.preLUTStart < layout.preLUTSize ||
        lines.size() - layout.cubeStart < cubeEntries)
        raise(kParserError, "Incomplete data lines");
    return layout;
}

// The entries of the `count` lines from `start` that are not empty: those of
// three fields, in order. Empty lines are not counted, so that CR LF line
// ends, which put an empty line between every two, read as LF ones do.
LUTDataLineReader entriesOfBlock(const Lines& lines, size_t start, size_t count,
                                 const LineNumbering& lineNumberOf) {
    LUTDataLineReader reader({.errorName = kReadError}, count, lineNumberOf);
    size_t counted = 0;
    for (size_t i = start; counted < count; ++i) {
        if (i == lines.size()) raise(kParserError, "Incomplete data lines");
        if (lines[i].empty()) continue;
        reader.readLine(lines[i]);
        ++counted;
    }
    return reader;
}

// Lines without an entry leave the identity in place.
LUTPtr preLUTFromEntries(const LUTDataLineReader& entries, const MatchLightLayout& layout) {
    auto preLUT = LUT1D::LUTIdentityOfSize(layout.preLUTSize, 0.0, 1.0);
    const double scale = static_cast<double>(layout.cubeSize - 1);
    const double* values = entries.samples().data();
    for (size_t n = 0; n < entries.count(); ++n, values += 3)
        preLUT->setColor(LUTColor(values[0] / scale, values[1] / scale, values[2] / scale), n, n, n);
    return preLUT;
}

// Entries run blue fastest, red slowest.
LUTPtr cubeFromEntries(const LUTDataLineReader& entries, size_t size) {
    auto cube = LUT3D::LUTIdentityOfSize(size, 0.0, 1.0);
    const double* values = entries.samples().data();
    for (size_t n = 0; n < entries.count(); ++n, values += 3)
        cube->setColor(LUTColor(values[0], values[1], values[2]), n / (size * size), (n / size) % size,
                       n % size);
    return cube;
}

LUTPtr readMatchLight(const std::string& formatterID, const Lines& lines, const LineNumbering& lineNumberOf) {
    if (!lines.empty()) refuseByteOrderMark(lines.front());
    const MatchLightLayout layout = layoutOfLines(lines);
    const size_t cubeEntries = layout.cubeSize * layout.cubeSize * layout.cubeSize;
    const LUTPtr preLUT =
        preLUTFromEntries(entriesOfBlock(lines, layout.preLUTStart, layout.preLUTSize, lineNumberOf), layout);
    const LUTPtr cube =
        cubeFromEntries(entriesOfBlock(lines, layout.cubeStart, cubeEntries, lineNumberOf), layout.cubeSize);
    LUTPtr lut = preLUT->LUTByCombiningWithLUT(*cube);
    lut->setPassthroughFileOptions(Dictionary{
        {formatterID, Dictionary{{"fileTypeVariant", LUTFormatterMatchLight::kVariantMatchLight}}}});
    return lut;
}

} // namespace

const LUTFormatterMatchLight& LUTFormatterMatchLight::shared() {
    static const LUTFormatterMatchLight formatter;
    return formatter;
}

Dictionary LUTFormatterMatchLight::allOptions() const {
    return Dictionary::array({Dictionary{{"fileTypeVariant", kVariantMatchLight}}});
}

Dictionary LUTFormatterMatchLight::defaultOptions() const {
    return Dictionary{{formatterID(), Dictionary{{"fileTypeVariant", kVariantMatchLight}}}};
}

bool LUTFormatterMatchLight::isValidReaderForURL(const std::filesystem::path& url) const {
    if (!LUTFormatter::isValidReaderForURL(url)) return false;
    const auto contents = UTF8ContentsOfFile(url);
    if (!contents) return false;
    const std::string_view text(contents->data(), contents->size());
    return contains(text, "lutS") && contains(text, "cubeS");
}

LUTPtr LUTFormatterMatchLight::LUTFromString(std::string_view text) const {
    return readMatchLight(formatterID(), splitLines(text), editorLineNumbering(text));
}

LUTPtr LUTFormatterMatchLight::LUTFromLines(const Lines& lines) const {
    // Lines without the text they came from: numbered by their place in the
    // list.
    const std::string_view* first = lines.data();
    return readMatchLight(formatterID(), lines, [first, &lines](std::string_view line) {
        for (size_t i = 0; i < lines.size(); ++i)
            if (first[i].data() == line.data()) return i + 1;
        return size_t{0};
    });
}

} // namespace tintwell
