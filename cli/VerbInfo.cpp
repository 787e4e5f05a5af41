// tintwell info: what a LUT file holds.
#include <algorithm>
#include <cctype>
#include <ostream>

#include <fmt/format.h>

#include "cli/Tintwell.h"
#include "lut/formats/formatters/LUTFormatterKVNDAT.h"
#include "lut/model/LUT3D.h"

namespace tintwell::cli {

namespace {

// The three channels as a JSON array of numbers, the shape isColorArray recognises.
Dictionary colorArray(const LUTColor& color) {
    const auto rgb = color.rgbArray();
    return Dictionary::array({rgb[0], rgb[1], rgb[2]});
}

// Exactly three numeric elements. Any such array is printed as a colour by plain, including a
// metadata value of that shape.
bool isColorArray(const Dictionary& value) {
    return value.is_array() && value.size() == 3 &&
           std::all_of(value.begin(), value.end(), [](const Dictionary& v) { return v.is_number(); });
}

} // namespace

Dictionary infoOfLUT(const LUT& lut) {
    Dictionary info = Dictionary::object();
    // Any archive kind other than "LUT3D" is reported as "1D".
    info["type"] = lut.archiveKind() == "LUT3D" ? "3D" : "1D";
    info["size"] = lut.size();
    info["inputLowerBound"] = lut.inputLowerBound();
    info["inputUpperBound"] = lut.inputUpperBound();
    info["title"] = lut.title() ? Dictionary(*lut.title()) : Dictionary(nullptr);
    info["descriptionText"] =
        lut.descriptionText() ? Dictionary(*lut.descriptionText()) : Dictionary(nullptr);
    info["metadata"] = lut.metadata();
    const auto& passthrough = lut.passthroughFileOptions();
    // The source format is the first key of the passthrough options. It is null when those options
    // are empty or are not an object, and checksOfFile compares it to decide which checks apply.
    info["sourceFormatterID"] = passthrough.is_object() && !passthrough.empty()
                                    ? Dictionary(passthrough.begin().key())
                                    : Dictionary(nullptr);
    info["passthroughFileOptions"] = passthrough;
    info["minimumOutputColor"] = colorArray(lut.minimumOutputColor());
    info["maximumOutputColor"] = colorArray(lut.maximumOutputColor());
    return info;
}

namespace {

// Null is shown as "-", three-number arrays as a colour, strings without quotes, and anything
// else, such as a metadata object, as one-line JSON.
std::string plain(const Dictionary& value) {
    if (value.is_null()) return "-";
    if (isColorArray(value))
        return colorText(LUTColor(value[0].get<double>(), value[1].get<double>(), value[2].get<double>()));
    if (value.is_string()) return value.get<std::string>();
    return value.dump();
}

void printInfo(const Dictionary& info, std::ostream& out) {
    // The table fixes the print order, and keys missing from info are skipped. fileChecks is not
    // listed; printChecks shows it separately.
    static const std::pair<const char*, const char*> kRows[] = {
        {"type", "Type"},
        {"size", "Size"},
        {"inputLowerBound", "Input lower bound"},
        {"inputUpperBound", "Input upper bound"},
        {"title", "Title"},
        {"descriptionText", "Description"},
        {"metadata", "Metadata"},
        {"sourceFormatterID", "Source format"},
        {"passthroughFileOptions", "File options"},
        {"minimumOutputColor", "Minimum output"},
        {"maximumOutputColor", "Maximum output"},
    };
    for (const auto& [key, label] : kRows)
        if (info.contains(key)) out << label << ": " << plain(info[key]) << "\n";
}

// One claim a file makes about itself, checked against what it holds.
struct FileCheck {
    // The name under fileChecks in the JSON output.
    std::string key;
    // Starts the text line; lower-cased at its first letter, it also names the check in the
    // warning.
    std::string label;
    bool holds;
    Dictionary values;  // what the file claims and what it holds
    std::string value;  // shown when the claim holds
    std::string detail; // shown when it does not
};

// A DAT file's header carries two checksums and the payload length. The
// reader ignores them; here they tell a damaged file from a sound one.
std::vector<FileCheck> checksOfDATFile(const std::filesystem::path& file) {
    // The file's bytes are read again here, separately from the open that produced the LUT.
    const KVNDATFileChecks c = fileChecksOfKVNDATData(readFileBytes(file));
    // Three checks in this order: header checksum, payload checksum, length field. {:02X} shows at
    // least two upper-case hex digits.
    return {
        {"headerChecksum", "Header checksum", c.headerChecksumHolds(),
         Dictionary{{"stored", c.headerChecksum}, {"computed", c.headerSum}},
         fmt::format("0x{:02X}", c.headerChecksum),
         fmt::format("byte 127 is 0x{:02X}, bytes 0 to 126 sum to 0x{:02X}", c.headerChecksum, c.headerSum)},
        {"payloadChecksum", "Payload checksum", c.payloadChecksumHolds(),
         Dictionary{{"stored", c.payloadChecksum}, {"computed", c.payloadSum}},
         std::to_string(c.payloadChecksum),
         fmt::format("the header says {}, the payload bytes sum to {}", c.payloadChecksum, c.payloadSum)},
        {"payloadLength", "Length field", c.payloadLengthHolds(),
         Dictionary{{"stored", c.payloadLength}, {"expected", c.versionPayloadLength}},
         std::to_string(c.payloadLength) + " bytes",
         fmt::format("the header says {} bytes, the payload of its version is {}", c.payloadLength,
                     c.versionPayloadLength)},
    };
}

std::vector<FileCheck> checksOfFile(const std::filesystem::path& file, const Dictionary& info) {
    // Only files read by the DAT formatter have checks. Every other source gives an empty list,
    // and no fileChecks key is added.
    if (info["sourceFormatterID"] == LUTFormatterKVNDAT::shared().formatterID()) return checksOfDATFile(file);
    return {};
}

Dictionary checksAsDictionary(const std::vector<FileCheck>& checks) {
    Dictionary all = Dictionary::object();
    for (const auto& check : checks) {
        // A copy of the claimed and held values plus a holds flag, so each entry looks like
        // {"stored": ..., "computed": ..., "holds": false}.
        Dictionary entry = check.values;
        entry["holds"] = check.holds;
        all[check.key] = entry;
    }
    return all;
}

void printChecks(const std::vector<FileCheck>& checks, const std::string& file, CommandContext& context) {
    // One line per check on standard output, showing the value when it holds and the mismatch when
    // it does not.
    for (const auto& check : checks)
        context.out << check.label << ": " << (check.holds ? "ok (" + check.value : "wrong (" + check.detail)
                    << ")\n";
    // A second pass sends a warning to the error stream for each failed check, after every check
    // line has been printed. name[0] is safe because every label here is non-empty.
    for (const auto& check : checks) {
        if (check.holds) continue;
        std::string name = check.label;
        name[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[0])));
        context.err << "warning: " << file << ": " << name << " does not hold (" << check.detail
                    << "); the LUT is read as it is.\n";
    }
}

