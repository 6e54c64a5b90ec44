#pragma once

#include <QByteArray>
#include <QString>

// A path as the history and the mover take it: the bytes the file system
// names it by; on Windows the UTF-8 of its wide name with backslashes, never
// the ANSI code page, which cannot hold every name.
QByteArray PathBytes(const QString &path);
// The path that these bytes name.
QString PathOfBytes(const QByteArray &bytes);
// Whether a name can hold a backslash. Where it cannot (Windows), a backslash
// only separates folders, and a path is shown with it as it is.
bool NamesHoldBackslashes();
