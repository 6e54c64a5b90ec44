// previewbench RECORDS COUNT REPEAT: Preview of one task whose dry run
// wrote RECORDS (the output of tovrane-move --dry-run --records 1 on COUNT
// files that would all move), through the main window as the user asks for
// it. Prints, as medians of REPEAT previews, the time from Preview until its
// window lists every file with the count, and the longest time the window's
// thread went without taking its events meanwhile (how long the window was
// frozen). Run offscreen.
#include "core/scheduling/MoverLauncher.h"
#include "core/scheduling/Scheduler.h"
#include "core/settings/TaskSlots.h"
#include "gui/widgets/StringGrid.h"
#include "gui/windows/ApplicationWindows.h"
#include "gui/windows/MainFrm.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Every mover ends at once, a turn of the event loop after it started, as
// the dry run that wrote the records.
class ReplayLauncher final : public MoverLauncher {
public:
    explicit ReplayLauncher(QByteArray records) : m_records(std::move(records)) {}

    bool Start(quint64 id, const QStringList &, QString &) override
    {
        QMetaObject::invokeMethod(
            this,
            [this, id] {
                emit Ended(id, {0, false, m_records, {}, 0});
            },
            Qt::QueuedConnection);
        return true;
    }
    void StopAll(std::chrono::milliseconds) override {}

private:
    const QByteArray m_records;
};

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QFile recordsFile(argc == 4 ? QString::fromLocal8Bit(argv[1]) : QString());
    if (argc != 4 || !recordsFile.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "usage: previewbench RECORDS COUNT REPEAT\n");
        return 2;
    }
    const int count = QByteArray(argv[2]).toInt();
    const int repeat = std::max(1, QByteArray(argv[3]).toInt());
    const QByteArray records = recordsFile.readAll();

    QTemporaryDir working;
    QDir::setCurrent(working.path());
    QDir().mkpath(QStringLiteral("in"));
    QDir().mkpath(QStringLiteral("out"));
    AddTaskToFreeSlot(QStringLiteral("*.dat"), working.filePath(QStringLiteral("in")),
                      working.filePath(QStringLiteral("out")));
    ApplicationWindows windows;
    FrmMain->show();
    auto *grid = FrmMain->findChild<StringGrid *>(QStringLiteral("sgTask"));
    grid->setCurrentCell(grid->ViewRow(1), 0);
    FrmMain->TaskScheduler().SetLauncher(std::make_unique<ReplayLauncher>(records));
    auto *preview = FrmMain->findChild<QAction *>(QStringLiteral("TaskPreview"));
    const QString countText = QStringLiteral("%1 file(s) would be moved.").arg(count);

    std::vector<double> shownMs, frozenMs;
    for (int round = 0; round < repeat; ++round) {
        QElapsedTimer clock;
        qint64 lastTurn = 0, longestGap = 0;
        // Fires at every turn of the event loop that has time for it.
        QTimer turns;
        turns.setTimerType(Qt::PreciseTimer);
        turns.setInterval(1);
        QObject::connect(&turns, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            longestGap = std::max(longestGap, now - lastTurn);
            lastTurn = now;
        });
        clock.start();
        turns.start();
        preview->trigger();
        for (;;) {
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
            auto *dialog = FrmMain->findChild<QWidget *>(QStringLiteral("FrmPreview"));
            auto *list = dialog ? dialog->findChild<QListWidget *>(QStringLiteral("lstPreview")) : nullptr;
            auto *label = dialog ? dialog->findChild<QLabel *>(QStringLiteral("lblPreviewCount")) : nullptr;
            if (dialog && dialog->isVisible() && list->count() == count && label->text() == countText) {
                dialog->hide();
                break;
            }
        }
        const qint64 shown = clock.nsecsElapsed();
        longestGap = std::max(longestGap, shown - lastTurn);
        shownMs.push_back(double(shown) / 1e6);
        frozenMs.push_back(double(longestGap) / 1e6);
    }
    std::printf("preview of %d files: listed after %.0f ms, window frozen at most %.0f ms (median of %d)\n", count,
                Median(shownMs), Median(frozenMs), repeat);
    return 0;
}
