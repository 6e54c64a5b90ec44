// Adds tasks to the settings file of the working folder, as the Add Task
// dialog does, once told to start: "settings_adder NAME COUNT" prints "ready",
// waits for a line on its input, then adds the tasks NAME-1 ... NAME-COUNT and
// prints for each "NAME-i RESULT" (the slot, or what AddTaskToFreeSlot gave).
#include "core/settings/TaskSlots.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    bool ok = false;
    const int count = args.size() == 3 ? args[2].toInt(&ok) : 0;
    if (!ok)
        return 2;
    std::printf("ready\n");
    std::fflush(stdout);
    char go[16];
    if (!std::fgets(go, sizeof go, stdin))
        return 2;
    for (int i = 1; i <= count; ++i) {
        const QString fileType = args[1] + u'-' + QString::number(i);
        const int result = AddTaskToFreeSlot(fileType, QStringLiteral("/from"), QStringLiteral("/to"));
        std::printf("%s %d\n", qPrintable(fileType), result);
    }
    return 0;
}
