/*
 * Paths become UTF-8 with backslashes; decoding the bytes leaves the backslashes in place.
 */
#include "core/platform/PathBytes.h"

#include <QDir>

QByteArray PathBytes(const QString &path)
{
    return QDir::toNativeSeparators(path).toUtf8();
}

QString PathOfBytes(const QByteArray &bytes)
{
    return QString::fromUtf8(bytes);
}

bool NamesHoldBackslashes()
{
    return false;
}
