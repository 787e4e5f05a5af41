#include "lut/formats/formatters/LUTFormatterIridasLook.h"

#include <array>
#include <cmath>
#include <cstring>
#include <optional>

#include <tbb/parallel_for.h>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "lut/formats/text/LUTNumberText.h"
#include "lut/formats/text/LUTXMLDocument.h"
#include "lut/model/LUT3D.h"
#include "lut/model/LUTException.h"

namespace tintwell {

namespace {

constexpr const char* kParserError = "IridasLookParserError";
// Hex digits per sample: the four bytes of a 32-bit float.
constexpr size_t kDigitsPerSample = 8;

// What each byte of the data text is: a digit's value, a character the
// format ignores (blanks and the quotes around the data), or neither.
constexpr uint8_t kIgnored = 0xFE, kForeign = 0xFF;
constexpr std::array<uint8_t, 256> kHexTable = [] {
    std::array<uint8_t, 256> table{};
    table.fill(kForeign);
    for (int c = '0'; c <= '9'; ++c)
        table[static_cast<size_t>(c)] = static_cast<uint8_t>(c - '0');
    for (int c = 'a'; c <= 'f'; ++c)
        table[static_cast<size_t>(c)] = static_cast<uint8_t>(c - 'a' + 10);
    for (int c = 'A'; c <= 'F'; ++c)
        table[static_cast<size_t>(c)] = static_cast<uint8_t>(c - 'A' + 10);
    for (char c : {' ', '\t', '\n', '\r', '"', '\''})
        table[static_cast<unsigned char>(c)] = kIgnored;
    return table;
}();

pugi::xml_node onlyChild(const pugi::xml_node& parent, const char* name) {
    const pugi::xml_node child = parent.child(name);
    if (child && child.next_sibling(name))
        raisef(kParserError, "The %s element has more than one \"%s\" element.", parent.name(), name);
    return child;
}

pugi::xml_node requiredChild(const pugi::xml_node& parent, const char* name) {
    const pugi::xml_node child = onlyChild(parent, name);
    if (!child) raisef(kParserError, "The %s element has no \"%s\" element.", parent.name(), name);
    return child;
}

// A mask limits the look to part of the picture, which a cube can't.
void refuseMask(const pugi::xml_node& root) {
    for (const pugi::xml_node mask : root.children("mask"))
        if (mask.find_child([](const pugi::xml_node& node) { return node.type() == pugi::node_element; }))
            raise(kParserError, "The look has a mask, which limits it to part of the picture; a LUT can't "
                                "hold that.");
}

// Checked before anything is allocated.
size_t sizeOf(const pugi::xml_node& lutElement) {
    const std::string_view raw = requiredChild(lutElement, "size").text().get();
    std::string_view text = raw;
    const size_t first = text.find_first_not_of(" \t\r\n\"'");
    text = first == std::string_view::npos ? std::string_view() : text.substr(first);
    text = text.substr(0, text.find_last_not_of(" \t\r\n\"'") + 1);
    const auto size = exactIntegerValue(text);
    if (!size || *size < 2 || static_cast<uint64_t>(*size) > LUT3D::kMaximumSize)
        raisef(kParserError, "Invalid LUT size \"%s\" (2 to %zu only).", std::string(text),
               LUT3D::kMaximumSize);
    return static_cast<size_t>(*size);
}

// A stretch of the data text and the offset in the file where it starts,
// for line numbers.
struct DataPiece {
    std::string_view text;
    size_t offset = 0;
};
using DataText = std::vector<DataPiece>;

// The text nodes of the data element, in order. A child element would be
// data of its own.
DataText dataTextOf(const pugi::xml_node& dataElement) {
    DataText data;
    for (const pugi::xml_node node : dataElement.children()) {
        if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata)
            data.push_back({node.value(), static_cast<size_t>(std::max<ptrdiff_t>(node.offset_debug(), 0))});
        else if (node.type() == pugi::node_element)
            raisef(kParserError, "The data element holds a \"%s\" element; it holds hex text only.",
                   node.name());
    }
    return data;
}

// The data cut into stretches of about this many characters, counted and
// decoded at the same time.
constexpr size_t kChunkLength = size_t(1) << 18;

DataText chunksOf(const DataText& data) {
    DataText chunks;
    for (const DataPiece& piece : data)
        for (size_t start = 0; start < piece.text.size(); start += kChunkLength)
            chunks.push_back({piece.text.substr(start, kChunkLength), piece.offset + start});
    return chunks;
}

struct ChunkCount {
    size_t digits = 0;
    // Offset in the chunk of the first character that is no hex digit.
    size_t foreign = std::string_view::npos;
};

#ifdef __SSE2__
// Sixteen characters at a time: digits counted, anything neither a digit
// nor ignored noted.
struct VectorCount {
    uint32_t digits = 0;
    bool foreign = false;
};

VectorCount countOfVectors(const unsigned char* bytes, size_t length) {
    const auto within = [](__m128i v, char low, char span) {
        const __m128i shifted = _mm_sub_epi8(v, _mm_set1_epi8(low));
        return _mm_cmpeq_epi8(_mm_subs_epu8(shifted, _mm_set1_epi8(span)), _mm_setzero_si128());
    };
    const auto is = [](__m128i v, char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); };
    VectorCount count;
    __m128i foreign = _mm_setzero_si128();
    // Per-byte tallies of digits (a digit's mask is -1), summed before a
    // byte can overflow.
    __m128i tally = _mm_setzero_si128();
    unsigned rounds = 0;
    const auto flush = [&] {
        const __m128i sums = _mm_sad_epu8(tally, _mm_setzero_si128());
        count.digits += static_cast<uint32_t>(_mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4));
        tally = _mm_setzero_si128(), rounds = 0;
    };
    for (size_t i = 0; i + 16 <= length; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
        const __m128i digit =
            _mm_or_si128(within(v, '0', 9), within(_mm_or_si128(v, _mm_set1_epi8(0x20)), 'a', 5));
        const __m128i ignored =
            _mm_or_si128(_mm_or_si128(_mm_or_si128(is(v, ' '), is(v, '\n')), is(v, '"')),
                         _mm_or_si128(_mm_or_si128(is(v, '\t'), is(v, '\r')), is(v, '\'')));
        foreign = _mm_or_si128(foreign, _mm_andnot_si128(_mm_or_si128(digit, ignored), _mm_set1_epi8(-1)));
        tally = _mm_sub_epi8(tally, digit);
        if (++rounds == 255) flush();
    }
    flush();
    count.foreign = _mm_movemask_epi8(foreign) != 0;
    return count;
}
#endif

