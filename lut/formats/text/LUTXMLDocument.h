// The XML formats (Clipster, ARRI look, CLF, CTF, ASC CDL, Iridas look) parse their files here, the same way:
// the document as a tree, a document type refused, a damaged file named by
// the line where parsing stopped, and detection from the head of a file.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include <pugixml.hpp>

namespace tintwell {

// Parses the text; the document keeps what was read before any error. Line
// ends are left as they are so that the text of an element keeps the byte
// offsets of the file, which give the line numbers of messages.
pugi::xml_parse_result parseXML(pugi::xml_document& document, std::string_view text);

// Parses a whole file for reading. Raises `errorName` with "The file is not
// well-formed XML: <what> (line <n>)." for a damaged document and with
// "Document type declarations are not allowed." for one that has a document
// type: it could define entities that expand to huge or outside content, and
// no LUT file needs one. A second root element is refused too, and so is
// nesting deeper than kMaximumXMLDepth: no LUT file nests deeply, and
// whoever walks a tree that deep recursively runs out of stack.
inline constexpr size_t kMaximumXMLDepth = 32;
void parseXMLFileOrRaise(pugi::xml_document& document, std::string_view text, const std::string& errorName);

// The root element of the file's head, parsed as far as it goes: the root
// element comes first in these files, and a damaged file is still offered to
// its reader, which then says what is wrong with it. Empty when there is none.
pugi::xml_node rootElementOfFileHead(pugi::xml_document& document, const std::filesystem::path& url);

// The text as an attribute value or element text: markup characters, both
// quotes, and line ends and tabs (which a parser turns into spaces in an
// attribute) as references.
std::string escapedXMLText(std::string_view text);

// The text without the blanks (space, tab, line ends) around it.
std::string_view trimmedBlanks(std::string_view text);

} // namespace tintwell
