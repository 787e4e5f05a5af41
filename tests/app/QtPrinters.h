// Readable failure messages for Qt strings.
#pragma once

#include <ostream>

#include <QString>
#include <QStringList>

// Googletest finds this overload by argument lookup and prints a QString in quotes in failure
// messages.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
// A list prints as its items joined by ", " inside brackets, so an empty list prints as [].
inline void PrintTo(const QStringList& list, std::ostream* out) {
    *out << '[' << list.join(", ").toStdString() << ']';
}
