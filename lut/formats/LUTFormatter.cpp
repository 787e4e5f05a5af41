#include "lut/formats/LUTFormatter.h"

#include <algorithm>
#include <cstring>
#include <fstream>

#include "lut/model/LUTException.h"
#include "lut/model/LUTKinds.h"

namespace tintwell {

// --- description ------------------------------------------------------------

Dictionary LUTFormatter::defaultOptions() const {
    // An empty object under the formatter's ID is what optionsAreValid reads as "no options".
    Dictionary options = Dictionary::object();
    options[formatterID()] = Dictionary::object();
    return options;
}

Dictionary LUTFormatter::constantConstraints() const {
    // Inputs are bounded to [0, 1]; outputs are unbounded on both sides.
    return Dictionary{{"inputBounds", {0, 1}}, {"outputBounds", {nullptr, nullptr}}};
}

Dictionary LUTFormatter::constraintsWithOptions(const Dictionary&) const {
    return constantConstraints();
}

bool LUTFormatter::isDestructiveWithOptions(const Dictionary&) const {
    return false;
}

// Extensions {"a", "b"} with the name "X" give "X (.a, .b)".
std::string LUTFormatter::nameWithExtensions() const {
    std::string list;
    for (const auto& extension : fileExtensions())
        list += (list.empty() ? "." : ", .") + extension;
    return formatterName() + " (" + list + ")";
}

LUTFormatterRole LUTFormatter::formatterRole() const {
    if (canRead() && canWrite()) return LUTFormatterRole::ReadAndWrite;
    if (canRead()) return LUTFormatterRole::ReadOnly;
    if (canWrite()) return LUTFormatterRole::WriteOnly;
    return LUTFormatterRole::Neither;
}

bool LUTFormatter::optionsAreValid(const Dictionary& options) const {
    const std::string id = formatterID();
    // The options must be an object holding this formatter's ID. Empty given options pass only
    // when the defaults are empty too. Non-empty options fail when the defaults are empty, and
    // otherwise need a "fileTypeVariant" that some spec in allOptions carries.
    if (!options.is_object() || !options.contains(id)) return false;
    const Dictionary& given = options.at(id);
    const Dictionary defaults = defaultOptions();
    const bool defaultsEmpty = !defaults.contains(id) || defaults.at(id).empty();
    if (given.empty()) return defaultsEmpty;
    if (defaultsEmpty) return false;
    auto variant = given.find("fileTypeVariant");
    if (variant == given.end()) return false;
    const Dictionary specs = allOptions();
    if (!specs.is_array()) return false;
    // When several specs share the variant name the last one counts; any of
    // them existing is all this check asks.
    return std::any_of(specs.begin(), specs.end(), [&](const Dictionary& spec) {
        auto name = spec.find("fileTypeVariant");
        return name != spec.end() && *name == *variant;
    });
}

// --- reading ----------------------------------------------------------------

std::string LUTFormatter::lowercaseExtension(const std::filesystem::path& url) {
    // extension() keeps the dot: "A.CUBE" gives ".CUBE", then "cube"; a name without an extension
    // gives "".
    std::string extension = url.extension().string();
    if (!extension.empty() && extension[0] == '.') extension.erase(0, 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

std::vector<std::string> LUTFormatter::readableFileExtensions() const {
    std::vector<std::string> extensions = fileExtensions();
    extensions.insert(extensions.end(), description_.readOnlyFileExtensions.begin(),
                      description_.readOnlyFileExtensions.end());
    return extensions;
}

bool LUTFormatter::isValidReaderForURL(const std::filesystem::path& url) const {
    if (!canRead()) return false;
    std::error_code error;
    // Directories and missing paths fail here; the error_code overload keeps that from throwing.
    if (!std::filesystem::is_regular_file(url, error)) return false;
    const auto extensions = readableFileExtensions();
    return std::find(extensions.begin(), extensions.end(), lowercaseExtension(url)) != extensions.end();
}

namespace {

// Checked on the length the system reports, before reading: files are read
// whole, so an oversized one would cost its size in memory, and seconds,
// before the parser could refuse it.
void refuseFileAboveSizeLimit(const std::filesystem::path& url, const std::string& errorName) {
    std::error_code error;
    const std::uintmax_t length = std::filesystem::file_size(url, error);
    if (error || length <= kLUTFileSizeLimit) return; // reading reports what is wrong
    raise(errorName, "The file is " + std::to_string(length) + " bytes long, more than the limit of " +
                         std::to_string(kLUTFileSizeLimit) + " bytes.");
}

} // namespace

LUTPtr LUTFormatter::LUTFromURL(const std::filesystem::path& url) const {
    return LUTFromData(bytesOfFile(url));
}

Bytes LUTFormatter::bytesOfFile(const std::filesystem::path& url) const {
    // A Cube reader refuses with "CubeParserError", and the file is never opened.
    refuseFileAboveSizeLimit(url, parserErrorName());
    return readFileBytes(url);
}

LUTCharBuffer LUTFormatter::contentsOfFile(const std::filesystem::path& url) const {
    refuseFileAboveSizeLimit(url, parserErrorName());
    return readFileContents(url);
}

std::optional<LUTCharBuffer> LUTFormatter::UTF8ContentsOfFile(const std::filesystem::path& url) {
    std::error_code error;
    const std::uintmax_t length = std::filesystem::file_size(url, error);
    // Unlike bytesOfFile, an oversized or unsized file gives nothing rather than raising.
    if (error || length > kLUTFileSizeLimit) return std::nullopt;
    try {
        LUTCharBuffer contents = readFileContents(url);
        if (!isValidUTF8(std::string_view(contents.data(), contents.size()))) return std::nullopt;
        return contents;
    } catch (const LUTException&) {
        return std::nullopt;
    }
}

LUTPtr LUTFormatter::LUTFromData(const Bytes& data) const {
    // The bytes are viewed as characters in place, not copied.
    return LUTFromTextBytes(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
}

LUTPtr LUTFormatter::LUTFromTextBytes(std::string_view bytes) const {
    // No lines at all, which differs from empty text: splitLines("") gives one empty line. So a
    // derived LUTFromLines can tell the two apart.
    if (!isValidUTF8(bytes)) return LUTFromLines({});
    return LUTFromString(bytes);
}

LUTPtr LUTFormatter::LUTFromString(std::string_view text) const {
    return LUTFromLines(splitLines(text));
}

LUTPtr LUTFormatter::LUTFromLines(const Lines&) const {
    raiseNotImplemented("LUTFromLines");
}

// --- writing ----------------------------------------------------------------

bool LUTFormatter::isValidWriterForLUTType(const LUT& lut) const {
    // A formatter that can't write rejects every LUT before its output type is checked.
    if (!canWrite()) return false;
    switch (outputType()) {
    case LUTFormatterOutputType::Either:
        return true;
    // By class, so kinds derived from LUT1D or LUT3D qualify too.
    case LUTFormatterOutputType::LUT1D:
        return isLUT1D(lut);
    case LUTFormatterOutputType::LUT3D:
        return isLUT3D(lut);
    // LUTFormatterOutputType::None lands here and accepts nothing.
    default:
        return false;
    }
}

void LUTFormatter::checkWriterOptions(const Dictionary& options) const {
    if (description_.writerChecksOptions && !optionsAreValid(options))
        raisef(writerErrorName(), "Options don't pass the spec: %s", options.dump());
}

bool LUTFormatter::holdsShaperWithOptions(const Dictionary&) const {
    return false;
}

bool LUTFormatter::storesIntegerOutputsWithOptions(const Dictionary&) const {
    return false;
}

// A shaped cube handed to a writer that cannot hold the shaper unconformed
// would have its lattice written over the shaper's domain: merge it here too.
Bytes LUTFormatter::dataFromLUT(const LUT& lut, const Dictionary& options) const {
    // Options are checked before any shaper is merged, so bad options are reported without that
    // work.
    checkWriterOptions(options);
    if (lut.hasShaper() && !holdsShaperWithOptions(options))
        return writeData(*lut.LUTByMergingShaper(), options);
    return writeData(lut, options);
}

std::string LUTFormatter::stringFromLUT(const LUT& lut, const Dictionary& options) const {
    checkWriterOptions(options);
    if (lut.hasShaper() && !holdsShaperWithOptions(options))
        return writeString(*lut.LUTByMergingShaper(), options);
    return writeString(lut, options);
}

Bytes LUTFormatter::writeData(const LUT& lut, const Dictionary& options) const {
    // The default for text formats; the reserve suffices because encoding never grows the text.
    const std::string text = writeString(lut, options);
    Bytes out;
    out.reserve(text.size());
    appendTextBytes(out, text);
    return out;
}

std::string LUTFormatter::writeString(const LUT&, const Dictionary&) const {
    raiseNotImplemented("stringFromLUT:withOptions:");
}

void LUTFormatter::raiseNotImplemented(const char* operation) {
    // The message reads, for example, "\"LUTFormatter LUTFromLines\" Not Implemented".
    raisef("NotImplemented", "\"%s\" Not Implemented", std::string("LUTFormatter ") + operation);
}

// --- text helpers -----------------------------------------------------------

namespace {

template <class Buffer> Buffer readWholeFile(const std::filesystem::path& url) {
    std::ifstream in(url, std::ios::binary);
    if (!in) raise("FileReadError", "Couldn't read the file " + url.string() + ".");
    // The length comes from seeking to the end, so the buffer is allocated once and filled in one
    // read. A failed tellg (-1) or an empty file gives an empty buffer and skips the read.
    in.seekg(0, std::ios::end);
    const auto length = in.tellg();
    in.seekg(0, std::ios::beg);
    Buffer data(length > 0 ? static_cast<size_t>(length) : 0);
    if (!data.empty() &&
        !in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(data.size())))
        raise("FileReadError", "Couldn't read the file " + url.string() + ".");
    return data;
}

} // namespace

Bytes readFileBytes(const std::filesystem::path& url) {
    return readWholeFile<Bytes>(url);
}

LUTCharBuffer readFileContents(const std::filesystem::path& url) {
    return readWholeFile<LUTCharBuffer>(url);
}

void appendTextBytes(Bytes& out, std::string_view text) {
    if (isValidUTF8(text)) {
        out.insert(out.end(), text.begin(), text.end());
        return;
    }
    // Invalid text keeps only its ASCII bytes: "a\xFFb" gives "ab".
    for (unsigned char c : text)
        if (c < 0x80) out.push_back(c);
}

namespace {

// Length in bytes of the line end starting at text[i], or 0.
size_t lineEndLength(std::string_view text, size_t i) {
    const size_t n = text.size();
    const auto c = static_cast<unsigned char>(text[i]);
    // 0x0A to 0x0D are LF, VT, FF and CR; the multibyte checks confirm enough bytes remain before
    // reading them.
    if (c >= 0x0A && c <= 0x0D) return 1;
    if (c == 0xC2 && i + 1 < n && static_cast<unsigned char>(text[i + 1]) == 0x85) return 2; // U+0085
    if (c == 0xE2 && i + 2 < n && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
        (static_cast<unsigned char>(text[i + 2]) == 0xA8 || static_cast<unsigned char>(text[i + 2]) == 0xA9))
        return 3; // U+2028, U+2029
    return 0;
}

// The line end at text[i] with a CR LF pair taken whole.
size_t lineBreakLength(std::string_view text, size_t i) {
    // Only editorLineNumber and replacingLineEnds take CR LF whole; the cursor sees CR and LF as
    // two ends.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') return 2;
    return lineEndLength(text, i);
}

} // namespace

size_t editorLineNumber(std::string_view text, size_t offset) {
    size_t line = 1;
    // Each break before `offset` adds one, and a step of at least 1 moves past ordinary bytes. For
    // "a\r\nb" at offset 3, 'a' steps to 1 and CR LF steps to 3 with the line now 2, so the answer
    // is 2.
    for (size_t i = 0; i < offset && i < text.size();) {
        const size_t length = lineBreakLength(text, i);
        line += length != 0;
        i += std::max<size_t>(length, 1);
    }
    return line;
}

std::string replacingLineEnds(std::string_view text, std::string_view replacement) {
    std::string result;
    result.reserve(text.size());
    // "a\r\nb" with the replacement " " gives "a b", one replacement for the pair.
    for (size_t i = 0; i < text.size();) {
        const size_t length = lineBreakLength(text, i);
        if (length == 0) {
            result += text[i++];
            continue;
        }
        result += replacement;
        i += length;
    }
    return result;
}

std::optional<std::string_view> LUTLineCursor::next() {
    if (finished_) return std::nullopt;
    const size_t n = text_.size();
    // Each line end closes a line, and the next one starts after it. "a\r\nb" gives "a", "", "b"
    // because CR and LF each end a line.
    for (size_t i = start_; i < n; ++i) {
        const size_t endLength = lineEndLength(text_, i);
        if (endLength == 0) continue;
        const std::string_view line = text_.substr(start_, i - start_);
        start_ = i + endLength;
        return line;
    }
    // The rest after the last line end is given once, even when empty: "a\n" gives "a", then "",
    // then nothing.
    finished_ = true;
    return text_.substr(start_);
}

Lines splitLines(std::string_view text) {
    Lines lines;
    LUTLineCursor cursor(text);
    // The views point into `text`, which must outlive the lines.
    while (auto line = cursor.next())
        lines.push_back(*line);
    return lines;
}

} // namespace tintwell
