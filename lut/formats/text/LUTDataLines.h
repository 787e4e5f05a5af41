// The data section of the text LUT formats: lines of a fixed number of
// numbers, one entry per line. Every text reader goes through this reader,
// which walks ASCII text without splitting it into lines first and reads the
// usual fields ("-0.123456", "4095") exactly without a general parser; the
// writers share the parallel line builder.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lut/formats/LUTFormatter.h"
#include "lut/model/LUT3D.h"

namespace tintwell {

// The 1-based line number of a line (a view into the text being read), as
// an editor shows it. Used only for error messages.
using LineNumbering = std::function<size_t(std::string_view line)>;
LineNumbering editorLineNumbering(std::string_view text);

// How one format's data lines look and what it says about bad ones.
struct LUTDataLineRules {
    // One to kMaximumDataFieldCount.
    size_t fieldCount = 3;
    // Fields are split at runs of whitespace by default. A separator
    // character instead splits at each of its occurrences, so an empty field
    // counts ("1,,2" is three fields), and blanks around a field are dropped.
    char separator = '\0';
    // Integer formats: each value is truncated toward zero ("1023.7" is 1023).
    bool truncatesToIntegers = false;
    // The format's parser error name, and the reason for a data line whose
    // fields are not all finite numbers; "%i" is the line number, "%2$s" may
    // quote the first field that is not a number.
    std::string errorName{};
    std::string nanReason = "NaN detected at line %i";
    // By default empty lines, comment lines ("#") and lines of another field
    // count are skipped. A strict format instead refuses every non-empty line
    // that is not `fieldCount` numbers split by single separators, with
    // `invalidLineReason` ("%i" the line number, "%s" the line).
    bool refusesOtherLines = false;
    std::string invalidLineReason{};
    // A strict format whose columns may be aligned with blanks: a run of
    // blanks separates as one, and blanks at either end of a line are
    // dropped. The line must still hold exactly `fieldCount` numbers.
    bool alignsColumns = false;
};

inline constexpr size_t kMaximumDataFieldCount = 6;

// Whether a field of ASCII text ends at p: at `end`, a blank or a line end.
inline bool dataFieldEndsAt(const char* p, const char* end) {
    return p == end || *p == ' ' || *p == '\t' || static_cast<unsigned char>(*p - 0x0A) <= 3;
}

// The usual field, "-?digits.digits" with up to 15 digits, converted exactly:
// the digits as an integer and the power of ten are both exact doubles, so
// one correctly rounded division gives the same value as any correct reader.
// Returns where it ends; nullptr for other fields. Inline, as it is what the
// time of reading a text LUT goes to.
inline const char* readPlainDecimal(const char* p, const char* end, double& value) {
    static constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                              1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const bool negative = p < end && *p == '-';
    const char* q = p + negative;
    uint64_t digits = 0;
    int count = 0, decimals = 0;
    auto readDigits = [&] {
        for (; q < end && static_cast<unsigned char>(*q - '0') <= 9; ++q, ++count)
            digits = digits * 10 + static_cast<unsigned>(*q - '0');
    };
    readDigits();
    if (q < end && *q == '.') {
        ++q;
        const int before = count;
        readDigits();
        decimals = count - before;
    }
    if (count == 0 || count > 15 || !dataFieldEndsAt(q, end)) return nullptr;
    const double magnitude = static_cast<double>(digits) / kPowersOfTen[decimals];
    value = negative ? -magnitude : magnitude;
    return q;
}

// Any other field of number characters, read whole as exactNumberValue reads
// it; nullptr when it is not a finite number.
const char* readOtherNumberField(const char* p, const char* end, double& value);

// One number field of ASCII text at p, read as the data line reader reads
// it; it must end at a blank, a line end or `end`. Returns where it ends, or
// nullptr when the field is not a finite number. For readers whose lines
// hold more than numbers in a row.
inline const char* readDataField(const char* p, const char* end, double& value) {
    if (const char* q = readPlainDecimal(p, end, value)) return q;
    return readOtherNumberField(p, end, value);
}

// Collects the entries of a data section, in file order: `fieldCount` values
// per entry. An entry beyond `capacity` raises the format's parser error.
// Storage grows with the entries read, never ahead of what the text can
// hold: a short file claiming a huge LUT costs no more than its own data.
class LUTDataLineReader {
  public:
    LUTDataLineReader(LUTDataLineRules rules, size_t capacity, LineNumbering lineNumberOf);

    size_t count() const { return count_; }
    // The entries read: at least count() * fieldCount values.
    const LUTSampleVector& samples() const { return samples_; }
    // capacity * fieldCount values, those of entries never read 0.
    LUTSampleVector takeSamples();

    // One line, by the rules.
    void readLine(std::string_view line);
    // The text from the first data line to the end. The fast path over ASCII
    // text gives the same results as readLine for every line.
    void readSection(std::string_view text);

  private:
    void store(const double* values);
    // Room for `entries` entries in all, never more than the capacity.
    void reserveEntries(size_t entries);
    void readStrictLine(std::string_view line);
    const char* readEntryLine(const char* p, const char* end);

    LUTDataLineRules rules_;
    LUTSampleVector samples_;
    size_t count_ = 0;
    size_t capacity_;
    LineNumbering lineNumberOf_;
};

// A text split at its first data line of `fieldCount` fields (as
// isDataLine judges it): the lines before it, that line, and the text from it
// to the end. Nothing when no line is a data line.
struct LUTTextSections {
    Lines headerLines;
    std::string_view firstDataLine;
    std::string_view data;
};
std::optional<LUTTextSections> sectionsAtFirstDataLine(std::string_view text, size_t fieldCount);

// Lattice storage (red fastest) from entries whose blue index varies fastest
// (entry n is red n / S^2, green (n mod S^2) / S, blue n mod S): the three
// channels of entry n start at samples[n * stride + offset].
LUTLattice latticeFromBlueFastestEntries(size_t size, const LUTSampleVector& samples, size_t stride,
                                         size_t offset = 0);

// The colour of entry n in blue-fastest file order; a point never set is
// black.
inline LUTColor colorOfBlueFastestEntry(const LUT3D& lut, size_t n) {
    const size_t size = lut.size();
    const double* p = lut.latticeArray().pointer(n / (size * size), (n / size) % size, n % size);
    return std::isnan(p[0]) ? LUTColor(0, 0, 0) : LUTColor(p[0], p[1], p[2]);
}

// Integer formats store e / M for a stored integer e, M standing for 1.0.
void divideSamplesBy(LUTSampleVector& samples, double maximum);
// The integer a value is written as, value * maximum rounded to the nearest
// integer (halves away from zero), padded on the left with spaces to `width`
// characters. Values beyond any bit depth saturate rather than overflow.
void appendRoundedInteger(std::string& text, double value, double maximum, size_t width = 0);

// `count` lines written by appendLine(text, index), joined by "\n" without
// one after the last. Long lists are written in pieces on all cores: number
// text is the costly part of writing a LUT.
std::string joinedLinesInParallel(size_t count, const std::function<void(std::string&, size_t)>& appendLine);

} // namespace tintwell