ChunkCount countOf(std::string_view text) {
    ChunkCount count;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    size_t start = 0;
    bool foreign = false;
#ifdef __SSE2__
    const VectorCount vectors = countOfVectors(bytes, text.size());
    count.digits = vectors.digits;
    foreign = vectors.foreign;
    start = text.size() / 16 * 16;
#endif
    for (size_t i = start; i < text.size(); ++i) {
        const uint8_t kind = kHexTable[bytes[i]];
        count.digits += kind < 16;
        foreign |= kind == kForeign;
    }
    if (foreign)
        for (size_t i = 0; i < text.size(); ++i)
            if (kHexTable[static_cast<unsigned char>(text[i])] == kForeign) {
                count.foreign = i;
                break;
            }
    return count;
}

// The digits each chunk holds, raising for the first character that is no
// hex digit.
std::vector<size_t> digitsPerChunk(std::string_view fileText, const DataText& chunks) {
    std::vector<ChunkCount> counts(chunks.size());
    tbb::parallel_for(size_t{0}, chunks.size(), [&](size_t k) { counts[k] = countOf(chunks[k].text); });
    std::vector<size_t> digits;
    for (size_t k = 0; k < chunks.size(); ++k) {
        if (counts[k].foreign != std::string_view::npos) {
            const size_t offset = chunks[k].offset + counts[k].foreign;
            raisef(kParserError, "Line %zu: the data holds \"%c\", which is not a hex digit.",
                   editorLineNumber(fileText, offset), chunks[k].text[counts[k].foreign]);
        }
        digits.push_back(counts[k].digits);
    }
    return digits;
}

// Digits come in byte pairs, high nibble first; the bytes are little-endian.
// Eight hex digits, the first in the lowest byte, as the float's bits: each
// digit's value is its low nibble, plus 9 for the letters (bit 6 set);
// pairs make the bytes, high nibble first, the first pair the lowest byte.
inline uint32_t bitsOfHexWord(uint64_t x) {
    constexpr uint64_t kOnes = 0x0101010101010101ULL;
    const uint64_t values = (x & 0x0F * kOnes) + 9 * ((x >> 6) & kOnes);
    uint64_t bytes = (values & 0x00FF00FF00FF00FFULL) << 4 | ((values >> 8) & 0x00FF00FF00FF00FFULL);
    bytes = (bytes | bytes >> 8) & 0x0000FFFF0000FFFFULL;
    return static_cast<uint32_t>(bytes | bytes >> 16);
}

