#include "lut/formats/text/LUTDataLines.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

#include <fast_float/fast_float.h>
#include <tbb/parallel_for.h>

#include "lut/formats/text/LUTNumberText.h"
#include "lut/formats/text/LUTTextFunctions.h"
#include "lut/model/LUTException.h"

namespace tintwell {

LineNumbering editorLineNumbering(std::string_view text) {
    return [text](std::string_view line) {
        return editorLineNumber(text, static_cast<size_t>(line.data() - text.data()));
    };
}

namespace {

constexpr size_t kMaximumFieldCount = kMaximumDataFieldCount;

inline size_t separatorLengthAt(std::string_view line, size_t i) {
    const char c = line[i];
    if (c == ' ' || c == '\t') return 1;
    if (static_cast<unsigned char>(c) < 0x80) return 0;
    return whitespaceSeparatorLength(line, i);
}

inline std::string_view withoutBlanks(std::string_view field) {
    const size_t first = field.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return field.substr(first, field.find_last_not_of(" \t") - first + 1);
}

// Splits a data line into at most kMaximumFieldCount + 1 fields without
// allocating; the count tells an entry from anything else. Runs of
// separators count as one, and leading or trailing ones are ignored, unless
// `keepsEmptyFields`, when every separator splits. A `separator` character
// other than '\0' is the only separator, splits at every occurrence, and
// has blanks trimmed from the fields it separates.
size_t splitDataFields(std::string_view line, std::array<std::string_view, kMaximumFieldCount>& fields,
                       size_t limit, bool keepsEmptyFields, char separator = '\0') {
    size_t count = 0;
    size_t start = 0;
    auto addField = [&](size_t end) {
        if (end == start && !keepsEmptyFields && !separator) return;
        const std::string_view field = line.substr(start, end - start);
        if (count < limit) fields[count] = separator ? withoutBlanks(field) : field;
        ++count;
    };
    for (size_t i = 0; i < line.size() && count <= limit;) {
        const size_t length = separator ? size_t(line[i] == separator) : separatorLengthAt(line, i);
        if (length == 0) {
            ++i;
            continue;
        }
        addField(i);
        i += length;
        start = i;
    }
    if (count <= limit) addField(line.size());
    return count;
}

inline bool isLineEnd(char c) {
    return static_cast<unsigned char>(c - 0x0A) <= 3;
}
inline bool isBlank(char c) {
    return c == ' ' || c == '\t';
}
inline bool endsField(const char* p, const char* end) {
    return p == end || isBlank(*p) || isLineEnd(*p);
}

inline const char* skipBlanks(const char* p, const char* end) {
    while (p < end && isBlank(*p))
        ++p;
    return p;
}

std::optional<double> fieldValue(std::string_view field) {
    return stringIsNumber(field) ? exactNumberValue(field) : std::nullopt;
}

// A field of number characters read whole, as exactNumberValue reads it.
const char* readNumber(const char* p, const char* end, double& value) {
    return readDataField(p, end, value);
}

} // namespace

const char* readOtherNumberField(const char* p, const char* end, double& value) {
    const char* q = p;
    while (q < end && isNumberFieldCharacter(static_cast<unsigned char>(*q)))
        ++q;
    if (q == p || !endsField(q, end)) return nullptr;
    const auto result = fast_float::from_chars(p, q, value);
    if (result.ec != std::errc() || result.ptr != q || !std::isfinite(value)) return nullptr;
    return q;
}

LUTDataLineReader::LUTDataLineReader(LUTDataLineRules rules, size_t capacity, LineNumbering lineNumberOf)
    : rules_(std::move(rules)), capacity_(capacity), lineNumberOf_(std::move(lineNumberOf)) {
    if (rules_.fieldCount == 0 || rules_.fieldCount > kMaximumFieldCount)
        raise("InvalidInputs", "A data line holds one to six fields");
}

void LUTDataLineReader::reserveEntries(size_t entries) {
    entries = std::min(entries, capacity_);
    if (entries * rules_.fieldCount > samples_.size()) samples_.resize(entries * rules_.fieldCount);
}

LUTSampleVector LUTDataLineReader::takeSamples() {
    reserveEntries(capacity_);
    return std::move(samples_);
}

void LUTDataLineReader::store(const double* values) {
    // An entry beyond the LUT is refused here rather than left to the
    // lattice's index check, so the caller sees the format's parser error.
    if (count_ == capacity_) raise(rules_.errorName, "More data lines than the LUT size allows");
    // Lines handed in one by one: grow by doubling, from a small start.
    constexpr size_t kFirstEntries = 4096;
    if ((count_ + 1) * rules_.fieldCount > samples_.size())
        reserveEntries(std::max(kFirstEntries, 2 * count_));
    double* out = samples_.data() + rules_.fieldCount * count_++;
    for (size_t i = 0; i < rules_.fieldCount; ++i)
        out[i] = rules_.truncatesToIntegers ? std::trunc(values[i]) : values[i];
}

void LUTDataLineReader::readLine(std::string_view line) {
    if (line.empty()) return;
    if (rules_.refusesOtherLines) return readStrictLine(line);
    if (std::memchr(line.data(), '#', line.size())) return;
    std::array<std::string_view, kMaximumFieldCount> fields;
    if (splitDataFields(line, fields, rules_.fieldCount, false, rules_.separator) != rules_.fieldCount)
        return;
    // Fields that are not all whole, finite numbers raise: a damaged value
    // must not be read as some other value.
    double values[kMaximumFieldCount];
    for (size_t i = 0; i < rules_.fieldCount; ++i) {
        const auto value = fieldValue(fields[i]);
        if (!value)
            raisef(rules_.errorName, rules_.nanReason.c_str(), static_cast<long long>(lineNumberOf_(line)),
                   std::string(fields[i]));
        values[i] = *value;
    }
    store(values);
}

void LUTDataLineReader::readStrictLine(std::string_view line) {
    std::array<std::string_view, kMaximumFieldCount> fields;
    double values[kMaximumFieldCount];
    bool valid = splitDataFields(line, fields, rules_.fieldCount, !rules_.alignsColumns, rules_.separator) ==
                 rules_.fieldCount;
    for (size_t i = 0; valid && i < rules_.fieldCount; ++i) {
        const auto value = fieldValue(fields[i]);
        valid = value.has_value();
        if (valid) values[i] = *value;
    }
    if (!valid)
        raisef(rules_.errorName, rules_.invalidLineReason.c_str(),
               static_cast<long long>(lineNumberOf_(line)), std::string(line));
    store(values);
}

void LUTDataLineReader::readSection(std::string_view text) {
    // The shortest entry is one digit per field, each followed by a blank or
    // a line end: the text holds no more entries than this, so the storage
    // is sized once, and a full section fills it exactly.
    reserveEntries(count_ + (text.size() + 1) / (2 * rules_.fieldCount));
    if (!isASCII(text) || rules_.separator) {
        // Unicode separators and line ends, or a format's own separator: the
        // general rules only.
        LUTLineCursor cursor(text);
        while (auto line = cursor.next())
            readLine(*line);
        return;
    }
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end) {
        if (isLineEnd(*p)) { // an empty line
            ++p;
            continue;
        }
        const char* lineEnd = readEntryLine(p, end);
        if (!lineEnd) {
            lineEnd = p;
            while (lineEnd < end && !isLineEnd(*lineEnd))
                ++lineEnd;
            readLine(std::string_view(p, static_cast<size_t>(lineEnd - p)));
        }
        p = lineEnd;
    }
}

