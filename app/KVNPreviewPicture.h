// Preview pictures: read through the image library, so that OpenEXR, DPX and
// 16-bit TIFF load as well as PNG and JPEG, and reduced once, while reading,
// to fit the screen. The preview renders the whole picture again whenever the
// LUT changes; pixels the screen cannot show would only cost memory and time.
#pragma once

#include <filesystem>
#include <optional>

#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

namespace kvn {

// The picture, at most `limit` in either direction (aspect ratio kept, never
// enlarged), upright as its orientation tag says. Nothing for a file that is
// not a readable picture; `failureReason` then says why on one line.
std::optional<QImage> loadPreviewPicture(const std::filesystem::path& path, const QSize& limit,
                                         QString& failureReason);

// The file extensions (lower case, without the dot) the image library reads.
QStringList previewPictureFileTypes();

} // namespace kvn
