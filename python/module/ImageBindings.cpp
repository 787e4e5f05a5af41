// tintwell.apply: a LUT onto NumPy pictures through the same filter kernels
// `tintwell apply` renders with, reading and writing the caller's arrays
// directly.
#include <cmath>
#include <cstdint>
#include <vector>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "lut/preview/LUTImageProcessing.h"
#include "python/module/Bindings.h"

namespace tintwell::python {

namespace {

// Rows per task, as the renderer bands them.
constexpr size_t kRowsPerTask = 8;

struct ImageShape {
    size_t height, width, channels;
};

// Integer pictures are looked up as code values in [0, 1] and, like every
// integer source on the filter path, come out through 16-bit quantisation.
template <class Sample> constexpr float kCodeMaximum = 0.0f;
template <> constexpr float kCodeMaximum<uint8_t> = 255.0f;
template <> constexpr float kCodeMaximum<uint16_t> = 65535.0f;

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

template <class Sample>
void applyRows(const LUTRowKernel& kernel, const Sample* in, Sample* out, const ImageShape& shape) {
    const size_t rowSamples = shape.width * shape.channels;
    // RGBA float rows go through the kernel as they are; anything else is
    // widened into one scratch row per task and narrowed back.
    const bool direct = std::is_same_v<Sample, float> && shape.channels == 4;
    tbb::parallel_for(tbb::blocked_range<size_t>(0, shape.height, kRowsPerTask),
                      [&](const tbb::blocked_range<size_t>& rows) {
                          std::vector<float> scratch(direct ? 0 : shape.width * 4);
                          for (size_t y = rows.begin(); y < rows.end(); ++y) {
                              const Sample* source = in + y * rowSamples;
                              Sample* target = out + y * rowSamples;
                              if constexpr (std::is_same_v<Sample, float>) {
                                  if (direct) {
                                      kernel(source, target, shape.width);
                                      continue;
                                  }
                              }
                              toRGBA(source, scratch.data(), shape);
                              kernel(scratch.data(), scratch.data(), shape.width);
                              fromRGBA(scratch.data(), target, shape);
                          }
                      });
}

ImageShape imageShape(const py::array& image) {
    if (image.ndim() != 3 || (image.shape(2) != 3 && image.shape(2) != 4))
        throw py::value_error("tintwell.apply takes an image array of shape (height, width, 3 or 4), not " +
                              py::repr(image.attr("shape")).cast<std::string>());
    return {size_t(image.shape(0)), size_t(image.shape(1)), size_t(image.shape(2))};
}

LUTInterpolation filterInterpolation(const std::string& name) {
    if (name == "trilinear") return LUTInterpolation::Trilinear;
    if (name == "tetrahedral") return LUTInterpolation::Tetrahedral;
    throw py::value_error("interpolation must be \"trilinear\" or \"tetrahedral\", not \"" + name + "\"");
}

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

py::array applyToImage(const LUTPtr& lut, const py::object& imageObject, const std::string& interpolation) {
    if (!py::isinstance<py::array>(imageObject))
        throw py::type_error("tintwell.apply takes a NumPy array of uint8, uint16 or float32 samples");
    const py::array image = py::reinterpret_borrow<py::array>(imageObject);
    imageShape(image);
    const py::dtype type = image.dtype();
    if (!type.is(py::dtype::of<float>()) && !type.is(py::dtype::of<uint16_t>()) &&
        !type.is(py::dtype::of<uint8_t>()))
        throw py::type_error("tintwell.apply takes uint8, uint16 or float32 images, not " + dtypeName(type));
    const LUTInterpolation chosen = filterInterpolation(interpolation);
    LUTRowKernel kernel;
    {
        py::gil_scoped_release released;
        kernel = filterRowKernelForLUT(lut, chosen);
    }
    if (!kernel) throw LUTErrorRaised{"InvalidInputs", "The LUT cannot be applied to images", std::nullopt};
    const py::array rows = contiguous(image);
    if (type.is(py::dtype::of<float>())) return applyTyped<float>(kernel, rows);
    if (type.is(py::dtype::of<uint16_t>())) return applyTyped<uint16_t>(kernel, rows);
    return applyTyped<uint8_t>(kernel, rows);
}

} // namespace

void bindImages(py::module_& module) {
    module.def("apply", &applyToImage, py::arg("lut"), py::arg("image"),
               py::arg("interpolation") = "trilinear",
               R"(Apply a LUT to a picture held in a NumPy array, as `tintwell apply` does.

The image has shape (height, width, 3) or (height, width, 4) and holds uint8,
uint16 or float32 samples; the result is a new array of the same shape and
type. Samples are taken as code values (integers divided by their maximum),
clamped to [0, 1] for the lookup (NaN reads as 0), and alpha is passed
through. Cubes go through the cube filter (at most 64 points per side),
curves through the 4096-entry table filter; integer results are quantised
to 16 bits before they are narrowed to the input's type. Runs on every core
with the GIL released.

interpolation: "trilinear" (the default, as on the command line) or
"tetrahedral"; curves are always linear.)");
}

} // namespace tintwell::python