// A line of exactly fieldCount plain numbers, stored; returns where the line
// ends. Nothing is stored and nullptr returned for any other line, which then
// goes to readLine.
const char* LUTDataLineReader::readEntryLine(const char* p, const char* end) {
    // Single separators only, where a strict format does not align columns.
    const bool strict = rules_.refusesOtherLines && !rules_.alignsColumns;
    double values[kMaximumFieldCount];
    if (!strict) p = skipBlanks(p, end);
    for (size_t i = 0; i < rules_.fieldCount; ++i) {
        if (i != 0) {
            if (p == end || !isBlank(*p)) return nullptr;
            ++p;
            if (!strict) p = skipBlanks(p, end);
        }
        if (!(p = readNumber(p, end, values[i]))) return nullptr;
    }
    if (!strict) p = skipBlanks(p, end);
    if (p != end && !isLineEnd(*p)) return nullptr;
    store(values);
    return p;
}

std::optional<LUTTextSections> sectionsAtFirstDataLine(std::string_view text, size_t fieldCount) {
    LUTTextSections sections;
    LUTLineCursor cursor(text);
    while (auto line = cursor.next()) {
        if (!isDataLine(*line, fieldCount)) {
            sections.headerLines.push_back(*line);
            continue;
        }
        sections.firstDataLine = *line;
        sections.data = text.substr(static_cast<size_t>(line->data() - text.data()));
        return sections;
    }
    return std::nullopt;
}

LUTLattice latticeFromBlueFastestEntries(size_t size, const LUTSampleVector& samples, size_t stride,
                                         size_t offset) {
    LUTSampleVector values(3 * size * size * size);
    // Blue-fastest entry n sits at storage point r + g S + b S^2.
    tbb::parallel_for(size_t{0}, size, [&](size_t r) {
        for (size_t g = 0; g < size; ++g)
            for (size_t b = 0; b < size; ++b) {
                const double* in = samples.data() + ((r * size + g) * size + b) * stride + offset;
                double* out = values.data() + 3 * ((b * size + g) * size + r);
                out[0] = in[0], out[1] = in[1], out[2] = in[2];
            }
    });
    return LUTLattice(size, std::move(values));
}

void divideSamplesBy(LUTSampleVector& samples, double maximum) {
    for (double& value : samples)
        value /= maximum;
}

void appendRoundedInteger(std::string& text, double value, double maximum, size_t width) {
    constexpr double kLimit = 9.0e18;
    const auto integer = static_cast<long long>(std::clamp(std::round(value * maximum), -kLimit, kLimit));
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, integer).ptr;
    const auto length = static_cast<size_t>(end - digits);
    if (length < width) text.append(width - length, ' ');
    text.append(digits, length);
}

std::string joinedLinesInParallel(size_t count, const std::function<void(std::string&, size_t)>& appendLine) {
    constexpr size_t kLinesPerPiece = 16384;
    std::vector<std::string> pieces((count + kLinesPerPiece - 1) / kLinesPerPiece);
    tbb::parallel_for(size_t{0}, pieces.size(), [&](size_t piece) {
        const size_t begin = piece * kLinesPerPiece, end = std::min(count, begin + kLinesPerPiece);
        std::string& text = pieces[piece];
        for (size_t line = begin; line < end; ++line) {
            if (line != 0) text += '\n';
            appendLine(text, line);
        }
    });
    size_t length = 0;
    for (const auto& piece : pieces)
        length += piece.size();
    std::string text;
    text.reserve(length);
    for (const auto& piece : pieces)
        text += piece;
    return text;
}

} // namespace tintwell
