/*
 * Converts between paths and bytes with Qt's own file-name encoding, in both directions.
 */
#include "core/platform/PathBytes.h"

#include <QFile>

QByteArray PathBytes(const QString &path)
{
    return QFile::encodeName(path);
}

QString PathOfBytes(const QByteArray &bytes)
{
    return QFile::decodeName(bytes);
}

bool NamesHoldBackslashes()
{
    return true;
}
