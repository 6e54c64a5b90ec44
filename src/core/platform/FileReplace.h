#pragma once

#include <QByteArray>
#include <QString>

// Replaces the file at path with bytes, atomically and durably: the bytes go to
// a temporary file beside it, are flushed to disk and renamed over the file,
// and then the folder is flushed. A crash leaves the old file or the new one,
// never a mix. A file that is replaced keeps its owner, group and mode (the
// owner and group as far as the writer may set them); a new file gets the
// default ones. On Windows the rename writes through to the disk, and the
// file, new or replaced, takes the rights its folder passes on (ReplaceFileW,
// which keeps those of the replaced file, is no single rename); a reader that
// holds the file open keeps the rename out there, so it is tried again for up
// to two seconds.
bool ReplaceFileContents(const QString &path, const QByteArray &bytes);

// Removes the temporary files that a writer killed during ReplaceFileContents
// left beside path: only names exactly of the form it makes. Call it only
// while no other writer can be at work on path, i.e. under the file's lock.
void RemoveLeftoverTemporaries(const QString &path);

// A new random name of the temporary file for fileName, of the form IsTemporaryNameFor accepts.
QString NewTemporaryNameFor(const QString &fileName);

// True when name is exactly a temporary name that ReplaceFileContents makes for fileName.
bool IsTemporaryNameFor(const QString &name, const QString &fileName);
