// tintwell.apply: a LUT onto NumPy pictures through the same filter kernels
// `tintwell apply` renders with, reading and writing the caller's arrays
// directly.
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <vector>

#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "lut/model/LUTException.h"
#include "lut/preview/LUTFrameSequence.h"
#include "lut/preview/LUTImageFiles.h"
#include "lut/preview/LUTImageProcessing.h"
#include "python/module/Bindings.h"

namespace tintwell::python {

namespace {

// Rows per task, as the renderer bands them.
constexpr size_t kRowsPerTask = 8;

// The dimensions of an image array. After imageShape has checked it, channels is 3 or 4.
struct ImageShape {
    size_t height, width, channels;
};

// Integer pictures are looked up as code values in [0, 1] and, like every
// integer source on the filter path, come out through 16-bit quantisation.
template <class Sample> constexpr float kCodeMaximum = 0.0f;
// For example, a uint8 sample of 128 is looked up at 128 / 255, about 0.502. The zero in the
// primary template is never divided by, because isFloat picks the undivided branch for float.
template <> constexpr float kCodeMaximum<uint8_t> = 255.0f;
template <> constexpr float kCodeMaximum<uint16_t> = 65535.0f;

// Widens one row into RGBA floats. Integer samples are divided by their code maximum, and a
// three-channel row gets an alpha of 1, so the kernel always sees four values per pixel.
template <class Sample> void toRGBA(const Sample* in, float* rgba, const ImageShape& shape) {
    constexpr bool isFloat = std::is_same_v<Sample, float>;
    for (size_t x = 0; x < shape.width; ++x) {
        const Sample* pixel = in + x * shape.channels;
        float* target = rgba + x * 4;
        for (size_t c = 0; c < shape.channels; ++c)
            target[c] = isFloat ? float(pixel[c]) : float(pixel[c]) / kCodeMaximum<Sample>;
        if (shape.channels == 3) target[3] = 1.0f;
    }
}

// Narrows one RGBA row back into the output. For integer types the whole row (width × 4 values) is
// first quantised to 16 bits, then scaled and rounded with nearbyint: 0.5 × 255 = 127.5 rounds to
// 128 under the default rounding mode. For three-channel output the scratch alpha is dropped.
template <class Sample> void fromRGBA(float* rgba, Sample* out, const ImageShape& shape) {
    if constexpr (!std::is_same_v<Sample, float>) LUTQuantizeTo16Bit(rgba, shape.width * 4);
    for (size_t x = 0; x < shape.width; ++x) {
        const float* pixel = rgba + x * 4;
        Sample* target = out + x * shape.channels;
        for (size_t c = 0; c < shape.channels; ++c) {
            if constexpr (std::is_same_v<Sample, float>)
                target[c] = pixel[c];
            else
                target[c] = static_cast<Sample>(std::nearbyint(pixel[c] * kCodeMaximum<Sample>));
        }
    }
}

// Splits the image into bands of kRowsPerTask rows across TBB tasks. Each task reads its rows of
// the shared input and writes only its own output rows, so the tasks never write to the same
// memory.
template <class Sample>
void applyRows(const LUTRowKernel& kernel, const Sample* in, Sample* out, const ImageShape& shape) {
    // The number of samples in one row, used to step from row to row in both the input and the
    // output.
    const size_t rowSamples = shape.width * shape.channels;
    // RGBA float rows go through the kernel as they are; anything else is
    // widened into one scratch row per task and narrowed back.
    const bool direct = std::is_same_v<Sample, float> && shape.channels == 4;
    tbb::parallel_for(tbb::blocked_range<size_t>(0, shape.height, kRowsPerTask),
                      [&](const tbb::blocked_range<size_t>& rows) {
                          // One scratch row per task rather than per row, so there is a single
                          // allocation per band. The direct path needs no scratch, so its size is
                          // zero.
                          std::vector<float> scratch(direct ? 0 : shape.width * 4);
                          for (size_t y = rows.begin(); y < rows.end(); ++y) {
                              const Sample* source = in + y * rowSamples;
                              Sample* target = out + y * rowSamples;
                              if constexpr (std::is_same_v<Sample, float>) {
                                  if (direct) {
                                      // Float RGBA rows already have the kernel's layout, so the
                                      // kernel reads the input row and writes the output row with
                                      // no copying.
                                      kernel(source, target, shape.width);
                                      continue;
                                  }
                              }
                              toRGBA(source, scratch.data(), shape);
                              // The kernel works in place on the scratch row: the same buffer is
                              // both its input and its output.
                              kernel(scratch.data(), scratch.data(), shape.width);
                              fromRGBA(scratch.data(), target, shape);
                          }
                      });
}

// Accepts only three-dimensional arrays whose last axis is 3 or 4. The ValueError shows the shape
// that was received, for example (1080, 1920).
ImageShape imageShape(const py::array& image) {
    if (image.ndim() != 3 || (image.shape(2) != 3 && image.shape(2) != 4))
        throw py::value_error("tintwell.apply takes an image array of shape (height, width, 3 or 4), not " +
                              py::repr(image.attr("shape")).cast<std::string>());
    return {size_t(image.shape(0)), size_t(image.shape(1)), size_t(image.shape(2))};
}

// Maps the Python interpolation name to the filter's enum. Any other name is a ValueError.
LUTInterpolation filterInterpolation(const std::string& name) {
    if (name == "trilinear") return LUTInterpolation::Trilinear;
    if (name == "tetrahedral") return LUTInterpolation::Tetrahedral;
    throw py::value_error("interpolation must be \"trilinear\" or \"tetrahedral\", not \"" + name + "\"");
}

// Allocates a new C-ordered output array of the same shape, then releases the GIL only around the
// pixel work. The allocation and the return of the array need the GIL. The input must already be
// contiguous, which applyToImage ensures.
template <class Sample> py::array applyTyped(const LUTRowKernel& kernel, const py::array& image) {
    const ImageShape shape = imageShape(image);
    py::array_t<Sample> output({shape.height, shape.width, shape.channels});
    const auto* in = static_cast<const Sample*>(image.data());
    Sample* out = output.mutable_data();
    {
        py::gil_scoped_release released;
        applyRows(kernel, in, out, shape);
    }
    return output;
}

// By kind and size: a dtype made by changing the byte order is not the
// same object as NumPy's own float32, though it is the same type.
bool isType(const py::dtype& type, char kind, py::ssize_t size) {
    // Compares kind and itemsize only, so '>u2' and '<u2' count as the same type.
    return type.kind() == kind && type.itemsize() == size;
}
bool isHalf(const py::dtype& type) {
    return isType(type, 'f', 2);
}

// The order of steps is: type check, native byte order, dtype check, interpolation name, empty
// shortcut, shape check, half-float detour, kernel build without the GIL, contiguity, and finally
// the typed pass.
py::array applyToImage(const LUTPtr& lut, const py::object& imageObject, const std::string& interpolation) {
    if (!py::isinstance<py::array>(imageObject))
        throw py::type_error(
            "tintwell.apply takes a NumPy array of uint8, uint16, float16 or float32 samples");
    // In this machine's byte order: pictures read as big-endian data ('>u2'
    // from a PNG, '>f4' from a FITS or DPX reader) are the same pictures.
    const py::array image = asArray(imageObject);
    const py::dtype type = image.dtype();
    if (!isType(type, 'f', 4) && !isType(type, 'u', 2) && !isType(type, 'u', 1) && !isHalf(type))
        throw py::type_error("tintwell.apply takes uint8, uint16, float16 or float32 images, not " +
                             dtypeName(type));
    // The interpolation name is parsed before the empty shortcut, so a bad name fails even on an
    // empty block.
    const LUTInterpolation chosen = filterInterpolation(interpolation);
    // An empty block (as dask.array hands a function to learn its output
    // type) has nothing to look up.
    if (image.ndim() == 3 && image.size() == 0) return image.attr("copy")();
    // The result is discarded: the call only raises the shape error before any kernel is built.
    imageShape(image);
    // Half floats go through the float kernels and come back as half floats.
    if (isHalf(type))
        return applyToImage(lut, image.attr("astype")(py::dtype::of<float>()), interpolation)
            .attr("astype")(type);
    LUTRowKernel kernel;
    {
        py::gil_scoped_release released;
        // Building the kernel may take a while, so the GIL is released for it. An empty kernel
        // means the LUT has no filter form, which becomes a LUTError on the next line.
        kernel = filterRowKernelForLUT(lut, chosen);
    }
    if (!kernel) throw LUTErrorRaised{"InvalidInputs", "The LUT cannot be applied to images", std::nullopt};
    const py::array rows = contiguous(image);
    // By this point the dtype is float32, uint16 or uint8, so the last return handles uint8.
    if (isType(type, 'f', 4)) return applyTyped<float>(kernel, rows);
    if (isType(type, 'u', 2)) return applyTyped<uint16_t>(kernel, rows);
    return applyTyped<uint8_t>(kernel, rows);
}

// --- picture files ---------------------------------------------------------------

void applyToFile(const LUTPtr& lut, const py::object& inputObject, const py::object& outputObject,
                 const std::string& interpolation, const std::optional<std::string>& bitDepth,
                 const std::optional<std::string>& compression, bool preserveColorSpace) {
    // Both paths go through os.fsdecode, so str, bytes and path objects are all accepted.
    const std::string input = pathFromPython(inputObject), output = pathFromPython(outputObject);
    LUTImageFileApplyOptions options;
    options.interpolation = filterInterpolation(interpolation);
    options.preserveColorSpace = preserveColorSpace;
    if (bitDepth) {
        // An unknown bit_depth name leaves sampleType empty, which is reported as a ValueError.
        options.write.sampleType = LUTSampleTypeNamed(*bitDepth);
        if (!options.write.sampleType)
            throw py::value_error(
                "bit_depth must be \"8\", \"10\", \"12\", \"16\", \"half\" or \"float\", not \"" + *bitDepth +
                "\"");
    }
    options.write.compression = compression;
    // The error_code form of exists() does not throw; an error is treated as a missing file.
    std::error_code ignored;
    // Checked with the GIL still held, so the FileNotFoundError can be raised before the GIL is
    // released.
    if (!std::filesystem::exists(input, ignored)) raiseFileNotFound(input);
    // The GIL stays released for the rest of the function, which covers both reading and writing
    // the file.
    py::gil_scoped_release released;
    LUTApplyToImageFile(lut, input, output, options);
}

LUTFramePattern framePattern(const py::object& pathObject) {
    const std::string path = pathFromPython(pathObject);
    // An empty result means the file name holds no frame-number pattern.
    const auto pattern = LUTFramePatternOf(path);
    if (!pattern)
        throw py::value_error("\"" + path +
                              "\" has no frame number pattern such as %04d or %d in its file name");
    return *pattern;
}

// Pairs each frame number with its path as text, which pybind11 hands to Python as a list of (int,
// str) tuples.
std::vector<std::pair<long, std::string>> framesOnDisk(const py::object& pathObject) {
    std::vector<std::pair<long, std::string>> frames;
    for (const auto& [frame, path] : LUTFramesOnDisk(framePattern(pathObject)))
        frames.emplace_back(frame, path.string());
    return frames;
}

// A LUTException from parsing becomes a ValueError that carries only the reason.
std::pair<long, long> frameRange(const std::string& text) {
    try {
        return LUTFrameRangeOf(text);
    } catch (const LUTException& exception) {
        throw py::value_error(exception.reason());
    }
}

} // namespace

void bindImages(py::module_& module) {
    module.def("apply", &applyToImage, py::arg("lut"), py::arg("image"),
               py::arg("interpolation") = "tetrahedral",
               R"(Apply a LUT to a picture held in a NumPy array, as `tintwell apply` does.

The image has shape (height, width, 3) or (height, width, 4) and holds uint8,
uint16, float16 or float32 samples in either byte order; the result is a new
array of the same shape and type (in this machine's byte order). Blocks of a
dask array work the same: picture.map_blocks(functools.partial(tintwell.apply,
lut), dtype=picture.dtype) applies the LUT lazily, block by block. Samples are taken as code values (integers divided by their maximum),
clamped to [0, 1] for the lookup (NaN reads as 0), and alpha is passed
through. Cubes go through the cube filter (at most 64 points per side),
curves through the 4096-entry table filter; integer results are quantised
to 16 bits before they are narrowed to the input's type. Runs on every core
with the GIL released.

interpolation: "tetrahedral" (the default, as on the command line and in
OpenColorIO) or "trilinear"; curves are always linear.)");

    module.def("apply_file", &applyToFile, py::arg("lut"), py::arg("input"), py::arg("output"),
               py::arg("interpolation") = "tetrahedral", py::arg("bit_depth") = py::none(),
               py::arg("compression") = py::none(), py::arg("preserve_colorspace") = false,
               R"(Apply a LUT to a picture file, as `tintwell apply LUT IN OUT` does.

The output is written in the format of its extension, keeping the input's
sample type, compression and metadata (time code, frame rate, text) unless
bit_depth ("8", "10", "12", "16", "half", "float") or compression (the image
library's name: "none", "zip", "piz", "dwaa:45", ...) change them. It is
written under a hidden temporary name and renamed, so that it appears whole
or not at all. preserve_colorspace keeps the input's colour-space label.
Raises FileNotFoundError for a missing input and LUTError ("ImageReadError",
"ImageWriteError", "FileWriteError") naming the file otherwise.)");
    // The frame-sequence helpers behind tintwell.apply_frames.
    module.def("_frame_path", [](const py::object& pattern, long frame) {
        // The pattern is parsed again on every call, so a path without a pattern raises the same
        // ValueError that framePattern raises.
        return framePattern(pattern).pathOfFrame(frame).string();
    });
    module.def("_frames_on_disk", &framesOnDisk);
    module.def("_frame_range", &frameRange);
}

} // namespace tintwell::python
