// historybench HISTORY: on a history of many entries, the time to open the
// Activity window with its first page, and to search for a name that no
// entry holds (the whole history is read): as the mover left the history,
// then after the program has packed its names. Run offscreen.
#include "core/history/HistoryModel.h"
#include "core/history/HistoryReader.h"
#include "core/history/HistoryStore.h"
#include "gui/windows/ActivityFrm.h"
#include "history/NameIndex.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <cstdio>
#include <ctime>

namespace {

// This thread's processor time in milliseconds: what a search costs, apart
// from the waits of a machine busy with other work.
double ThreadMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: historybench HISTORY\n");
        return 2;
    }
    QElapsedTimer timer;
    timer.start();
    HistoryStore store;
    QString problem;
    if (!store.Open(QString::fromLocal8Bit(argv[1]), problem)) {
        std::fprintf(stderr, "%s\n", qPrintable(problem));
        return 1;
    }
    HistoryReader reader(QString::fromLocal8Bit(argv[1]));
    TFrmActivity window(store, reader);
    // The rows come from the history's reading thread; the window is open once they are in.
    QEventLoop answered;
    QObject::connect(&window.Model(), &HistoryModel::Answered, &answered, &QEventLoop::quit);
    window.ShowFor(QStringLiteral("English"));
    answered.exec();
    std::printf("activity window open with %d rows: %lld ms\n", window.Model().rowCount(), timer.elapsed());

    const auto search = [&store, &timer](const char *when) {
        for (const char *part : {"no-such-name", "f12345.", "x"}) {
            timer.restart();
            const double cpu = ThreadMilliseconds();
            const QList<HistoryEntry> found = store.Entries({0, 0, QString::fromLatin1(part)}, 0, HistoryModel::PageSize);
            std::printf("search '%s' %s: %lld entries in %lld ms (processor %.0f ms)\n", part, when, qint64(found.size()),
                        timer.elapsed(), ThreadMilliseconds() - cpu);
        }
    };
    search("before packing");
    std::string problem2;
    const std::unique_ptr<HistoryDatabase> db = HistoryDatabase::Open(argv[1], problem2);
    timer.restart();
    if (!db || !NameIndex::Update(*db)) {
        std::fprintf(stderr, "cannot pack the names: %s\n", problem2.c_str());
        return 1;
    }
    std::printf("packing the names: %lld ms\n", timer.elapsed());
    search("after packing");
    return 0;
}
