// tintwell actions: the action catalogue, with the flag each action is on
// `tintwell transform`.
#include <ostream>

#include "cli/ActionFlags.h"
#include "cli/Tintwell.h"

namespace tintwell::cli {

namespace {

Dictionary parameterInfo(const LUTActionParameter& parameter, const std::vector<std::string>& placeholders) {
    Dictionary info = Dictionary::object();
    info["key"] = parameter.key;
    info["type"] = actionParameterTypeName(parameter.type);
    info["placeholders"] = placeholders;
    // The "choices" key is left out when a parameter has none, rather than written as an empty
    // array.
    if (!parameter.choices.empty()) info["choices"] = parameter.choices;
    return info;
}

Dictionary actionInfo(const LUTActionCatalogueEntry& entry) {
    const std::vector<std::string> placeholders = actionFlagPlaceholders(entry);
    Dictionary parameters = Dictionary::array();
    // next walks the flat placeholder list, and each parameter takes valueCount() consecutive
    // names. For example, a first parameter with 3 values gets placeholders 0 to 2, and the second
    // starts at 3. This relies on actionFlagPlaceholders returning exactly the sum of the
    // valueCount() values; otherwise the iterators run past its end.
    size_t next = 0;
    for (const auto& parameter : entry.parameters) {
        const auto first = placeholders.begin() + static_cast<std::ptrdiff_t>(next);
        next += parameter.valueCount();
        const std::vector<std::string> own(first, placeholders.begin() + static_cast<std::ptrdiff_t>(next));
        parameters.push_back(parameterInfo(parameter, own));
    }
    Dictionary info = Dictionary::object();
    info["id"] = entry.actionID;
    info["displayName"] = entry.displayName;
    info["flag"] = actionFlagName(entry);
    info["parameters"] = std::move(parameters);
    return info;
}

// "--clamp LOWER_BOUND UPPER_BOUND", and for a choice the choices.
std::string flagUsage(const LUTActionCatalogueEntry& entry) {
    std::string usage = actionFlagName(entry);
    for (const auto& placeholder : actionFlagPlaceholders(entry))
        usage += " " + placeholder;
    return usage;
}

void printActions(bool json, std::ostream& out) {
    if (json) {
        Dictionary actions = Dictionary::array();
        for (const auto& entry : LUTActionCatalogue())
            actions.push_back(actionInfo(entry));
        // dump(2) indents the JSON by two spaces.
        out << actions.dump(2) << "\n";
        return;
    }
    for (const auto& entry : LUTActionCatalogue()) {
        out << entry.actionID << ": " << actionDisplayNameWithPlaceholders(entry) << "\n    "
            << flagUsage(entry) << "\n";
        const std::vector<std::string> placeholders = actionFlagPlaceholders(entry);
        size_t next = 0;
        for (const auto& parameter : entry.parameters) {
            if (!parameter.choices.empty()) {
                // placeholders[next] is this parameter's first placeholder, found with the same
                // offset walk as in actionInfo.
                out << "    " << placeholders[next] << " is one of:\n";
                for (const auto& choice : parameter.choices)
                    out << "      \"" << choice << "\"\n";
            }
            next += parameter.valueCount();
        }
    }
}

void addActionsOptions(CLI::App& verb, CommandContext& context) {
    // The flag lives in a shared_ptr because the callback runs after this function returns. The
    // lambda's copy keeps alive the bool that CLI11 writes through. context is captured by
    // reference, so it must outlive the parse, as runTintwell's does.
    auto json = std::make_shared<bool>(false);
    verb.add_flag("--json", *json, "Print the catalogue as JSON (id, displayName, flag, parameters)");
    verb.callback([json, &context] { printActions(*json, context.out); });
}

} // namespace

VerbDefinition actionsVerb() {
    return {"actions", "List the action catalogue: each action's ID, display name and `transform` flag",
            addActionsOptions};
}

} // namespace tintwell::cli
