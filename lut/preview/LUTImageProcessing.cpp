/*
 * Applies a LUT to pixels either through filters, spread over cores or on one thread, or pixel by
 * pixel through colorAtColor. filterFor picks a cube filter, a 1D curve filter or a shaper feeding
 * a cube, and filteredImage attaches an input image and asks for the output. processNSImage and
 * processNSImageInPlace work on whole LUTImages; LUTBandProcessor builds its row function once,
 * from a one-pixel placeholder carrying the source's label, and then runs it in place over bands
 * of rows, so banded and whole-picture results come from the same kernels. The public filter entry
 * points print a warning when the LUT's domain is not exactly 0..1.
 */
#include "lut/preview/LUTImageProcessing.h"

#include <algorithm>
#include <cstdio>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "lut/model/LUT1D.h"
#include "lut/model/LUT3D.h"
#include "lut/preview/LUTBitmapData.h"
#include "lut/preview/ZKLUT1DFilter.h"

namespace tintwell {

namespace {

void warnUnlessUnitBounds(const LUT& lut) {
    // Exact comparisons: a domain of 0..4, or even 0..1.0000001, prints the warning once per call.
    if (lut.inputLowerBound() != 0.0 || lut.inputUpperBound() != 1.0)
        std::fprintf(stderr, "%s\n", kFilterBoundsWarning);
}

// The filters look inputs up over the LUT's own domain, so a cube reaching
// 4.0 maps a scene-linear 4.0 to its last lattice point instead of being
// cropped to 0..1 first.
void setDomain(LUTFilter& filter, const LUT& lut) {
    filter.setValue("inputDomainLowerBound", lut.inputLowerBound());
    filter.setValue("inputDomainUpperBound", lut.inputUpperBound());
}

std::unique_ptr<LUTFilter> cubeFilter(const LUT3D& lut, const std::optional<std::string>& colorSpace,
                                      LUTInterpolation interpolation) {
    // Only larger cubes are resampled: if the maximum is 64, a 129-point cube becomes 64 while a
    // 33-point cube is used as it is, with no copy made.
    const size_t target = std::min(lut.size(), LUTCubeKernel::kMaximumSize);
    const LUTPtr working = lut.size() != target ? lut.LUTByResizingToSize(target) : nullptr;
    const LUT& cube = working ? *working : static_cast<const LUT&>(lut);
    // The colour-space variant is picked only when a label is given, and it alone receives
    // inputColorSpace.
    auto filter = LUTFilterWithName(colorSpace ? "CIColorCubeWithColorSpace" : "CIColorCube");
    if (colorSpace) filter->setValue("inputColorSpace", *colorSpace);
    filter->setValue("inputCubeDimension", static_cast<double>(cube.size()));
    filter->setValue("inputCubeData", *bitmapDataWithType(cube, LUTDataTypeFloat32RGBA));
    // The interpolation goes to the filter as the double of its enum value.
    filter->setValue("inputInterpolation", static_cast<double>(static_cast<int>(interpolation)));
    // The domain is taken from the cube actually sent, which is the resampled one when resizing
    // happened.
    setDomain(*filter, cube);
    return filter;
}

// Every 1D LUT goes to the filter as one 4096-entry row of the table.
std::unique_ptr<LUTFilter> curveFilter(const LUT1D& lut, const std::optional<std::string>& colorSpace) {
    // Example: a 1024-entry curve is resampled to 4096 entries; a 4096-entry curve goes through
    // with no copy.
    const LUTPtr working =
        lut.size() != kCurveFilterSize ? lut.LUTByResizingToSize(kCurveFilterSize) : nullptr;
    const LUT& curves = working ? *working : static_cast<const LUT&>(lut);
    auto filter = LUTFilterWithName(colorSpace ? ZKLUT1DFilterWithColorSpace::kName : ZKLUT1DFilter::kName);
    if (colorSpace) filter->setValue("inputColorSpace", *colorSpace);
    filter->setValue("inputData", *bitmapDataWithType(curves, LUTDataTypeFloat32RGBA));
    filter->setValue("inputSize", static_cast<double>(curves.size()));
    setDomain(*filter, curves);
    return filter;
}

// A cube with a 1D shaper as the engine runs it: the shaper's curve filter
// feeds the lattice's cube filter, each over its own domain, so the preview
// shows what Resolve and OpenColorIO compute for such a file.
class LUTShapedCubeFilter : public LUTFilter {
  public:
    LUTShapedCubeFilter(std::unique_ptr<LUTFilter> shaper, std::unique_ptr<LUTFilter> cube)
        : shaper_(std::move(shaper)), cube_(std::move(cube)) {}

