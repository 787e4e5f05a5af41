// tintwell.LUT: one Python class for every kind of LUT, with the lattice as
// a NumPy array, array evaluation and the library's operations.
#include <cmath>

#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include "lut/formats/io/LUTFileWriting.h"
#include "lut/model/LUT1D.h"
#include "lut/model/LUT3D.h"
#include "lut/model/LUTKinds.h"
#include "python/module/ArrayEvaluation.h"
#include "python/module/Bindings.h"
#include "python/module/LUTWriting.h"

namespace tintwell::python {

namespace {

using Bounds = std::pair<double, double>;
using RGB = std::array<double, 3>;

// Anything that isLUT1D rejects is reported as "3D".
std::string kindOf(const LUT& lut) {
    return isLUT1D(lut) ? "1D" : "3D";
}

RGB rgbOf(const LUTColor& color) {
    return color.rgbArray();
}

// --- arguments -------------------------------------------------------------------

// A NaN or an infinity would be stored as 0 by the LUT (or make an input
// domain no sample can stand for): the caller's mistake, said at once.
// Called without the GIL too, so the message is made without Python.
double finite(double value, const char* name) {
    // The message is built only from C++ strings, with no Python call, so this check can run
    // inside operations that hold no GIL. For example, -inf gives "amount must be a finite number,
    // not -inf".
    if (!std::isfinite(value))
        throw py::value_error(std::string(name) + " must be a finite number, not " +
                              (std::isnan(value) ? "nan"
                               : value > 0       ? "inf"
                                                 : "-inf"));
    return value;
}

LUTColor colorOf(const RGB& rgb) {
    // The channels are checked in the order red, green, blue, and the first bad one is named in
    // the error.
    return {finite(rgb[0], "red"), finite(rgb[1], "green"), finite(rgb[2], "blue")};
}

// As `tintwell make` refuses them: a LUT interpolates between at least two
// samples per axis, over a finite input domain.
size_t checkedSize(size_t size) {
    // Sizes 0 and 1 are rejected; 2 is the smallest size accepted.
    if (size < 2) throw py::value_error("a LUT has at least 2 samples per axis, not " + std::to_string(size));
    return size;
}

// Checks that each bound is finite and returns the pair unchanged. It does not check the order of
// the bounds.
Bounds checkedBounds(const Bounds& bounds) {
    finite(bounds.first, "the input lower bound");
    finite(bounds.second, "the input upper bound");
    return bounds;
}

// --- the lattice as an array ---------------------------------------------------

// A read-only view of the cube's own samples, indexed [r, g, b, channel]:
// storage keeps red fastest, so the strides say so and nothing is copied.
// The view keeps the LUT alive; LUT samples never change once made.
py::array cubeLattice(const std::shared_ptr<LUT3D>& cube, py::handle owner) {
    // For a 33-point cube the strides come to 24 bytes for r, 792 for g, 26136 for b and 8 for the
    // channel. Red therefore moves fastest through memory, matching how the samples are stored.
    // owner is the Python LUT object, and the view holds a reference to it.
    const auto size = static_cast<py::ssize_t>(cube->size());
    const py::ssize_t item = sizeof(double);
    py::array view(py::dtype::of<double>(), {size, size, size, py::ssize_t(3)},
                   {3 * item, 3 * size * item, 3 * size * size * item, item},
                   cube->latticeArray().values().data(), owner);
    // Clears NumPy's writeable flag through pybind11's internal proxy, so any write through the
    // view raises in NumPy.
    py::detail::array_proxy(view.ptr())->flags &= ~py::detail::npy_api::NPY_ARRAY_WRITEABLE_;
    return view;
}

// Copies rather than viewing: the three separate curves are interleaved into rows, with array[i,
// c] holding entry i of channel c.
py::array curveLattice(const LUT1D& curves) {
    const auto rgb = curves.rgbCurveArray();
    py::array_t<double> array({curves.size(), size_t(3)});
    auto values = array.mutable_unchecked<2>();
    for (size_t i = 0; i < curves.size(); ++i)
        for (size_t c = 0; c < 3; ++c)
            values(py::ssize_t(i), py::ssize_t(c)) = rgb[c][i];
    return array;
}

py::array latticeOf(py::object self) {
    const LUTPtr lut = self.cast<LUTPtr>();
    // A cube is returned as a view tied to self. Any other LUT is treated as curves and copied.
    if (auto cube = std::dynamic_pointer_cast<LUT3D>(lut)) return cubeLattice(cube, self);
    return curveLattice(dynamic_cast<const LUT1D&>(*lut));
}

LUTPtr cubeFromArray(const py::array_t<double>& array, const Bounds& bounds) {
    // The caller has already checked that the last axis is 3; here the first three axes must be
    // equal.
    if (array.shape(1) != array.shape(0) || array.shape(2) != array.shape(0))
        throw py::value_error("a cube lattice has shape (size, size, size, 3)");
    const size_t size = checkedSize(size_t(array.shape(0)));
    // Creates a cube of the checked size and then fills each point from the array. unchecked<4>
    // indexes by [r, g, b, c] whatever the array's strides are.
    auto cube = LUT3D::LUTOfSize(size, bounds.first, bounds.second);
    const auto values = array.unchecked<4>();
    for (size_t r = 0; r < size; ++r)
        for (size_t g = 0; g < size; ++g)
            for (size_t b = 0; b < size; ++b) {
                const auto at = [&](py::ssize_t c) {
                    return values(py::ssize_t(r), py::ssize_t(g), py::ssize_t(b), c);
                };
                cube->setColor(LUTColor(at(0), at(1), at(2)), r, g, b);
            }
    return cube;
}

// Columns 0, 1 and 2 of the (size, 3) array become the red, green and blue curves.
LUTPtr curvesFromArray(const py::array_t<double>& array, const Bounds& bounds) {
    checkedSize(size_t(array.shape(0)));
    const auto values = array.unchecked<2>();
    std::array<LUT1D::Curve, 3> curves;
    for (size_t c = 0; c < 3; ++c)
        for (py::ssize_t i = 0; i < array.shape(0); ++i)
            curves[c].push_back(values(i, py::ssize_t(c)));
    return LUT1D::LUT1DWithRedCurve(curves[0], curves[1], curves[2], bounds.first, bounds.second);
}

LUTPtr lutFromLattice(const py::object& lattice, const Bounds& bounds) {
    checkedBounds(bounds);
    // Lists come in as float64, while arrays keep their own dtype for the kind check below.
    const py::array any = asArray(lattice);
    // Float, signed and unsigned integer kinds are accepted, so bool and complex arrays fail here.
    if (any.dtype().kind() != 'f' && any.dtype().kind() != 'i' && any.dtype().kind() != 'u')
        throw py::type_error("a lattice holds numbers, not " + dtypeName(any.dtype()));
    // forcecast converts integer data to float64, copying it when the dtype or layout differs.
    const auto array = py::array_t<double, py::array::forcecast>::ensure(any);
    // The shape chooses the kind: (17, 17, 17, 3) makes a cube, (1024, 3) makes curves, and a
    // shape such as (17, 3, 3) falls through to the error.
    if (array.ndim() == 4 && array.shape(3) == 3) return cubeFromArray(array, bounds);
    if (array.ndim() == 2 && array.shape(1) == 3) return curvesFromArray(array, bounds);
    throw py::value_error("a lattice has shape (size, size, size, 3) for a cube or (size, 3) for curves");
}

// --- evaluation --------------------------------------------------------------

Interpolation interpolationNamed(const std::string& name) {
    // The Python interpolation name mapped to the evaluation enum; any other name is a ValueError.
    if (name == "tetrahedral") return Interpolation::Tetrahedral;
    if (name == "trilinear") return Interpolation::Trilinear;
    throw py::value_error("interpolation must be \"tetrahedral\" or \"trilinear\", not \"" + name + "\"");
}

// Treats every axis but the last as one flat run of pixels. For shape (1080, 1920, 3) that gives
// channels 3 and count 2073600. The output gets the same shape in the chosen Sample type.
template <class Sample>
py::array evaluateTyped(const LUT& lut, Interpolation interpolation, const py::array& rgb) {
    const py::array in = contiguous(rgb);
    py::array_t<Sample> out(std::vector<py::ssize_t>(in.shape(), in.shape() + in.ndim()));
    const size_t channels = size_t(in.shape(in.ndim() - 1));
    // Guards the division when the last axis is zero.
    const size_t count = channels ? size_t(in.size()) / channels : 0;
    const auto* source = static_cast<const Sample*>(in.data());
    Sample* target = out.mutable_data();
    {
        py::gil_scoped_release released;
        // The parallel lookup runs with the GIL released, reading from the contiguous input and
        // writing into the new output.
        evaluatePixels(lut, interpolation, source, target, count, channels);
    }
    return out;
}

// Parses the interpolation name first, then converts the input to an array, checks its dtype,
// shape and emptiness, and routes it by sample width.
py::array evaluate(const LUT& lut, const py::object& value, const std::string& interpolationName) {
    const Interpolation interpolation = interpolationNamed(interpolationName);
    const py::array rgb = asArray(value);
    const py::dtype type = rgb.dtype();
    // Only float kinds are accepted, at 2, 4 or 8 bytes. Integer colours must be converted by the
    // caller, as the message says.
    if (type.kind() != 'f' || (type.itemsize() != 2 && type.itemsize() != 4 && type.itemsize() != 8))
        throw py::type_error("LUT evaluation takes float16, float32 or float64 colours, not " +
                             dtypeName(type) + "; convert with .astype(numpy.float32)");
    // No colours, nothing to look up: dask.array learns a function's output
    // type by calling it on such an empty block.
    if (rgb.ndim() > 0 && rgb.size() == 0) return rgb.attr("copy")();
    // A zero-dimensional array, or a last axis of any length other than 3 or 4, is rejected.
    if (rgb.ndim() == 0 || (rgb.shape(rgb.ndim() - 1) != 3 && rgb.shape(rgb.ndim() - 1) != 4))
        throw py::value_error("LUT evaluation takes arrays whose last axis holds 3 (RGB) or 4 (RGBA) values");
    // Half floats (OpenEXR's usual samples) are looked up in single
    // precision and handed back as half floats.
    if (type.itemsize() == 2)
        return evaluateTyped<float>(lut, interpolation, rgb.attr("astype")(py::dtype::of<float>()))
            .attr("astype")(type);
    // A float32 array is evaluated as float32, which may take the single-precision cube kernel.
    if (type.itemsize() == 4) return evaluateTyped<float>(lut, interpolation, rgb);
    // Only float64 remains at this point, and it is evaluated in double precision.
    return evaluateTyped<double>(lut, interpolation, rgb);
}

// --- writing -------------------------------------------------------------------

WriteRequest writeRequest(std::optional<std::string> formatID, std::optional<std::string> variant,
                          std::optional<std::map<std::string, std::string>> options, bool conform) {
    // Options that are absent become an empty map, so the request always carries a map.
    return {std::move(formatID), std::move(variant), options.value_or(std::map<std::string, std::string>{}),
            conform};
}

// The file bytes are produced with the GIL held; the GIL is released only for the atomic write to
// disk.
void writeLUT(const LUT& lut, const py::object& pathObject, std::optional<std::string> formatID,
              std::optional<std::string> variant, std::optional<std::map<std::string, std::string>> options,
              bool conform) {
    const std::string path = pathFromPython(pathObject);
    const WriteRequest request =
        writeRequest(std::move(formatID), std::move(variant), std::move(options), conform);
    // writerFor picks the writer from the request's format ID or, when there is none, from the
    // path.
    const Bytes bytes = bytesForLUT(lut, writerFor(request, path), request);
    py::gil_scoped_release released;
    writeBytesAtomicallyToURL(path, bytes);
}

py::bytes lutBytes(const LUT& lut, std::optional<std::string> formatID, std::optional<std::string> variant,
                   std::optional<std::map<std::string, std::string>> options, bool conform) {
    const WriteRequest request =
        writeRequest(std::move(formatID), std::move(variant), std::move(options), conform);
    // An empty path leaves the choice of writer to format_id, which to_bytes requires.
    const Bytes bytes = bytesForLUT(lut, writerFor(request, ""), request);
    return py::bytes(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// --- descriptive fields ----------------------------------------------------------

std::optional<std::string> sourceFormat(const LUT& lut) {
    // The passthrough options are keyed by source format ID, and the first key is taken as the
    // format. The result is None when the options are not an object or are empty.
    const auto& passthrough = lut.passthroughFileOptions();
    if (!passthrough.is_object() || passthrough.empty()) return std::nullopt;
    return passthrough.begin().key();
}

// For example: <tintwell.LUT 3D size 33 over [0.0, 1.0] "Film">. The bounds use Python's float
// repr, and the title appears only when one is set.
std::string reprOf(const LUT& lut) {
    std::string text = "<tintwell.LUT " + kindOf(lut) + " size " + std::to_string(lut.size()) + " over [" +
                       py::repr(py::float_(lut.inputLowerBound())).cast<std::string>() + ", " +
                       py::repr(py::float_(lut.inputUpperBound())).cast<std::string>() + "]";
    if (lut.title()) text += " \"" + *lut.title() + "\"";
    return text + ">";
}

// Returns the shared pointer as curves. A cube becomes a LUTError whose message is built from the
// operation's name.
LUT1DPtr curvesOf(const LUTPtr& lut, const char* operation) {
    auto curves = std::dynamic_pointer_cast<LUT1D>(lut);
    if (!curves)
        throw LUTErrorRaised{"InvalidInputs", std::string(operation) + " needs a 1D LUT.", std::nullopt};
    return curves;
}

// Maps the Python strictness names onto the library's constants; any other name is a ValueError.
int strictnessNamed(const std::string& name) {
    if (name == "strict") return LUT1DReverseStrictnessStrict;
    if (name == "allow_equal") return LUT1DReverseStrictnessAllowEqual;
    if (name == "force") return LUT1DReverseStrictnessForce;
    throw py::value_error("strictness must be \"strict\", \"allow_equal\" or \"force\", not \"" + name +
                          "\"");
}

// Operations may resample whole cubes in parallel: they run without the GIL
// (arguments are converted before it is released).
const py::call_guard<py::gil_scoped_release> withoutGIL;

// Adds the read-only and writable properties to the class, each with its Python docstring.
void defineFields(py::class_<LUT, LUTPtr>& lut) {
    lut.def_property_readonly("kind", &kindOf, "\"3D\" for a cube, \"1D\" for three curves.")
        .def_property_readonly("size", &LUT::size, "Samples per axis (cube) or entries per curve.")
        .def_property_readonly(
            "input_bounds",
            [](const LUT& self) { return Bounds(self.inputLowerBound(), self.inputUpperBound()); },
            "The input domain (lower, upper); sample i stands for lower + (upper - lower) * i / (size - 1).")
        .def_property(
            "title", [](const LUT& self) { return self.title(); },
            [](LUT& self, std::optional<std::string> title) { self.setTitle(std::move(title)); },
            "The title a file stores, or None.")
        .def_property(
            "description", [](const LUT& self) { return self.descriptionText(); },
            [](LUT& self, std::optional<std::string> text) { self.setDescriptionText(std::move(text)); },
            "The description (comment) a file stores, or None.")
        .def_property(
            "metadata", [](const LUT& self) { return pythonFromDictionary(self.metadata()); },
            [](LUT& self, const py::dict& value) {
                // The setter takes only a dict and converts it under the name "metadata", so
                // errors read like "metadata['a'][2] must be a finite number".
                self.setMetadata(dictionaryFromPython(value, "metadata"));
            },
            "The metadata read from the file, as a dict (a copy: assign a new dict to change it).")
        .def_property_readonly(
            "passthrough_options",
            [](const LUT& self) { return pythonFromDictionary(self.passthroughFileOptions()); },
            "{source format ID: options of the file read}; empty for a LUT made in memory.")
        .def_property_readonly("source_format", &sourceFormat,
                               "The ID of the format the LUT was read from, or None.")
        .def_property_readonly(
            "minimum_output", [](const LUT& self) { return rgbOf(self.minimumOutputColor()); },
            "Per-channel minimum over all samples, (r, g, b).")
        .def_property_readonly(
            "maximum_output", [](const LUT& self) { return rgbOf(self.maximumOutputColor()); },
            "Per-channel maximum over all samples, (r, g, b).")
        .def_property_readonly("lattice", &latticeOf, R"(The samples as float64 NumPy data.

A cube gives a read-only view of shape (size, size, size, 3) indexed
[r, g, b, channel] (no copy; use .copy() for a writable array); curves give
an array of shape (size, 3) whose columns are the red, green and blue curves.)")
        .def_property_readonly(
            "shaper",
            [](const LUT& self) -> LUTPtr {
                // Returns a copy of the shaper, so changes made through Python cannot reach the
                // cube's own shaper. Curves, and cubes without a shaper, give None.
                const auto* cube = dynamic_cast<const LUT3D*>(&self);
                if (!cube || !cube->hasShaper()) return nullptr;
                return cube->shaper()->copy();
            },
            R"(A cube's 1D input shaper (a copy), or None.

Resolve writes log and HDR cubes with per-channel curves applied before the
lattice; such a cube's bounds are the shaper's domain and `lattice_bounds`
the lattice's own.)")
        .def_property_readonly(
            "lattice_bounds",
            [](const LUT& self) {
                const auto* cube = dynamic_cast<const LUT3D*>(&self);
                // Curves have no separate lattice domain, so their ordinary bounds are returned.
                if (!cube) return Bounds{self.inputLowerBound(), self.inputUpperBound()};
                // For a shaped cube this is the shaper's output range; for a plain cube it equals
                // the bounds.
                return Bounds{cube->latticeInputLowerBound(), cube->latticeInputUpperBound()};
            },
            "The input domain of the lattice: the shaper's output range for a shaped cube, else the bounds.");
}

// Registers __call__, so calling a LUT object with an array runs evaluate.
void defineEvaluation(py::class_<LUT, LUTPtr>& lut) {
    lut.def("__call__", &evaluate, py::arg("rgb"), py::arg("interpolation") = "tetrahedral",
            R"(The LUT's output for an array of colours.

rgb: float32 or float64 data whose last axis holds 3 values (or 4: alpha is
copied through); lists and tuples are taken as float64. The result has the
same shape and type. Inputs are clamped to the input bounds, NaN and
infinities read as 0, as in `tintwell eval`. interpolation: "tetrahedral"
(the library's own lookup) or "trilinear"; curves are always linear. Runs on
every core with the GIL released.

float64 colours get exactly the library's per-colour results. A float32
array with at least one colour per lattice point, through a cube of up to
65 points without a shaper, is looked up in single precision with the
kernel tintwell.apply uses: within float32 rounding of the exact results
(the position in the lattice is worked out in single precision).)");
}

// The operations below. Most run under withoutGIL: pybind11 converts the arguments first and then
// calls the lambda with the GIL released.
void defineOperations(py::class_<LUT, LUTPtr>& lut) {
    lut.def(
           "copy", [](const LUT& self) { return self.copy(); }, "An independent copy.")
        .def(
            "merged_shaper",
            [](const LUT& self, std::optional<size_t> size) -> LUTPtr {
                // Anything that is not a shaped cube comes back as a plain copy.
                const auto* cube = dynamic_cast<const LUT3D*>(&self);
                if (!cube || !cube->hasShaper()) return self.copy();
                // With no size given, the library's own default size is used; otherwise the merged
                // cube covers the current input bounds.
                if (!size) return cube->LUT3DByMergingShaper();
                return cube->LUT3DByMergingShaper(*size, self.inputLowerBound(), self.inputUpperBound());
            },
            py::arg("size") = py::none(),
            "A shaped cube as one plain cube (default 64 points) over its bounds; a copy for any other LUT.")
        .def(
            "resized", [](const LUT& self, size_t size) { return self.LUTByResizingToSize(size); },
            withoutGIL, py::arg("size"), "The same mapping sampled at `size` points per axis.")
        .def(
            "resampled",
            [](const LUT& self, size_t size, Bounds bounds) {
                // The new bounds are checked before resampling starts.
                checkedBounds(bounds);
                return self.LUTByResamplingToSize(size, bounds.first, bounds.second);
            },
            withoutGIL, py::arg("size"), py::arg("input_bounds"),
            "`size` samples over new input bounds, sampling the receiver once.")
        .def(
            "with_input_bounds",
            [](const LUT& self, double lower, double upper) {
                // Both the lower and upper bound must be finite before the domain is changed.
                checkedBounds({lower, upper});
                return self.LUTByChangingInputLowerBound(lower, upper);
            },
            withoutGIL, py::arg("lower"), py::arg("upper"),
            "The same mapping over a new input domain; outside the old one the nearest boundary's output.")
        .def(
            "clamped",
            [](const LUT& self, double lower, double upper) {
                // Each limit is checked separately, so an error names either lower or upper.
                return self.LUTByClampingLowerBound(finite(lower, "lower"), finite(upper, "upper"));
            },
            withoutGIL, py::arg("lower") = 0.0, py::arg("upper") = 1.0, "Outputs clamped to [lower, upper].")
        .def(
            "combined", [](const LUT& self, LUTPtr other) { return self.LUTByCombiningWithLUT(*other); },
            withoutGIL, py::arg("other"), "This LUT followed by `other`.")
        .def(
            "lerped",
            [](const LUT& self, LUTPtr other, double amount) {
                // Only finiteness is checked here; amount is passed on without any range check.
                return self.LUTByLerpingToLUT(*other, finite(amount, "amount"));
            },
            withoutGIL, py::arg("other"), py::arg("amount"),
            "Blends the two LUTs' outputs; amount in [0, 1].")
        .def(
            "mixed",
            [](const LUT& self, LUTPtr other, double amount) {
                // As with lerped, only finiteness is checked before the mix.
                return self.LUTByMixingWithLUT(*other, finite(amount, "amount"));
            },
            withoutGIL, py::arg("other"), py::arg("amount"),
            "Blends this LUT with this-then-other; amount in [0, 1].")
        .def(
            "remapped",
            [](const LUT& self, double inLow, double inHigh, double outLow, double outHigh, bool bounded) {
                // All four range ends are checked for finiteness, in argument order, before the
                // linear remap.
                return self.LUTByRemappingValuesWithInputLow(
                    finite(inLow, "input_low"), finite(inHigh, "input_high"), finite(outLow, "output_low"),
                    finite(outHigh, "output_high"), bounded);
            },
            withoutGIL, py::arg("input_low"), py::arg("input_high"), py::arg("output_low"),
            py::arg("output_high"), py::arg("bounded") = false,
            "Output values remapped linearly from one range to another.")
        .def(
            "offset", [](const LUT& self, RGB rgb) { return self.LUTByOffsettingWithColor(colorOf(rgb)); },
            withoutGIL, py::arg("rgb"), "Every output plus (r, g, b).")
        .def(
            "multiplied", [](const LUT& self, RGB rgb) { return self.LUTByMultiplyingByColor(colorOf(rgb)); },
            withoutGIL, py::arg("rgb"), "Every output times (r, g, b).")
        .def(
            "inverted_colors", [](const LUT& self) { return self.LUTByInvertingColor(); }, withoutGIL,
            "1 - output, per channel.")
        .def(
            "with_strength",
            [](const LUT& self, double strength) {
                // Only finiteness is checked here; any other value is passed on to the library.
                return self.LUTByChangingStrength(finite(strength, "strength"));
            },
            withoutGIL, py::arg("strength"), "Scaled towards the identity: 0 gives the identity, 1 a copy.")
        .def(
            "as_3d",
            [](const LUT& self, std::optional<size_t> size) {
                // The default size is the LUT's own size capped at 64: a 65-point cube gives 64,
                // 17-point curves give 17, and 1024-entry curves give 64.
                return LUTAsLUT3D(self, checkedSize(size.value_or(std::min<size_t>(self.size(), 64))));
            },
            withoutGIL, py::arg("size") = py::none(),
            "A cube of `size` points (default: own size, at most 64).")
        .def(
            "as_1d",
            [](const LUT& self, std::optional<size_t> size) {
                // The default keeps the LUT's own size; an explicit size must still be at least 2.
                return LUTAsLUT1D(self, checkedSize(size.value_or(self.size())));
            },
            withoutGIL, py::arg("size") = py::none(),
            "Curves of `size` entries; a cube gives its grey-axis curves.")
        .def(
            "inverted_curves",
            [](const LUTPtr& self, const std::string& strictness, bool adjustBounds) -> LUTPtr {
                // The strictness name and the LUT's kind are checked while the GIL is held,
                // because both can raise Python errors. The GIL is released only for the reversal
                // itself.
                const int chosen = strictnessNamed(strictness);
                const LUT1DPtr curves = curvesOf(self, "Inverting curves");
                py::gil_scoped_release unlocked;
                return curves->LUT1DByReversingWithStrictnessType(chosen, adjustBounds);
            },
            py::arg("strictness") = "strict", py::arg("adjust_input_bounds") = true,
            "The inverse curves of a 1D LUT, or None when they are not reversible under `strictness`\n"
            "(\"strict\": every entry rises, \"allow_equal\": none falls, \"force\": no condition).")
        .def("is_identity", &LUT::equalsIdentityLUT,
             "Whether every sample equals the identity (within 0.0005).")
        .def(
            "maximum_error",
            [](const LUT& self, const LUT& other) { return rgbOf(self.maximumAbsoluteError(other)); },
            py::arg("other"),
            "Per-channel largest absolute difference to a LUT of the same kind, size and bounds.")
        .def("__eq__",
             [](const LUT& self, const py::object& other) {
                 // Any object that is not a LUT compares unequal instead of raising an error.
                 return py::isinstance<LUT>(other) && self.equalsLUT(other.cast<const LUT&>());
             })
        .def("__repr__", &reprOf);
    // Because __eq__ compares contents, the class is made unhashable.
    lut.attr("__hash__") = py::none();
}

void defineWriting(py::class_<LUT, LUTPtr>& lut) {
    // Registers write, whose format_id defaults to None so the path can choose the format, and
    // to_bytes, whose format_id has no default.
    lut.def("write", &writeLUT, py::arg("path"), py::arg("format_id") = py::none(),
            py::arg("variant") = py::none(), py::arg("options") = py::none(), py::arg("conform") = true,
            R"(Write the LUT to `path`, replacing the file atomically.

format_id: a writable format's ID (see tintwell.formats()); by default the
path's extension chooses (".dat" is the Kelvane format). variant: the file
type variant (default: the format's default). options: {option name: label}
as the variant offers them. conform: bring the LUT within what the format
takes (resample, re-bound, clamp); with False such a LUT raises
LUTError("LUTConformanceError").)")
        .def("to_bytes", &lutBytes, py::arg("format_id"), py::arg("variant") = py::none(),
             py::arg("options") = py::none(), py::arg("conform") = true,
             "The file's bytes in a format; the arguments are those of write().");
}

// A pickle holds the samples themselves as raw float64 bytes in storage
// order (a cube's points red fastest, or the three curves one after the
// other), about 24 bytes a lattice point and nothing that refers to a file,
// so that a LUT travels cheaply to the worker processes of a cluster. The
// descriptive fields travel beside them.
py::tuple pickledState(const LUT& self) {
    // For a 33-point cube the samples are 33³ × 3 = 107811 doubles, which is 862488 bytes. Curves
    // are appended red, green, blue.
    std::string samples;
    if (const auto* cube = dynamic_cast<const LUT3D*>(&self)) {
        const LUTSampleVector& values = cube->latticeArray().values();
        samples.assign(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(double));
    } else {
        for (const auto& curve : dynamic_cast<const LUT1D&>(self).rgbCurveArray())
            samples.append(reinterpret_cast<const char*>(curve.data()), curve.size() * sizeof(double));
    }
    // Nine fields, in the order unpickled reads them back: kind, size, the two bounds, samples,
    // title, description, metadata JSON and passthrough JSON.
    return py::make_tuple(kindOf(self), self.size(), self.inputLowerBound(), self.inputUpperBound(),
                          py::bytes(samples), self.title(), self.descriptionText(), self.metadata().dump(),
                          self.passthroughFileOptions().dump());
}

LUTPtr unpickled(const py::tuple& state) {
    // Anything other than nine fields is not a pickled LUT.
    if (state.size() != 9) throw py::value_error("not a pickled tintwell.LUT");
    const auto kind = state[0].cast<std::string>();
    // The size must be at least 2 here, and the branches below also cap it at the kind's maximum.
    const auto size = checkedSize(state[1].cast<size_t>());
    const Bounds bounds = checkedBounds({state[2].cast<double>(), state[3].cast<double>()});
    const std::string samples = state[4].cast<py::bytes>();
    const auto* values = reinterpret_cast<const double*>(samples.data());
    // The byte length must divide evenly into doubles; the whole-double check below ensures this.
    const size_t count = samples.size() / sizeof(double);
    LUTPtr lut;
    // The sample count must match the kind and size exactly. A 17-point cube needs 3 × 17³ = 14739
    // doubles, which is 117912 bytes; curves of 1024 entries need 3072 doubles.
    if (kind == "3D" && size <= LUT3D::kMaximumSize && count == 3 * size * size * size &&
        samples.size() % sizeof(double) == 0) {
        lut = std::make_shared<LUT3D>(size, bounds.first, bounds.second,
                                      LUTLattice(size, LUTSampleVector(values, values + count)));
    } else if (kind == "1D" && size <= LUT1D::kMaximumSize && count == 3 * size &&
               samples.size() % sizeof(double) == 0) {
        // The samples are split into three consecutive runs of size doubles: red, then green, then
        // blue.
        lut = LUT1D::LUT1DWithRedCurve(
            LUT1D::Curve(values, values + size), LUT1D::Curve(values + size, values + 2 * size),
            LUT1D::Curve(values + 2 * size, values + 3 * size), bounds.first, bounds.second);
    } else {
        throw py::value_error("not a pickled tintwell.LUT");
    }
    // The descriptive fields are restored only after the samples are valid; the two JSON fields
    // are parsed back into Dictionaries.
    lut->setTitle(state[5].cast<std::optional<std::string>>());
    lut->setDescriptionText(state[6].cast<std::optional<std::string>>());
    lut->setMetadata(Dictionary::parse(state[7].cast<std::string>()));
    lut->setPassthroughFileOptions(Dictionary::parse(state[8].cast<std::string>()));
    return lut;
}

void defineConstruction(py::class_<LUT, LUTPtr>& lut) {
    // The constructor builds a LUT from the lattice array, with input bounds defaulting to (0, 1).
    lut.def(py::init(&lutFromLattice), py::arg("lattice"), py::arg("input_bounds") = Bounds(0.0, 1.0),
            R"(A LUT from its samples: an array of shape (size, size, size, 3) indexed
[r, g, b, channel] makes a cube, one of shape (size, 3) makes curves.
Non-finite samples are stored as 0.)")
        .def_static(
            "identity",
            [](size_t size, const std::string& kind, Bounds bounds) -> LUTPtr {
                // The size and the bounds are both checked before the kind is chosen, so a bad
                // size is reported even when the kind is also wrong.
                checkedSize(size);
                checkedBounds(bounds);
                if (kind == "3D") return LUT3D::LUTIdentityOfSize(size, bounds.first, bounds.second);
                if (kind == "1D") return LUT1D::LUTIdentityOfSize(size, bounds.first, bounds.second);
                throw py::value_error("kind must be \"3D\" or \"1D\", not \"" + kind + "\"");
            },
            py::arg("size"), py::arg("kind") = "3D", py::arg("input_bounds") = Bounds(0.0, 1.0),
            "The identity cube (kind \"3D\") or curves (\"1D\") of `size` samples.")
        .def(py::pickle(&pickledState, &unpickled));
}

} // namespace

void bindLUT(py::module_& module) {
    // Creates the LUT class, which holds instances through LUTPtr shared pointers, then adds
    // construction, fields, evaluation, operations and writing to it.
    py::class_<LUT, LUTPtr> lut(module, "LUT",
                                R"(A colour lookup table: a cube of RGB samples or three curves.

LUTs are read with tintwell.open() or tintwell.from_bytes(), or made from a
NumPy lattice. Samples never change once made: every operation returns a new
LUT carrying this one's title, description and metadata. Call a LUT on an
array of colours to evaluate it; write it with write() or to_bytes().)");
    defineConstruction(lut);
    defineFields(lut);
    defineEvaluation(lut);
    defineOperations(lut);
    defineWriting(lut);
}

} // namespace tintwell::python
