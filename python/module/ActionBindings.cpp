// tintwell.Action: the action catalogue, made by ID from the same metadata an
// action records, so that a recipe's JSON can be replayed.
#include <pybind11/stl.h>

#include "lut/model/LUTAction.h"
#include "lut/model/LUTActionCatalogue.h"
#include "lut/model/LUTError.h"
#include "lut/model/LUTException.h"
#include "python/module/Bindings.h"

namespace tintwell::python {

namespace {

// A LUT named by path in a recipe: opened when the action is made, with the
// open error (and the formatter that refused it) as a tintwell.LUTError.
LUTPtr lutAtPath(const std::string& path) {
    LUTError error;
    LUTPtr lut = LUT::LUTFromURL(path, &error);
    if (!lut) throw LUTErrorRaised{error.errorName(), error.localizedDescription(), error.lutFormatterName()};
    return lut;
}

// The library's catalogue makes the action; a record it can't take is the
// caller's mistake (ValueError), one without an ID a LUTError.
LUTActionPtr actionFromMetadata(const py::dict& metadata) {
    const Dictionary parameters = dictionaryFromPython(metadata, "action parameters");
    try {
        return LUTActionFromMetadata(parameters, lutAtPath);
    } catch (const LUTException& exception) {
        if (exception.name() == "UnknownActionError")
            throw py::value_error(exception.reason() + " See tintwell.action_ids().");
        if (exception.name() == "ActionParameterError") throw py::value_error(exception.reason());
        throw;
    }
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
    for (const auto& entry : LUTActionCatalogue())
        ids.push_back(entry.actionID);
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
