#include "lut/formats/formatters/LUTFormatter3DL.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "lut/formats/text/LUTDataLines.h"
#include "lut/formats/text/LUTMetadataFormatter.h"
#include "lut/formats/text/LUTNumberText.h"
#include "lut/formats/text/LUTTextFunctions.h"
#include "lut/model/LUT3D.h"
#include "lut/model/LUTException.h"

namespace tintwell {

namespace {

constexpr const char* kParserError = "3DLParserError";
constexpr const char* kWriterError = "3DLWriterError";
constexpr const char* kOptionsKey = "3dl";

// A shaper ending in 1023 is a Flame or legacy header; its 3D data were
// traditionally 12-bit. The data decide in the end (see below).
constexpr int64_t kShaperMaximum = 1023;
constexpr int64_t kFlameAssumedMaximum = 4095;

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

bool isCommentLine(std::string_view line) {
    const size_t first = line.find_first_not_of(" \t");
    return first != std::string_view::npos && line[first] == '#';
}

// --- header -----------------------------------------------------------------

struct Header3DL {
    size_t size = 0;
    int64_t maximumOutput = 0;
    std::string variant;

    bool isAssimilate() const { return variant == LUTFormatter3DL::kVariantAssimilate; }
};

[[noreturn]] void raiseInvalidHeader() {
    raise(kParserError, "Size or Max Output invalid.");
}

// "Mesh <i> <o>": 2^i + 1 points per axis, output maximum 2^o - 1 (Lustre).
Header3DL headerFromMeshLine(std::string_view line) {
    const auto fields = componentsSeparatedByWhitespace(line);
    if (fields.size() < 3) raiseInvalidHeader();
    const auto sizeExponent = exactIntegerValue(fields[1]);
    const auto depth = exactIntegerValue(fields[2]);
    // Both are checked before anything is allocated or shifted: a hostile
    // Mesh line must not ask for a huge lattice.
    if (!sizeExponent || *sizeExponent < 0 ||
        (int64_t{1} << std::min<int64_t>(*sizeExponent, 16)) + 1 > static_cast<int64_t>(LUT3D::kMaximumSize))
        raiseInvalidHeader();
    if (!depth || *depth < 1 || *depth > 32) raiseInvalidHeader();
    return {(size_t{1} << *sizeExponent) + 1, (int64_t{1} << *depth) - 1, LUTFormatter3DL::kVariantLustre};
}

// The shaper line: one input code value per lattice point, the last one the
// input maximum. Its count gives the size, its look the flavour.
Header3DL headerFromShaperLine(std::string_view line) {
    const auto fields = whitespaceComponents(line);
    if (fields.size() > LUT3D::kMaximumSize) raiseInvalidHeader();
    Header3DL header{fields.size(), integerValue(fields.back()), ""};
    if (contains(fields.front(), ".")) {
        header.variant = LUTFormatter3DL::kVariantAssimilate;
        return header;
    }
    // An integer shaper's last code is the input maximum, and nothing else.
    if (!exactIntegerValue(fields.back())) raiseInvalidHeader();
    if (header.maximumOutput != kShaperMaximum)
        header.variant = LUTFormatter3DL::kVariantNuke;
    else {
        header.maximumOutput = kFlameAssumedMaximum;
        const bool legacySize = header.size == 17 || header.size == 33 || header.size == 65;
        header.variant = legacySize ? LUTFormatter3DL::kVariantLegacy : LUTFormatter3DL::kVariantFlame;
    }
    return header;
}

Header3DL readHeader(const Lines& headerLines) {
    Header3DL header;
    for (std::string_view line : headerLines) {
        // A comment may mention a mesh ("# Mesh by ..."): only a keyword line
        // decides, or a written description could spoil its own file.
        if (contains(line, "Mesh") && !isCommentLine(line)) {
            header = headerFromMeshLine(line);
            break;
        }
        if (!contains(line, "#") && contains(line, "0")) {
            header = headerFromShaperLine(line);
            break;
        }
    }
    if (header.size == 0 || (!header.isAssimilate() && header.maximumOutput <= 0)) raiseInvalidHeader();
    return header;
}

// The header's depth is not to be trusted: Nuke's exports for Flame write
// 10-bit data under a 10-bit shaper, Lustre files hold 12-bit data under a
// 16-bit Mesh line and the other way round. Like OpenColorIO, take the depth
// from the largest value: the smallest of the bit depths 8, 10, 12 and 16
// (14 is not used in practice) whose white, doubled, still holds it, so
// outputs up to twice the white of their depth read right. A data set too dark to tell (peers
// refuse it as "not a 3DL file") keeps the header's depth.
int64_t integerMaximumOfData(const LUTSampleVector& integers, int64_t headerMaximum) {
    constexpr double kLowestTellingValue = 128;
    const double largest = integers.empty() ? 0.0 : *std::max_element(integers.begin(), integers.end());
    if (largest < kLowestTellingValue) return headerMaximum;
    for (const int64_t depth : {8, 10, 12}) {
        const int64_t maximumCode = (int64_t{1} << depth) - 1;
        if (largest <= static_cast<double>(2 * maximumCode + 1)) return maximumCode;
    }
    return 65535;
}

Dictionary passthroughOptions(const Header3DL& header) {
    Dictionary options{{"fileTypeVariant", header.variant}};
    if (!header.isAssimilate()) options["integerMaxOutput"] = header.maximumOutput;
    options["lutSize"] = header.size;
    return options;
}

// Reads the header, then the data through `feed`, which hands the data
// section to the entry reader.
template <class Feed> LUTPtr read3DL(const Lines& headerLines, LineNumbering lineNumberOf, Feed feed) {
    Dictionary comments = LUTMetadataFormatter::metadataAndDescriptionFromLines(headerLines);
    Header3DL header = readHeader(headerLines);
    const size_t n = header.size;
    LUTDataLineReader reader(
        {.fieldCount = 3, .truncatesToIntegers = !header.isAssimilate(), .errorName = kParserError},
        n * n * n, std::move(lineNumberOf));
    feed(reader);
    // A lattice left partly unset is not the file's LUT.
    if (reader.count() < n * n * n) raise(kParserError, "Incomplete data lines");
    LUTSampleVector samples = reader.takeSamples();
    if (!header.isAssimilate()) {
        header.maximumOutput = integerMaximumOfData(samples, header.maximumOutput);
        divideSamplesBy(samples, static_cast<double>(header.maximumOutput));
    }
    auto lut = std::make_shared<LUT3D>(n, 0.0, 1.0, latticeFromBlueFastestEntries(n, samples, 3));
    lut->setDescriptionText(comments["description"].get<std::string>());
    lut->setMetadata(std::move(comments["metadata"]));
    lut->setPassthroughFileOptions(Dictionary{{kOptionsKey, passthroughOptions(header)}});
    return lut;
}

} // namespace

const LUTFormatter3DL& LUTFormatter3DL::shared() {
    static const LUTFormatter3DL formatter;
    return formatter;
}

Dictionary LUTFormatter3DL::allOptions() const {
    const OrderedDictionary tenBit{{"10-bit", 1023}}, twelveBit{{"12-bit", 4095}},
        sixteenBit{{"16-bit", 65535}};
    const OrderedDictionary oddSizes{{"17", 17}, {"33", 33}, {"65", 65}};
    const OrderedDictionary evenSizes{{"32", 32}, {"64", 64}};
    auto depths = [](std::initializer_list<const OrderedDictionary*> choices) {
        OrderedDictionary merged = OrderedDictionary::object();
        for (const auto* choice : choices)
            merged.update(*choice);
        return merged;
    };
    return Dictionary::array({
        Dictionary{{"fileTypeVariant", kVariantLustre},
                   {"integerMaxOutput", depths({&twelveBit, &sixteenBit})},
                   {"lutSize", oddSizes}},
        Dictionary{{"fileTypeVariant", kVariantFlame},
                   {"integerMaxOutput", depths({&tenBit, &twelveBit, &sixteenBit})},
                   {"lutSize", evenSizes}},
        Dictionary{{"fileTypeVariant", kVariantNuke},
                   {"integerMaxOutput", depths({&twelveBit, &sixteenBit})},
                   {"lutSize", evenSizes}},
        Dictionary{{"fileTypeVariant", kVariantAssimilate}, {"lutSize", evenSizes}},
        Dictionary{
            {"fileTypeVariant", kVariantLegacy}, {"integerMaxOutput", twelveBit}, {"lutSize", oddSizes}},
    });
}

Dictionary LUTFormatter3DL::defaultOptions() const {
    return Dictionary{
        {kOptionsKey,
         Dictionary{{"fileTypeVariant", kVariantNuke}, {"integerMaxOutput", 65535}, {"lutSize", 32}}}};
}

// Every flavour but Assimilate writes integers scaled to its maximum.
bool LUTFormatter3DL::storesIntegerOutputsWithOptions(const Dictionary& options) const {
    const auto mine = options.find(kOptionsKey);
    return mine == options.end() || !mine->is_object() ||
           mine->value("fileTypeVariant", "") != kVariantAssimilate;
}

bool LUTFormatter3DL::optionsAreValid(const Dictionary& options) const {
    if (!options.is_object() || !options.contains(kOptionsKey) || !options.at(kOptionsKey).is_object())
        return false;
    Dictionary mine = options.at(kOptionsKey);
    const auto variant = mine.find("fileTypeVariant");
    const bool assimilate = variant != mine.end() && *variant == kVariantAssimilate;
    if (!assimilate) {
        const auto maximum = mine.find("integerMaxOutput");
        if (maximum == mine.end() || !maximum->is_number() || maximum->get<double>() < 1.0) return false;
        mine.erase("integerMaxOutput");
    }
    return LUTFormatter::optionsAreValid(Dictionary{{kOptionsKey, mine}});
}

LUTPtr LUTFormatter3DL::LUTFromURL(const std::filesystem::path& url) const {
    // Straight from a large buffer: a 65-point file is several megabytes.
    const LUTCharBuffer contents = contentsOfFile(url);
    return LUTFromTextBytes(std::string_view(contents.data(), contents.size()));
}

LUTPtr LUTFormatter3DL::LUTFromString(std::string_view fileText) const {
    const std::string_view text = withoutByteOrderMark(fileText);
    const auto sections = sectionsAtFirstDataLine(text, 3);
    if (!sections) raise(kParserError, "Couldn't find start of LUT data lines.");
    return read3DL(sections->headerLines, editorLineNumbering(text),
                   [&](LUTDataLineReader& reader) { reader.readSection(sections->data); });
}

LUTPtr LUTFormatter3DL::LUTFromLines(const Lines& lines) const {
    const size_t firstDataLine = indexOfFirstDataLine(lines, 3, 0);
    if (firstDataLine == kNotFound) raise(kParserError, "Couldn't find start of LUT data lines.");
    const Lines headerLines(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(firstDataLine));
    size_t current = firstDataLine;
    return read3DL(
        headerLines, [&current](std::string_view) { return current + 1; },
        [&](LUTDataLineReader& reader) {
            for (; current < lines.size(); ++current)
                reader.readLine(lines[current]);
        });
}

// --- writing ----------------------------------------------------------------

namespace {

void appendInteger(std::string& text, long long value) {
    appendRoundedInteger(text, static_cast<double>(value), 1.0);
}

// The S integers nearest to i * max / (S - 1), halves away from zero,
// joined by spaces; with `lastIs1023` the last one is replaced by 1023.
std::string spacedList(long long maximum, size_t size, bool lastIs1023 = false) {
    std::string text;
    for (size_t i = 0; i < size; ++i) {
        if (i != 0) text += ' ';
        const bool last = i + 1 == size;
        const double step = size > 1 ? static_cast<double>(i) / static_cast<double>(size - 1) : 0.0;
        appendInteger(text, last && lastIs1023 ? 1023 : std::llround(step * static_cast<double>(maximum)));
    }
    return text;
}

std::string headerOfVariant(const std::string& variant, long long maximum, size_t size) {
    if (variant == LUTFormatter3DL::kVariantNuke) return spacedList(maximum, size) + "\n\n";
    if (variant == LUTFormatter3DL::kVariantFlame) return spacedList(1023, size) + "\n\n";
    if (variant == LUTFormatter3DL::kVariantLegacy) return spacedList(1024, size, true) + "\n\n";
    if (variant == LUTFormatter3DL::kVariantAssimilate) {
        std::string text;
        for (size_t i = 0; i < size; ++i) {
            if (i != 0) text += ' ';
            appendFixed(text, size > 1 ? static_cast<double>(i) / static_cast<double>(size - 1) : 0.0, 6);
        }
        return text + "\n";
    }
    if (variant == LUTFormatter3DL::kVariantLustre) {
        const double meshExponent = size > 1 ? std::log2(static_cast<double>(size - 1)) : -1.0;
        if (meshExponent < 0 || meshExponent != std::floor(meshExponent))
            raise(kWriterError, "Lustre lut size invalid. Size must be 2^x + 1");
        return std::string("3DMESH\nMesh ") + std::to_string(static_cast<int>(meshExponent)) + " " +
               std::to_string(static_cast<int>(std::log2(static_cast<double>(maximum) + 1.0))) + "\n" +
               spacedList(1024, size, true) + "\n\n";
    }
    return "\n";
}

} // namespace

std::string LUTFormatter3DL::writeString(const LUT& lut, const Dictionary& options) const {
    const auto* cube = dynamic_cast<const LUT3D*>(&lut);
    if (!cube) raise(kWriterError, "3DL files hold only 3D LUTs");
    const Dictionary& mine = options.at(kOptionsKey);
    const std::string variant = mine.at("fileTypeVariant").get<std::string>();
    const long long maximum = mine.contains("integerMaxOutput")
                                  ? static_cast<long long>(mine.at("integerMaxOutput").get<double>())
                                  : 0;
    const size_t size = cube->size();

    std::string text = LUTMetadataFormatter::stringFromMetadata(lut.metadata(), lut.descriptionText()) + "\n";
    text += headerOfVariant(variant, maximum, size);

    const bool decimals = variant == kVariantAssimilate;
    const size_t width = std::to_string(maximum).size();
    const auto scale = static_cast<double>(maximum);
    text += joinedLinesInParallel(size * size * size, [&](std::string& line, size_t n) {
        const LUTColor color = colorOfBlueFastestEntry(*cube, n);
        if (decimals) return appendFixedList(line, {color.red(), color.green(), color.blue()}, 6);
        appendRoundedInteger(line, color.red(), scale, width);
        line += ' ';
        appendRoundedInteger(line, color.green(), scale, width);
        line += ' ';
        appendRoundedInteger(line, color.blue(), scale, width);
    });
    return text;
}

} // namespace tintwell
