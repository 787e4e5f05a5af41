// Errors and value conversions shared by every part of the module.
#include <cerrno>
#include <cmath>
#include <cstring>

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

// Makes an instance of the Python LUTError class, passing None when there is no formatter. It then
// sets that instance as the pending Python exception, so the caller sees one object whose name,
// reason and formatter attributes are already filled in.
void setLUTError(const std::string& name, const std::string& reason,
                 const std::optional<std::string>& formatter) {
    py::object error = lutErrorClass(name, reason, formatter ? py::object(py::str(*formatter)) : py::none());
    PyErr_SetObject(lutErrorClass.ptr(), error.ptr());
}

} // namespace

void bindErrors(py::module_& module) {
    // Runs the class source in the module's own namespace, which makes LUTError an attribute of
    // the module. This must happen before the translator below can use lutErrorClass.
    py::exec(kLUTErrorSource, module.attr("__dict__"));
    // release() gives up the reference without decrementing it, so the handle keeps the class
    // alive for as long as the process runs.
    lutErrorClass = py::object(module.attr("LUTError")).release();
    // Rethrows the stored exception so it can be caught by type. LUTErrorRaised and LUTException
    // both become LUTError; a LUTException carries no formatter. Any other exception type leaves
    // this try block and goes on to pybind11's other translators.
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

// Goes through JSON text: the Dictionary is dumped and then parsed by Python's json module. The
// result therefore holds only dict, list, str, float, int, bool and None.
py::object pythonFromDictionary(const Dictionary& value) {
    return py::module_::import("json").attr("loads")(value.dump());
}

namespace {

// Where in a nested value a bad entry sits, for messages: "metadata['a'][2]".
std::string entryName(const std::string& where, const py::handle& key) {
    // For example, where "metadata" and key 'a' give "metadata['a']", and an index of 2 then gives
    // "metadata['a'][2]".
    return where + "[" + py::repr(key).cast<std::string>() + "]";
}

std::string typeNameOf(const py::handle& value) {
    return py::str(py::type::handle_of(value).attr("__name__")).cast<std::string>();
}

Dictionary valueFromPython(const py::handle& value, const std::string& where) {
    // None becomes the Dictionary's null value.
    if (value.is_none()) return nullptr;
    // NumPy scalars and arrays are the numbers and lists they hold (a bool
    // is checked before int: Python's bool is an int).
    const py::module_ numpy = py::module_::import("numpy");
    // tolist() turns a NumPy scalar into the matching Python scalar and an array into nested
    // lists. The result then recurses through the checks below.
    if (py::isinstance(value, numpy.attr("generic")) || py::isinstance<py::array>(value))
        return valueFromPython(value.attr("tolist")(), where);
    if (py::isinstance<py::bool_>(value)) return value.cast<bool>();
    // A Python int outside the long long range fails the cast and is reported as a ValueError that
    // names the entry.
    if (py::isinstance<py::int_>(value)) {
        try {
            return value.cast<long long>();
        } catch (const py::cast_error&) {
            throw py::value_error(where + ": " + py::repr(value).cast<std::string>() +
                                  " does not fit in 64 bits");
        }
    }
    // Only floats can be NaN or infinite, so ints skip this finiteness check.
    if (py::isinstance<py::float_>(value)) {
        const double number = value.cast<double>();
        if (!std::isfinite(number))
            throw py::value_error(where + " must be a finite number, not " +
                                  py::repr(value).cast<std::string>());
        return number;
    }
    if (py::isinstance<py::str>(value)) return value.cast<std::string>();
    // A path (pathlib.Path) is its text.
    if (py::hasattr(value, "__fspath__"))
        return valueFromPython(py::module_::import("os").attr("fspath")(value), where);
    // Each key must be a str. Each value converts recursively under a name extended by its key, so
    // an error deep inside a nested value names the full path to it.
    if (py::isinstance<py::dict>(value)) {
        Dictionary object = Dictionary::object();
        for (const auto& [key, entry] : py::reinterpret_borrow<py::dict>(value)) {
            if (!py::isinstance<py::str>(key))
                throw py::type_error(where + ": keys are strings, not " + typeNameOf(key) + " (" +
                                     py::repr(key).cast<std::string>() + ")");
            object[key.cast<std::string>()] = valueFromPython(entry, entryName(where, key));
        }
        return object;
    }
    // Tuples become arrays just as lists do. The running index names each element for error
    // messages.
    if (py::isinstance<py::list>(value) || py::isinstance<py::tuple>(value)) {
        Dictionary array = Dictionary::array();
        py::ssize_t index = 0;
        for (const auto& entry : value)
            array.push_back(valueFromPython(entry, entryName(where, py::int_(index++))));
        return array;
    }
    // Any other type, such as a set or bytes, ends up here as a TypeError.
    throw py::type_error(where + " takes numbers, strings, booleans, None, lists and dicts, not " +
                         typeNameOf(value));
}

} // namespace

Dictionary dictionaryFromPython(const py::handle& value, const std::string& name) {
    return valueFromPython(value, name);
}

// Builds the error with errno ENOENT, its strerror text and the filename decoded by os.fsdecode,
// so that e.errno, e.strerror and e.filename read as they would for open(). It then throws
// error_already_set so pybind11 passes the pending error on to Python.
void raiseFileNotFound(const std::string& path) {
    py::object error = py::module_::import("builtins")
                           .attr("FileNotFoundError")(ENOENT, std::strerror(ENOENT),
                                                      py::module_::import("os").attr("fsdecode")(path));
    PyErr_SetObject(PyExc_FileNotFoundError, error.ptr());
    throw py::error_already_set();
}

std::string pathFromPython(const py::handle& path) {
    // os.fsdecode takes str, bytes or an os.PathLike object and returns a str, which is then cast
    // to a std::string.
    py::object text = py::module_::import("os").attr("fsdecode")(path);
    return text.cast<std::string>();
}

py::array asArray(const py::handle& value) {
    // Anything that is not already an array goes through numpy.asarray with float64 forced. For
    // example, [[1, 2, 3]] becomes a float64 array of shape (1, 3).
    if (!py::isinstance<py::array>(value))
        return py::module_::import("numpy").attr("asarray")(value, py::dtype::of<double>());
    const auto array = py::reinterpret_borrow<py::array>(value);
    // Data read from files or other machines may be stored big-endian
    // ('>f4'); the kernels read samples as this machine stores them.
    const py::dtype type = array.dtype();
    // An array in native byte order is returned as it is, without a copy.
    if (type.attr("isnative").cast<bool>()) return array;
    // newbyteorder("=") keeps the dtype's kind and size but uses native order; astype then copies
    // the data with the bytes swapped.
    return array.attr("astype")(type.attr("newbyteorder")("="));
}

py::array contiguous(const py::array& array) {
    // Only a C-contiguous array is passed through; a transposed or sliced view is copied.
    if (array.flags() & py::array::c_style) return array;
    return py::module_::import("numpy").attr("ascontiguousarray")(array);
}

} // namespace tintwell::python
