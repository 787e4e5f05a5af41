#include "lut/formats/formatters/LUTFormatterIridasLook.h"

#include <array>
#include <cmath>
#include <cstring>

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

// The text nodes of the data element, in order; each knows its offset in
// the file, for line numbers. A child element would be data of its own.
using DataText = std::vector<pugi::xml_node>;

DataText dataTextOf(const pugi::xml_node& lutElement) {
    DataText data;
    for (const pugi::xml_node node : requiredChild(lutElement, "data").children()) {
        if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata)
            data.push_back(node);
        else if (node.type() == pugi::node_element)
            raisef(kParserError, "The data element holds a \"%s\" element; it holds hex text only.",
                   node.name());
    }
    return data;
}

// The number of hex digits, raising for a character that is none.
size_t countDigits(std::string_view fileText, const DataText& data) {
    size_t digits = 0;
    for (const pugi::xml_node piece : data) {
        const std::string_view text = piece.value();
        for (size_t i = 0; i < text.size(); ++i) {
            const uint8_t kind = kHexTable[static_cast<unsigned char>(text[i])];
            if (kind < 16) {
                ++digits;
            } else if (kind == kForeign) {
                const auto offset = static_cast<size_t>(std::max<ptrdiff_t>(piece.offset_debug(), 0)) + i;
                raisef(kParserError, "Line %zu: the data holds \"%c\", which is not a hex digit.",
                       editorLineNumber(fileText, offset), text[i]);
            }
        }
    }
    return digits;
}

LUTSampleVector decodedSamples(const DataText& data, size_t count) {
    LUTSampleVector samples(count);
    size_t sample = 0;
    uint32_t bits = 0;
    unsigned digit = 0;
    for (const pugi::xml_node piece : data)
        for (const char c : std::string_view(piece.value())) {
            const uint8_t value = kHexTable[static_cast<unsigned char>(c)];
            if (value >= 16) continue;
            // Digits come in byte pairs, high nibble first; the bytes are
            // little-endian.
            bits |= static_cast<uint32_t>(value) << (8 * (digit / 2) + 4 * (1 - digit % 2));
            if (++digit < kDigitsPerSample) continue;
            float f;
            std::memcpy(&f, &bits, sizeof f);
            if (!std::isfinite(f))
                raisef(kParserError, "Sample %zu of the data is not a finite number.", sample + 1);
            samples[sample++] = static_cast<double>(f);
            bits = 0, digit = 0;
        }
    return samples;
}

LUTLattice latticeOf(std::string_view fileText, const pugi::xml_node& lutElement) {
    const size_t size = sizeOf(lutElement);
    const DataText data = dataTextOf(lutElement);
    const size_t digits = countDigits(fileText, data);
    if (digits % kDigitsPerSample != 0)
        raisef(kParserError,
               "The data holds %zu hex digits, which is not a whole number of samples (8 digits each).",
               digits);
    const size_t expected = 3 * size * size * size;
    if (digits / kDigitsPerSample != expected)
        raisef(kParserError, "The data holds %zu samples where a cube of %zu points per axis needs %zu.",
               digits / kDigitsPerSample, size, expected);
    // The file's order, red fastest, is the lattice's own.
    return LUTLattice(size, decodedSamples(data, expected));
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

LUTPtr LUTFormatterIridasLook::LUTFromData(const Bytes& data) const {
    const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
    pugi::xml_document document;
    parseXMLFileOrRaise(document, text, kParserError);
    const pugi::xml_node root = document.document_element();
    if (std::string_view(root.name()) != "look")
        raisef(kParserError, "The root element is \"%s\", not \"look\".", root.name());
    refuseMask(root);
    const pugi::xml_node lutElement = onlyChild(root, "LUT");
    if (!lutElement)
        raise(kParserError, "The look has no LUT element: its shaders were not baked into a cube.");
    LUTLattice lattice = latticeOf(text, lutElement);
    const size_t size = lattice.size();
    auto lut = std::make_shared<LUT3D>(size, 0.0, 1.0, std::move(lattice));
    lut->setPassthroughFileOptions(defaultOptions());
    return lut;
}

} // namespace tintwell
