/*
 * Shared reading and writing for the image LUT formats, with each subclass supplying only the
 * dimension rule and the pixel mapping. A read goes from LUTFromURL to LUTFromData. That opens the
 * decoder and settles the lattice size from the header through latticeSizeOfImage, which runs the
 * format's latticeSizeOfDimensions, then the range check and refuseLatticeSize. Only after that
 * does LUTFromDecodedImage touch pixels and the passthrough options get attached. Detection reads
 * only the header, through holdsDimensions. A write checks the LUT, picks the bit depth from the
 * options, asks the format for its bitmap and encodes it as TIFF.
 */
#include "lut/formats/image/LUTFormatterImageBased.h"

#include <algorithm>

#include "lut/formats/image/LUTLoadableModules.h"
#include "lut/model/LUTException.h"

namespace tintwell {

// Every format writes tiff and tif, and the extra extensions are only ever read.
LUTFormatterImageBased::LUTFormatterImageBased(std::string formatterID, std::string formatterName,
                                               std::vector<std::string> readOnlyFileExtensions)
    : LUTFormatter({.formatterID = std::move(formatterID),
                    .formatterName = std::move(formatterName),
                    .fileExtensions = {"tiff", "tif"},
                    .readOnlyFileExtensions = std::move(readOnlyFileExtensions),
                    .utiString = "public.image",
                    .canRead = true,
                    .canWrite = true,
                    .outputType = LUTFormatterOutputType::LUT3D,
                    .errorNamePrefix = "ImageBased",
                    .parserErrorSuffix = "ReaderError"}) {}

Dictionary LUTFormatterImageBased::allOptions() const {
    return Dictionary::array({Dictionary{{"fileTypeVariant", kVariantTIFF},
                                         {"bitDepth", OrderedDictionary{{"16-bit", 16}, {"8-bit", 8}}}}});
}

Dictionary LUTFormatterImageBased::defaultOptions() const {
    // A subclass that adds "lutSize" to these defaults also makes passthroughOptions record the
    // size it read.
    return Dictionary{{formatterID(), Dictionary{{"fileTypeVariant", kVariantTIFF}, {"bitDepth", 16}}}};
}

// An image holds no input domain: what it is read as is [0, 1], so a LUT over
// other bounds is re-expressed over [0, 1] before it is written, or the file
// would apply it to the wrong inputs.
Dictionary LUTFormatterImageBased::constantConstraints() const {
    return Dictionary{{"inputBounds", {0, 1}},
                      {"outputBounds", {0, 1}},
                      {"lutSize", {kMinimumLatticeSize, kMaximumLatticeSize}}};
}

// --- reading ----------------------------------------------------------------

size_t LUTFormatterImageBased::latticeSizeOfImage(uint32_t width, uint32_t height) const {
    // Zero dimensions are refused here under the format's reader error, before a format's
    // arithmetic could turn them into a size of 0.
    if (width == 0 || height == 0)
        raisef(parserErrorName(), "The image has no pixels (%u x %u).", width, height);
    const size_t size = latticeSizeOfDimensions(width, height);
    // The lower bound is the same for every format, while the upper bound and the refusal text are
    // per format (HaldCLUT overrides both).
    if (size < kMinimumLatticeSize || size > maximumReadableLatticeSize()) refuseLatticeSize(size);
    return size;
}

void LUTFormatterImageBased::refuseLatticeSize(size_t size) const {
    raisef(parserErrorName(),
           "The image's dimensions give a LUT size of %d; LUT images hold %d to %d points.", size,
           kMinimumLatticeSize, maximumReadableLatticeSize());
}

// The maximum is deliberately not checked, so an image too large to read is still claimed by this
// format and then refused by it when read.
bool LUTFormatterImageBased::holdsDimensions(uint32_t width, uint32_t height) const {
    if (width == 0 || height == 0) return false;
    try {
        return latticeSizeOfDimensions(width, height) >= kMinimumLatticeSize;
    } catch (const LUTException&) {
        return false;
    }
}

bool LUTFormatterImageBased::isValidReaderForURL(const std::filesystem::path& url) const {
    if (!LUTFormatter::isValidReaderForURL(url)) return false;
    try {
        // LUTModuleUnavailable derives from LUTException, so its handler must come first, or a
        // missing codec would make the file look foreign.
        const auto image = openLUTImage(url, parserErrorName());
        return holdsDimensions(image->header().width, image->header().height);
    } catch (const LUTModuleUnavailable&) {
        // Without its codec the image can't be looked into: the extension
        // decides, and reading says what is missing.
        return true;
    } catch (const LUTException&) {
        // Any other failure, such as a header that won't parse or dimensions the format never has,
        // means the file is not this format's.
        return false;
    }
}

LUTPtr LUTFormatterImageBased::LUTFromURL(const std::filesystem::path& url) const {
    const auto extensions = readableFileExtensions();
    // The lower-cased extension must be a read or write extension, and it is checked before any
    // byte of the file is read.
    if (std::find(extensions.begin(), extensions.end(), lowercaseExtension(url)) == extensions.end())
        raise(parserErrorName(), "Invalid file extension.");
    // The variant is what the file would be written back as: "TIFF", the
    // one variant there is, whether it was read from TIFF or PNG.
    return LUTFromData(bytesOfFile(url));
}

LUTPtr LUTFormatterImageBased::LUTFromData(const Bytes& data) const {
    const auto image = openLUTImage(data, parserErrorName());
    const LUTImageHeader& header = image->header();
    // The size is settled and refused from the header alone, so no pixel is decoded for an image
    // whose dimensions are rejected.
    const size_t size = latticeSizeOfImage(header.width, header.height);
    auto lut = LUTFromDecodedImage(*image, size);
    lut->setPassthroughFileOptions(passthroughOptions(header.bitsPerSample, size));
    return lut;
}

std::shared_ptr<LUT3D> LUTFormatterImageBased::LUTFromDecodedImage(const LUTImageDecoder& image,
                                                                   size_t size) const {
    // The default decodes the whole bitmap first. A format that can take rows directly overrides
    // this.
    return LUTFromImage(image.bitmap(), size);
}

// What describes the file: its bit depth, and its size where the format
// offers a choice of sizes.
Dictionary LUTFormatterImageBased::passthroughOptions(int bitsPerSample, size_t size) const {
    Dictionary options{{"fileTypeVariant", kVariantTIFF}, {"bitDepth", bitsPerSample}};
    // This looks in a fresh defaultOptions() so the size is only recorded for formats that offer a
    // choice of sizes. For example, a Hald image read at 36 points keeps "lutSize": 36.
    if (defaultOptions().at(formatterID()).contains("lutSize")) options["lutSize"] = size;
    return Dictionary{{formatterID(), options}};
}

// --- writing ----------------------------------------------------------------

int LUTFormatterImageBased::bitDepthOfOptions(const Dictionary& options) const {
    const Dictionary& mine = options.at(formatterID());
    const auto bitDepth = mine.find("bitDepth");
    // An absent bit depth falls back to 16, the same as the default options.
    if (bitDepth == mine.end()) return 16;
    // Only an integer 8 or 16 passes, so 12, the string "16" or a floating 16.0 are refused.
    if (bitDepth->is_number_integer() && (*bitDepth == 8 || *bitDepth == 16)) return bitDepth->get<int>();
    raise(writerErrorName(),
          "Bit depth " + bitDepth->dump() + " isn't offered: LUT images have 8 or 16 bits.");
}

Bytes LUTFormatterImageBased::writeData(const LUT& lut, const Dictionary& options) const {
    const auto* cube = dynamic_cast<const LUT3D*>(&lut);
    if (!cube) raise(writerErrorName(), "LUT is not a 3D LUT");
    // Writing is capped at kMaximumLatticeSize rather than maximumReadableLatticeSize, so a format
    // may read lattices it cannot write.
    if (cube->size() < kMinimumLatticeSize || cube->size() > kMaximumLatticeSize)
        raisef(writerErrorName(), "The LUT has %d points; LUT images hold 2 to 64 points.", cube->size());
    const int bitDepth = bitDepthOfOptions(options);
    // Output is TIFF whatever extension the LUT was read from, matching the "TIFF" variant
    // recorded on reading.
    return TIFFDataFromBitmap(imageFromLUT(*cube, bitDepth), writerErrorName());
}

} // namespace tintwell
