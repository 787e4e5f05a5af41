// The `_tintwell` extension behind the `tintwell` package: formats, opening,
// and the parts bound in the other files of this folder.
#include <filesystem>

#include <pybind11/stl.h>

#include "lut/formats/LUTFormatter.h"
#include "lut/model/LUTError.h"
#include "python/module/Bindings.h"

namespace tintwell::python {

namespace {

// Gives the strings that formats() reports. None, and any value the switch does not list, come out
// as "none".
const char* outputTypeName(LUTFormatterOutputType type) {
    switch (type) {
    case LUTFormatterOutputType::LUT3D:
        return "3D";
    case LUTFormatterOutputType::LUT1D:
        return "1D";
    case LUTFormatterOutputType::Either:
        return "either";
    case LUTFormatterOutputType::None:
        break;
    }
    return "none";
}

// Treats allOptions() as an array of option specs and collects each spec's "fileTypeVariant" in
// array order. A formatter whose options are not an array has no variants.
std::vector<std::string> variantsOf(const LUTFormatter& formatter) {
    std::vector<std::string> variants;
    const Dictionary specs = formatter.allOptions();
    if (specs.is_array())
        for (const auto& spec : specs)
            if (spec.contains("fileTypeVariant"))
                variants.push_back(spec["fileTypeVariant"].get<std::string>());
    return variants;
}

// Builds one dict per registered formatter, in registry order, including the ones that can neither
// read nor write.
py::list formats() {
    py::list list;
    for (const LUTFormatter* formatter : LUTFormatter::registry()) {
        py::dict entry;
        entry["id"] = formatter->formatterID();
        entry["name"] = formatter->formatterName();
        entry["extensions"] = formatter->fileExtensions();
        entry["read_extensions"] = formatter->readableFileExtensions();
        entry["can_read"] = formatter->canRead();
        entry["can_write"] = formatter->canWrite();
        entry["output_type"] = outputTypeName(formatter->outputType());
        entry["variants"] = variantsOf(*formatter);
        entry["default_options"] = pythonFromDictionary(formatter->defaultOptions());
        list.append(entry);
    }
    return list;
}

// Turns a library error into the module's raised LUTError, carrying the error's name, its
// description and the name of the formatter that reported it.
[[noreturn]] void raiseError(const LUTError& error) {
    throw LUTErrorRaised{error.errorName(), error.localizedDescription(), error.lutFormatterName()};
}

LUTPtr fromBytes(const Bytes& data, const std::optional<std::string>& formatID) {
    // Otherwise the last reader tried would speak for it, about a header
    // that is simply not there.
    if (data.empty()) throw py::value_error("the data is empty: there is no LUT to read");
    LUTError error;
    LUTPtr lut;
    // The GIL stays released until the function returns or throws; the guard's destructor takes it
    // back during unwinding, before the error reaches pybind11.
    py::gil_scoped_release released;
    if (formatID) {
        lut = LUT::LUTFromData(data, *formatID, &error);
    } else {
        // Without an ID every reader has a go, in registry order; the first
        // one's complaint is the one reported.
        std::optional<LUTError> first;
        // Readers that cannot read are skipped and the loop stops at the first success. With
        // readers A failing, B unable to read and C failing, A's error is the one reported.
        for (const LUTFormatter* formatter : LUTFormatter::registry()) {
            if (!formatter->canRead()) continue;
            if ((lut = LUT::LUTFromData(data, formatter->formatterID(), &error))) break;
            if (!first) first = error;
        }
        if (!lut && first) error = *first;
        // This is reached only when no registered formatter can read at all.
        if (!lut && !first) error = LUTError::make("No suitable reader was found.", "LUTFormatterNotFound");
    }
    if (!lut) raiseError(error);
    return lut;
}

// A str is refused up front with a message about binary mode. Anything Python's bytes() accepts,
// such as bytes, bytearray or a buffer object, is then copied into Bytes.
Bytes bytesOf(const py::handle& object) {
    if (py::isinstance<py::str>(object))
        throw py::type_error("LUT data is bytes, not str: read the file in binary mode (open(path, \"rb\")) "
                             "or pass the path itself");
    const std::string data = py::bytes(py::module_::import("builtins").attr("bytes")(object));
    return Bytes(data.begin(), data.end());
}

LUTPtr openPath(const std::string& path) {
    // With the error_code overload, a path whose existence cannot be checked counts as missing and
    // raises FileNotFoundError instead of throwing a filesystem error.
    std::error_code ignored;
    if (!std::filesystem::exists(path, ignored)) raiseFileNotFound(path);
    LUTError error;
    LUTPtr lut;
    {
        py::gil_scoped_release released;
        lut = LUT::LUTFromURL(path, &error);
    }
    if (!lut) raiseError(error);
    return lut;
}

// A path, or an open binary file whose name (when it has one) tells the
// format by its extension.
LUTPtr open(const py::object& source) {
    // Any object without a read method is taken as a path.
    if (!py::hasattr(source, "read")) return openPath(pathFromPython(source));
    // A text-mode file would have decoded (and, for the binary formats,
    // garbled) the bytes already: asked before anything is read.
    if (py::isinstance(source, py::module_::import("io").attr("TextIOBase")))
        throw py::type_error("tintwell.open reads files opened in binary mode: open(path, \"rb\"), not \"r\" "
                             "(or pass the path itself)");
    // Reads from the file's current position to its end.
    const Bytes data = bytesOf(source.attr("read")());
    std::optional<std::string> formatID;
    // A name that is missing or not a str, such as the int of a file opened from a descriptor,
    // tells nothing. The first readable formatter for the extension is used; when none matches,
    // formatID stays empty and every reader is tried.
    if (py::hasattr(source, "name") && py::isinstance<py::str>(source.attr("name"))) {
        const std::string extension =
            LUTFormatter::lowercaseExtension(source.attr("name").cast<std::string>());
        for (const LUTFormatter* formatter : LUTFormatter::LUTFormattersReadingFileExtension(extension))
            if (formatter->canRead()) {
                formatID = formatter->formatterID();
                break;
            }
    }
    return fromBytes(data, formatID);
}

} // namespace

} // namespace tintwell::python

PYBIND11_MODULE(_tintwell, module) {
    using namespace tintwell::python;
    module.doc() = "The compiled part of the tintwell package; import tintwell instead.";
    bindErrors(module);
    bindLUT(module);
    bindActions(module);
    bindImages(module);
    module.def("formats", &formats, R"(The registered LUT formats in registry order, each a dict with "id",
"name", "extensions", "can_read", "can_write", "output_type" ("3D", "1D",
"either"), "variants" and "default_options".)");
    module.def("open", &open, py::arg("source"), R"(Read a LUT file.

source: a path (str, bytes or os.PathLike) or an open binary file. The
reader is chosen by the file's extension and contents. Raises
FileNotFoundError for a missing path and LUTError (with the error's name,
reason and the reader's name) for a file no reader takes.)");
    module.def(
        "from_bytes",
        [](const py::object& data, std::optional<std::string> formatID) {
            return fromBytes(bytesOf(data), formatID);
        },
        py::arg("data"), py::arg("format_id") = py::none(),
        R"(Read a LUT from a file's bytes. format_id names the reader (see formats());
without it every reader is tried in registry order. Raises LUTError.)");
}
