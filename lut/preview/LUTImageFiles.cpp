#include "lut/preview/LUTImageFiles.h"

#include <algorithm>
#include <functional>
#include <vector>

#include "lut/formats/LUTFileWriting.h"
#include "lut/model/LUTException.h"
#include "lut/preview/LUTImageStreams.h"
#include "lut/preview/LUTPreviewImageGenerator.h"

namespace tintwell {

namespace fs = std::filesystem;

namespace {

bool sameFile(const fs::path& a, const fs::path& b) {
    std::error_code ignored;
    return fs::exists(b, ignored) && fs::equivalent(a, b, ignored);
}

// The user never sees the temporary name: messages about it speak of the
// output, which they start with.
std::string withOutputPath(std::string message, const fs::path& temporary, const fs::path& output) {
    const std::string hidden = temporary.string();
    if (message.rfind(hidden + ": ", 0) == 0) message.erase(0, hidden.size() + 2);
    for (size_t at; (at = message.find(hidden)) != std::string::npos;)
        message.replace(at, hidden.size(), output.string());
    return output.string() + ": " + message;
}

// `reason` as one line starting with `path`.
std::string aboutPath(const fs::path& path, const std::string& reason) {
    if (reason.rfind(path.string() + ": ", 0) == 0) return reason;
    return path.string() + ": " + reason;
}

// Writing through a hidden file (or a descriptor's path) with the output's
// format; failures speak of the output.
void writePictureAtomically(const fs::path& output, const std::function<void(const fs::path&)>& write) {
    writeFileAtomicallyThroughPath(
        output,
        [&](const fs::path& temporary) {
            try {
                write(temporary);
            } catch (const LUTException& exception) {
                if (exception.name() == "ImageReadError") throw;
                raise(exception.name(), withOutputPath(exception.reason(), temporary, output));
            }
        },
        AtomicWriteStaging::UnnamedWhereSupported);
}

// The picture read, processed and written a band at a time.
void applyInBands(const LUTPtr& lut, const fs::path& input, const fs::path& output,
                  const LUTImageFileApplyOptions& options) {
    std::unique_ptr<LUTPictureReader> reader;
    std::unique_ptr<LUTBandProcessor> processor;
    try {
        reader = std::make_unique<LUTPictureReader>(input, options.read);
        processor = LUTBandProcessor::processorForLUT(lut, reader->layout(), options.preserveColorSpace,
                                                      options.renderPath, options.interpolation);
        if (!processor) raise("ImageApplyError", "the LUT cannot be applied to this image");
    } catch (const LUTException& exception) {
        raise(exception.name(), aboutPath(input, exception.reason()));
    }
    LUTImageWriteOptions write = options.write;
    write.keepColorSpaceAttributes = options.preserveColorSpace;
    writePictureAtomically(output, [&](const fs::path& temporary) {
        LUTPictureWriter writer(temporary, processor->outputLayout(), write, output);
        const size_t height = reader->layout().height, width = reader->layout().width;
        const size_t bandRows = reader->bandRows(options.bandBytes, writer.blockRows());
        std::vector<float, LUTPixelAllocator<float>> band(bandRows * width * 4);
        for (size_t row = 0; row < height; row += bandRows) {
            const size_t rows = std::min(bandRows, height - row);
            try {
                reader->readRows(rows, band.data());
            } catch (const LUTException& exception) {
                raise(exception.name(), aboutPath(input, exception.reason()));
            }
            processor->process(band.data(), rows);
            writer.writeRows(rows, band.data());
        }
        writer.close();
    });
}

} // namespace

void LUTWriteImageAtomically(const LUTImage& image, const fs::path& output,
                             const LUTImageWriteOptions& options) {
    writePictureAtomically(output,
                           [&](const fs::path& temporary) { image.writeToFile(temporary, options, output); });
}

LUTImagePtr LUTImageByApplyingLUT(const LUTPtr& lut, const LUTImagePtr& image,
                                  const LUTImageFileApplyOptions& options) {
    if (options.preview) {
        LUTPreviewImageGenerator generator(lut);
        const LUTImageSize size{double(image->width()), double(image->height())};
        if (auto preview = generator.renderPreviewImageFromImage(image, size)) return preview;
    } else if (auto output = processNSImage(lut, image, options.preserveColorSpace, options.renderPath,
                                            options.interpolation)) {
        return output;
    }
    raise("ImageApplyError", "the LUT cannot be applied to this image");
}

void LUTApplyToImageFile(const LUTPtr& lut, const fs::path& input, const fs::path& output,
                         const LUTImageFileApplyOptions& options) {
    if (sameFile(input, output)) raise("ImageWriteError", output.string() + ": would overwrite its input");
    if (!options.preview) return applyInBands(lut, input, output, options);
    // The before/after picture needs the whole source at once.
    LUTImagePtr result;
    try {
        // Read errors name the input and carry the reason already.
        const LUTImagePtr image = LUTImage::imageWithContentsOfFile(input, options.read);
        result = LUTImageByApplyingLUT(lut, image, options);
        result->setFileInfo(image->fileInfo());
    } catch (const LUTException& exception) {
        raise(exception.name(), aboutPath(input, exception.reason()));
    }
    LUTImageWriteOptions write = options.write;
    write.keepColorSpaceAttributes = options.preserveColorSpace;
    LUTWriteImageAtomically(*result, output, write);
}

} // namespace tintwell