inline uint32_t bitsOfDigits(const uint32_t (&d)[kDigitsPerSample]) {
    return (d[0] << 4 | d[1]) | (d[2] << 4 | d[3]) << 8 | (d[4] << 4 | d[5]) << 16 | (d[6] << 4 | d[7]) << 24;
}

// Reads hex digits across the chunks from a given one on, skipping what the
// format ignores.
class DigitCursor {
  public:
    DigitCursor(const DataText& chunks, size_t chunk) : chunks_(chunks), chunk_(chunk) {}
    bool inChunk(size_t chunk) {
        skipIgnored();
        return chunk_ == chunk && position_ < chunks_[chunk_].text.size();
    }
    // The next digit's value; the caller knows there is one (counted).
    uint32_t next() {
        skipIgnored();
        return kHexTable[static_cast<unsigned char>(chunks_[chunk_].text[position_++])];
    }
    // Decodes the samples of eight digits in a row that follow in the
    // current chunk, while it is `chunk`, into `samples` from `sample` on;
    // stops at a sample broken by blanks or by the chunk's end. Only called
    // once the data is known to hold digits and ignored characters alone:
    // the ignored ones all lie below "0", the digits at or above it, so eight
    // bytes are tested and converted at once.
    void decodeRows(size_t chunk, LUTSampleVector& samples, size_t& sample);

  private:
    void skipIgnored() {
        while (chunk_ < chunks_.size()) {
            const std::string_view text = chunks_[chunk_].text;
            while (position_ < text.size() && kHexTable[static_cast<unsigned char>(text[position_])] >= 16)
                ++position_;
            if (position_ < text.size()) return;
            ++chunk_, position_ = 0;
        }
    }

    const DataText& chunks_;
    size_t chunk_;
    size_t position_ = 0;
};

void storeSample(LUTSampleVector& samples, size_t sample, uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    if (!std::isfinite(f)) raisef(kParserError, "Sample %zu of the data is not a finite number.", sample + 1);
    samples[sample] = static_cast<double>(f);
}

void DigitCursor::decodeRows(size_t chunk, LUTSampleVector& samples, size_t& sample) {
    if (chunk_ != chunk) return;
    constexpr uint64_t kOnes = 0x0101010101010101ULL;
    const std::string_view text = chunks_[chunk_].text;
    const char* p = text.data() + position_;
    const char* const end = text.data() + text.size();
    while (sample < samples.size()) {
        while (p < end && static_cast<unsigned char>(*p) < '0')
            ++p;
        if (end - p < static_cast<ptrdiff_t>(kDigitsPerSample)) break;
        uint64_t x;
        std::memcpy(&x, p, sizeof x);
        if (((x - '0' * kOnes) & ~x & 0x80 * kOnes) != 0) break;
        storeSample(samples, sample++, bitsOfHexWord(x));
        p += kDigitsPerSample;
    }
    position_ = static_cast<size_t>(p - text.data());
}

// Decodes the samples whose first digit lies in chunk `k`, which starts at
// digit `firstDigit` of the data; the last may run on into the next chunks.
void decodeChunk(const DataText& chunks, size_t k, size_t firstDigit, LUTSampleVector& samples) {
    DigitCursor cursor(chunks, k);
    // Digits of a sample the chunks before began.
    for (size_t skip = (kDigitsPerSample - firstDigit % kDigitsPerSample) % kDigitsPerSample; skip > 0;
         --skip) {
        if (!cursor.inChunk(k)) return;
        cursor.next();
    }
    size_t sample = (firstDigit + kDigitsPerSample - 1) / kDigitsPerSample;
    uint32_t digits[kDigitsPerSample];
    while (sample < samples.size() && cursor.inChunk(k)) {
        cursor.decodeRows(k, samples, sample);
        if (sample == samples.size() || !cursor.inChunk(k)) break;
        for (uint32_t& digit : digits)
            digit = cursor.next();
        storeSample(samples, sample++, bitsOfDigits(digits));
    }
}

LUTSampleVector decodedSamples(const DataText& chunks, const std::vector<size_t>& digits, size_t count) {
    std::vector<size_t> firstDigits(chunks.size());
    for (size_t k = 1; k < chunks.size(); ++k)
        firstDigits[k] = firstDigits[k - 1] + digits[k - 1];
    LUTSampleVector samples(count);
    tbb::parallel_for(size_t{0}, chunks.size(),
                      [&](size_t k) { decodeChunk(chunks, k, firstDigits[k], samples); });
    return samples;
}

