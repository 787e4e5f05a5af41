// The converter's built-in resources and build identity.
#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

namespace kvn {

// The image resource of that name ("FakeQuillon" is the default preview);
// a null image when there is none.
QImage namedImageResource(const QString& name);
// Lower-case extensions of every image file type Qt can decode here.
QStringList decodableImageFileTypes();

QString bundleIdentifier();
QString shortVersionString();
QString buildVersionString();

} // namespace kvn
