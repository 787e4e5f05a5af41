#include "lut/formats/image/LUTFormatterHaldCLUT.h"

#include <cmath>

#include "lut/model/LUTException.h"

namespace tintwell {

namespace {

// The whole square root of `size`, or nothing.
std::optional<uint64_t> haldLevel(uint64_t size) {
    const auto level = static_cast<uint64_t>(std::llround(std::sqrt(static_cast<double>(size))));
    if (level * level != size) return std::nullopt;
    return level;
}

} // namespace

const LUTFormatterHaldCLUT& LUTFormatterHaldCLUT::shared() {
    static const LUTFormatterHaldCLUT formatter;
    return formatter;
}

Dictionary LUTFormatterHaldCLUT::allOptions() const {
    Dictionary specs = LUTFormatterImageBased::allOptions();
    OrderedDictionary sizes;
    for (int level = 3; level <= 8; ++level)
        sizes[std::to_string(level * level)] = level * level;
    for (Dictionary& spec : specs)
        spec["lutSize"] = sizes;
    return specs;
}

Dictionary LUTFormatterHaldCLUT::defaultOptions() const {
    Dictionary options = LUTFormatterImageBased::defaultOptions();
    options[formatterID()]["lutSize"] = kDefaultSize;
    return options;
}

size_t LUTFormatterHaldCLUT::latticeSizeOfDimensions(uint32_t width, uint32_t height) const {
    if (width != height) raise(kReaderError, "Image width must be the same as the image height.");
    const double side = width;
    const auto size = static_cast<uint64_t>(std::llround(std::cbrt(side * side)));
    const auto level = haldLevel(size);
    if (!level) raise(kReaderError, "LUT Size isn't square-rootable.");
    // A side that is not the cube of the level holds fewer pixels than the
    // lattice has points, or more: either way not a Hald image.
    if (*level * *level * *level != width)
        raisef(kReaderError, "Image side must be %d for a %d-point LUT, not %d.", *level * *level * *level,
               size, width);
    return size;
}

// Pixel i, counted from the top left along the rows, holds lattice entry i
// in storage order: the image is the lattice storage itself.
LUTBitmap LUTFormatterHaldCLUT::imageFromLUT(const LUT3D& lut, int bitDepth) const {
    const auto level = haldLevel(lut.size());
    if (!level) raise(kWriterError, "LUT size must be a whole number when square-rooted.");
    const auto side = static_cast<uint32_t>(*level * *level * *level);
    LUTBitmap image(side, side, bitDepth);
    paintLattice(image, lut, [side](size_t k, auto write) { write(k % side, k / side); });
    return image;
}

std::shared_ptr<LUT3D> LUTFormatterHaldCLUT::LUTFromImage(const LUTBitmap& image, size_t size) const {
    const uint32_t side = image.width();
    return cubeFromPixels(image, size, [side](size_t k) { return std::pair(k % side, k / side); });
}

std::shared_ptr<LUT3D> LUTFormatterHaldCLUT::LUTFromDecodedImage(const LUTImageDecoder& image,
                                                                 size_t size) const {
    const LUTImageHeader& header = image.header();
    // Row y holds storage entries y * side onwards; the side was checked to
    // be the cube of the level, so the rows fill the lattice exactly.
    const size_t rowSamples = size_t{header.width} * 3;
    const double maximum = header.bitsPerSample == 8 ? 255.0 : 65535.0;
    LUTSampleVector samples;
    image.readRows([&](uint32_t y, const uint16_t* rgb) {
        // Only once a row has decoded: a file that claims a large image
        // and holds no pixels costs no lattice.
        if (samples.empty()) samples.resize(size * size * size * 3);
        double* out = samples.data() + y * rowSamples;
        for (size_t i = 0; i < rowSamples; ++i)
            out[i] = rgb[i] / maximum;
    });
    return std::make_shared<LUT3D>(size, 0.0, 1.0, LUTLattice(size, std::move(samples)));
}

void LUTFormatterHaldCLUT::refuseLatticeSize(size_t size) const {
    if (size <= maximumReadableLatticeSize()) return LUTFormatterImageBased::refuseLatticeSize(size);
    const auto level = haldLevel(size).value_or(0);
    const auto largest = haldLevel(maximumReadableLatticeSize()).value_or(0);
    raisef(
        kReaderError,
        "The image is a level %d Hald CLUT of %d points per axis; the largest read is level %d (%d points).",
        level, size, largest, maximumReadableLatticeSize());
}

} // namespace tintwell