void runInfo(const std::string& file, const ReaderChoice& reader, bool json, CommandContext& context) {
    const LUTPtr lut = openLUTOrFail(file, reader);
    Dictionary info = infoOfLUT(*lut);
    // Checks are gathered before the JSON branch, so JSON output carries fileChecks but prints no
    // warnings; only text mode warns.
    const std::vector<FileCheck> checks = checksOfFile(file, info);
    if (!checks.empty()) info["fileChecks"] = checksAsDictionary(checks);
    if (json) {
        context.out << info.dump(2) << "\n";
        return;
    }
    printInfo(info, context.out);
    printChecks(checks, file, context);
}

} // namespace

// Takes a LUT rather than a file, so no file checks are run and none are shown.
void printLUTInfo(const LUT& lut, bool json, std::ostream& out) {
    const Dictionary info = infoOfLUT(lut);
    if (json)
        out << info.dump(2) << "\n";
    else
        printInfo(info, out);
}

namespace {

void addInfoOptions(CLI::App& verb, CommandContext& context) {
    // Shared pointers because the options bind to them and the callback that reads them runs after
    // this function has returned.
    auto file = std::make_shared<std::string>();
    auto reader = std::make_shared<ReaderChoice>();
    auto json = std::make_shared<bool>(false);
    verb.add_option("FILE", *file, "LUT file to open")->required();
    addReaderOptions(verb, *reader);
    verb.add_flag("--json", *json, "Print a JSON object instead of text");
    verb.callback([file, reader, json, &context] { runInfo(*file, *reader, *json, context); });
}

} // namespace

VerbDefinition infoVerb() {
    return {"info", "Describe a LUT file: kind, size, domain, title and metadata", addInfoOptions};
}

} // namespace tintwell::cli
