#pragma once
// Helpers shared by the Qt tests.

#include <QString>

#include <ostream>

// Prints a text in a failure message as text rather than as a byte dump.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
