/*
 * Reads and writes the Clipster XML cube. Reading checks that the bytes are UTF-8 and parse as XML
 * with a "LUT3D" root. It then validates the N and BitDepth attributes before allocating anything
 * and reads the single "values" text as N³ integer triples, blue fastest. Each triple is divided
 * by the bit depth's integer maximum to give a cube over [0, 1]. Writing validates the options,
 * resamples any other LUT to an N-point cube, scales each point back by the maximum and joins the
 * rounded lines in parallel.
 */
#include "lut/formats/formatters/LUTFormatterClipster.h"

#include <cmath>

#include "lut/formats/text/LUTDataLines.h"
#include "lut/formats/text/LUTIntegerText.h"
#include "lut/formats/text/LUTNumberText.h"
#include "lut/formats/text/LUTTextFunctions.h"
#include "lut/formats/text/LUTXMLDocument.h"
#include "lut/model/LUT3D.h"
#include "lut/model/LUTException.h"
#include "lut/model/LUTKinds.h"

namespace tintwell {

namespace {

constexpr const char* kParserError = "ClipsterParserError";
constexpr const char* kWriterError = "ClipsterWriterError";

// The integer value of an attribute, or nothing when it is missing or not a
// number.
std::optional<int64_t> integerAttribute(const pugi::xml_node& root, const char* name) {
    // A missing attribute reads as empty text, which gives no integer and so fails the callers'
    // checks.
    const std::string_view text = trimmedBlanks(root.attribute(name).value());
    return exactIntegerValue(text);
}

// Checked before anything is allocated: a hostile size must not turn into a
// huge allocation, and a zero size or bit depth into a division by zero.
size_t sizeAttribute(const pugi::xml_node& root) {
    const auto size = integerAttribute(root, "N");
    // The cast to uint64_t only runs once *size is known to be at least 2, so no negative value
    // reaches it.
    if (!size || *size < 2 || static_cast<uint64_t>(*size) > LUT3D::kMaximumSize)
        raisef(kParserError, "Invalid LUT size \"%s\" (2 to %llu only).", root.attribute("N").value(),
               static_cast<unsigned long long>(LUT3D::kMaximumSize));
    return static_cast<size_t>(*size);
}

uint32_t bitDepthAttribute(const pugi::xml_node& root) {
    const auto bitDepth = integerAttribute(root, "BitDepth");
    if (!bitDepth || *bitDepth < 1 || *bitDepth > LUTFormatterClipster::kMaximumBitDepth)
        raisef(kParserError, "Invalid bit depth \"%s\" (1 to %i only).", root.attribute("BitDepth").value(),
               LUTFormatterClipster::kMaximumBitDepth);
    return static_cast<uint32_t>(*bitDepth);
}

// The text of the "values" element (its first text or CDATA child). A
// second "values" element would be a second lattice: refused, not ignored.
pugi::xml_node valuesTextNode(const pugi::xml_node& root) {
    const pugi::xml_node values = root.child("values");
    if (values.next_sibling("values")) raise(kParserError, "The LUT has more than one \"values\" element.");
    // The first text or CDATA child wins; with none, an empty node comes back and its empty value
    // later fails the length check.
    for (const pugi::xml_node node : values.children())
        if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata) return node;
    return {};
}

LUTLattice latticeFromValues(std::string_view fileText, const pugi::xml_node& valuesNode, size_t size,
                             double maximum) {
    const std::string_view values = valuesNode.value();
    // For N = 17 this is 4913 entries.
    const size_t entries = size * size * size;
    // Every entry takes at least "0 0 0" and a line end: a short text is
    // refused before the samples are allocated.
    if (values.size() + 1 < 6 * entries) raise(kParserError, "Incomplete data lines.");
    // A negative offset is clamped to 0 so the size_t arithmetic below cannot wrap.
    const auto valuesOffset = static_cast<size_t>(std::max<ptrdiff_t>(valuesNode.offset_debug(), 0));
    // Maps a data line back to its line in the whole file for error messages: the line's distance
    // into the values text is added to where that text starts in the file.
    LineNumbering lineNumberOf = [fileText, values, valuesOffset](std::string_view line) {
        return editorLineNumber(fileText, valuesOffset + static_cast<size_t>(line.data() - values.data()));
    };
    LUTDataLineReader reader({.fieldCount = 3, .truncatesToIntegers = true, .errorName = kParserError},
                             entries, std::move(lineNumberOf));
    reader.readSection(values);
    // Fewer than N³ triples is refused here rather than leaving lattice points unset.
    if (reader.count() < entries) raise(kParserError, "Incomplete data lines.");
    LUTSampleVector samples = reader.takeSamples();
    // For example, with a maximum of 65535, a sample of 65535 becomes 1.0 and 0 stays 0.0.
    for (double& sample : samples)
        sample /= maximum;
    // The file's order has blue varying fastest, so entries are rearranged into the lattice's own
    // order.
    return latticeFromBlueFastestEntries(size, samples, 3);
}

} // namespace

