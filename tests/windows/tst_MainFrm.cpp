/*
 * Drives the main window and its dialogs through Qt Test and checks what the user would see, which
 * tasks would be launched and what ends up in the settings file. Except for the end-to-end test, a
 * test builds the fixture's windows on its stack, calls Start(), and then clicks buttons or calls
 * Timer1Timer() by hand. One such call counts as one second, so whole countdowns run without
 * waiting. Settings that should be in the window from the beginning have to be written before
 * Start(). An error recorder shared by the tests turns unexpected messages into failures.
 */
#include "core/scheduling/RemoteSchedule.h"
#include "core/settings/IniHelper.h"
#include "core/settings/TaskSlots.h"
#include "gui/widgets/ErrorHandler.h"
#include "gui/widgets/StringGrid.h"

#include "FakeMoverLauncher.h"
#include "Recorders.h"
#include "WindowsFixture.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QWindow>

namespace {

// Cells() takes the column first and the row second, so this walks the three columns of one row:
// file type, source folder, target folder.
QStringList Row(const StringGrid *grid, int row)
{
    return {grid->Cells(0, row), grid->Cells(1, row), grid->Cells(2, row)};
}

} // namespace

// Qt Test calls the private slots in the order they are declared, with init() before and cleanup()
// after each test function or data row. A new test therefore only needs to be another private
// slot.
class MainWindowTest : public QObject {
    Q_OBJECT

    std::optional<ErrorRecorder> m_errors;

private slots:
    // emplace() destroys a recorder that is still there before it builds the new one. That matters
    // after a failed cleanup(), which returns at its check and never reaches reset().
    void init() { m_errors.emplace(); }
    void cleanup()
    {
        // A test that provokes an error on purpose must compare the recorded messages and clear
        // them before it returns, or it fails here. The messages are joined into the failure text
        // so that the log shows what was reported.
        QVERIFY2(m_errors->Messages.isEmpty(), qPrintable(m_errors->Messages.join(u'\n')));
        m_errors.reset();
    }

    // With no settings the grid still has two rows, the titles and one blank row, and the interval
    // falls back to ten minutes.
    void startsWithoutSettings()
    {
        Windows windows;
        windows.Start();
        auto *grid = windows.MainChild<StringGrid>("sgTask");
        QCOMPARE(grid->RowCount(), 2);
        QCOMPARE(grid->FixedRows(), 1);
        QCOMPARE(Row(grid, 0), (QStringList{u"File Type"_qs, u"From"_qs, u"To"_qs}));
        QCOMPARE(Row(grid, 1), (QStringList{QString(), QString(), QString()}));
        QCOMPARE(windows.MainChild<QLabel>("lblInterval")->text(), u"00:10:00"_qs);
        QCOMPARE(FrmMain->windowTitle(), u"Tovrane"_qs);
        QVERIFY(!FrmAbout->isVisible() && !FrmInterval->isVisible() && !FrmAddTask->isVisible());
    }

    // A window beside the service says so under its grid, and tells a task
    // saved there as the service takes it: at its next countdown. When the
    // service stops, the window says that nothing runs the schedule.
    void viewOfTheServiceSaysSo()
    {
        Windows windows;
        // No running service is needed: the test only hands this object to Start() and later emits
        // its Lost signal itself to play the service stopping.
        RemoteSchedule remote(u"nowhere"_qs, 0);
        windows.Start(&remote);
        auto *hint = windows.MainChild<QLabel>("lblWaiting");
        QVERIFY(hint->isVisibleTo(FrmMain));
        QCOMPARE(hint->text(), u"This window shows the schedule that the background service runs."_qs);
        WriteBytes(ConfigFilePath(), TaskSlot(1, "*.a"));
        // The settings file was changed behind the window's back, so the check for waiting changes
        // is called directly here. The hint keeps its first sentence and gains a second line.
        FrmMain->ShowWaitingChanges();
        QCOMPARE(hint->text(), u"This window shows the schedule that the background service runs.\n"
                               "Saved tasks are not in the list yet: the service takes them up when its countdown ends, "
                               "or now on Refresh Task."_qs);
        int runHere = 0;
        FrmMain->SetRunHereOffer([&runHere] { ++runHere; });
        emit remote.Lost();
        // Only the first line of the hint is compared, because the task saved above may still add
        // its own line below it.
        QCOMPARE(hint->text().section(u'\n', 0, 0), u"The background service has stopped: nothing runs the schedule now."_qs);
        // It offers to run the schedule in this window, without an error and without ending.
        auto *question = FrmMain->findChild<QMessageBox *>(u"RunHereQuestion"_qs);
        QVERIFY(question && question->isVisible());
        QCOMPARE(question->button(QMessageBox::Yes)->text(), u"Run Here"_qs);
        question->button(QMessageBox::Yes)->click();
        QCOMPARE(runHere, 1);
        QVERIFY(FrmMain->isVisible());
    }

