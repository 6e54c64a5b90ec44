// Rewrites a profile file with ever new generations: a head and a tail value
// naming the generation, and enough lines between them that a write takes a
// while. Prints "begin N" before each write so that a test can kill it mid-way.
// With "FILE SECTION KEY VALUE" it writes that one value and ends: 0 when written.
// With the options of SystemProfile.h it writes or reads as the system does.
#include "SystemProfile.h"

#include "ProfileWrites.h"
#include "core/platform/ProfileFile.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (const int status = RunSystemProfileCommand(args); status != NotASystemCommand)
        return status;
    if (args.size() == 5)
        return WriteValues(ProfileFile(args[1]), {{args[2], args[3], args[4]}}) ? 0 : 1;
    if (args.size() != 2)
        return 2;
    ProfileFile file(args[1]);
    const QString filler(1000, u'x');
    for (int generation = 1;; ++generation) {
        const QString mark = QString::number(generation);
        QList<ProfileValue> values{{QStringLiteral("Head"), QStringLiteral("gen"), mark}};
        for (int i = 0; i < 500; ++i)
            values.append({QStringLiteral("Body"), QStringLiteral("k") + QString::number(i), filler + mark});
        values.append({QStringLiteral("Tail"), QStringLiteral("gen"), mark});
        std::printf("begin %d\n", generation);
        std::fflush(stdout);
        if (!WriteValues(file, values))
            return 1;
    }
}
