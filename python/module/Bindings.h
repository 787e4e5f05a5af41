// The pieces of the `tintwell` Python module, one function per part of the
// surface, and the conversions they share.
#pragma once

#include <optional>
#include <string>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include "lut/model/Dictionary.h"
#include "lut/model/LUT.h"

namespace tintwell::python {

namespace py = pybind11;

void bindErrors(py::module_& module);
void bindLUT(py::module_& module);
void bindActions(py::module_& module);
void bindImages(py::module_& module);

// A library failure that Python sees as tintwell.LUTError; the open entry
// points' error values travel this way too.
struct LUTErrorRaised {
    std::string name;
    std::string reason;
    std::optional<std::string> formatter;
};

// JSON-like values cross the boundary as the plain Python objects json
// would give: dict, list, str, float, int, bool, None. Going in, NumPy
// scalars and arrays count as the numbers and lists they hold and paths as
// their text; a non-finite number is a ValueError, any other type a
// TypeError, each naming the entry (`name` is what the caller called it).
py::object pythonFromDictionary(const Dictionary& value);
Dictionary dictionaryFromPython(const py::handle& value, const std::string& name);

// A path-like argument as a filesystem path (str, bytes or os.PathLike).
std::string pathFromPython(const py::handle& path);
// FileNotFoundError(ENOENT, ..., path), as open() raises it.
[[noreturn]] void raiseFileNotFound(const std::string& path);

// `value` as an ndarray: arrays as they are (in this machine's byte order:
// a copy for big-endian data), anything else (lists, tuples, numbers)
// converted to float64.
py::array asArray(const py::handle& value);
// The array itself when it is C-contiguous, else a contiguous copy: the
// kernels walk plain rows of pixels.
py::array contiguous(const py::array& array);
// "float64", "int32", ... for messages.
inline std::string dtypeName(const py::dtype& type) {
    return py::str(static_cast<py::handle>(type));
}

} // namespace tintwell::python
