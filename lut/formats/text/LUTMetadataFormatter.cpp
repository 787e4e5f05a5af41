#include "lut/formats/text/LUTMetadataFormatter.h"

#include <string_view>
#include <vector>

namespace tintwell {

namespace {

std::string_view trimSpacesAndTabs(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// "# text" loses the hash and the space, "#text" (or "# " alone) only the hash.
std::string_view commentText(std::string_view line) {
    if (line.size() >= 3 && line.substr(0, 2) == "# ") return line.substr(2);
    return line.substr(1);
}

std::string metadataValueText(const Dictionary& value) {
    return value.is_string() ? value.get<std::string>() : value.dump();
}

// Keys and values are written on one comment line each.
std::string singleLine(std::string_view text) {
    return replacingLineEnds(text, " ");
}

// The lines of a description (its line ends unified to "\n") as they are
// written, without the line end that closes the last line (the
// reader closes every description line with one), so that reading a written
// block and writing it again gives the same text.
std::vector<std::string_view> descriptionLines(std::string_view description) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    for (size_t end; (end = description.find('\n', start)) != std::string_view::npos; start = end + 1)
        lines.push_back(description.substr(start, end - start));
    if (start < description.size()) lines.push_back(description.substr(start));
    return lines;
}

} // namespace

Dictionary LUTMetadataFormatter::metadataAndDescriptionFromLines(const Lines& lines) {
    Dictionary metadata = Dictionary::object();
    std::string description;
    for (std::string_view line : lines) {
        if (line.empty() || line.front() != '#') continue;
        const std::string_view comment = commentText(line);
        const size_t colon = comment.find(':');
        // Exactly one colon makes a key and a value; "time: 12:30" stays text.
        if (colon != std::string_view::npos && comment.find(':', colon + 1) == std::string_view::npos) {
            const std::string key(trimSpacesAndTabs(comment.substr(0, colon)));
            metadata[key] = std::string(trimSpacesAndTabs(comment.substr(colon + 1)));
            continue;
        }
        description.append(comment);
        description.push_back('\n');
    }
    return Dictionary{{"metadata", std::move(metadata)}, {"description", std::move(description)}};
}

std::string LUTMetadataFormatter::stringFromMetadata(const Dictionary& metadata,
                                                     const std::optional<std::string>& description) {
    std::string block;
    if (description && !description->empty()) {
        const std::string unified = replacingLineEnds(*description, "\n");
        for (std::string_view line : descriptionLines(unified)) {
            // An empty line is the hash alone: "# " would read back as a space.
            block += line.empty() ? "#" : "# ";
            block.append(line);
            block += "\n";
        }
        block += "\n";
    }
    if (metadata.is_object())
        for (const auto& [key, value] : metadata.items())
            block += "# " + singleLine(key) + ": " + singleLine(metadataValueText(value)) + "\n";
    return block;
}

} // namespace tintwell
