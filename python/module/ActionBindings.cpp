// tintwell.Action: the action catalogue, made by ID from the same metadata an
// action records, so that a recipe's JSON can be replayed.
#include <functional>
#include <map>

#include <pybind11/stl.h>

#include "lut/color/LUTColorSpace.h"
#include "lut/formats/LUTError.h"
#include "lut/model/LUT1D.h"
#include "lut/model/LUTAction.h"
#include "lut/model/LUTException.h"
#include "python/module/Bindings.h"

namespace tintwell::python {

namespace {

using Factory = std::function<LUTActionPtr(const Dictionary& parameters)>;

double number(const Dictionary& parameters, const char* key) {
    const auto found = parameters.find(key);
    if (found == parameters.end() || !found->is_number())
        throw py::value_error(std::string("the action needs a number \"") + key + "\"");
    return found->get<double>();
}

LUTColor color(const Dictionary& parameters, const char* key) {
    const auto found = parameters.find(key);
    if (found == parameters.end() || !found->is_array() || found->size() != 3)
        throw py::value_error(std::string("the action needs \"") + key + "\" as three numbers");
    return {(*found)[0].get<double>(), (*found)[1].get<double>(), (*found)[2].get<double>()};
}

LUTColor colorOfKeys(const Dictionary& parameters, const char* red, const char* green, const char* blue) {
    return {number(parameters, red), number(parameters, green), number(parameters, blue)};
}

std::string text(const Dictionary& parameters, const char* key) {
    const auto found = parameters.find(key);
    if (found == parameters.end() || !found->is_string())
        throw py::value_error(std::string("the action needs a string \"") + key + "\"");
    return found->get<std::string>();
}

int swizzleMethod(const std::string& name) {
    const OrderedDictionary methods = LUT1D::LUT1DSwizzleChannelsMethods();
    if (!methods.contains(name)) throw py::value_error("no curve mixing method is named \"" + name + "\"");
    return methods[name].get<int>();
}

// A LUT named by path in a recipe: opened when the action is made.
LUTPtr lutAtPath(const std::string& path) {
    LUTError error;
    LUTPtr lut = LUT::LUTFromURL(path, &error);
    if (!lut) throw LUTErrorRaised{error.errorName(), error.localizedDescription(), error.lutFormatterName()};
    return lut;
}

// The colour-temperature action records its arguments by name.
LUTActionPtr colorTemperature(const Dictionary& p) {
    const std::string spaceName = text(p, "sourceColorSpace");
    const auto space = LUTColorSpace::knownColorSpaceWithName(spaceName);
    if (!space) throw py::value_error("no colour space is named \"" + spaceName + "\"");
    const std::string curveName = text(p, "sourceTransferFunction");
    const auto curve = LUTColorTransferFunction::knownTranferFunctionWithName(curveName);
    if (!curve) throw py::value_error("no transfer function is named \"" + curveName + "\"");
    auto white = [&p](const char* key) {
        const std::string name = text(p, key);
        const auto found = LUTColorSpaceWhitePoint::whitePointWithName(name);
        if (!found)
            throw py::value_error("\"" + std::string(key) + "\" names no white point: \"" + name +
                                  "\" (a known white, or a temperature from 1667K to 25000K)");
        return *found;
    };
    return LUTAction::actionWithLUT3DByConvertingColorTemperatureFromSourceColorSpace(
        *space, *curve, white("sourceColorTemperature"), white("destinationColorTemperature"));
}

LUTActionPtr colorMatrix(const Dictionary& p) {
    return LUTAction::actionWithLUT3DByApplyingColorMatrixColumnMajorM00(
        number(p, "m00"), number(p, "m01"), number(p, "m02"), number(p, "m10"), number(p, "m11"),
        number(p, "m12"), number(p, "m20"), number(p, "m21"), number(p, "m22"));
}

// Catalogue IDs in display order, each with the factory that reads its
// parameters from metadata keys of the same names.
const std::vector<std::pair<std::string, Factory>>& catalogue() {
    static const std::vector<std::pair<std::string, Factory>> factories{
        {"Bypass",
         [](const Dictionary& p) {
             return LUTAction::actionWithBypassBlockWithName(p.value("name", "Bypass"));
         }},
        {"MixCurves",
         [](const Dictionary& p) {
             return LUTAction::actionWithLUTBySwizzlingWithMethod(swizzleMethod(text(p, "method")));
         }},
        {"ConvertTo3D", [](const Dictionary&) { return LUTAction::actionWithLUTByConvertingToLUT3D(); }},
        {"ConvertTo1D", [](const Dictionary&) { return LUTAction::actionWithLUTByConvertingToLUT1D(); }},
        {"ChangeInputBounds",
         [](const Dictionary& p) {
             return LUTAction::actionWithLUTByChangingInputLowerBound(number(p, "inputLowerBound"),
                                                                      number(p, "inputUpperBound"));
         }},
        {"Clamp",
         [](const Dictionary& p) {
             return LUTAction::actionWithLUTByClampingLowerBound(number(p, "lowerBound"),
                                                                 number(p, "upperBound"));
         }},
        {"Combine",
         [](const Dictionary& p) {
             const std::string path = text(p, "lutPath");
             return LUTAction::actionWithLUTByCombiningWithLUT(lutAtPath(path), path);
         }},
        {"CombineBehind",
         [](const Dictionary& p) {
             const std::string path = text(p, "lutPath");
             return LUTAction::actionWithLUTByCombiningBehindWithLUT(lutAtPath(path), path);
         }},
        {"ApplyColorMatrix", colorMatrix},
        {"ScaleOutput",
         [](const Dictionary& p) {
             return LUTAction::actionWithLUTByRemappingValuesWithInputLow(
                 number(p, "inputLow"), number(p, "inputHigh"), number(p, "outputLow"),
                 number(p, "outputHigh"));
         }},
        {"ScaleOutputRGB",
         [](const Dictionary& p) {
             return LUTAction::actionWithLUTByRemappingValuesWithInputLowColor(
                 color(p, "inputLowColor"), color(p, "inputHighColor"), color(p, "outputLowColor"),
                 color(p, "outputHighColor"));
         }},
        {"ScaleTo01", [](const Dictionary&) { return LUTAction::actionWithLUTByScalingTo01(); }},
        {"ScaleCurvesTo01", [](const Dictionary&) { return LUTAction::actionWithLUTByScalingCurvesTo01(); }},
        {"ScaleRGBTo01", [](const Dictionary&) { return LUTAction::actionWithLUTByScalingRGBTo01(); }},
        {"ScaleCurvesRGBTo01",
         [](const Dictionary&) { return LUTAction::actionWithLUTByScalingCurvesRGBTo01(); }},
        {"ScaleLegalToFull",
         [](const Dictionary&) { return LUTAction::actionWithLUTByScalingLegalToFull(); }},
        {"ScaleFullToLegal",
         [](const Dictionary&) { return LUTAction::actionWithLUTByScalingFullToLegal(); }},
        {"Resize",
         [](const Dictionary& p) {
             const double size = number(p, "size");
             if (!(size >= 0)) throw py::value_error("the action needs a size of at least 0");
             return LUTAction::actionWithLUTByResizingToSize(static_cast<size_t>(size));
         }},
        {"Offset",
         [](const Dictionary& p) {
             return LUTAction::actionWithLUTByOffsettingWithColor(
                 colorOfKeys(p, "redOffset", "greenOffset", "blueOffset"));
         }},
        {"Multiply",
         [](const Dictionary& p) {
             return LUTAction::actionWithLUTByMultiplyingByColor(
                 colorOfKeys(p, "redMultiply", "greenMultiply", "blueMultiply"));
         }},
        {"SwapReadOrder", [](const Dictionary&) { return LUTAction::actionWithLUT3DBySwappingReadOrder(); }},
        {"ConvertColorTemperature", colorTemperature},
    };
    return factories;
}

LUTActionPtr actionFromMetadata(const py::dict& metadata) {
    const Dictionary parameters = dictionaryFromPython(metadata);
    if (!parameters.contains("id") || !parameters["id"].is_string())
        throw LUTErrorRaised{"LUTActionInitError", "Action metadata doesn't contain an ID.", std::nullopt};
    const std::string id = parameters["id"].get<std::string>();
    for (const auto& [name, factory] : catalogue())
        if (name == id) return factory(parameters);
    throw py::value_error("no action has the ID \"" + id + "\"; see tintwell.action_ids()");
}

LUTActionPtr actionFromKeywords(const std::string& id, const py::kwargs& parameters) {
    py::dict metadata;
    metadata["id"] = id;
    for (const auto& [key, value] : parameters)
        metadata[key] = value;
    return actionFromMetadata(metadata);
}

std::vector<std::string> actionIDs() {
    std::vector<std::string> ids;
    for (const auto& entry : catalogue())
        ids.push_back(entry.first);
    return ids;
}

} // namespace

void bindActions(py::module_& module) {
    py::class_<LUTAction, LUTActionPtr>(module, "Action",
                                        R"(A named LUT-to-LUT transformation from the action catalogue.

Made with tintwell.action(id, **parameters) or Action.from_metadata(dict);
its metadata ("id" and the parameters) is what a recipe stores. Calling an
action on a LUT returns the transformed LUT, carrying the input's title,
description and metadata.)")
        .def_static("from_metadata", &actionFromMetadata, py::arg("metadata"),
                    "The catalogue action a metadata dict describes (as `metadata` gives it).")
        .def_property_readonly("id", &LUTAction::actionID, "The catalogue ID, e.g. \"Resize\".")
        .def_property_readonly("name", &LUTAction::actionName, "The display name, e.g. \"Resize to 33\".")
        .def_property_readonly(
            "metadata", [](const LUTAction& self) { return pythonFromDictionary(self.actionMetadata()); },
            "The ID and parameters, as a dict in the catalogue's key order.")
        .def_property_readonly("description", &LUTAction::description, "The name followed by the parameters.")
        .def("__call__", &LUTAction::LUTByUsingActionBlockOnLUT, py::arg("lut"), "Run the action on a LUT.")
        .def("__repr__", [](const LUTAction& self) { return "<tintwell.Action " + self.actionName() + ">"; });

    module.def("action", &actionFromKeywords, py::arg("id"),
               R"(A catalogue action by ID with its parameters as keywords, named as in its
metadata: action("Resize", size=33), action("Clamp", lowerBound=0, upperBound=1),
action("Combine", lutPath="look.cube"). See action_ids() for the IDs.)");
    module.def("action_ids", &actionIDs, "The IDs of the action catalogue, in display order.");
}

} // namespace tintwell::python
