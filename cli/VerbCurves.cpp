// tintwell curves: the transfer-function catalogue in its order,
// each curve with its type and whether it maps reference black and white to
// exactly 0 and 1 ("normalized"; Cineon and REDLogFilm keep their offset).
#include <ostream>

#include "cli/Tintwell.h"
#include "lut/color/LUTColorTransferFunction.h"

namespace tintwell::cli {

namespace {

std::string typeName(int64_t type) {
    switch (type) {
    case LUTColorTransferFunctionTypeLog:
        return "log";
    case LUTColorTransferFunctionTypeDisplay:
        return "display";
    case LUTColorTransferFunctionTypeLinear:
        return "linear";
    default:
        return "unknown";
    }
}

void printCurves(bool json, std::ostream& out) {
    const auto curves = LUTColorTransferFunction::knownColorTransferFunctions();
    if (json) {
        Dictionary list = Dictionary::array();
        for (const auto& curve : curves)
            list.push_back({{"name", curve.name()},
                            {"type", typeName(curve.transferFunctionType())},
                            {"typeNumber", curve.transferFunctionType()},
                            {"normalized", curve.isNormalized()}});
        out << list.dump(2) << "\n";
        return;
    }
    for (const auto& curve : curves)
        out << curve.name() << "\t" << typeName(curve.transferFunctionType()) << "\n";
}

void addCurvesOptions(CLI::App& verb, CommandContext& context) {
    auto json = std::make_shared<bool>(false);
    verb.add_flag("--json", *json, "Print a JSON array instead of a table");
    verb.callback([json, &context] { printCurves(*json, context.out); });
}

} // namespace

VerbDefinition curvesVerb() {
    return {"curves", "List the known transfer functions (log, display and linear curves)", addCurvesOptions};
}

} // namespace tintwell::cli
