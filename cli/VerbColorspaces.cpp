// tintwell colorspaces: the colour-space catalogue in its order,
// each space with its default white point and primaries (or its matrix).
#include <ostream>

#include <fmt/format.h>

#include "cli/Tintwell.h"
#include "lut/color/LUTColorSpace.h"

namespace tintwell::cli {

namespace {

Dictionary whitePointRecord(const LUTColorSpaceWhitePoint& white) {
    return {{"name", white.name()}, {"x", white.whiteChromaticityX()}, {"y", white.whiteChromaticityY()}};
}

Dictionary colorSpaceRecord(const LUTColorSpace& space) {
    Dictionary record = Dictionary::object();
    record["name"] = space.name();
    // A space without a default white point gets a default-constructed Dictionary in place of a
    // record.
    record["whitePoint"] =
        space.defaultWhitePoint() ? whitePointRecord(*space.defaultWhitePoint()) : Dictionary();
    // A space that forces its matrix is described by the matrix rows, and its primaries are null.
    // Otherwise the primaries are given and the matrix is null. Each record thus has both keys,
    // with exactly one of them set.
    if (space.forcesNPM()) {
        Dictionary rows = Dictionary::array();
        for (int r = 0; r < 3; ++r)
            rows.push_back({space.npm().at(r, 0), space.npm().at(r, 1), space.npm().at(r, 2)});
        record["primaries"] = nullptr;
        record["npm"] = rows;
    } else {
        record["primaries"] = {{"red", {space.redChromaticityX(), space.redChromaticityY()}},
                               {"green", {space.greenChromaticityX(), space.greenChromaticityY()}},
                               {"blue", {space.blueChromaticityX(), space.blueChromaticityY()}}};
        record["npm"] = nullptr;
    }
    record["forwardFootlambertCompensation"] = space.forwardFootlambertCompensation();
    return record;
}

void printColorSpaces(bool json, std::ostream& out) {
    // Both outputs keep the order in which knownColorSpaces returns the spaces.
    const auto spaces = LUTColorSpace::knownColorSpaces();
    if (json) {
        Dictionary list = Dictionary::array();
        for (const auto& space : spaces)
            list.push_back(colorSpaceRecord(space));
        out << list.dump(2) << "\n";
        return;
    }
    for (const auto& space : spaces) {
        // Table columns are tab-separated: name, white point, then primaries or "given matrix",
        // and the footlambert column only when it applies.
        out << space.name() << "\t";
        if (const auto& white = space.defaultWhitePoint())
            out << white->name()
                << fmt::format(" ({:g}, {:g})", white->whiteChromaticityX(), white->whiteChromaticityY());
        else
            out << "no white point";
        if (space.forcesNPM())
            out << "\tgiven matrix";
        else
            out << fmt::format("\tR ({:g}, {:g}) G ({:g}, {:g}) B ({:g}, {:g})", space.redChromaticityX(),
                               space.redChromaticityY(), space.greenChromaticityX(),
                               space.greenChromaticityY(), space.blueChromaticityX(),
                               space.blueChromaticityY());
        // The comparison with 1.0 is exact, so any other value, however close to 1, gets the
        // column.
        if (space.forwardFootlambertCompensation() != 1.0)
            out << fmt::format("\tfootlambert compensation {:g}", space.forwardFootlambertCompensation());
        out << "\n";
    }
}

void addColorspacesOptions(CLI::App& verb, CommandContext& context) {
    // The bool is shared with the callback in the same way as in the other listing verbs, because
    // the callback runs after this function has returned.
    auto json = std::make_shared<bool>(false);
    verb.add_flag("--json", *json, "Print a JSON array instead of a table");
    verb.callback([json, &context] { printColorSpaces(*json, context.out); });
}

} // namespace

VerbDefinition colorspacesVerb() {
    return {"colorspaces", "List the known colour spaces with their default white points and primaries",
            addColorspacesOptions};
}

} // namespace tintwell::cli