LUTLattice latticeOf(std::string_view fileText, size_t size, const DataText& data) {
    const DataText chunks = chunksOf(data);
    const std::vector<size_t> perChunk = digitsPerChunk(fileText, chunks);
    size_t digits = 0;
    for (size_t n : perChunk)
        digits += n;
    if (digits % kDigitsPerSample != 0)
        raisef(kParserError,
               "The data holds %zu hex digits, which is not a whole number of samples (8 digits each).",
               digits);
    const size_t expected = 3 * size * size * size;
    if (digits / kDigitsPerSample != expected)
        raisef(kParserError, "The data holds %zu samples where a cube of %zu points per axis needs %zu.",
               digits / kDigitsPerSample, size, expected);
    // The file's order, red fastest, is the lattice's own.
    return LUTLattice(size, decodedSamples(chunks, perChunk, expected));
}

pugi::xml_node lutElementOf(const pugi::xml_node& root) {
    if (std::string_view(root.name()) != "look")
        raisef(kParserError, "The root element is \"%s\", not \"look\".", root.name());
    refuseMask(root);
    const pugi::xml_node lutElement = onlyChild(root, "LUT");
    if (!lutElement)
        raise(kParserError, "The look has no LUT element: its shaders were not baked into a cube.");
    return lutElement;
}

// The whole document parsed, the data as its text nodes.
LUTLattice latticeOfDocument(std::string_view text) {
    pugi::xml_document document;
    parseXMLFileOrRaise(document, text, kParserError);
    const pugi::xml_node lutElement = lutElementOf(document.document_element());
    const size_t size = sizeOf(lutElement);
    return latticeOf(text, size, dataTextOf(requiredChild(lutElement, "data")));
}

// The data text is nearly the whole file. Where it is plain text (no markup,
// no references) it is cut out and the rest, a few hundred bytes, parsed:
// the data element found there must be the one the cut was made at. Any
// other file, and any damage, goes the whole document's way, which names
// what is wrong where it is.
std::optional<LUTLattice> latticeOfDocumentWithoutData(std::string_view text) {
    constexpr std::string_view kDataTag = "<data>";
    const size_t tag = text.find(kDataTag);
    if (tag == std::string_view::npos) return std::nullopt;
    const size_t start = tag + kDataTag.size(), end = text.find('<', start);
    if (end == std::string_view::npos || text.substr(start, end - start).find('&') != std::string_view::npos)
        return std::nullopt;
    const std::string rest = std::string(text.substr(0, start)) + std::string(text.substr(end));
    pugi::xml_document document;
    if (!parseXML(document, rest)) return std::nullopt;
    parseXMLFileOrRaise(document, rest, kParserError);
    const pugi::xml_node lutElement = lutElementOf(document.document_element());
    const pugi::xml_node data = requiredChild(lutElement, "data");
    // An element's offset is that of its name, after the "<".
    if (data.offset_debug() != static_cast<ptrdiff_t>(tag + 1) || data.first_child()) return std::nullopt;
    const size_t size = sizeOf(lutElement);
    return latticeOf(text, size, {{text.substr(start, end - start), start}});
}

} // namespace

const LUTFormatterIridasLook& LUTFormatterIridasLook::shared() {
    static const LUTFormatterIridasLook formatter;
    return formatter;
}

Dictionary LUTFormatterIridasLook::allOptions() const {
    return Dictionary::array({Dictionary{{"fileTypeVariant", kVariantIridas}}});
}

Dictionary LUTFormatterIridasLook::defaultOptions() const {
    return Dictionary{{formatterID(), Dictionary{{"fileTypeVariant", kVariantIridas}}}};
}

LUTPtr LUTFormatterIridasLook::LUTFromURL(const std::filesystem::path& url) const {
    const LUTCharBuffer contents = contentsOfFile(url);
    return LUTFromText(std::string_view(contents.data(), contents.size()));
}

LUTPtr LUTFormatterIridasLook::LUTFromData(const Bytes& data) const {
    return LUTFromText(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
}

LUTPtr LUTFormatterIridasLook::LUTFromText(std::string_view text) const {
    std::optional<LUTLattice> direct = latticeOfDocumentWithoutData(text);
    LUTLattice lattice = direct ? std::move(*direct) : latticeOfDocument(text);
    const size_t size = lattice.size();
    auto lut = std::make_shared<LUT3D>(size, 0.0, 1.0, std::move(lattice));
    lut->setPassthroughFileOptions(defaultOptions());
    return lut;
}

} // namespace tintwell
