#pragma once

#include "core/platform/ProfileCodePage.h"
#include "core/platform/ProfileFile.h"
#include "core/platform/ProgramFolder.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

// A temporary folder that is the working directory while the object lives.
class TemporaryWorkingFolder {
public:
    TemporaryWorkingFolder() : m_previous(QDir::currentPath())
    {
        if (!m_folder.isValid() || !QDir::setCurrent(m_folder.path()))
            qFatal("cannot make a temporary working folder");
    }
    ~TemporaryWorkingFolder() { QDir::setCurrent(m_previous); }
    TemporaryWorkingFolder(const TemporaryWorkingFolder &) = delete;
    TemporaryWorkingFolder &operator=(const TemporaryWorkingFolder &) = delete;

    QString Path() const { return m_folder.path(); }
    QString FilePath(const QString &name) const { return m_folder.filePath(name); }

private:
    QTemporaryDir m_folder;
    QString m_previous;
};

// Settings changes do not wait for another writer's lock while the object lives.
class NoLockWaiting {
public:
    NoLockWaiting() { ProfileFile::SetLockTimeout(std::chrono::milliseconds(0)); }
    ~NoLockWaiting() { ProfileFile::SetLockTimeout(ProfileFile::DefaultLockTimeout); }
    NoLockWaiting(const NoLockWaiting &) = delete;
    NoLockWaiting &operator=(const NoLockWaiting &) = delete;
};

// The program folder is the given one while the object lives; then it is the
// one it was before, so that overrides nest.
class ProgramFolderOverride {
public:
    explicit ProgramFolderOverride(const QString &folder) : m_previous(ProgramFolder()) { SetProgramFolder(folder); }
    ~ProgramFolderOverride() { SetProgramFolder(m_previous); }
    ProgramFolderOverride(const ProgramFolderOverride &) = delete;
    ProgramFolderOverride &operator=(const ProgramFolderOverride &) = delete;

private:
    QString m_previous;
};

// A fixture that cannot be made stops the test program: no test goes on without it.
inline void WriteBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

inline QByteArray ReadBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A new settings file as this system's writer makes it, from its text as UTF-8
// with LF: those bytes where the system has no code page; where it has one,
// UTF-16LE with a byte-order mark and CRLF, which its own readers read whole.
inline QByteArray NewFileBytes(const QByteArray &utf8)
{
    if (!SystemCodePage())
        return utf8;
    QStringEncoder encoder(QStringConverter::Utf16LE);
    const QByteArray body = encoder.encode(QString::fromUtf8(utf8).replace(u'\n', QStringLiteral("\r\n")));
    return QByteArray("\xFF\xFE", 2) + body;
}

// One task slot of a settings file.
inline QByteArray TaskSlot(int slot, const QByteArray &fileType, const QByteArray &from = "/from",
                           const QByteArray &to = "/to")
{
    return "[Task" + QByteArray::number(slot) + "]\nFileType=" + fileType + "\nFrom=" + from + "\nTo=" + to + "\n";
}
