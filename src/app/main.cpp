#include "settings/TaskSlots.h"

#include <QCoreApplication>
#include <QTextStream>

// Until the windows exist the program shows what it would run: the stored
// interval and tasks of Config.ini in the working directory.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    out << "Interval: " << LoadIntervalText() << '\n';
    for (const TaskRecord &task : LoadTasks())
        out << "Task" << task.Slot << ": " << task.FileType << " from " << task.From << " to " << task.To << '\n';
    return 0;
}
