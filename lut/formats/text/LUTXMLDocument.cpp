/*
 * Shared XML handling for the LUT formats. parseXML parses text with one pugixml option set, and
 * parseXMLFileOrRaise builds on it to raise errors for a parse failure, a document type or a
 * second root element. rootElementOfFileHead parses only the first 64 KiB of a file to find its
 * root for detection. escapedXMLAttribute and trimmedBlanks are text helpers.
 */
#include "lut/formats/text/LUTXMLDocument.h"

#include <algorithm>
#include <fstream>

#include "lut/formats/LUTFormatter.h"
#include "lut/model/LUTException.h"

namespace tintwell {

namespace {

// A document type is parsed only to be refused.
constexpr unsigned kParseOptions = (pugi::parse_default & ~pugi::parse_eol) | pugi::parse_doctype;

// Detection reads no more than this of a file.
constexpr std::streamsize kDetectionHeadLength = 64 * 1024;

} // namespace

pugi::xml_parse_result parseXML(pugi::xml_document& document, std::string_view text) {
    // The encoding is forced to UTF-8, so no byte-order detection runs, and the result's offset is
    // a byte offset into `text`.
    return document.load_buffer(text.data(), text.size(), kParseOptions, pugi::encoding_utf8);
}

void parseXMLFileOrRaise(pugi::xml_document& document, std::string_view text, const std::string& errorName) {
    // The offset is clamped at 0 before it becomes a line number.
    if (const auto result = parseXML(document, text); !result)
        raisef(errorName, "The file is not well-formed XML: %s (line %i).", result.description(),
               static_cast<long long>(
                   editorLineNumber(text, static_cast<size_t>(std::max<ptrdiff_t>(result.offset, 0)))));
    // Only top-level children are checked, in document order, so the first offending node decides
    // which error is raised.
    size_t rootElements = 0;
    for (const pugi::xml_node node : document.children()) {
        if (node.type() == pugi::node_doctype)
            raise(errorName, "Document type declarations are not allowed.");
        // The parser takes a fragment; a document has one root, and a second
        // one would be a second LUT read as nothing.
        if (node.type() == pugi::node_element && ++rootElements > 1)
            raisef(errorName, "The file has more than one root element (\"%s\" follows the first).",
                   node.name());
    }
}

pugi::xml_node rootElementOfFileHead(pugi::xml_document& document, const std::filesystem::path& url) {
    std::ifstream in(url, std::ios::binary);
    std::string head(static_cast<size_t>(kDetectionHeadLength), '\0');
    in.read(head.data(), kDetectionHeadLength);
    // A file shorter than the head, or one that cannot be opened, reads fewer bytes, and gcount
    // trims the buffer to what was read.
    head.resize(static_cast<size_t>(in.gcount()));
    // The parse result is ignored, so a truncated head still yields the root element parsed so
    // far.
    parseXML(document, head);
    return document.document_element();
}

std::string escapedXMLAttribute(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    // Each character maps to one reference or to itself: a<"b" becomes a&lt;&quot;b&quot;. The
    // reserve is only a lower bound.
    for (char c : text) {
        switch (c) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        case '\'':
            escaped += "&apos;";
            break;
        case '"':
            escaped += "&quot;";
            break;
        case '\n':
            escaped += "&#10;";
            break;
        case '\r':
            escaped += "&#13;";
            break;
        case '\t':
            escaped += "&#9;";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

std::string_view trimmedBlanks(std::string_view text) {
    // The result is a view into `text` and is valid only while `text` lives. An empty or all-blank
    // input gives an empty view.
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

} // namespace tintwell