const LUTFormatterClipster& LUTFormatterClipster::shared() {
    static const LUTFormatterClipster formatter;
    return formatter;
}

Dictionary LUTFormatterClipster::allOptions() const {
    return Dictionary::array({Dictionary{{"fileTypeVariant", kVariantClipster},
                                         {"integerMaxOutput", OrderedDictionary{{"16-bit", 65535}}},
                                         {"lutSize", OrderedDictionary{{"17", 17}}}}});
}

Dictionary LUTFormatterClipster::defaultOptions() const {
    return Dictionary{
        {formatterID(),
         Dictionary{{"fileTypeVariant", kVariantClipster}, {"integerMaxOutput", 65535}, {"lutSize", 17}}}};
}

// Outputs are integers scaled to the file's maximum.
bool LUTFormatterClipster::storesIntegerOutputsWithOptions(const Dictionary&) const {
    return true;
}

bool LUTFormatterClipster::isValidReaderForURL(const std::filesystem::path& url) const {
    // Only the head of the file is parsed to find the root element's name.
    if (!LUTFormatter::isValidReaderForURL(url)) return false;
    pugi::xml_document document;
    return std::string_view(rootElementOfFileHead(document, url).name()) == "LUT3D";
}

LUTPtr LUTFormatterClipster::LUTFromData(const Bytes& data) const {
    const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
    // The title must be text.
    if (!isValidUTF8(text)) raise(kParserError, "The file is not UTF-8 text.");
    pugi::xml_document document;
    parseXMLFileOrRaise(document, text, kParserError);
    const pugi::xml_node root = document.document_element();
    if (std::string_view(root.name()) != "LUT3D") raise(kParserError, "The root element is not \"LUT3D\".");
    const size_t size = sizeAttribute(root);
    // The maximum is both the divisor for the samples and the value recorded for rewriting.
    const uint64_t maximum = maxIntegerForBitDepth(bitDepthAttribute(root));

    auto lut = std::make_shared<LUT3D>(
        size, 0.0, 1.0, latticeFromValues(text, valuesTextNode(root), size, static_cast<double>(maximum)));
    // The title is set only when a "name" attribute exists.
    if (const pugi::xml_attribute name = root.attribute("name")) lut->setTitle(std::string(name.value()));
    // These options let a rewrite keep the read size and integer maximum.
    lut->setPassthroughFileOptions(
        Dictionary{{formatterID(), Dictionary{{"fileTypeVariant", kVariantClipster},
                                              {"lutSize", size},
                                              {"integerMaxOutput", maximum}}}});
    return lut;
}

// --- writing ----------------------------------------------------------------

std::string LUTFormatterClipster::writeString(const LUT& lut, const Dictionary& options) const {
    const Dictionary& mine = options.at(formatterID());
    const auto maximum = integerOption(mine, "integerMaxOutput");
    const auto size = integerOption(mine, "lutSize");
    // The maximum must fit in 32 bits and the size must stay within what a cube allows, as on
    // reading.
    if (!maximum || *maximum < 1 || *maximum > int64_t(UINT32_MAX) || !size || *size < 2 ||
        static_cast<uint64_t>(*size) > LUT3D::kMaximumSize)
        raisef(kWriterError, "Options don't pass the spec: %s", options.dump());
    // The file holds exactly the lattice its N attribute announces: a LUT of
    // another size or kind is sampled at that size.
    const auto n = static_cast<size_t>(*size);
    LUTPtr converted;
    const auto* cube = dynamic_cast<const LUT3D*>(&lut);
    // `converted` owns the resampled cube, so `cube` stays valid for the rest of the call.
    if (!cube || cube->size() != n) {
        converted = LUTAsLUT3D(lut, n);
        cube = dynamic_cast<const LUT3D*>(converted.get());
    }
    // The conversion truncates: 65535 gives 16, and 1000 gives floor(log2(1001)) = 9.
    const auto bitDepth = static_cast<int>(std::log2(static_cast<double>(*maximum) + 1.0));
    const auto scale = static_cast<double>(*maximum);

    std::string text = fmt::sprintf("<LUT3D name='%s' N='%i' BitDepth='%i'>\n<values>\n",
                                    escapedXMLAttribute(lut.title().value_or("")), n, bitDepth);
    // One line per lattice point, in the same blue-fastest order the reader expects.
    text += joinedLinesInParallel(n * n * n, [cube, scale](std::string& line, size_t entry) {
        const LUTColor color = colorOfBlueFastestEntry(*cube, entry);
        // Each channel is scaled back to the integer range and rounded, so 0.5 at 65535 becomes
        // roughly 32768.
        appendRoundedInteger(line, color.red() * scale);
        line += ' ';
        appendRoundedInteger(line, color.green() * scale);
        line += ' ';
        appendRoundedInteger(line, color.blue() * scale);
    });
    text += "</values>\n</LUT3D>";
    return text;
}

} // namespace tintwell
