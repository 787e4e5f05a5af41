#include "app/KVNResources.h"

#include <mutex>

#include <QImageReader>

// The resource file is compiled into a static library: nothing would pull its
// registration in, so it is registered explicitly on first use.
static void registerConverterResources() {
    Q_INIT_RESOURCE(kvn);
}

namespace kvn {

QImage namedImageResource(const QString& name) {
    static std::once_flag registered;
    std::call_once(registered, registerConverterResources);
    return QImage(QString(":/images/%1.png").arg(name));
}

QStringList decodableImageFileTypes() {
    QStringList types;
    for (const QByteArray& format : QImageReader::supportedImageFormats())
        types << QString::fromLatin1(format).toLower();
    types.removeDuplicates();
    return types;
}

QString bundleIdentifier() {
    return QStringLiteral(KVN_BUNDLE_IDENTIFIER);
}
QString shortVersionString() {
    return QStringLiteral(KVN_SHORT_VERSION);
}
QString buildVersionString() {
    return QStringLiteral(KVN_BUILD_VERSION);
}

} // namespace kvn
