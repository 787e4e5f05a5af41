/*
 * Applies a LUT from one picture file to another and writes pictures through a temporary file and
 * a rename. Without the preview option the picture goes through applyInBands: a LUTPictureReader,
 * a LUTBandProcessor and a LUTPictureWriter, with BandPrefetcher decoding the next band on a tbb
 * task while two buffers take turns being processed and written. The preview reads the whole
 * picture, runs LUTImageByApplyingLUT and writes through LUTWriteImageAtomically. Failures are
 * raised again so that every message starts with the path concerned: the input for reading and
 * applying, the output for writing, with the temporary name swapped for the output's.
 */
#include "lut/preview/LUTImageFiles.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <utility>
#include <vector>

#include <tbb/task_group.h>

#include "lut/formats/io/LUTFileWriting.h"
#include "lut/model/LUTException.h"
#include "lut/preview/LUTImageStreams.h"
#include "lut/preview/LUTPreviewImageGenerator.h"

namespace tintwell {

namespace fs = std::filesystem;

namespace {

// An output that does not exist yet cannot be the input; with the error_code overloads a failed
// check gives false instead of throwing.
bool sameFile(const fs::path& a, const fs::path& b) {
    std::error_code ignored;
    return fs::exists(b, ignored) && fs::equivalent(a, b, ignored);
}

// The user never sees the temporary name: messages about it speak of the
// output, which they start with.
std::string withOutputPath(std::string message, const fs::path& temporary, const fs::path& output) {
    // Example: temporary "/d/.t", message "/d/.t: cannot encode" loses its prefix, and any later
    // mention of "/d/.t" becomes the output, giving "/d/out.png: cannot encode".
    const std::string hidden = temporary.string();
    if (message.rfind(hidden + ": ", 0) == 0) message.erase(0, hidden.size() + 2);
    for (size_t at; (at = message.find(hidden)) != std::string::npos;)
        message.replace(at, hidden.size(), output.string());
    return output.string() + ": " + message;
}

// `reason` as one line starting with `path`.
std::string aboutPath(const fs::path& path, const std::string& reason) {
    // Leaves a reason alone when it already starts with the path, so a message wrapped twice does
    // not name the path twice.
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
                // Read failures from inside the banded copy already name the input and must not be
                // reworded as being about the output.
                if (exception.name() == "ImageReadError") throw;
                raise(exception.name(), withOutputPath(exception.reason(), temporary, output));
            }
        },
        AtomicWriteStaging::UnnamedWhereSupported);
}

using Band = std::vector<float, LUTPixelAllocator<float>>;

// Reads the next band while the caller works on the last one: decoding
// (often one thread deep inside a codec) overlaps the LUT and the encoding.
// Failures are kept and raised, naming the input, by the caller's thread.
class BandPrefetcher {
  public:
    // Only a reference to `input` is kept, so the path must outlive the prefetcher.
    BandPrefetcher(LUTPictureReader& reader, const fs::path& input) : reader_(reader), input_(input) {}
    // Waiting here keeps a running read from outliving the band and reader it writes to, e.g. when
    // processing throws in the middle of the loop.
    ~BandPrefetcher() { reading_.wait(); }

    // At most one read is meant to be in flight: the caller calls finish before starting the next
    // one, and the failure is stored, not thrown, on the worker thread.
    void start(Band& band, size_t rows) {
        reading_.run([this, &band, rows] {
            try {
                reader_.readRows(rows, band.data());
            } catch (...) {
                failure_ = std::current_exception();
            }
        });
    }
    void finish() {
        reading_.wait();
        if (!failure_) return;
        try {
            // Clearing the stored failure lets a later finish return normally; exceptions other
            // than LUTException pass through unchanged.
            std::rethrow_exception(std::exchange(failure_, nullptr));
        } catch (const LUTException& exception) {
            raise(exception.name(), aboutPath(input_, exception.reason()));
        }
    }

  private:
    LUTPictureReader& reader_;
    const fs::path& input_;
    tbb::task_group reading_;
    std::exception_ptr failure_;
};

// Every band read, processed and written in turn, the next one read
// meanwhile.
void copyThroughBands(LUTPictureReader& reader, const fs::path& input, const LUTBandProcessor& processor,
                      LUTPictureWriter& writer, size_t bandBytes) {
    const size_t height = reader.layout().height, width = reader.layout().width;
    const size_t bandRows = reader.bandRows(bandBytes, writer.blockRows());
    // The second buffer stays empty when one band holds the whole picture, since no second read
    // ever happens.
    Band bands[2] = {Band(bandRows * width * 4), Band(height > bandRows ? bandRows * width * 4 : 0)};
    BandPrefetcher prefetcher(reader, input);
    prefetcher.start(bands[0], bandRows);
    // Example: height 1000 and bandRows 256 give bands of 256, 256, 256 and 232 rows; each pass
    // waits for the current band, starts reading into the other buffer (current ^ 1), then
    // processes and writes the current one; the last pass starts no read.
    for (size_t row = 0, current = 0; row < height; row += bandRows, current ^= 1) {
        const size_t rows = std::min(bandRows, height - row);
        prefetcher.finish();
        if (row + rows < height)
            prefetcher.start(bands[current ^ 1], std::min(bandRows, height - row - rows));
        processor.process(bands[current].data(), rows);
        writer.writeRows(rows, bands[current].data());
    }
    writer.close();
}

// The picture read, processed and written a band at a time.
void applyInBands(const LUTPtr& lut, const fs::path& input, const fs::path& output,
                  const LUTImageFileApplyOptions& options) {
    // Reader and processor are made inside the try so that their failures, and an unsupported LUT,
    // are reported against the input.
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
    // Colour-space attributes are written only when the embedded colour space is kept.
    write.keepColorSpaceAttributes = options.preserveColorSpace;
    writePictureAtomically(output, [&](const fs::path& temporary) {
        LUTPictureWriter writer(temporary, processor->outputLayout(), write, output);
        copyThroughBands(*reader, input, *processor, writer, options.bandBytes);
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
    // If the preview generator gives nothing, control falls through to the ImageApplyError below.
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
    // Checked before anything is read: the atomic rename would replace the picture that is still
    // being read.
    if (sameFile(input, output)) raise("ImageWriteError", output.string() + ": would overwrite its input");
    if (!options.preview) return applyInBands(lut, input, output, options);
    // The before/after picture needs the whole source at once.
    LUTImagePtr result;
    try {
        // Read errors name the input and carry the reason already.
        const LUTImagePtr image = LUTImage::imageWithContentsOfFile(input, options.read);
        result = LUTImageByApplyingLUT(lut, image, options);
        // The result carries the input's file information into the write.
        result->setFileInfo(image->fileInfo());
    } catch (const LUTException& exception) {
        raise(exception.name(), aboutPath(input, exception.reason()));
    }
    LUTImageWriteOptions write = options.write;
    write.keepColorSpaceAttributes = options.preserveColorSpace;
    LUTWriteImageAtomically(*result, output, write);
}

} // namespace tintwell
