// tintwell formats: the registered formatters in registry order.
#include <ostream>

#include "cli/Tintwell.h"
#include "lut/formats/LUTExportDecision.h"
#include "lut/formats/LUTFormatter.h"

namespace tintwell::cli {

namespace {

// Any value without a case here, including a formatter that produces nothing, is shown as "none".
std::string outputTypeName(LUTFormatterOutputType type) {
    switch (type) {
    case LUTFormatterOutputType::LUT3D:
        return "3D";
    case LUTFormatterOutputType::LUT1D:
        return "1D";
    case LUTFormatterOutputType::Either:
        return "either";
    default:
        return "none";
    }
}

// Only option specs that carry a fileTypeVariant key contribute a name. A formatter whose
// allOptions is not an array has no variants.
std::vector<std::string> variantNames(const LUTFormatter& formatter) {
    std::vector<std::string> names;
    const Dictionary specs = formatter.allOptions();
    if (specs.is_array())
        for (const auto& spec : specs)
            if (spec.contains("fileTypeVariant")) names.push_back(spec["fileTypeVariant"].get<std::string>());
    return names;
}

// Each variant's options as --option KEY=LABEL takes them: the option's
// name, its labels and the one chosen by default. Empty for a formatter that
// does not write.
Dictionary variantOptions(const LUTFormatter& formatter) {
    // Keyed by variant name; each value is the array of that variant's options.
    Dictionary byVariant = Dictionary::object();
    if (!formatter.canWrite()) return byVariant;
    for (const std::string& variant : variantNames(formatter)) {
        // A fresh decision per variant, with the formatter set before the variant, so option
        // names, labels and defaults are those the variant gives.
        LUTExportDecision decision;
        decision.setFormatter(&formatter);
        decision.setFileTypeVariant(variant);
        Dictionary options = Dictionary::array();
        // Every option slot is scanned and unnamed ones are skipped. The default is JSON null when
        // the slot has no chosen option.
        for (size_t k = 0; k < LUTExportDecision::kOptionCount; ++k) {
            if (!decision.optionName(k)) continue;
            options.push_back(
                {{"name", *decision.optionName(k)},
                 {"labels", decision.optionOptions(k)},
                 {"default", decision.option(k) ? Dictionary(*decision.option(k)) : Dictionary()}});
        }
        byVariant[variant] = std::move(options);
    }
    return byVariant;
}

std::string joined(const std::vector<std::string>& items, const std::string& separator) {
    std::string text;
    // The separator goes only between items, and an empty list gives an empty string.
    for (const auto& item : items)
        text += (text.empty() ? "" : separator) + item;
    return text;
}

// The extensions written, then those only read: "tiff,tif (reads png too)".
std::string extensionsText(const LUTFormatter& formatter) {
    // The read-only extensions are taken to be the entries of the readable list beyond its first
    // written.size() entries. Nothing is appended when the readable list is not longer than the
    // written one.
    const auto written = formatter.fileExtensions(), read = formatter.readableFileExtensions();
    std::string text = joined(written, ",");
    if (read.size() > written.size())
        text += " (reads " +
                joined(std::vector<std::string>(read.begin() + written.size(), read.end()), ",") + " too)";
    return text;
}

void printFormats(bool json, std::ostream& out) {
    // Iterated as it stands, so both the JSON and the table keep registry order.
    const auto& formatters = LUTFormatter::registry();
    if (json) {
        Dictionary list = Dictionary::array();
        for (const LUTFormatter* f : formatters)
            list.push_back({{"id", f->formatterID()},
                            {"name", f->formatterName()},
                            {"extensions", f->fileExtensions()},
                            {"readExtensions", f->readableFileExtensions()},
                            {"read", f->canRead()},
                            {"write", f->canWrite()},
                            {"outputType", outputTypeName(f->outputType())},
                            {"variants", variantNames(*f)},
                            {"variantOptions", variantOptions(*f)}});
        out << list.dump(2) << "\n";
        return;
    }
    for (const LUTFormatter* f : formatters) {
        // Gives "read/write", "read" or "write", or an empty column for a formatter that does
        // neither.
        std::string access = std::string(f->canRead() ? "read" : "") +
                             (f->canRead() && f->canWrite() ? "/" : "") + (f->canWrite() ? "write" : "");
        out << f->formatterID() << "\t" << f->formatterName() << "\t" << extensionsText(*f) << "\t" << access
            << "\t" << outputTypeName(f->outputType());
        const auto variants = variantNames(*f);
        // The variants column appears only for formatters that have any.
        if (!variants.empty()) out << "\tvariants: " << joined(variants, ", ");
        out << "\n";
    }
}

void addFormatsOptions(CLI::App& verb, CommandContext& context) {
    auto json = std::make_shared<bool>(false);
    verb.add_flag("--json", *json, "Print a JSON array instead of a table");
    verb.callback([json, &context] { printFormats(*json, context.out); });
}

} // namespace

VerbDefinition formatsVerb() {
    return {"formats", "List the registered LUT formats in registry order", addFormatsOptions};
}

} // namespace tintwell::cli
