#include "lut/formats/formatters/LUTFormatterResolveDAT.h"

#include "lut/formats/text/LUTDataLines.h"
#include "lut/formats/text/LUTNumberText.h"
#include "lut/formats/text/LUTTextFunctions.h"
#include "lut/model/LUT3D.h"
#include "lut/model/LUTException.h"

namespace tintwell {

namespace {

constexpr const char* kParserError = "ResolveDATParserError";
constexpr const char* kWriterError = "ResolveDATWriterError";
constexpr std::string_view kSizeKeyword = "3DLUTSIZE";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// Resolve writes plain text, and neither OpenColorIO nor FFmpeg reads one of
// these files after a byte-order mark: refused by name rather than left to
// surface as a missing first entry.
void refuseByteOrderMark(std::string_view text) {
    if (text.starts_with(kByteOrderMark))
        raise(kParserError,
              "The file starts with a UTF-8 byte-order mark, which Resolve DAT files don't have.");
}

// Whether the two fields of the line are split by exactly one whitespace
// character: a doubled separator would be an empty field.
bool isSingleSeparated(std::string_view line, const std::vector<std::string_view>& fields) {
    const size_t firstEnd = static_cast<size_t>(fields[0].data() + fields[0].size() - line.data());
    const size_t secondStart = static_cast<size_t>(fields[1].data() - line.data());
    return whitespaceSeparatorLength(line, firstEnd) == secondStart - firstEnd;
}

// A size line is the keyword and a number, once separated.
size_t sizeFromLine(std::string_view line) {
    const auto fields = whitespaceComponents(line);
    const auto size =
        fields.size() == 2 && isSingleSeparated(line, fields) ? exactIntegerValue(fields[1]) : std::nullopt;
    // Checked before anything is allocated: a hostile size line must not
    // turn into a huge allocation.
    if (!size || *size < 1 || static_cast<uint64_t>(*size) > LUT3D::kMaximumSize)
        raise(kParserError, "Size parameter is invalid.");
    return static_cast<size_t>(*size);
}

// The last size line before the data wins; without one the cube has 33
// points.
size_t sizeFromHeader(const Lines& headerLines) {
    size_t size = LUTFormatterResolveDAT::kImpliedSize;
    for (std::string_view line : headerLines)
        if (!contains(line, "#") && contains(line, kSizeKeyword)) size = sizeFromLine(line);
    return size;
}

// Reads the data through `feed`, which hands the data section to the entry
// reader. `entriesAtMost` bounds the entries the rest of the file can hold,
// so that a short file claiming a large cube is refused before the cube's
// storage is allocated.
template <class Feed>
LUTPtr readCube(const std::string& formatterID, const Lines& headerLines, size_t entriesAtMost,
                LineNumbering lineNumberOf, Feed feed) {
    const size_t size = sizeFromHeader(headerLines);
    const size_t entries = size * size * size;
    if (entriesAtMost < entries) raise(kParserError, "Incomplete data lines");
    LUTDataLineReader reader({.errorName = kParserError}, entries, std::move(lineNumberOf));
    feed(reader);
    if (reader.count() < entries) raise(kParserError, "Incomplete data lines");
    auto lut =
        std::make_shared<LUT3D>(size, 0.0, 1.0, latticeFromBlueFastestEntries(size, reader.samples(), 3));
    lut->setPassthroughFileOptions(
        Dictionary{{formatterID, Dictionary{{"fileTypeVariant", LUTFormatterResolveDAT::kVariantResolve}}}});
    return lut;
}

} // namespace

LUTFormatterResolveDAT::LUTFormatterResolveDAT(LUTFormatterDescription identity)
    : LUTFormatter([&identity] {
          identity.canRead = true;
          identity.canWrite = true;
          identity.outputType = LUTFormatterOutputType::LUT3D;
          identity.errorNamePrefix = "ResolveDAT";
          // The file has one layout: the writer has nothing to look up in
          // its options.
          identity.writerChecksOptions = false;
          return std::move(identity);
      }()) {}

const LUTFormatterResolveDAT& LUTFormatterResolveDAT::shared() {
    static const LUTFormatterResolveDAT formatter;
    return formatter;
}

Dictionary LUTFormatterResolveDAT::allOptions() const {
    return Dictionary::array({Dictionary{{"fileTypeVariant", kVariantResolve}}});
}

Dictionary LUTFormatterResolveDAT::defaultOptions() const {
    return Dictionary{{formatterID(), Dictionary{{"fileTypeVariant", kVariantResolve}}}};
}

bool LUTFormatterResolveDAT::isValidReaderForURL(const std::filesystem::path& url) const {
    if (!LUTFormatter::isValidReaderForURL(url)) return false;
    // The device DAT file, binary, is not UTF-8.
    const auto contents = UTF8ContentsOfFile(url);
    if (!contents) return false;
    const std::string_view text(contents->data(), contents->size());
    if (contains(text, kSizeKeyword)) return true;
    return isDataLine(LUTLineCursor(text).next().value_or(""), 3);
}

LUTPtr LUTFormatterResolveDAT::LUTFromURL(const std::filesystem::path& url) const {
    // Straight from a large buffer: a 65-point file is several megabytes.
    const LUTCharBuffer contents = contentsOfFile(url);
    return LUTFromTextBytes(std::string_view(contents.data(), contents.size()));
}

LUTPtr LUTFormatterResolveDAT::LUTFromString(std::string_view text) const {
    refuseByteOrderMark(text);
    const auto sections = sectionsAtFirstDataLine(text, 3);
    if (!sections) raise(kParserError, "Couldn't find start of LUT data lines.");
    // Each entry takes at least "0 0 0" and a line end.
    const size_t entriesAtMost = (sections->data.size() + 1) / 6;
    return readCube(formatterID(), sections->headerLines, entriesAtMost, editorLineNumbering(text),
                    [&](LUTDataLineReader& reader) { reader.readSection(sections->data); });
}

LUTPtr LUTFormatterResolveDAT::LUTFromLines(const Lines& lines) const {
    if (!lines.empty()) refuseByteOrderMark(lines.front());
    const size_t firstDataLine = indexOfFirstDataLine(lines, 3, 0);
    if (firstDataLine == kNotFound) raise(kParserError, "Couldn't find start of LUT data lines.");
    const Lines headerLines(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(firstDataLine));
    size_t current = firstDataLine;
    return readCube(
        formatterID(), headerLines, lines.size() - firstDataLine,
        [&current](std::string_view) { return current + 1; },
        [&](LUTDataLineReader& reader) {
            for (; current < lines.size(); ++current)
                reader.readLine(lines[current]);
        });
}

std::string LUTFormatterResolveDAT::writeString(const LUT& lut, const Dictionary&) const {
    const auto* cube = dynamic_cast<const LUT3D*>(&lut);
    if (!cube) raise(kWriterError, "Resolve DAT files hold only 3D LUTs");
    const size_t size = cube->size();
    std::string text =
        size == kImpliedSize ? "" : std::string(kSizeKeyword) + " " + std::to_string(size) + "\n\n";
    text += joinedLinesInParallel(size * size * size, [cube](std::string& line, size_t entry) {
        const LUTColor color = colorOfBlueFastestEntry(*cube, entry);
        appendFixedList(line, {color.red(), color.green(), color.blue()}, 6);
    });
    return text;
}

} // namespace tintwell
