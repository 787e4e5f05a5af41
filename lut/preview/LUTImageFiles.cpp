#include "lut/preview/LUTImageFiles.h"

#include "lut/formats/LUTFileWriting.h"
#include "lut/model/LUTException.h"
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

} // namespace

void LUTWriteImageAtomically(const LUTImage& image, const fs::path& output,
                             const LUTImageWriteOptions& options) {
    writeFileAtomicallyThroughPath(output, [&](const fs::path& temporary) {
        try {
            image.writeToFile(temporary, options);
        } catch (const LUTException& exception) {
            raise(exception.name(), withOutputPath(exception.reason(), temporary, output));
        }
    });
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
    LUTImagePtr result;
    try {
        // Read errors name the input and carry the reason already.
        const LUTImagePtr image = LUTImage::imageWithContentsOfFile(input, options.read);
        // The source is not needed afterwards: the LUT goes over its own
        // pixels rather than into a second picture.
        const bool inPlace =
            !options.preview && processNSImageInPlace(lut, image, options.preserveColorSpace,
                                                      options.renderPath, options.interpolation);
        result = inPlace ? image : LUTImageByApplyingLUT(lut, image, options);
        result->setFileInfo(image->fileInfo());
    } catch (const LUTException& exception) {
        raise(exception.name(), aboutPath(input, exception.reason()));
    }
    LUTImageWriteOptions write = options.write;
    write.keepColorSpaceAttributes = options.preserveColorSpace;
    LUTWriteImageAtomically(*result, output, write);
}

} // namespace tintwell
