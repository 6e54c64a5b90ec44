/*
 * Replaces the running process image through execv, so the code after that call runs only on
 * failure.
 */
#include "core/platform/ProcessImage.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <vector>

#include <unistd.h>

int HandOverProcess(const QString &program, const QStringList &arguments, QString &problem)
{
    std::vector<QByteArray> encoded{QFile::encodeName(program)};
    for (const QString &argument : arguments)
        encoded.push_back(argument.toLocal8Bit());
    std::vector<char *> argv;
    argv.reserve(encoded.size() + 1);
    // These pointers lead into encoded, which must stay unchanged until execv has read them.
    for (QByteArray &argument : encoded)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    ::execv(argv.front(), argv.data());
    problem = QStringLiteral("cannot start %1: %2").arg(program, QString::fromLocal8Bit(std::strerror(errno)));
    return 1;
}
