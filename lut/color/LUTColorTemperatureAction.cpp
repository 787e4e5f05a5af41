// The colour-temperature action of the catalogue ("ConvertColorTemperature").
// It lives with the colour science it runs: the action object is
// of the model's floor, the conversion of this one. Its catalogue entry is
// here too, and finds the space, the curve and the two whites again by the
// names the action records, so that a recipe replays it.
#include "lut/color/LUTColorSpace.h"
#include "lut/model/LUTAction.h"
#include "lut/model/LUTActionCatalogue.h"
#include "lut/model/LUTException.h"

namespace tintwell {

LUTActionPtr LUTAction::actionWithLUT3DByConvertingColorTemperatureFromSourceColorSpace(
    const LUTColorSpace& sourceColorSpace, const LUTColorTransferFunction& sourceTransferFunction,
    const LUTColorSpaceWhitePoint& sourceColorTemperature,
    const LUTColorSpaceWhitePoint& destinationColorTemperature) {
    OrderedDictionary metadata = OrderedDictionary::object();
    metadata["id"] = "ConvertColorTemperature";
    metadata["sourceColorSpace"] = sourceColorSpace.name();
    metadata["sourceTransferFunction"] = sourceTransferFunction.name();
    metadata["sourceColorTemperature"] = sourceColorTemperature.name();
    metadata["destinationColorTemperature"] = destinationColorTemperature.name();
    return actionWithBlock(
        [space = sourceColorSpace, curve = sourceTransferFunction, from = sourceColorTemperature,
         to = destinationColorTemperature](const LUTPtr& lut) -> LUTPtr {
            const auto* cube = dynamic_cast<const LUT3D*>(lut.get());
            if (!cube) raise("InvalidInputs", "Change Color Temperature needs a 3D LUT.");
            return LUTColorSpace::convertColorTemperatureFromLUT3D(*cube, space, curve, from, to);
        },
        "Change Color Temperature", std::move(metadata));
}

namespace {

// The thing the text parameter `key` names, found by `find`; a name it does
// not know is the record's fault.
template <class Find>
auto namedParameter(const OrderedDictionary& metadata, const char* key, Find find, const char* wanted) {
    const std::string name = LUTActionTextParameter(metadata, key);
    if (auto found = find(name)) return *found;
    raiseActionParameterError(metadata, key, std::string(wanted) + ", not \"" + name + "\"");
}

constexpr const char* kWhiteWanted =
    "the name of a known white point or a colour temperature from 1667K to 25000K such as \"3200K\"";

LUTActionPtr colorTemperatureActionFromMetadata(const OrderedDictionary& m, const LUTActionLUTOpener&) {
    const LUTColorSpace space = namedParameter(m, "sourceColorSpace", &LUTColorSpace::knownColorSpaceWithName,
                                               "the name of a known colour space");
    const LUTColorTransferFunction curve =
        namedParameter(m, "sourceTransferFunction", &LUTColorTransferFunction::knownTranferFunctionWithName,
                       "the name of a known transfer function");
    const LUTColorSpaceWhitePoint from = namedParameter(
        m, "sourceColorTemperature", &LUTColorSpaceWhitePoint::whitePointWithName, kWhiteWanted);
    const LUTColorSpaceWhitePoint to = namedParameter(
        m, "destinationColorTemperature", &LUTColorSpaceWhitePoint::whitePointWithName, kWhiteWanted);
    return LUTAction::actionWithLUT3DByConvertingColorTemperatureFromSourceColorSpace(space, curve, from, to);
}

} // namespace

std::vector<LUTActionCatalogueEntry> colorScienceCatalogueEntries() {
    using Type = LUTActionParameterType;
    return {{"ConvertColorTemperature",
             "Change Color Temperature",
             {{"sourceColorSpace", Type::Text, {}},
              {"sourceTransferFunction", Type::Text, {}},
              {"sourceColorTemperature", Type::Text, {}},
              {"destinationColorTemperature", Type::Text, {}}},
             colorTemperatureActionFromMetadata}};
}

} // namespace tintwell