    // Supplies the rows for the test of the same name without the _data suffix. At start the grid
    // has the tasks plus two rows (titles and a trailing blank), after a refresh the tasks plus
    // one: two tasks give 4 and then 3.
    void loadsTasksAtStartAndOnRefresh_data()
    {
        QTest::addColumn<QByteArray>("config");
        QTest::addColumn<int>("rowsAtStart");
        QTest::addColumn<int>("rowsAfterRefresh");
        QTest::newRow("slots 2 and 5") << TaskSlot(2, "*.b") + TaskSlot(5, "*.e") << 4 << 3;
        QByteArray all;
        // Fills every slot, so a full list is covered as well: 20 tasks give 22 rows at start and
        // 21 after the refresh.
        for (int slot = 1; slot <= TaskSlotCount; ++slot)
            all += TaskSlot(slot, "*." + QByteArray::number(slot));
        QTest::newRow("all twenty") << all << 22 << 21;
        QTest::newRow("empty folders listed, empty pattern not")
            << TaskSlot(1, "*.x", "", "") + TaskSlot(2, "", "/a", "/b") << 3 << 2;
        QTest::newRow("none") << QByteArray() << 2 << 1;
    }

    void loadsTasksAtStartAndOnRefresh()
    {
        QFETCH(QByteArray, config);
        QFETCH(int, rowsAtStart);
        QFETCH(int, rowsAfterRefresh);
        Windows windows;
        WriteBytes(ConfigFilePath(), config);
        windows.Start();
        auto *grid = windows.MainChild<StringGrid>("sgTask");
        QCOMPARE(grid->RowCount(), rowsAtStart);
        // The expected rows come from LoadTasks(), which reads the same file. Unused slots leave
        // no gaps: with slots 2 and 5 filled, the tasks stand in grid rows 1 and 2.
        const QList<TaskRecord> tasks = LoadTasks();
        for (qsizetype i = 0; i < tasks.size(); ++i)
            QCOMPARE(Row(grid, int(i) + 1), (QStringList{tasks[i].FileType, tasks[i].From, tasks[i].To}));
        QCOMPARE(Row(grid, rowsAtStart - 1), (QStringList{QString(), QString(), QString()}));

        QTest::mouseClick(windows.MainChild<QPushButton>("btnRefreshTask"), Qt::LeftButton);
        QCOMPARE(grid->RowCount(), rowsAfterRefresh);
        QCOMPARE(grid->FixedRows(), 0);
        QCOMPARE(Row(grid, 0), (QStringList{u"File Type"_qs, u"From"_qs, u"To"_qs}));
        for (qsizetype i = 0; i < tasks.size(); ++i)
            QCOMPARE(Row(grid, int(i) + 1)[0], tasks[i].FileType);
        // A second refresh must rebuild the list and not append to it, so the row count stays the
        // same.
        QTest::mouseClick(windows.MainChild<QPushButton>("btnRefreshTask"), Qt::LeftButton);
        QCOMPARE(grid->RowCount(), rowsAfterRefresh);
    }

    void titleRowIsFixedOnlyUntilRefreshOrClean()
    {
        Windows windows;
        WriteBytes(ConfigFilePath(), TaskSlot(1, "*.a"));
        windows.Start();
        auto *grid = windows.MainChild<StringGrid>("sgTask");
        // Fixed: drawn as the header, outside the selectable rows.
        QVERIFY(grid->horizontalHeader()->isVisible());
        // Qt's own rowCount() leaves out the fixed title row, which is shown as the header: one
        // task and the blank row make 2, where RowCount() would say 3. Qt row 0 is thus the first
        // task here, and the title row once nothing is fixed.
        QCOMPARE(grid->rowCount(), 2);
        grid->selectRow(0);
        QCOMPARE(grid->selectedItems().first()->text(), u"*.a"_qs);

        QTest::mouseClick(windows.MainChild<QPushButton>("btnRefreshTask"), Qt::LeftButton);
        QVERIFY(!grid->horizontalHeader()->isVisible());
        grid->selectRow(0);
        QCOMPARE(grid->selectedItems().first()->text(), u"File Type"_qs);

        // Adding rows again never makes the title row fixed again.
        grid->SetRowCount(5);
        QCOMPARE(grid->FixedRows(), 0);
    }