    std::string filterName() const override { return cube_->filterName(); }
    // The chain is rebuilt on every call, so the shaper always sees whatever input image was set
    // on this wrapper last.
    LUTFilterImagePtr outputImage() const override {
        shaper_->setValue("inputImage", inputImage());
        cube_->setValue("inputImage", shaper_->outputImage());
        return cube_->outputImage();
    }

  private:
    std::unique_ptr<LUTFilter> shaper_;
    std::unique_ptr<LUTFilter> cube_;
};

std::unique_ptr<LUTFilter> filterFor(const LUT& lut, const std::optional<std::string>& colorSpace,
                                     LUTInterpolation interpolation) {
    // The shaped case is tested first because a LUT3D with a shaper would otherwise match the
    // plain cube branch below; only the cube receives the interpolation.
    if (const auto* cube = dynamic_cast<const LUT3D*>(&lut); cube && cube->hasShaper())
        return std::make_unique<LUTShapedCubeFilter>(
            curveFilter(*cube->shaper(), colorSpace),
            cubeFilter(*cube->LUT3DWithoutShaper(), colorSpace, interpolation));
    if (const auto* cube = dynamic_cast<const LUT3D*>(&lut))
        return cubeFilter(*cube, colorSpace, interpolation);
    if (const auto* curves = dynamic_cast<const LUT1D*>(&lut)) return curveFilter(*curves, colorSpace);
    // Other LUT kinds give null, which callers pass on as "cannot be applied".
    return nullptr;
}

LUTFilterImagePtr filteredImage(const LUT& lut, const LUTFilterImagePtr& image,
                                LUTInterpolation interpolation) {
    if (!image) return nullptr;
    // The filter's colour space is the image's own label.
    auto filter = filterFor(lut, image->colorSpace(), interpolation);
    if (!filter) return nullptr;
    filter->setValue("inputImage", image);
    return filter->outputImage();
}

void storeDirectPixel(const LUT& lut, const float* source, float* target) {
    // All three source values are read before any target value is written, so source and target
    // may be the same pixel, as in the band processor; alpha is always set to 1.
    const LUTColor color = lut.colorAtColor(LUTColor::colorWithRed(source[0], source[1], source[2]));
    target[0] = static_cast<float>(color.red());
    target[1] = static_cast<float>(color.green());
    target[2] = static_cast<float>(color.blue());
    target[3] = 1.0f;
}

} // namespace

std::unique_ptr<LUTFilter> coreImageFilterWithColorSpace(const LUT& lut,
                                                         const std::optional<std::string>& colorSpace,
                                                         LUTInterpolation interpolation) {
    auto filter = filterFor(lut, colorSpace, interpolation);
    // No warning when no filter could be made.
    if (filter) warnUnlessUnitBounds(lut);
    return filter;
}

std::unique_ptr<LUTFilter> coreImageFilterWithCurrentColorSpace(const LUT& lut) {
    return coreImageFilterWithColorSpace(lut, std::string(kDeviceRGBColorSpace));
}

LUTFilterImagePtr processCIImage(const LUT& lut, const LUTFilterImagePtr& image,
                                 LUTInterpolation interpolation) {
    // The warning depends only on the image being present, so it can be printed even when no
    // filter results.
    if (image) warnUnlessUnitBounds(lut);
    return filteredImage(lut, image, interpolation);
}

LUTPtr LUTWithUnitInputBounds(const LUTPtr& lut) {
    // Nothing to resample: share the receiver, which is never changed.
    if (lut->inputLowerBound() == 0.0 && lut->inputUpperBound() == 1.0) return lut;
    return lut->LUTByChangingInputLowerBound(0.0, 1.0);
}

LUTRowKernel filterRowKernelForLUT(const LUTPtr& lut, LUTInterpolation interpolation) {
    if (!lut) return nullptr;
    // The filters read nothing of their input image but its colour-space
    // label while they build their kernels: one float pixel stands in for it.
    const LUTImagePtr placeholder = LUTImage::imageWithSize(1, 1, LUTImage::kBitsFloat, 4);
    const LUTFilterImagePtr filtered = processCIImage(
        *LUTWithUnitInputBounds(lut), LUTFilterImage::imageWithImage(placeholder), interpolation);
    return filtered ? filtered->rowKernel() : nullptr;
}

LUTImagePtr processNSImage(const LUTPtr& lut, const LUTImagePtr& image, bool preserveEmbeddedColorSpace,
                           int renderPath, LUTInterpolation interpolation) {
    // A null result here lets callers such as LUTImageByApplyingLUT report that the LUT cannot be
    // applied.
    if (!image || !image->hasBitmapRepresentation()) return nullptr;
    if (renderPath < LUTImageRenderPathCoreImage || renderPath > LUTImageRenderPathDirect) return nullptr;
    if (!lut) return nullptr;
    // The LUT keeps its own domain: the filters and colorAtColor both look
    // values up over it and hold values beyond it at its edge. Re-bounding
    // to 0..1 first would crop a scene-linear domain.
    const LUTImagePtr source =
        tintwell_imageByPreservingEmbeddedColorSpace(image, preserveEmbeddedColorSpace);
    // The direct path skips the filters and returns a new opaque RGB image.
    if (renderPath == LUTImageRenderPathDirect) return processNSImageDirectly(*lut, source);
    const LUTFilterImagePtr filtered =
        filteredImage(*lut, LUTFilterImage::imageWithImage(source), interpolation);
    if (!filtered) return nullptr;
    // Path 1 asks for the single-thread render.
    return LUTNSImageFromCIImage(*filtered, renderPath == LUTImageRenderPathCoreImageSoftware);
}

bool processNSImageInPlace(const LUTPtr& lut, const LUTImagePtr& image, bool preserveEmbeddedColorSpace,
                           int renderPath, LUTInterpolation interpolation) {
    if (!lut || !image || !image->hasBitmapRepresentation()) return false;
    if (renderPath != LUTImageRenderPathCoreImage && renderPath != LUTImageRenderPathCoreImageSoftware)
        return false;
    // The label is given before the filter is made, which takes it from
    // the image, and given back if no filter comes.
    const std::string name = image->colorSpaceName();
    const std::vector<uint8_t> profile = image->iccProfile();
    if (!preserveEmbeddedColorSpace) image->setColorSpace(kDeviceRGBColorSpace);
    auto filtered = filteredImage(*lut, LUTFilterImage::imageWithImage(image), interpolation);
    if (!filtered) {
        image->setColorSpace(name, profile);
        return false;
    }
    // Success leaves the filtered pixels in `image` itself and keeps the label the filter worked
    // in.
    LUTRenderImageInPlace(*filtered, renderPath == LUTImageRenderPathCoreImageSoftware);
    return true;
}

namespace {

// The label a processed picture carries, as labelResult gives it: the
// filter's colour space, with the source's profile while it stays the same.
void labelOutput(const std::optional<std::string>& filtered, LUTPictureLayout& output) {
    // Example: a filter with no colour space gives device RGB; if the source was labelled
    // otherwise, its ICC profile is dropped because it describes the old space.
    const std::string colorSpace = filtered.value_or(kDeviceRGBColorSpace);
    if (colorSpace != output.colorSpaceName) output.iccProfile.clear();
    output.colorSpaceName = colorSpace;
}

} // namespace

std::unique_ptr<LUTBandProcessor> LUTBandProcessor::processorForLUT(const LUTPtr& lut,
                                                                    const LUTPictureLayout& source,
                                                                    bool preserveEmbeddedColorSpace,
                                                                    int renderPath,
                                                                    LUTInterpolation interpolation) {
    // An empty picture or a missing LUT gives null before any work.
    if (!lut || source.width == 0 || source.height == 0) return nullptr;
    if (renderPath < LUTImageRenderPathCoreImage || renderPath > LUTImageRenderPathDirect) return nullptr;
    std::unique_ptr<LUTBandProcessor> processor(new LUTBandProcessor);
    LUTPictureLayout& output = processor->output_;
    output = source;
    // Both assignments run through the comma: relabel as device RGB and drop the profile.
    if (!preserveEmbeddedColorSpace) output.colorSpaceName = kDeviceRGBColorSpace, output.iccProfile.clear();
    const bool keepFloat = source.bitsPerSample == LUTImage::kBitsFloat;
    if (renderPath == LUTImageRenderPathDirect) {
        // As processNSImageDirectly: opaque RGB, 16 bits unless float.
        output.channels = 3;
        // Rows stay four floats per pixel in the band buffer; only the output layout says three
        // channels.
        output.bitsPerSample = keepFloat ? LUTImage::kBitsFloat : 16;
        // The LUT pointer is captured by value, so the LUT lives as long as the processor.
        processor->rowFunction_ = [lut, keepFloat](float* row, size_t count) {
            for (size_t x = 0; x < count; ++x)
                storeDirectPixel(*lut, row + x * 4, row + x * 4);
            // Quantised exactly as processNSImageDirectly does each row, so banded and
            // whole-picture pixels agree.
            if (!keepFloat) LUTQuantizeTo16Bit(row, count * 4);
        };
        return processor;
    }
    // The filters read nothing of their input image but its label while
    // they build their kernels: one pixel stands in for the picture.
    const LUTImagePtr placeholder = LUTImage::imageWithSize(1, 1, source.bitsPerSample, source.channels);
    placeholder->setColorSpace(output.colorSpaceName, output.iccProfile);
    const LUTFilterImagePtr filtered =
        filteredImage(*lut, LUTFilterImage::imageWithImage(placeholder), interpolation);
    if (!filtered) return nullptr;
    labelOutput(filtered->colorSpace(), output);
    if (!keepFloat) output.bitsPerSample = 16;
    processor->singleThread_ = renderPath == LUTImageRenderPathCoreImageSoftware;
    // The kernel reads and writes the same row buffer.
    processor->rowFunction_ = [kernel = filtered->rowKernel(), keepFloat](float* row, size_t count) {
        kernel(row, row, count);
        if (!keepFloat) LUTQuantizeTo16Bit(row, count * 4);
    };
    return processor;
}

void LUTBandProcessor::process(float* rgba, size_t rows) const {
    const size_t width = output_.width;
    // Rows follow one another in the band with a stride of width × 4 floats; each is processed on
    // its own, so chunks never write to the same memory.
    const auto processRows = [&](size_t first, size_t end) {
        for (size_t y = first; y < end; ++y)
            rowFunction_(rgba + y * width * 4, width);
    };
    if (singleThread_) return processRows(0, rows);
    // A grain of 8 keeps tbb from splitting the band into pieces smaller than 8 rows.
    tbb::parallel_for(tbb::blocked_range<size_t>(0, rows, 8), [&](const tbb::blocked_range<size_t>& range) {
        processRows(range.begin(), range.end());
    });
}

LUTImagePtr processNSImageDirectly(const LUT& lut, const LUTImagePtr& image) {
    if (!image || !image->hasBitmapRepresentation()) return nullptr;
    const bool keepFloat = image->isFloat();
    // Uninitialised storage is enough since every pixel is written below.
    auto output = LUTImage::uninitializedImageWithSize(image->width(), image->height(),
                                                       keepFloat ? LUTImage::kBitsFloat : 16, 3);
    output->setColorSpace(image->colorSpaceName(), image->iccProfile());
    const size_t width = image->width();
    tbb::parallel_for(tbb::blocked_range<size_t>(0, image->height()),
                      [&](const tbb::blocked_range<size_t>& rows) {
                          for (size_t y = rows.begin(); y < rows.end(); ++y) {
                              for (size_t x = 0; x < width; ++x)
                                  storeDirectPixel(lut, image->pixelAt(x, y), output->pixelAt(x, y));
                              // Each row is quantised right after its pixels are written, on the
                              // thread that wrote them.
                              if (!keepFloat) LUTQuantizeTo16Bit(output->row(y), width * 4);
                          }
                      });
    return output;
}

} // namespace tintwell
