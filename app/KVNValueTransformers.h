// The one-way value conversions the converter window uses to show the
// controller's state. Each answers nothing for nothing; none converts back.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>

#include <QString>
#include <QVariant>

#include "lut/model/LUT.h"

namespace kvn {

// The last path component of a path or URL.
std::optional<QString> filenameFromURL(const std::optional<QString>& pathOrURL);
// 1 when the string is empty, 0 otherwise.
std::optional<int> stringLengthIsNotGreaterThanZero(const std::optional<QString>& text);
// Whether the LUT was read with the Kelvane DAT formatter ("kvnDAT").
std::optional<bool> lutIsKVNSource(const tintwell::LUTPtr& lut);
// 1 when it was not (an absent source counts as not), 0 otherwise.
std::optional<int> lutIsNotKVNSource(const tintwell::LUTPtr& lut);

// The transformers under their own names ("FilenameFromURL",
// "StringLengthIsNotGreaterThanZero", "LUTIsKVNSource", "LUTIsNotKVNSource")
// so that the window code can refer to them by name. An invalid QVariant is
// "nothing"; a LUT travels as a QVariant holding a LUTPtr.
using ValueTransformer = std::function<QVariant(const QVariant&)>;
const std::map<std::string, ValueTransformer>& registeredValueTransformers();

} // namespace kvn

Q_DECLARE_METATYPE(tintwell::LUTPtr)