    void cleanTaskEmptiesGridAndSlots()
    {
        Windows windows;
        WriteBytes(ConfigFilePath(), "[Interval]\nHour=00\nMinute=00\nSecond=05\n" + TaskSlot(3, "*.c"));
        windows.Start();
        QTest::mouseClick(windows.MainChild<QPushButton>("btnCleanTask"), Qt::LeftButton);
        auto *grid = windows.MainChild<StringGrid>("sgTask");
        QCOMPARE(grid->RowCount(), 1);
        QCOMPARE(grid->FixedRows(), 0);
        QCOMPARE(Row(grid, 0)[0], u"File Type"_qs);
        QVERIFY(LoadTasks().isEmpty());
        // Slot 20 was never filled, yet its key reads as empty and not as the fallback "absent".
        // Cleaning therefore writes empty values into unused slots too.
        QCOMPARE(ReadConfigValue(u"Task20"_qs, u"FileType"_qs, u"absent"_qs), QString());
        QCOMPARE(LoadIntervalText(), u"00:00:05"_qs);
        // The countdown goes on from 5 to 4 seconds: cleaning touches the tasks but neither the
        // stored interval nor the running countdown.
        FrmMain->Timer1Timer();
        QCOMPARE(windows.MainChild<QLabel>("lblInterval")->text(), u"00:00:04"_qs);
    }

    void cycleRunsGridRows()
    {
        Windows windows;
        WriteBytes(ConfigFilePath(), "[Interval]\nHour=00\nMinute=00\nSecond=03\n" + TaskSlot(1, "*.a", "/f1", "/t1") +
                                         TaskSlot(4, "*.a", "/f1", "/t1") + TaskSlot(7, "*.c", "/f7", "/t7"));
        windows.Start();
        // This is a reference to the launcher's own list, so the clear() calls below empty the
        // recording itself and later checks see only the launches of the next cycle. The launcher
        // can go in only after Start(), as it is installed in the main window's scheduler.
        QList<QStringList> &launched = InstallFakeLauncher(FrmMain->TaskScheduler())->Started;
        auto *countdown = windows.MainChild<QLabel>("lblInterval");
        QCOMPARE(countdown->text(), u"00:00:03"_qs);
        FrmMain->Timer1Timer();
        FrmMain->Timer1Timer();
        QVERIFY(launched.isEmpty());
        // With an interval of three seconds, ticks one and two only count down. The third launches
        // the tasks and puts the full interval back in the same call, so 00:00:00 is not what the
        // label shows afterwards.
        FrmMain->Timer1Timer();
        QCOMPARE(countdown->text(), u"00:00:03"_qs);
        // Slots 1 and 4 hold identical tasks and both are launched: duplicates are not merged, and
        // the order follows the slots. The title row and the blank row launch nothing.
        QCOMPARE(launched, (QList<QStringList>{{u"/f1"_qs, u"*.a"_qs, u"/t1"_qs},
                                               {u"/f1"_qs, u"*.a"_qs, u"/t1"_qs},
                                               {u"/f7"_qs, u"*.c"_qs, u"/t7"_qs}}));

        // Tasks added meanwhile wait for Refresh; after Clean only the reset remains.
        AddTaskToFreeSlot(u"*.new"_qs, u"/n"_qs, u"/m"_qs);
        launched.clear();
        for (int tick = 0; tick < 3; ++tick)
            FrmMain->Timer1Timer();
        QCOMPARE(launched.size(), 3);
        QTest::mouseClick(windows.MainChild<QPushButton>("btnCleanTask"), Qt::LeftButton);
        launched.clear();
        for (int tick = 0; tick < 3; ++tick)
            FrmMain->Timer1Timer();
        QVERIFY(launched.isEmpty());
        QCOMPARE(countdown->text(), u"00:00:03"_qs);
    }

