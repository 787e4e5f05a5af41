// Errors and value conversions shared by every part of the module.
#include <pybind11/eval.h>
#include <pybind11/stl.h>

#include "lut/model/LUTException.h"
#include "python/module/Bindings.h"

namespace tintwell::python {

namespace {

// Defined in Python so that it is an ordinary Exception subclass with
// attributes, which pybind11's registered exceptions cannot carry.
constexpr const char* kLUTErrorSource = R"PY(
class LUTError(Exception):
    """A LUT could not be read, written or transformed.

    Attributes:
        name: the library's short error name, e.g. "CubeParserError",
            "LUTCreationError", "LUTFormatterNotFound".
        reason: the human-readable reason.
        formatter: the name of the format whose reader failed, or None.
    """

    __module__ = "tintwell"

    def __init__(self, name, reason, formatter=None):
        super().__init__(name, reason, formatter)
        self.name = name
        self.reason = reason
        self.formatter = formatter

    def __str__(self):
        text = f"{self.name}: {self.reason}"
        return f"{text} ({self.formatter})" if self.formatter else text
)PY";

// Owned for the life of the process: the module is never unloaded.
py::handle lutErrorClass;

void setLUTError(const std::string& name, const std::string& reason,
                 const std::optional<std::string>& formatter) {
    py::object error = lutErrorClass(name, reason, formatter ? py::object(py::str(*formatter)) : py::none());
    PyErr_SetObject(lutErrorClass.ptr(), error.ptr());
}

} // namespace

void bindErrors(py::module_& module) {
    py::exec(kLUTErrorSource, module.attr("__dict__"));
    lutErrorClass = py::object(module.attr("LUTError")).release();
    py::register_exception_translator([](std::exception_ptr pointer) {
        try {
            if (pointer) std::rethrow_exception(pointer);
        } catch (const LUTErrorRaised& error) {
            setLUTError(error.name, error.reason, error.formatter);
        } catch (const LUTException& exception) {
            setLUTError(exception.name(), exception.reason(), std::nullopt);
        }
    });
}

py::object pythonFromDictionary(const Dictionary& value) {
    return py::module_::import("json").attr("loads")(value.dump());
}

Dictionary dictionaryFromPython(const py::handle& value) {
    const std::string text = py::str(py::module_::import("json").attr("dumps")(value));
    return Dictionary::parse(text);
}

std::string pathFromPython(const py::handle& path) {
    py::object text = py::module_::import("os").attr("fsdecode")(path);
    return text.cast<std::string>();
}

py::array asArray(const py::handle& value) {
    if (py::isinstance<py::array>(value)) return py::reinterpret_borrow<py::array>(value);
    return py::module_::import("numpy").attr("asarray")(value, py::dtype::of<double>());
}

py::array contiguous(const py::array& array) {
    if (array.flags() & py::array::c_style) return array;
    return py::module_::import("numpy").attr("ascontiguousarray")(array);
}

} // namespace tintwell::python
