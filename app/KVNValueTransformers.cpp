/*
 * Implements the named one-way conversions. Each helper maps nothing to nothing, and the registry
 * wraps each one in a lambda that unpacks the QVariant, calls the helper and packs an empty result
 * back as an invalid QVariant. Both LUT helpers compare the source formatter ID recorded on the
 * LUT with the DAT formatter's ID.
 */
#include "app/KVNValueTransformers.h"

#include <QUrl>

#include "app/LUTAppAdditions.h"

namespace kvn {

namespace {

constexpr const char* kKVNFormatterID = "kvnDAT";

bool isKVNSource(const tintwell::LUT& lut) {
    return sourceFormatterID(lut) == std::string(kKVNFormatterID);
}

// An invalid QVariant is nothing. A QUrl-typed value becomes its URL text so filenameFromURL can
// parse it, and anything else goes through toString.
std::optional<QString> optionalString(const QVariant& value) {
    if (!value.isValid()) return std::nullopt;
    if (value.canConvert<QUrl>() && value.typeId() == QMetaType::QUrl) return value.toUrl().toString();
    return value.toString();
}

template <class T> QVariant variantOf(const std::optional<T>& value) {
    return value ? QVariant::fromValue(*value) : QVariant();
}

} // namespace

std::optional<QString> filenameFromURL(const std::optional<QString>& pathOrURL) {
    if (!pathOrURL) return std::nullopt;
    const QUrl url(*pathOrURL);
    QString path = url.isValid() && url.isLocalFile() ? url.toLocalFile() : *pathOrURL;
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    const qsizetype slash = path.lastIndexOf('/');
    return slash < 0 || path.size() == 1 ? path : path.mid(slash + 1);
}

std::optional<int> stringLengthIsNotGreaterThanZero(const std::optional<QString>& text) {
    if (!text) return std::nullopt;
    return text->isEmpty() ? 1 : 0;
}

std::optional<bool> lutIsKVNSource(const tintwell::LUTPtr& lut) {
    if (!lut) return std::nullopt;
    return isKVNSource(*lut);
}

std::optional<int> lutIsNotKVNSource(const tintwell::LUTPtr& lut) {
    if (!lut) return std::nullopt;
    // A LUT with no recorded source compares unequal to the DAT ID, so it counts as not KVN and
    // gives 1.
    return isKVNSource(*lut) ? 0 : 1;
}

const std::map<std::string, ValueTransformer>& registeredValueTransformers() {
    // Built once, on the first call. A variant that does not hold a LUTPtr yields a null pointer
    // and so gives nothing.
    static const std::map<std::string, ValueTransformer> transformers = {
        {"FilenameFromURL", [](const QVariant& v) { return variantOf(filenameFromURL(optionalString(v))); }},
        {"StringLengthIsNotGreaterThanZero",
         [](const QVariant& v) { return variantOf(stringLengthIsNotGreaterThanZero(optionalString(v))); }},
        {"LUTIsKVNSource",
         [](const QVariant& v) { return variantOf(lutIsKVNSource(v.value<tintwell::LUTPtr>())); }},
        {"LUTIsNotKVNSource",
         [](const QVariant& v) { return variantOf(lutIsNotKVNSource(v.value<tintwell::LUTPtr>())); }},
    };
    return transformers;
}

} // namespace kvn