    void defaultIntervalFirstCycleOnTick600()
    {
        Windows windows;
        WriteBytes(ConfigFilePath(), TaskSlot(1, "*.a"));
        windows.Start();
        const FakeMoverLauncher *launcher = InstallFakeLauncher(FrmMain->TaskScheduler());
        auto *countdown = windows.MainChild<QLabel>("lblInterval");
        FrmMain->Timer1Timer();
        QCOMPARE(countdown->text(), u"00:09:59"_qs);
        // Tick 1 was made above, so this loop makes ticks 2 to 599. Ten minutes are 600 seconds,
        // which leaves the launch to the single call after the loop.
        for (int tick = 2; tick < 600; ++tick)
            FrmMain->Timer1Timer();
        QCOMPARE(launcher->Started.size(), 0);
        FrmMain->Timer1Timer();
        QCOMPARE(launcher->Started.size(), 1);
        QCOMPARE(countdown->text(), u"00:10:00"_qs);
    }

    void unreadableIntervalRecoversWithoutMessages()
    {
        Windows windows;
        WriteBytes(ConfigFilePath(), "[Interval]\nHour=\n" + TaskSlot(1, "*.a"));
        windows.Start();
        QCOMPARE(m_errors->Messages.size(), 1); // the interval dialog reports the empty hour once, at start
        m_errors->Messages.clear();
        const FakeMoverLauncher *launcher = InstallFakeLauncher(FrmMain->TaskScheduler());
        auto *countdown = windows.MainChild<QLabel>("lblInterval");
        // The empty hour is shown as it was read, which gives ":10:00". The first tick cannot
        // count down from that and restores 00:10:00 without launching anything; only the second
        // tick counts, to 00:09:59.
        QCOMPARE(countdown->text(), u":10:00"_qs);
        // The messages were cleared above, so an error raised by these ticks would be caught in
        // cleanup().
        FrmMain->Timer1Timer();
        QCOMPARE(countdown->text(), u"00:10:00"_qs);
        FrmMain->Timer1Timer();
        QCOMPARE(countdown->text(), u"00:09:59"_qs);
        QVERIFY(launcher->Started.isEmpty());
    }

    void layoutAtStoredSizeAndWidened()
    {
        Windows windows;
        windows.Start();
        QWidget *client = FrmMain->centralWidget();
        QCOMPARE(client->size(), QSize(434, 322));
        QVERIFY(FrmMain->menuBar()->geometry().bottom() < client->geometry().top());
        // Labels keep their places and size themselves to their texts in the system's font.
        for (const auto &[name, place] : {std::pair{"lblInterval", QPoint(10, 16)}, {"lblTask", QPoint(10, 61)}}) {
            const auto *label = windows.MainChild<QLabel>(name);
            QCOMPARE(label->pos(), place);
            QCOMPARE(label->size(), label->sizeHint());
        }
        const QList<std::pair<const char *, QRect>> designed{
            {"cbKeepOnTop", {179, 13, 85, 17}}, {"btnInterval", {270, 9, 75, 25}},   {"btnAddTask", {351, 9, 75, 25}},
            {"sgTask", {5, 76, 424, 241}},      {"btnCleanTask", {270, 40, 75, 25}}, {"btnRefreshTask", {351, 40, 75, 25}}};
        for (const auto &[name, rect] : designed)
            QCOMPARE(windows.MainChild<QWidget>(name)->geometry(), rect);
        QVERIFY(!windows.MainChild<QCheckBox>("cbKeepOnTop")->isVisible());
        QCOMPARE(windows.MainChild<QLabel>("lblInterval")->toolTip(), u"Remaining Time"_qs);
        auto *grid = windows.MainChild<StringGrid>("sgTask");
        QCOMPARE(grid->ColWidths(0), 100);
        // The first column is 100 wide and the other two share the rest equally: (424 - 100) / 2 =
        // 162. Widened by 100 the grid is 524 wide, and (524 - 100) / 2 = 212.
        QCOMPARE(grid->ColWidths(1), 162);

        // The grid grows in both directions, the buttons keep their size and move with the right
        // edge (351 becomes 451), and the labels stay at the left.
        FrmMain->resize(FrmMain->width() + 100, FrmMain->height() + 30);
        QCOMPARE(grid->geometry(), QRect(5, 76, 524, 271));
        QCOMPARE(windows.MainChild<QWidget>("btnAddTask")->geometry(), QRect(451, 9, 75, 25));
        QCOMPARE(windows.MainChild<QWidget>("btnCleanTask")->geometry(), QRect(370, 40, 75, 25));
        QCOMPARE(windows.MainChild<QWidget>("lblTask")->pos(), QPoint(10, 61));
        QCOMPARE(grid->ColWidths(0), 100);
        QCOMPARE(grid->ColWidths(1), 212);
        QCOMPARE(grid->ColWidths(2), 212);

        // The column rule truncates toward zero.
        for (const auto &[gridWidth, columns] : {std::pair{101, 0}, {99, 0}, {98, -1}}) {
            // Window and grid differ by a constant margin, so adding the wanted grid width to that
            // difference gives the window width. The widths 101, 99 and 98 leave 1, -1 and -2 to
            // halve, hence 0, 0 and -1; rounding down would give -1 for 99.
            FrmMain->resize(FrmMain->width() - grid->width() + gridWidth, FrmMain->height());
            QCOMPARE(grid->width(), gridWidth);
            QCOMPARE(grid->ColWidths(1), columns);
            QCOMPARE(grid->ColWidths(2), columns);
        }
    }

