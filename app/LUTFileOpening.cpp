#include "app/LUTFileOpening.h"

#include <cerrno>
#include <cstring>

#include <unistd.h>

#include <QMimeData>
#include <QUrl>

#include "lut/model/LUTError.h"
#include "lut/model/LUTException.h"

namespace kvn {

// The library's readers answer "no suitable reader" for a file they cannot
// open at all; the system's reason ("Permission denied") is what the user can
// act on.
tintwell::LUTPtr openLUTFile(const std::filesystem::path& url, std::string& failureReason) {
    if (::access(url.c_str(), R_OK) != 0) {
        failureReason = std::strerror(errno);
        return nullptr;
    }
    tintwell::LUTError error;
    tintwell::LUTPtr lut = tintwell::LUT::LUTFromURL(url, &error);
    if (!lut) failureReason = error.localizedDescription();
    return lut;
}

QString reasonOf(const std::exception& failure) {
    if (const auto* refusal = dynamic_cast<const tintwell::LUTException*>(&failure))
        return QString::fromStdString(refusal->reason());
    return QString::fromStdString(failure.what());
}

std::filesystem::path pathFromArgument(const QString& argument) {
    const QString path = argument.startsWith("file:") ? QUrl(argument).toLocalFile() : argument;
    return path.toStdString();
}

std::vector<std::filesystem::path> droppedFilePaths(const QMimeData* mime) {
    std::vector<std::filesystem::path> paths;
    if (!mime || !mime->hasUrls()) return paths;
    for (const QUrl& url : mime->urls())
        if (url.isLocalFile()) paths.push_back(url.toLocalFile().toStdString());
    return paths;
}

} // namespace kvn
