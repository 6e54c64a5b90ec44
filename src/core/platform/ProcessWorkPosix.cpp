#include "core/platform/ProcessWork.h"

#include <QByteArrayList>
#include <QFile>

std::optional<quint64> ProcessWork(qint64 processId)
{
    const QString folder = QStringLiteral("/proc/%1/").arg(processId);
    QFile stat(folder + QStringLiteral("stat"));
    if (processId <= 0 || !stat.open(QIODevice::ReadOnly))
        return std::nullopt;
    // "pid (name) state ppid ...": the name may hold spaces and parentheses;
    // user and system time are the 14th and 15th fields.
    const QByteArray line = stat.readAll();
    const QByteArrayList fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return std::nullopt;
    quint64 work = fields[11].toULongLong() + fields[12].toULongLong();
    // Renames cost little time: the count of system calls that read and write
    // tells a mover at work too, where the process's owner may read it.
    QFile io(folder + QStringLiteral("io"));
    if (io.open(QIODevice::ReadOnly))
        for (const QByteArray &entry : io.readAll().split('\n'))
            work += entry.mid(entry.indexOf(':') + 1).trimmed().toULongLong();
    return work;
}
