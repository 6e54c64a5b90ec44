// Times the settings operations on a settings file just under the size limit:
// LoadTasks (and, for comparison, one AddTaskToFreeSlot) on files whose bulk
// is comment lines, keys of one large section, or lines in mixed encodings.
// Prints the median of REPEAT runs in milliseconds.
//   settingsbench [REPEAT]
#include "core/platform/ProfileFile.h"
#include "core/settings/IniHelper.h"
#include "core/settings/TaskSlots.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

QByteArray Tasks()
{
    QByteArray head = "[Interval]\nHour=00\nMinute=10\nSecond=00\n";
    for (int slot = 1; slot < TaskSlotCount; ++slot)
        head += "[Task" + QByteArray::number(slot) + "]\nFileType=*.mp4\nFrom=/home/me/Videos/incoming/" +
                QByteArray::number(slot) + "\nTo=/home/me/Videos/archive\n";
    return head;
}

// Tasks in slots 1 to 19, then lines made by filler until the file is just under the limit.
QByteArray FileOf(const std::function<QByteArray(int)> &filler)
{
    QByteArray content = Tasks();
    const qsizetype limit = ProfileFile::MaxFileSize - 4096;
    for (int i = 0;; ++i) {
        const QByteArray line = filler(i);
        if (content.size() + line.size() > limit)
            break;
        content += line;
    }
    return content;
}

double MedianMilliseconds(int repeat, const std::function<void()> &setUp, const std::function<void()> &operation)
{
    std::vector<double> times;
    for (int i = 0; i < repeat; ++i) {
        setUp();
        QElapsedTimer timer;
        timer.start();
        operation();
        times.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int repeat = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 5;
    QTemporaryDir folder;
    if (!folder.isValid() || !QDir::setCurrent(folder.path()))
        return 1;
    // Each filler line: a text, a number that keeps lines apart, then padding.
    const auto lines = [](const QByteArray &text, char padding) {
        return [text, padding](int i) {
            QByteArray line = text;
            line += QByteArray::number(i);
            line += QByteArray(60, padding);
            line += "\n";
            return line;
        };
    };
    const QList<std::pair<const char *, QByteArray>> files{
        {"comment lines", FileOf(lines("; note ", 'x'))},
        {"keys of the last section", FileOf(lines("Key", 'v'))},
        {"a Latin-1 line among UTF-8", "; caf\xE9\n" + FileOf(lines("; " + QStringLiteral("媒体").toUtf8(), 'x'))},
    };
    std::printf("== settings file of %lld bytes or a little less, median of %d\n",
                static_cast<long long>(ProfileFile::MaxFileSize), repeat);
    for (const auto &entry : files) {
        const char *name = entry.first;
        const QByteArray &content = entry.second;
        const auto writeFile = [&content] {
            QFile file(ConfigFilePath());
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
                std::abort();
        };
        writeFile();
        qsizetype tasks = 0;
        const double load = MedianMilliseconds(
            repeat, [] {}, [&] { tasks = LoadTasks().size(); });
        int slot = 0;
        const double add = MedianMilliseconds(repeat, writeFile,
                                              [&] { slot = AddTaskToFreeSlot(u"*.x"_qs, u"/a"_qs, u"/b"_qs); });
        std::printf("  %-28s LoadTasks %8.1f ms (%lld tasks)   AddTaskToFreeSlot %8.1f ms (slot %d)\n", name, load,
                    static_cast<long long>(tasks), add, slot);
    }
    return 0;
}
