// historybench HISTORY: on a history of many entries, the time to open the
// Activity window with its first page, and to search for a name that no
// entry holds (the whole history is read). Run offscreen.
#include "history/HistoryModel.h"
#include "history/HistoryStore.h"
#include "windows/ActivityFrm.h"

#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>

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
    TFrmActivity window(store);
    window.ShowFor(QStringLiteral("English"));
    QApplication::processEvents();
    std::printf("activity window open with %d rows: %lld ms\n", window.Model().rowCount(), timer.elapsed());

    for (const char *part : {"no-such-name", "f12345."}) {
        timer.restart();
        const QList<HistoryEntry> found = store.Entries({0, 0, QString::fromLatin1(part)}, 0, HistoryModel::PageSize);
        std::printf("search '%s': %lld entries in %lld ms\n", part, qint64(found.size()), timer.elapsed());
    }
    return 0;
}
