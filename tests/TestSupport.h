#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

// A temporary folder that is the working directory while the object lives.
class TemporaryWorkingFolder {
public:
    TemporaryWorkingFolder() : m_previous(QDir::currentPath())
    {
        QVERIFY2(m_folder.isValid(), "cannot create a temporary folder");
        QDir::setCurrent(m_folder.path());
    }
    ~TemporaryWorkingFolder() { QDir::setCurrent(m_previous); }
    TemporaryWorkingFolder(const TemporaryWorkingFolder &) = delete;
    TemporaryWorkingFolder &operator=(const TemporaryWorkingFolder &) = delete;

    QString path() const { return m_folder.path(); }
    QString filePath(const QString &name) const { return m_folder.filePath(name); }

private:
    QTemporaryDir m_folder;
    QString m_previous;
};

inline void WriteBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    QCOMPARE(file.write(bytes), bytes.size());
}

inline QByteArray ReadBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// One task slot of a settings file.
inline QByteArray TaskSlot(int slot, const QByteArray &fileType, const QByteArray &from = "/from",
                           const QByteArray &to = "/to")
{
    return "[Task" + QByteArray::number(slot) + "]\nFileType=" + fileType + "\nFrom=" + from + "\nTo=" + to + "\n";
}
