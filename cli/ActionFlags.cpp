/*
 * Turns action catalogue entries into command-line flags and checks the values given to them.
 * printfConversions finds the value slots in a display-name template, and placeholderForKey makes
 * upper-case placeholder names. actionFlagPlaceholders expands each colour parameter into three
 * placeholders, and actionDisplayNameWithPlaceholders puts those names into the template's slots.
 * actionMetadataFromFlagValues walks the parameters, the placeholders and the values together with
 * one running index, parsing each value by its parameter's type and throwing UsageFailure on a bad
 * one. Keeping the three lists aligned depends on each parameter's valueCount() matching the one
 * or three placeholders made for it.
 */
#include "cli/ActionFlags.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <iterator>

#include "cli/Tintwell.h"

namespace tintwell::cli {

namespace {

// Half-open character range [begin, end) of one conversion in the template, so end is one past its
// final letter.
struct ConversionSpan {
    size_t begin;
    size_t end;
};

// The printf conversions of a template ("%.3f", "%i", "%s"): a '%', flags,
// width and precision, then a letter (or '@'). Scanned by hand: every
// command line builds the help of every action, and a regular expression
// would be most of a small command's own time.
std::vector<ConversionSpan> printfConversions(const std::string& text) {
    // Flags, width and precision may appear in any order and any number; the scan only skips over
    // them and checks none.
    auto isFlagOrDigit = [](char c) {
        return c == '-' || c == '+' || c == ' ' || c == '#' || c == '.' || (c >= '0' && c <= '9');
    };
    auto isEnd = [](char c) { return c == '@' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    std::vector<ConversionSpan> spans;
    for (size_t i = 0; i < text.size(); ++i) {
        // A '%' with nothing after it, or one followed by a character that is neither a flag, a
        // digit nor an end letter, gives no span and is left as text.
        if (text[i] != '%') continue;
        size_t end = i + 1;
        // For "%.3f" at index 5, end moves over '.' and '3' to the 'f' at 8, and the span is {5,
        // 9}.
        while (end < text.size() && isFlagOrDigit(text[end]))
            ++end;
        if (end < text.size() && isEnd(text[end])) {
            spans.push_back({i, end + 1});
            // Jumping to the end letter lets the loop's ++i resume just past the conversion, so
            // its characters are never scanned again as a new start.
            i = end;
        }
    }
    return spans;
}

// "lowerBound" -> "LOWER_BOUND", "m00" -> "M00".
std::string placeholderForKey(const std::string& key) {
    std::string placeholder;
    for (size_t i = 0; i < key.size(); ++i) {
        const auto c = static_cast<unsigned char>(key[i]);
        if (i > 0 && std::isupper(c) && std::islower(static_cast<unsigned char>(key[i - 1])))
            placeholder += '_';
        placeholder += static_cast<char>(std::toupper(c));
    }
    return placeholder;
}

// {"fast", "slow"} gives "\"fast\", \"slow\""; an empty list gives an empty string.
std::string choicesText(const std::vector<std::string>& choices) {
    std::string text;
    for (const auto& choice : choices)
        text += (text.empty() ? "\"" : ", \"") + choice + "\"";
    return text;
}

// Always throws, so callers need no return path after it; e.g. `--resize takes SIZE as a whole
// number, not "x".`
[[noreturn]] void refuseValue(const LUTActionCatalogueEntry& entry, const std::string& placeholder,
                              const std::string& value, const std::string& wanted) {
    throw UsageFailure(actionFlagName(entry) + " takes " + placeholder + " as " + wanted + ", not \"" +
                       value + "\".");
}

// std::from_chars is locale-independent and accepts no leading '+' or whitespace. The whole string
// must be consumed, so "1.5x" and "" are refused. Out-of-range input sets an error, and "inf" or
// "nan" parse but fail the isfinite check.
double parseNumber(const LUTActionCatalogueEntry& entry, const std::string& placeholder,
                   const std::string& value) {
    double number = 0;
    const char* end = value.data() + value.size();
    const auto [at, error] = std::from_chars(value.data(), end, number);
    if (error != std::errc() || at != end || !std::isfinite(number))
        refuseValue(entry, placeholder, value, "a finite number");
    return number;
}

// Unsigned from_chars refuses a '-' sign and anything above the uint64_t maximum; zero is accepted
// here, and any lower bound is left to the action.
uint64_t parseSize(const LUTActionCatalogueEntry& entry, const std::string& placeholder,
                   const std::string& value) {
    uint64_t number = 0;
    const char* end = value.data() + value.size();
    const auto [at, error] = std::from_chars(value.data(), end, number);
    if (error != std::errc() || at != end) refuseValue(entry, placeholder, value, "a whole number");
    return number;
}

} // namespace

std::string actionFlagName(const LUTActionCatalogueEntry& entry) {
    return "--" + hyphenatedLowercaseName(entry.actionID);
}

// Placeholders follow entry.parameters in order, which is the same order
// actionMetadataFromFlagValues reads values in; a colour adds three, suffixed _R, _G and _B.
std::vector<std::string> actionFlagPlaceholders(const LUTActionCatalogueEntry& entry) {
    std::vector<std::string> placeholders;
    for (const auto& parameter : entry.parameters) {
        const std::string name = placeholderForKey(parameter.key);
        if (parameter.type == LUTActionParameterType::Color)
            for (const char* channel : {"_R", "_G", "_B"})
                placeholders.push_back(name + channel);
        else
            placeholders.push_back(name);
    }
    return placeholders;
}

std::string actionDisplayNameWithPlaceholders(const LUTActionCatalogueEntry& entry) {
    const std::string& name = entry.displayName;
    const std::vector<ConversionSpan> conversions = printfConversions(name);
    const std::vector<std::string> placeholders = actionFlagPlaceholders(entry);
    std::vector<std::string> fills;
    // Equal counts fill one placeholder per slot; this also covers a name with no slots and no
    // parameters, which passes through unchanged.
    if (conversions.size() == placeholders.size()) {
        fills = placeholders;
    } else if (conversions.size() == 1) {
        std::string all;
        for (const auto& placeholder : placeholders)
            all += (all.empty() ? "(" : ", ") + placeholder;
        fills.push_back(all + ")");
    } else {
        // Any other mismatch, such as two slots for three values, leaves the template as written
        // rather than pairing slots with the wrong placeholders.
        return name;
    }
    std::string result;
    size_t from = 0;
    // Copies the text between conversions and swaps each span for its fill: for "Clamp LUT to
    // [%.3f, %.3f]" this gives "[LOWER_BOUND, UPPER_BOUND]".
    for (size_t i = 0; i < conversions.size(); ++i) {
        result.append(name, from, conversions[i].begin - from);
        result += fills[i];
        from = conversions[i].end;
    }
    return result.append(name, from);
}

size_t actionFlagValueCount(const LUTActionCatalogueEntry& entry) {
    size_t count = 0;
    for (const auto& parameter : entry.parameters)
        count += parameter.valueCount();
    return count;
}

std::string actionParameterTypeName(LUTActionParameterType type) {
    switch (type) {
    case LUTActionParameterType::Number:
        return "number";
    case LUTActionParameterType::Size:
        return "size";
    case LUTActionParameterType::Color:
        return "color";
    case LUTActionParameterType::Choice:
        return "choice";
    case LUTActionParameterType::Path:
        return "path";
    case LUTActionParameterType::Text:
        return "text";
    }
    // Reached only for a value outside the listed enumerators, since every case above returns.
    return "unknown";
}

OrderedDictionary actionMetadataFromFlagValues(const LUTActionCatalogueEntry& entry,
                                               const std::vector<std::string>& values) {
    const std::vector<std::string> placeholders = actionFlagPlaceholders(entry);
    // Checking the count first keeps every values[next + k] below in range. e.g. "--clamp takes 2
    // values, not 1: --clamp LOWER_BOUND UPPER_BOUND."
    if (values.size() != placeholders.size()) {
        std::string usage = actionFlagName(entry);
        for (const auto& placeholder : placeholders)
            usage += " " + placeholder;
        throw UsageFailure(actionFlagName(entry) + " takes " + std::to_string(placeholders.size()) +
                           " value" + (placeholders.size() == 1 ? "" : "s") + ", not " +
                           std::to_string(values.size()) + ": " + usage + ".");
    }
    OrderedDictionary metadata = OrderedDictionary::object();
    // The "id" key is written first, and the parameter keys follow in catalogue order.
    metadata["id"] = entry.actionID;
    size_t next = 0;
    for (const auto& parameter : entry.parameters) {
        const std::string& value = values[next];
        const std::string& placeholder = placeholders[next];
        switch (parameter.type) {
        case LUTActionParameterType::Number:
            metadata[parameter.key] = parseNumber(entry, placeholder, value);
            break;
        case LUTActionParameterType::Size:
            metadata[parameter.key] = parseSize(entry, placeholder, value);
            break;
        // Reads the three consecutive values starting at next, and refuses each with its own
        // channel placeholder, such as INPUT_LOW_COLOR_G.
        case LUTActionParameterType::Color: {
            Dictionary rgb = Dictionary::array();
            for (size_t k = 0; k < 3; ++k)
                rgb.push_back(parseNumber(entry, placeholders[next + k], values[next + k]));
            metadata[parameter.key] = std::move(rgb);
            break;
        }
        case LUTActionParameterType::Choice:
            // The match is exact and case-sensitive against the catalogue's choices.
            if (std::find(parameter.choices.begin(), parameter.choices.end(), value) ==
                parameter.choices.end())
                refuseValue(entry, placeholder, value, "one of " + choicesText(parameter.choices));
            metadata[parameter.key] = value;
            break;
        case LUTActionParameterType::Path:
        case LUTActionParameterType::Text:
            metadata[parameter.key] = value;
            break;
        }
        // Advances past this parameter's values, three for a colour, so the next parameter reads
        // its own.
        next += parameter.valueCount();
    }
    return metadata;
}

} // namespace tintwell::cli
