#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

// Deterministic content for a test file, different for every name.
inline QByteArray ContentFor(const QString &name, qsizetype size)
{
    QByteArray bytes(size, '\0');
    quint32 state = static_cast<quint32>(qHash(name)) | 1u;
    for (qsizetype i = 0; i < size; ++i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        bytes[i] = static_cast<char>(state);
    }
    return bytes;
}
