/*
 * Reading checks that the bytes are UTF-8, parses the ProcessList, checks any requested size
 * against the curves or cube the chain evaluates into, and evaluates the chain into one LUT. It
 * then stores the file's output bit depth as this formatter's passthrough options, in the same
 * shape the writer takes, so a read file written back keeps its variant. Writing takes the array
 * depth from those options and refuses LUTs other than plain curves or unshaped cubes. It builds
 * the numbers first, because the ProcessList id is a hash of them, and writes a Range ahead of the
 * node only when the domain is not 0 to 1.
 */
#include "lut/formats/formatters/LUTFormatterCLF.h"

#include <charconv>
#include <cmath>

#include "lut/formats/formatters/LUTCLFChain.h"
#include "lut/formats/formatters/LUTCLFReader.h"
#include "lut/formats/text/LUTDataLines.h"
#include "lut/formats/text/LUTIntegerText.h"
#include "lut/formats/text/LUTXMLDocument.h"
#include "lut/model/LUT1D.h"
#include "lut/model/LUT3D.h"
#include "lut/model/LUTException.h"
#include "lut/model/LUTUnicode.h"

namespace tintwell {

namespace {

// The integer depths the writer offers, by the names the format gives them,
// the finest first.
const OrderedDictionary& integerDepths() {
    // Each value is the largest code of its depth. allOptions offers this dictionary as the
    // choices of "integerMaxOutput".
    static const OrderedDictionary depths{{"16i", 65535}, {"12i", 4095}, {"10i", 1023}, {"8i", 255}};
    return depths;
}

// This reverses integerDepths. A maximum outside the three listed falls to "16i". arrayDepthOf
// then refuses it unless that depth's scale equals the maximum, so 1000 gives "16i" and is
// refused.
const char* integerDepthName(int64_t maximum) {
    switch (maximum) {
    case 255:
        return "8i";
    case 1023:
        return "10i";
    case 4095:
        return "12i";
    default:
        return "16i";
    }
}

// Float depths name their own variant. Every other depth is written as integers, with the depth's
// scale as the maximum.
Dictionary fileOptionsOf(clf::BitDepth depth) {
    switch (depth) {
    case clf::BitDepth::Float32:
        return Dictionary{{"fileTypeVariant", LUTFormatterCLF::kVariantFloat32}};
    case clf::BitDepth::Float16:
        return Dictionary{{"fileTypeVariant", LUTFormatterCLF::kVariantFloat16}};
    default:
        return Dictionary{{"fileTypeVariant", LUTFormatterCLF::kVariantInteger},
                          {"integerMaxOutput", static_cast<int64_t>(clf::bitDepthScale(depth))}};
    }
}

} // namespace

// A function-local static, built on first use; C++ makes that first construction happen once even
// across threads.
const LUTFormatterCLF& LUTFormatterCLF::shared() {
    static const LUTFormatterCLF formatter;
    return formatter;
}

LUTFormatterCLF::LUTFormatterCLF(LUTFormatterDescription identity)
    : LUTFormatter([&] {
          identity.canRead = true;
          identity.canWrite = true;
          identity.outputType = LUTFormatterOutputType::Either;
          return identity;
      }()) {}

// The integer choice lists the depth dictionary, from which "integerMaxOutput" is picked.
Dictionary LUTFormatterCLF::allOptions() const {
    return Dictionary::array(
        {Dictionary{{"fileTypeVariant", kVariantFloat32}}, Dictionary{{"fileTypeVariant", kVariantFloat16}},
         Dictionary{{"fileTypeVariant", kVariantInteger}, {"integerMaxOutput", integerDepths()}}});
}

Dictionary LUTFormatterCLF::defaultOptions() const {
    // The options sit under this formatter's ID, which is where writeString looks them up with
    // options.at(formatterID()).
    return Dictionary{{formatterID(), Dictionary{{"fileTypeVariant", kVariantFloat32}}}};
}

Dictionary LUTFormatterCLF::constantConstraints() const {
    // Null bounds leave both the input and the output unconstrained.
    return Dictionary{{"inputBounds", {nullptr, nullptr}}, {"outputBounds", {nullptr, nullptr}}};
}

bool LUTFormatterCLF::storesIntegerOutputsWithOptions(const Dictionary& options) const {
    // A missing entry or a missing variant reads as empty, which answers false.
    const Dictionary mine = options.value(formatterID(), Dictionary::object());
    return mine.value("fileTypeVariant", std::string()) == kVariantInteger;
}

// --- reading ------------------------------------------------------------------

LUTPtr LUTFormatterCLF::LUTFromData(const Bytes& data) const {
    return LUTFromDataWithSize(data, std::nullopt);
}

LUTPtr LUTFormatterCLF::LUTFromURLWithSize(const std::filesystem::path& url,
                                           std::optional<size_t> size) const {
    return LUTFromDataWithSize(bytesOfFile(url), size);
}

LUTPtr LUTFormatterCLF::LUTFromDataWithSize(const Bytes& data, std::optional<size_t> size) const {
    const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
    const std::string errorName = parserErrorName();
    // The title and description must be text.
    if (!isValidUTF8(text)) raise(errorName, "The file is not UTF-8 text.");
    clf::ProcessList list = clf::readProcessList(text, errorName);
    if (size) {
        // The limit depends on what the chain becomes: a chain of curves takes sizes up to the
        // LUT1D maximum, and anything else up to the cube maximum. For example, a size of 1 is
        // always refused.
        const size_t largest = clf::isCurvesChain(list.operators) ? LUT1D::kMaximumSize : LUT3D::kMaximumSize;
        if (*size < 2 || *size > largest)
            raisef(errorName, "The chain evaluates into %s, which take a size from 2 to %zu, not %zu.",
                   clf::isCurvesChain(list.operators) ? "curves" : "a cube", largest, *size);
    }
    LUTPtr lut = clf::LUTFromChain(list.operators, size);
    // An empty name or description leaves the LUT's field unset rather than setting it to an empty
    // string.
    if (!list.name.empty()) lut->setTitle(list.name);
    if (!list.description.empty()) lut->setDescriptionText(list.description);
    lut->setPassthroughFileOptions(Dictionary{{formatterID(), fileOptionsOf(list.outBitDepth)}});
    return lut;
}

// --- writing ------------------------------------------------------------------

namespace {

// How the array's numbers are written.
struct ArrayDepth {
    // These defaults are the "32f" answer; the maximum matters only for integer depths.
    clf::BitDepth depth = clf::BitDepth::Float32;
    double maximum = 1.0;
};

// The nearest half float (ties to even), held within ±65504.
double roundedToHalf(double value) {
    // frexp writes m·2^exponent with m in [0.5, 1). A step of exponent − 11 keeps eleven
    // significant bits. For example, 1.0 is 0.5·2^1, giving a step of −10, so values near 1 round
    // to multiples of 1/1024. nearbyint rounds to nearest even under the default rounding mode.
    const double magnitude = std::min(std::fabs(value), 65504.0);
    int exponent;
    std::frexp(magnitude, &exponent);
    // Eleven significant bits for normal halves, a fixed step of 2^-24 below.
    const int step = std::max(exponent - 11, -24);
    const double rounded = std::ldexp(std::nearbyint(std::ldexp(magnitude, -step)), step);
    // The second min catches a rounding that carries above 65504. copysign restores the sign,
    // including that of −0.
    return std::copysign(std::min(rounded, 65504.0), value);
}

void appendFloat(std::string& text, double value) {
    char buffer[32];
    // to_chars gives the shortest text that reads back to the same float. Half values are exact in
    // float, so the Float16 path loses nothing more here.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<float>(value));
    text.append(buffer, result.ptr);
}

void appendArrayValue(std::string& text, double value, const ArrayDepth& depth) {
    switch (depth.depth) {
    case clf::BitDepth::Float32:
        return appendFloat(text, value);
    case clf::BitDepth::Float16:
        return appendFloat(text, roundedToHalf(value));
    default:
        return appendRoundedInteger(text, value, depth.maximum);
    }
}

// The domain bounds keep full double precision, written as the shortest text that round-trips.
void appendShortestDouble(std::string& text, double value) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    text.append(buffer, result.ptr);
}

ArrayDepth arrayDepthOf(const Dictionary& mine, const std::string& errorName) {
    const std::string variant = mine.value("fileTypeVariant", std::string());
    // Any variant other than the two float ones goes down the integer path. For example, "Integer"
    // with a maximum of 1023 names "10i", whose scale must then equal 1023; an unknown variant
    // with no maximum is refused.
    if (variant == LUTFormatterCLF::kVariantFloat32) return {};
    if (variant == LUTFormatterCLF::kVariantFloat16) return {clf::BitDepth::Float16, 1.0};
    const auto maximum = integerOption(mine, "integerMaxOutput");
    const auto depth = maximum ? clf::bitDepthNamed(integerDepthName(*maximum)) : std::nullopt;
    if (!depth || clf::bitDepthScale(*depth) != double(*maximum))
        raisef(errorName, "Options don't pass the spec: %s", mine.dump());
    return {*depth, double(*maximum)};
}

// A Range that maps the domain onto 0 to 1, clamping: what the LUT does with
// inputs beyond its domain.
void appendDomainRange(std::string& text, const LUT& lut) {
    text += "    <Range inBitDepth=\"32f\" outBitDepth=\"32f\">\n        <minInValue>";
    appendShortestDouble(text, lut.inputLowerBound());
    text += "</minInValue>\n        <maxInValue>";
    appendShortestDouble(text, lut.inputUpperBound());
    text += "</maxInValue>\n        <minOutValue>0</minOutValue>\n        <maxOutValue>1</maxOutValue>\n    "
            "</Range>\n";
}

void appendDescriptions(std::string& text, const LUT& lut) {
    // Each line that is not empty becomes its own Description element. For example, "a\n\nb" gives
    // two elements. A last line with no newline ends at the string's end.
    const std::string description = lut.descriptionText().value_or("");
    size_t start = 0;
    while (start < description.size()) {
        size_t end = description.find('\n', start);
        if (end == std::string::npos) end = description.size();
        const std::string line = description.substr(start, end - start);
        if (!line.empty()) text += "    <Description>" + escapedXMLText(line) + "</Description>\n";
        start = end + 1;
    }
}

// The array's lines: curves as one column when the three are equal.
std::string curvesArray(const LUT1D& curves, const ArrayDepth& depth, size_t& columns) {
    const auto rgb = curves.rgbCurveArray();
    // `columns` is passed back by reference for the Array's dim attribute. Equal curves give "n
    // 1"; otherwise the dim is "n 3".
    columns = rgb[0] == rgb[1] && rgb[1] == rgb[2] ? 1 : 3;
    return joinedLinesInParallel(curves.size(), [&](std::string& line, size_t i) {
        for (size_t c = 0; c < columns; ++c) {
            if (c) line += ' ';
            appendArrayValue(line, rgb[c][i], depth);
        }
    });
}

std::string latticeArray(const LUT3D& cube, const ArrayDepth& depth) {
    const size_t size = cube.size();
    return joinedLinesInParallel(size * size * size, [&](std::string& line, size_t entry) {
        const LUTColor color = colorOfBlueFastestEntry(cube, entry);
        appendArrayValue(line, color.red(), depth);
        line += ' ';
        appendArrayValue(line, color.green(), depth);
        line += ' ';
        appendArrayValue(line, color.blue(), depth);
    });
}

// An identifier for the file, the same for the same LUT: FNV-1a over its
// numbers.
std::string identifierOf(std::string_view numbers) {
    // These are the 64-bit FNV-1a offset basis and prime. Only the array text is hashed, so the
    // title and description leave the id unchanged, while a different depth changes it.
    uint64_t hash = 0xcbf29ce484222325ull;
    for (const char c : numbers)
        hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3ull;
    // 16 hex digits plus the terminating NUL.
    char buffer[17];
    std::snprintf(buffer, sizeof buffer, "%016llx", static_cast<unsigned long long>(hash));
    return std::string("lut-") + buffer;
}

} // namespace

