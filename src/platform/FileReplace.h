#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>

#include <optional>

// Replaces the file at path with bytes, atomically and durably: the bytes go to
// a temporary file beside it, are flushed to disk and renamed over the file,
// and then the folder is flushed. A crash leaves the old file or the new one,
// never a mix. The permissions are given, or the default ones for a new file.
bool ReplaceFileContents(const QString &path, const QByteArray &bytes, std::optional<QFileDevice::Permissions> permissions);

// Removes the temporary files that a writer killed during ReplaceFileContents
// left beside path: only names exactly of the form it makes. Call it only
// while no other writer can be at work on path, i.e. under the file's lock.
void RemoveLeftoverTemporaries(const QString &path);

// True when name is exactly a temporary name that ReplaceFileContents makes for fileName.
bool IsTemporaryNameFor(const QString &name, const QString &fileName);
