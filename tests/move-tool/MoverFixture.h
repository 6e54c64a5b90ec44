#pragma once

#include "TestContent.h"
#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

inline QStringList VisibleNames(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

inline QStringList AllNames(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

inline dev_t DeviceOf(const QString &path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_dev : 0;
}

// A folder on another file system than the temporary folders (memory-backed
// /dev/shm), when the machine has one.
class OtherFileSystemFolder {
public:
    explicit OtherFileSystemFolder(const QString &near) : m_folder(QStringLiteral("/dev/shm/tovrane-test-XXXXXX"))
    {
        m_usable = m_folder.isValid() && DeviceOf(m_folder.path()) != DeviceOf(near);
    }
    bool Usable() const { return m_usable; }
    QString Path() const { return m_folder.path(); }

private:
    QTemporaryDir m_folder;
    bool m_usable = false;
};

// Declares the QString folder that a test moves files from: sameFileSystem,
// or with across a folder on another file system. A test that needs one is
// skipped on a machine that has none.
#define FOLDER_TO_MOVE_FROM(folder, across, sameFileSystem)                                                                  \
    const OtherFileSystemFolder folder##Other(sameFileSystem);                                                               \
    if ((across) && !folder##Other.Usable())                                                                                 \
        QSKIP("no second file system (/dev/shm) on this machine");                                                           \
    const QString folder = (across) ? folder##Other.Path() : QString(sameFileSystem)