std::string LUTFormatterCLF::writeString(const LUT& lut, const Dictionary& options) const {
    const std::string errorName = writerErrorName();
    const ArrayDepth depth = arrayDepthOf(options.at(formatterID()), errorName);
    const auto* curves = dynamic_cast<const LUT1D*>(&lut);
    const auto* cube = dynamic_cast<const LUT3D*>(&lut);
    if (!curves && !cube) raise(errorName, "Only 1D and 3D LUTs can be written.");
    // The writer gives one node, which has no place for a shaper.
    if (cube && cube->hasShaper())
        raise(errorName, "A cube with an input shaper must be merged before writing.");

    // The numbers are built before the header because the root's id is their hash.
    std::string node, numbers;
    const std::string depths =
        std::string("inBitDepth=\"32f\" outBitDepth=\"") + clf::bitDepthName(depth.depth) + "\"";
    if (curves) {
        // curvesArray overwrites this with 1 or 3.
        size_t columns = 3;
        numbers = curvesArray(*curves, depth, columns);
        node = "    <LUT1D " + depths + " interpolation=\"linear\">\n        <Array dim=\"" +
               std::to_string(curves->size()) + " " + std::to_string(columns) + "\">\n";
    } else {
        const std::string n = std::to_string(cube->size());
        numbers = latticeArray(*cube, depth);
        node = "    <LUT3D " + depths + " interpolation=\"tetrahedral\">\n        <Array dim=\"" + n + " " +
               n + " " + n + " 3\">\n";
    }

    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ProcessList ";
    text += versionAttribute();
    text += " id=\"" + identifierOf(numbers) + "\"";
    if (const auto title = lut.title(); title && !title->empty())
        text += " name=\"" + escapedXMLText(*title) + "\"";
    text += ">\n";
    appendDescriptions(text, lut);
    // A LUT over 0 to 1 is written as the single node, without a Range.
    if (lut.inputLowerBound() != 0.0 || lut.inputUpperBound() != 1.0) appendDomainRange(text, lut);
    text += node;
    text += numbers;
    text += curves ? "\n        </Array>\n    </LUT1D>\n" : "\n        </Array>\n    </LUT3D>\n";
    text += "</ProcessList>\n";
    return text;
}

} // namespace tintwell
