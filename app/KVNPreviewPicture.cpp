#include "app/KVNPreviewPicture.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include <OpenImageIO/imageio.h>
#include <QTransform>

namespace kvn {

namespace {

// The library's messages may run over several lines; the window shows one.
QString firstLine(const std::string& text) {
    const QString trimmed = QString::fromStdString(text).trimmed();
    const QString line = trimmed.section('\n', 0, 0).trimmed();
    return line.isEmpty() ? QStringLiteral("The file is not a readable picture.") : line;
}

// The smallest whole reduction factor that fits the picture into the limit:
// each output pixel is the mean of a factor × factor block, read once.
int reductionFactor(int width, int height, const QSize& limit) {
    if (limit.width() <= 0 || limit.height() <= 0) return 1;
    const double needed = std::max(double(width) / limit.width(), double(height) / limit.height());
    return std::max(1, static_cast<int>(std::ceil(needed)));
}

// Channel layout of the source as RGBA: grey pictures repeat their one
// channel; a picture without alpha is opaque.
struct ChannelMap {
    int rgb[3];
    int alpha;
};

ChannelMap channelMapOf(const OIIO::ImageSpec& spec) {
    const int channels = spec.nchannels;
    int alpha = -1;
    if (spec.alpha_channel >= 0 && spec.alpha_channel < channels)
        alpha = spec.alpha_channel;
    else if (channels == 2 || channels >= 4)
        alpha = channels == 2 ? 1 : 3;
    const int colours = channels - (alpha >= 0 ? 1 : 0);
    if (colours >= 3) return {{0, 1, 2}, alpha};
    return {{0, 0, 0}, alpha};
}

// Adds one source scanline into the running sums of its output row.
void accumulateRow(const std::vector<float>& line, int channels, const ChannelMap& map, int factor,
                   std::vector<double>& sums) {
    const size_t width = line.size() / static_cast<size_t>(channels);
    for (size_t x = 0; x < width; ++x) {
        const float* pixel = &line[x * static_cast<size_t>(channels)];
        double* sum = &sums[(x / static_cast<size_t>(factor)) * 4];
        for (int c = 0; c < 3; ++c)
            sum[c] += pixel[map.rgb[c]];
        sum[3] += map.alpha >= 0 ? pixel[map.alpha] : 1.0f;
    }
}

// Divides the sums by the pixels each block held and stores the row,
// clamped to the displayable range.
void storeRow(std::vector<double>& sums, int sourceWidth, int rowsSummed, int factor, float* out) {
    const size_t outWidth = sums.size() / 4;
    for (size_t x = 0; x < outWidth; ++x) {
        const int columns = std::min(factor, sourceWidth - static_cast<int>(x) * factor);
        const double count = double(columns) * rowsSummed;
        for (int c = 0; c < 4; ++c)
            out[x * 4 + static_cast<size_t>(c)] =
                static_cast<float>(std::clamp(sums[x * 4 + static_cast<size_t>(c)] / count, 0.0, 1.0));
    }
    std::fill(sums.begin(), sums.end(), 0.0);
}

// The EXIF orientation codes 2 to 8 as the transform that makes the picture upright.
QImage upright(const QImage& image, int orientation) {
    QTransform turn;
    switch (orientation) {
    case 2:
        return image.mirrored(true, false);
    case 3:
        return image.transformed(turn.rotate(180));
    case 4:
        return image.mirrored(false, true);
    case 5:
        return image.transformed(turn.rotate(90)).mirrored(true, false);
    case 6:
        return image.transformed(turn.rotate(90));
    case 7:
        return image.transformed(turn.rotate(-90)).mirrored(true, false);
    case 8:
        return image.transformed(turn.rotate(-90));
    default:
        return image;
    }
}

} // namespace

std::optional<QImage> loadPreviewPicture(const std::filesystem::path& path, const QSize& limit,
                                         QString& failureReason) {
    auto input = OIIO::ImageInput::open(path.string());
    if (!input) {
        failureReason = firstLine(OIIO::geterror());
        return std::nullopt;
    }
    const OIIO::ImageSpec spec = input->spec();
    if (spec.width <= 0 || spec.height <= 0 || spec.nchannels < 1 || spec.depth > 1) {
        failureReason = QStringLiteral("The picture has no pixels the preview can show.");
        return std::nullopt;
    }
    // The limit applies to the upright picture: a quarter turn swaps the sides.
    const int orientation = spec.get_int_attribute("Orientation", 1);
    const QSize sourceLimit = orientation >= 5 ? limit.transposed() : limit;
    const int factor = reductionFactor(spec.width, spec.height, sourceLimit);
    const int outWidth = (spec.width + factor - 1) / factor, outHeight = (spec.height + factor - 1) / factor;
    QImage reduced(outWidth, outHeight, QImage::Format_RGBA32FPx4);
    if (reduced.isNull()) {
        failureReason = QStringLiteral("Not enough memory for the picture.");
        return std::nullopt;
    }

    const ChannelMap map = channelMapOf(spec);
    std::vector<float> line(static_cast<size_t>(spec.width) * static_cast<size_t>(spec.nchannels));
    std::vector<double> sums(static_cast<size_t>(outWidth) * 4, 0.0);
    for (int y = 0; y < spec.height; ++y) {
        if (!input->read_scanline(y + spec.y, spec.z, OIIO::TypeDesc::FLOAT, line.data())) {
            failureReason = firstLine(input->geterror());
            return std::nullopt;
        }
        accumulateRow(line, spec.nchannels, map, factor, sums);
        const bool lastOfBlock = (y + 1) % factor == 0 || y + 1 == spec.height;
        if (lastOfBlock)
            storeRow(sums, spec.width, y % factor + 1, factor,
                     reinterpret_cast<float*>(reduced.scanLine(y / factor)));
    }
    const QImage::Format shown = map.alpha >= 0 ? QImage::Format_ARGB32 : QImage::Format_RGB32;
    return upright(reduced.convertToFormat(shown), orientation);
}

// The library lists them as "format:ext,ext;format:ext;...".
QStringList previewPictureFileTypes() {
    QStringList types;
    const QString formats = QString::fromStdString(OIIO::get_string_attribute("extension_list"));
    for (const QString& format : formats.split(';', Qt::SkipEmptyParts))
        for (const QString& extension : format.section(':', 1).split(',', Qt::SkipEmptyParts))
            if (!types.contains(extension.toLower())) types << extension.toLower();
    return types;
}

} // namespace kvn