    // The countdown is red; its tooltip keeps the tooltip colours.
    void countdownRedButNotItsTooltip()
    {
        Windows windows;
        windows.Start();
        auto *countdown = windows.MainChild<QLabel>("lblInterval");
        QCOMPARE(countdown->palette().color(countdown->foregroundRole()), QColor(Qt::red));
        // The label is passed as the tooltip's widget, since a style set on a widget can carry
        // over to its tooltip. That is the way the red could leak.
        QToolTip::showText(countdown->mapToGlobal(QPoint(5, 5)), countdown->toolTip(), countdown);
        QWidget *tip = nullptr;
        for (QWidget *window : QApplication::topLevelWidgets())
            if (window->inherits("QTipLabel") && window->isVisible())
                tip = window;
        QVERIFY(tip);
        QCOMPARE(tip->palette().color(tip->foregroundRole()), QToolTip::palette().color(QPalette::ToolTipText));
        QToolTip::hideText();
    }

    void cleanTaskFailureIsShownAndKeepsTheGrid()
    {
        Windows windows;
        WriteBytes(ConfigFilePath(), TaskSlot(1, "*.a"));
        // The file stays readable, so the task loads at start and only the write made by the clean
        // button fails. Grid and file must then still agree: both keep the task.
        QVERIFY(QFile::setPermissions(ConfigFilePath(), QFileDevice::ReadOwner));
        windows.Start();
        QTest::mouseClick(windows.MainChild<QPushButton>("btnCleanTask"), Qt::LeftButton);
        QCOMPARE(m_errors->Messages, QStringList{u"Not saved: Config.ini cannot be written!"_qs});
        m_errors->Messages.clear();
        QCOMPARE(windows.MainChild<StringGrid>("sgTask")->Cells(0, 1), u"*.a"_qs);
        QCOMPARE(LoadTasks().size(), 1);
    }

    void buttonsShowDialogsOnlyOnce()
    {
        Windows windows;
        windows.Start();
        QTest::mouseClick(windows.MainChild<QPushButton>("btnAddTask"), Qt::LeftButton);
        QTest::mouseClick(windows.MainChild<QPushButton>("btnInterval"), Qt::LeftButton);
        windows.MainChild<QAction>("About")->trigger();
        QVERIFY(FrmAddTask->isVisible() && FrmInterval->isVisible() && FrmAbout->isVisible());
        QCOMPARE(FrmAddTask->DialogLanguage, u"English"_qs);
        // Shown again while visible: raised only, its show handler does not run.
        FrmAddTask->DialogLanguage = u"marker"_qs;
        QTest::mouseClick(windows.MainChild<QPushButton>("btnAddTask"), Qt::LeftButton);
        QCOMPARE(FrmAddTask->DialogLanguage, u"marker"_qs);
        FrmAddTask->close();
        QVERIFY(!FrmAddTask->isVisible());
        QTest::mouseClick(windows.MainChild<QPushButton>("btnAddTask"), Qt::LeftButton);
        QCOMPARE(FrmAddTask->DialogLanguage, u"English"_qs);

        // Closing the main window ends the message loop, also while dialogs are open.
        QVERIFY(FrmAddTask->isVisible());
        QSignalSpy lastWindowClosed(qApp, &QGuiApplication::lastWindowClosed);
        // The close is queued with a zero timer so that it happens inside exec(). Closing earlier
        // would come before the loop that it is meant to end.
        QTimer::singleShot(0, FrmMain, [] { FrmMain->close(); });
        bool ended = true;
        QTimer guard; // only ends a loop that would otherwise never end
        guard.callOnTimeout([&] {
            ended = false;
            QCoreApplication::exit(1);
        });
        guard.start(10000);
        QCOMPARE(QApplication::exec(), 0);
        QVERIFY(ended);
        QCOMPARE(lastWindowClosed.count(), 1);
    }

