// tintwell info: what a LUT file holds.
#include <algorithm>
#include <ostream>

#include "cli/Tintwell.h"
#include "lut/model/LUT3D.h"

namespace tintwell::cli {

namespace {

Dictionary colorArray(const LUTColor& color) {
    const auto rgb = color.rgbArray();
    return Dictionary::array({rgb[0], rgb[1], rgb[2]});
}

bool isColorArray(const Dictionary& value) {
    return value.is_array() && value.size() == 3 &&
           std::all_of(value.begin(), value.end(), [](const Dictionary& v) { return v.is_number(); });
}

} // namespace

Dictionary infoOfLUT(const LUT& lut) {
    Dictionary info = Dictionary::object();
    info["type"] = lut.archiveKind() == "LUT3D" ? "3D" : "1D";
    info["size"] = lut.size();
    info["inputLowerBound"] = lut.inputLowerBound();
    info["inputUpperBound"] = lut.inputUpperBound();
    info["title"] = lut.title() ? Dictionary(*lut.title()) : Dictionary(nullptr);
    info["descriptionText"] =
        lut.descriptionText() ? Dictionary(*lut.descriptionText()) : Dictionary(nullptr);
    info["metadata"] = lut.metadata();
    const auto& passthrough = lut.passthroughFileOptions();
    info["sourceFormatterID"] = passthrough.is_object() && !passthrough.empty()
                                    ? Dictionary(passthrough.begin().key())
                                    : Dictionary(nullptr);
    info["passthroughFileOptions"] = passthrough;
    info["minimumOutputColor"] = colorArray(lut.minimumOutputColor());
    info["maximumOutputColor"] = colorArray(lut.maximumOutputColor());
    return info;
}

namespace {

std::string plain(const Dictionary& value) {
    if (value.is_null()) return "-";
    if (isColorArray(value))
        return colorText(LUTColor(value[0].get<double>(), value[1].get<double>(), value[2].get<double>()));
    if (value.is_string()) return value.get<std::string>();
    return value.dump();
}

} // namespace

void printLUTInfo(const LUT& lut, bool json, std::ostream& out) {
    const Dictionary info = infoOfLUT(lut);
    if (json) {
        out << info.dump(2) << "\n";
        return;
    }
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

void addInfoVerb(CLI::App& app, CommandContext& context) {
    auto* verb = app.add_subcommand("info", "Describe a LUT file: kind, size, domain, title and metadata");
    auto file = std::make_shared<std::string>();
    auto json = std::make_shared<bool>(false);
    verb->add_option("FILE", *file, "LUT file to open")->required();
    verb->add_flag("--json", *json, "Print a JSON object instead of text");
    verb->callback([file, json, &context] { printLUTInfo(*openLUTOrFail(*file), *json, context.out); });
}

} // namespace tintwell::cli
