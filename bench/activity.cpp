// activitybench HISTORY [ENTRIES RUNS REPEAT]: the Activity window's first
// page on a large history. A history without entries is first filled with
// ENTRIES entries in RUNS runs of one task: each run moves files of names of
// its own and meets the same few clashes again, as a folder does whose
// target keeps a file of one name. Then, medians of REPEAT: the grouping of
// the first page, filtered by outcome and by task, and the window opened
// with its rows. Run offscreen.
#include "core/history/HistoryModel.h"
#include "core/history/HistoryReader.h"
#include "core/history/HistoryStore.h"
#include "gui/windows/ActivityFrm.h"
#include "history/RunHistoryWriter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int ClashesPerRun = 10;

std::string FileName(const char *stem, qint64 number)
{
    std::string name = stem;
    name += std::to_string(number);
    name += ".dat";
    return name;
}

void Fill(const std::string &path, qint64 entries, qint64 runs)
{
    const qint64 perRun = std::max<qint64>(entries / runs, ClashesPerRun + 1);
    for (qint64 run = 0, name = 0; run < runs; ++run) {
        RunHistoryWriter writer(path, {}, "/bench/in", "*.dat", "/bench/out");
        for (int clash = 0; clash < ClashesPerRun; ++clash)
            writer.Add(HistoryOutcome::Clash, FileName("clash", clash), -1, "a different file is there");
        for (qint64 i = ClashesPerRun; i < perRun; ++i, ++name)
            writer.Add(HistoryOutcome::Moved, FileName("f", name), 1024, {});
        writer.Finish(1, {});
    }
}

// The number an argument gives, at least least; least when it gives none.
qint64 Argument(const char *text, qint64 least)
{
    bool number = false;
    const qint64 value = QByteArray(text).toLongLong(&number);
    return number ? std::max(value, least) : least;
}

qint64 Median(int repeat, const std::function<void()> &work)
{
    std::vector<qint64> times;
    QElapsedTimer timer;
    for (int i = 0; i < repeat; ++i) {
        timer.start();
        work();
        times.push_back(timer.elapsed());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc != 2 && argc != 5) {
        std::fprintf(stderr, "usage: activitybench HISTORY [ENTRIES RUNS REPEAT]\n");
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    const qint64 entries = argc == 5 ? Argument(argv[2], 1) : 1000000;
    const qint64 runs = argc == 5 ? Argument(argv[3], 1) : 100;
    const int repeat = argc == 5 ? int(Argument(argv[4], 1)) : 5;
    HistoryStore store;
    QString problem;
    if (!store.Open(path, problem)) {
        std::fprintf(stderr, "%s\n", qPrintable(problem));
        return 1;
    }
    if (store.Entries({}, 0, 1).isEmpty()) {
        QElapsedTimer timer;
        timer.start();
        Fill(argv[1], entries, runs);
        std::printf("filled with %lld entries in %lld runs: %lld ms\n", entries, runs, timer.elapsed());
        store.Refresh();
    }
    const qint64 task = store.Tasks().value(0).Id;
    const auto report = [&](const char *what, const HistoryQuery &query) {
        qsizetype rows = 0;
        const qint64 ms = Median(repeat, [&] { rows = store.Groups(query, 0, HistoryModel::PageSize).size(); });
        std::printf("groups of the first page, %s: %lld rows in %lld ms (median of %d)\n", what, qint64(rows), ms, repeat);
    };
    report("every entry", {});
    report("clashes only", {0, OutcomeBit(HistoryOutcome::Clash), {}});
    report("one task", {task, 0, {}});
    report("searching clash", {0, 0, QStringLiteral("clash")});

    HistoryReader reader(path);
    int rows = 0;
    const qint64 shown = Median(repeat, [&] {
        TFrmActivity window(store, reader);
        // The rows come from the history's reading thread; the window is open once they are in.
        QEventLoop answered;
        QObject::connect(&window.Model(), &HistoryModel::Answered, &answered, &QEventLoop::quit);
        window.ShowFor(QStringLiteral("English"));
        answered.exec();
        rows = window.Model().rowCount();
    });
    std::printf("activity window open with %d rows: %lld ms (median of %d)\n", rows, shown, repeat);
    return 0;
}