    void keepOnTopDoesNotReloadTheGrid()
    {
        Windows windows;
        WriteBytes(ConfigFilePath(), TaskSlot(1, "*.a"));
        windows.Start();
        auto *keepOnTop = windows.MainChild<QCheckBox>("cbKeepOnTop");
        // click() works on the button directly and needs no visible spot for the mouse; the layout
        // test expects this checkbox to be hidden.
        keepOnTop->click();
        QVERIFY(FrmMain->windowHandle()->flags() & Qt::WindowStaysOnTopHint);
        keepOnTop->click();
        QVERIFY(!(FrmMain->windowHandle()->flags() & Qt::WindowStaysOnTopHint));
        // Three rows are the state from the start: titles, one task and the blank row. A reload
        // would have left two.
        QCOMPARE(windows.MainChild<StringGrid>("sgTask")->RowCount(), 3);
    }

    // The real program, started offscreen in a folder whose settings hold an
    // interval of one second and one task, moves the matching files.
    void movesFilesEndToEnd()
    {
        TemporaryWorkingFolder folder;
        QDir root(folder.Path());
        QVERIFY(root.mkpath(u"in"_qs) && root.mkpath(u"out"_qs));
        // Each file contains its own name, so the content check at the end can tell that the right
        // file arrived whole. B.MP4 must match the pattern *.mp4, which shows that case is
        // ignored.
        for (const QString &name : {u"a.mp4"_qs, u"B.MP4"_qs, u"keep.txt"_qs})
            WriteBytes(folder.FilePath(u"in/"_qs + name), name.toUtf8());
        WriteBytes(ConfigFilePath(), "[Interval]\nHour=00\nMinute=00\nSecond=01\n" +
                                         TaskSlot(1, "*.mp4", QFile::encodeName(folder.FilePath(u"in"_qs)),
                                                  QFile::encodeName(folder.FilePath(u"out"_qs))));
        // The program is a process of its own, so the error recorder does not see its messages;
        // only the folders show the result.
        QProcess program;
        program.setWorkingDirectory(folder.Path());
        program.start(QCoreApplication::applicationDirPath() + u"/../bin/tovrane"_qs, {});
        QVERIFY2(program.waitForStarted(), qPrintable(program.errorString()));
        // Polls until both files have arrived instead of sleeping for a fixed time. The limit of
        // 30 seconds is far above the interval of one second, to leave room for a slow start.
        QTRY_VERIFY_WITH_TIMEOUT(QDir(folder.FilePath(u"out"_qs)).entryList(QDir::Files).size() >= 2, 30000);
        // The program would go on with its next cycle, so it is killed. Waiting for its end keeps
        // it from touching the folders while they are compared and removed.
        program.kill();
        program.waitForFinished();
        // Sorting by QDir::Name respects case, so the capital B comes before the small a.
        QCOMPARE(QDir(folder.FilePath(u"out"_qs)).entryList(QDir::Files, QDir::Name),
                 (QStringList{u"B.MP4"_qs, u"a.mp4"_qs}));
        QCOMPARE(QDir(folder.FilePath(u"in"_qs)).entryList(QDir::Files), QStringList{u"keep.txt"_qs});
        QCOMPARE(ReadBytes(folder.FilePath(u"out/a.mp4"_qs)), QByteArray("a.mp4"));
    }
};

// Generates main() with a QApplication, which widgets need. The moc output is included below
// because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_MAIN(MainWindowTest)
#include "tst_MainFrm.moc"
