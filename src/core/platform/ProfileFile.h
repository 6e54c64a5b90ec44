#pragma once

#include "core/platform/ProfileDocument.h"
#include "core/platform/ProfileReadProblem.h"

#include <QList>
#include <QString>

#include <chrono>
#include <functional>

// A profile file on disk. Every call opens the file afresh and holds nothing
// afterwards, so a change made by another process or by hand is seen by the
// next call. A file that is absent reads as empty; one that cannot be read, or
// is not a regular file of at most MaxFileSize bytes (a folder, a FIFO), reads
// as empty too and is never written. One that holds a NUL byte is read as
// ProfileDocument says and is not written either, until the byte is gone.
//
// Every change is a read-modify-write of the whole file under an advisory lock
// on the lock file beside it ("<name>.lock"), so that writers in several
// processes never lose each other's changes, and ends in an atomic replacement:
// a reader sees the old file or the new one.
class ProfileFile {
public:
    static constexpr qsizetype MaxValueLength = ProfileDocument::MaxValueLength;
    static constexpr qsizetype MaxFileSize = ProfileDocument::MaxFileSize;

    explicit ProfileFile(QString path);

    static bool CanStoreValue(const QString &value) { return ProfileDocument::CanStoreValue(value); }

    // The file read and parsed once; empty when absent or unusable. problem,
    // when given, tells why the file could not be read whole.
    ProfileDocument Load(ProfileReadProblem *problem = nullptr) const;
    // The value of key in section, or defaultValue.
    QString Read(const QString &section, const QString &key, const QString &defaultValue) const;

    // Reads the file, lets edit change the document and writes it back, all
    // under the file's lock. When edit returns false nothing is written and the
    // result is true. False, with nothing changed, when the lock is not had in
    // time, the folder is missing or not writable, the file is read-only,
    // unusable or holds a NUL byte, a value could not be read back whole, or the file would grow
    // beyond MaxFileSize.
    bool Update(const std::function<bool(ProfileDocument &)> &edit);

    // How long a change waits for another process's change to end.
    static void SetLockTimeout(std::chrono::milliseconds timeout);
    static constexpr std::chrono::milliseconds DefaultLockTimeout{3000};

private:
    QString m_path;
};
