/*
 * Drives the main window and the Edit, Add, Activity and preview windows with simulated clicks,
 * keys and actions, then checks what came of it in the settings file, the grid, the tooltips and
 * the record of a fake mover launcher. A windowed test constructs the Windows fixture, writes the
 * settings file, calls Start and only then installs the fake launcher into the running scheduler.
 * Two tests do without windows and join a Scheduler to a TaskGrid directly. An error recorder is
 * made before each test and must hold no message at its end. Rows are counted as the grid shows
 * them, while the file and the folder watches go by slot number.
 */
#include "core/history/HistoryModel.h"
#include "core/scheduling/RemoteSchedule.h"
#include "core/scheduling/ScheduleRequests.h"
#include "core/scheduling/Scheduler.h"
#include "core/settings/BackgroundSettings.h"
#include "core/settings/IniHelper.h"
#include "core/settings/TaskSlots.h"
#include "gui/widgets/StringGrid.h"
#include "gui/windows/ActivityFrm.h"
#include "gui/windows/TaskGrid.h"
#include "gui/windows/TaskResultMarks.h"

#include "FakeMoverLauncher.h"
#include "Recorders.h"
#include "TestSupport.h"
#include "WindowsFixture.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>

namespace {

// Five seconds, so the countdown runs out after five timer ticks, which switchOffAndRunNow counts
// on, and its label reads 00:00:05 at the start. It is also the head of the expected files, which
// are compared byte for byte.
const QByteArray Interval = "[Interval]\nHour=00\nMinute=00\nSecond=05\n";

// Gives file type, From and To, in that order. Cells takes the row as the tests count it, the
// first task being row 1; item and setCurrentCell need that number passed through ViewRow first.
QStringList Row(const StringGrid *grid, int row)
{
    return {grid->Cells(0, row), grid->Cells(1, row), grid->Cells(2, row)};
}

// The name must be the action's object name: findChild gives null for any other, and callers use
// the result at once. The action is looked up anew on each call, so pauseAll gets the right one
// after its second Start.
QAction *MainAction(const char *name)
{
    return FrmMain->findChild<QAction *>(QString::fromLatin1(name));
}

QWidget *EditDialog()
{
    return FrmMain->findChild<QWidget *>(u"FrmEditTask"_qs);
}

// findChild matches the type as well as the name, so T must be the widget's class or a base of it.
// editDialogHoldsItsBoxes passes QWidget to reach boxes of several classes in one loop.
template <typename T> T *EditChild(const char *name)
{
    return EditDialog()->findChild<T *>(QString::fromLatin1(name));
}

} // namespace

// The grid's context menu, its keys and the Tasks menu, checked in the
// settings file, the grid and the movers started.
class TaskControlsTest : public QObject {
    Q_OBJECT

    std::optional<ErrorRecorder> m_errors;
    // Points into the windows of the running test, so it has to be set again in each test, by
    // start or by hand, before key is used.
    StringGrid *m_grid = nullptr;

    // Windows started on tasks in slots 2 and 5; the grid's current row is row.
    void start(Windows &windows, int row)
    {
        // Slots 2 and 5 become grid rows 1 and 2. Code that took a row for a slot would show at
        // once: editing row 2 would then change slot 2, the "*.a" task, instead of slot 5.
        WriteBytes(ConfigFilePath(), Interval + TaskSlot(2, "*.a", "/f2", "/t2") + TaskSlot(5, "*.b", "/f5", "/t5"));
        windows.Start();
        m_grid = windows.MainChild<StringGrid>("sgTask");
        // The keys and the task actions work on the current row, so a test that omits this step,
        // or calls start with another row, acts on another task.
        m_grid->setCurrentCell(m_grid->ViewRow(row), 1);
    }
    // The event goes straight to the grid, whichever widget has the focus.
    void key(Qt::Key key) { QTest::keyClick(m_grid, key); }
    // Save pressed twice: the fixture's folders do not exist, which the first press warns of.
    void saveDespiteWarning(const QString &warning)
    {
        auto *save = EditChild<QPushButton>("btnEditSave");
        QTest::mouseClick(save, Qt::LeftButton);
        // Only the start is compared, so callers may leave out the closing line that offers to
        // save again. editWarnsAsAddDoes checks the whole text.
        QVERIFY(EditChild<QLabel>("lblEditMsg")->text().startsWith(warning));
        QTest::mouseClick(save, Qt::LeftButton);
    }

private slots:
    // QTest runs this before each test function and before each data row, so messages of one run
    // do not reach the next.
    void init() { m_errors.emplace(); }
    void cleanup()
    {
        // A test that expects an error message has to check it and clear Messages itself, as
        // undoKeepsLaterChanges does; whatever is left here fails the test and is printed.
        QVERIFY2(m_errors->Messages.isEmpty(), qPrintable(m_errors->Messages.join(u'\n')));
        m_errors.reset();
    }

    void menuOpensOnTaskRowsOnly()
    {
        Windows windows;
        start(windows, 1);
        auto *menu = FrmMain->findChild<QMenu *>(u"TaskMenu"_qs);
        // visualRect answers in viewport coordinates, so the event is sent to the viewport and not
        // to the grid, whose own origin may differ by headers and frame.
        const QPoint inRow = m_grid->visualRect(m_grid->currentIndex()).center();
        QContextMenuEvent onTask(QContextMenuEvent::Mouse, inRow, m_grid->viewport()->mapToGlobal(inRow));
        QApplication::sendEvent(m_grid->viewport(), &onTask);
        QVERIFY(menu->isVisible());
        QVERIFY(!MainAction("TaskSwitchOff")->isChecked());
        menu->hide();
        key(Qt::Key_Menu);
        QVERIFY(menu->isVisible());
        menu->hide();
        // The empty row below the tasks has no menu.
        m_grid->setCurrentCell(m_grid->ViewRow(3), 0);
        key(Qt::Key_Menu);
        QVERIFY(!menu->isVisible());
        // Delete on the empty row must not fall back on a task: both stored tasks have to be there
        // afterwards.
        key(Qt::Key_Delete);
        QCOMPARE(LoadTasks().size(), 2);
    }

    // Enter edits the task of the current row in its own slot; the row shows
    // the new values at once and the next cycle runs them.
    void editSavesIntoTheSameSlot()
    {
        Windows windows;
        start(windows, 2);
        key(Qt::Key_Return);
        QVERIFY(EditDialog()->isVisible());
        QCOMPARE(EditChild<QComboBox>("cbEditFileType")->currentText(), u"*.b"_qs);
        QCOMPARE(EditChild<QLineEdit>("edEditFrom")->text(), u"/f5"_qs);
        QVERIFY(EditChild<QComboBox>("cbEditFileType")->count() > 1);

        // An empty file type is reported alone, though the folders give warnings too, and the
        // message makes no offer to save again. The dialog stays open with what was entered.
        EditChild<QComboBox>("cbEditFileType")->setCurrentText(QString());
        QTest::mouseClick(EditChild<QPushButton>("btnEditSave"), Qt::LeftButton);
        QCOMPARE(EditChild<QLabel>("lblEditMsg")->text(), u"Please input file type or file name!"_qs);
        QVERIFY(EditDialog()->isVisible());

        EditChild<QComboBox>("cbEditFileType")->setCurrentText(u"*.MKV"_qs);
        EditChild<QLineEdit>("edEditTo")->setText(u"/new"_qs);
        EditChild<QSpinBox>("seMinAge")->setValue(120);
        QVERIFY(!EditChild<QCheckBox>("cbKeepBoth")->isChecked());
        EditChild<QCheckBox>("cbKeepBoth")->setChecked(true);
        saveDespiteWarning(u"\u2022 From is no folder (yet)\n\u2022 To is no folder (yet)\n"_qs);
        QVERIFY(!EditDialog()->isVisible());
        // The section of slot 2 must come through untouched, and slot 5 keeps its number. MinAge
        // and OnClash were not in the section before; they are added after its three old keys.
        QCOMPARE(ReadBytes(ConfigFilePath()), Interval + TaskSlot(2, "*.a", "/f2", "/t2") +
                                                  TaskSlot(5, "*.MKV", "/f5", "/new") + "MinAge=120\nOnClash=KeepBoth\n");
        QCOMPARE(Row(m_grid, 2), (QStringList{u"*.MKV"_qs, u"/f5"_qs, u"/new"_qs}));
        FakeMoverLauncher *launcher = InstallFakeLauncher(FrmMain->TaskScheduler());
        MainAction("RunAllNow")->trigger();
        // The movers start in slot order, so index 0 is slot 2 and index 1 is slot 5. The launcher
        // records From, file type and To, which is not the column order that Row gives.
        QCOMPARE(launcher->Started.at(1), (QStringList{u"/f5"_qs, u"*.MKV"_qs, u"/new"_qs}));
        // Only the last three options are compared, so options put before them do not matter here,
        // but the order of these does.
        QCOMPARE(launcher->StartedOptions.at(1).last(3), (QStringList{u"--keep-both"_qs, u"--min-age"_qs, u"120"_qs}));
        QVERIFY(!launcher->StartedOptions.at(0).contains(u"--keep-both"_qs));
        // Edited again, the dialog shows the stored choice.
        key(Qt::Key_Return);
        QVERIFY(EditChild<QCheckBox>("cbKeepBoth")->isChecked());
    }

    // The whole road by keys alone: add a task, list and edit it, open
    // Activity and use its filters, change the language and quit. Captions
    // stay as written.
    void keyboardAloneReachesEverything()
    {
        // Zz translates a single caption, so the check after the language change can look at that
        // label while the other captions keep the shortcuts used above.
        Windows windows(
            {{u"English.ini"_qs, "[Translations]\n"}, {u"Zz.ini"_qs, "[Translations]\nlblTask.Caption=Aufgabe:\n"}});
        WriteBytes(ConfigFilePath(), Interval);
        // With both folders there, Add and Edit find nothing to warn of, and one press of Enter is
        // enough to store the task.
        QDir().mkpath(u"in"_qs);
        QDir().mkpath(u"out"_qs);
        windows.Start();
        // Shortcuts and focusWidget depend on the active window. Without this wait the first Alt
        // key could be sent before there is one.
        QVERIFY(QTest::qWaitForWindowActive(FrmMain));
        // Asked anew at each use, because nearly every step below moves the focus.
        const auto focused = [] { return QApplication::focusWidget(); };
        // Where a window manager gives the focus back to the main window when a
        // dialog closes; offscreen, nothing does.
        const auto returnToMainWindow = [] {
            FrmMain->activateWindow();
            QTRY_VERIFY(FrmMain->isActiveWindow());
        };
        const auto alt = [](QWidget *window, Qt::Key key) { QTest::keyClick(window, key, Qt::AltModifier); };
        // Ctrl+A selects the old text so that typing replaces it. Without it the edit further down
        // would add *.log to *.txt instead of storing *.log.
        const auto retype = [&](const QString &text) {
            QTest::keyClick(focused(), Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(focused(), text);
        };

        alt(FrmMain, Qt::Key_D);
        QTRY_VERIFY(FrmAddTask->isActiveWindow());
        QCOMPARE(FrmAddTask->findChild<QPushButton *>(u"btnAddTask"_qs)->text(), u"Add"_qs);
        // Typed into whatever has the focus when the window opens. The stored FileType checked
        // below proves that this is the file type box.
        retype(u"*.txt"_qs);
        alt(FrmAddTask, Qt::Key_R);
        QCOMPARE(focused()->objectName(), u"edFrom"_qs);
        retype(QDir::current().absoluteFilePath(u"in"_qs));
        alt(FrmAddTask, Qt::Key_T);
        retype(QDir::current().absoluteFilePath(u"out"_qs));
        // Enter in the To box adds the task and leaves the window open for another one; Escape
        // then closes it.
        QTest::keyClick(focused(), Qt::Key_Return);
        QCOMPARE(LoadTasks().size(), 1);
        QCOMPARE(LoadTasks().first().FileType, u"*.txt"_qs);
        QTest::keyClick(focused(), Qt::Key_Escape);
        QVERIFY(!FrmAddTask->isVisible());

        returnToMainWindow();
        alt(FrmMain, Qt::Key_R);
        // Alt+S has to put the focus on the grid itself, since Down and Enter are what choose the
        // task and open Edit from there.
        alt(FrmMain, Qt::Key_S);
        auto *grid = windows.MainChild<StringGrid>("sgTask");
        QCOMPARE(focused(), grid);
        QTest::keyClick(grid, Qt::Key_Down);
        QTest::keyClick(grid, Qt::Key_Return);
        QTRY_VERIFY(EditDialog()->isActiveWindow());
        alt(EditDialog(), Qt::Key_F);
        retype(u"*.log"_qs);
        // Alt+W ticks the box for keeping both files, as the KeepBoth check below shows, and Enter
        // then saves from wherever the focus is.
        alt(EditDialog(), Qt::Key_W);
        QTest::keyClick(focused(), Qt::Key_Return);
        QVERIFY(!EditDialog()->isVisible());
        QCOMPARE(LoadTasks().first().FileType, u"*.log"_qs);
        QVERIFY(LoadTasks().first().KeepBoth);

        returnToMainWindow();
        alt(FrmMain, Qt::Key_C);
        QVERIFY(FrmActivity->isVisible());
        QTRY_VERIFY(FrmActivity->isActiveWindow());
        alt(FrmActivity, Qt::Key_S);
        QCOMPARE(focused()->objectName(), u"cbOutcomeFilter"_qs);
        // One step down in the box narrows the query to the single bit of Moved. The model's query
        // is checked and not the listed rows, so no history is needed.
        QTest::keyClick(focused(), Qt::Key_Down);
        QCOMPARE(FrmActivity->Model().Query().Outcomes, OutcomeBit(HistoryOutcome::Moved));
        alt(FrmActivity, Qt::Key_F);
        QCOMPARE(focused()->objectName(), u"edSearch"_qs);
        QTest::keyClicks(focused(), u"clip"_qs);
        QCOMPARE(FrmActivity->Model().Query().NamePart, u"clip"_qs);
        alt(FrmActivity, Qt::Key_T);
        QCOMPARE(focused()->objectName(), u"cbTaskFilter"_qs);
        alt(FrmActivity, Qt::Key_R);
        QCOMPARE(focused()->objectName(), u"btnRefresh"_qs);
        // Sent to the window and not to the focused button, so it is the window that has to answer
        // Escape.
        QTest::keyClick(FrmActivity, Qt::Key_Escape);
        QVERIFY(!FrmActivity->isVisible());

        returnToMainWindow();
        alt(FrmMain, Qt::Key_L);
        auto *languages = FrmMain->findChild<QMenu *>(u"Language"_qs);
        QVERIFY(languages->isVisible());
        // Up reaches the last entry at once, which is Zz here, and Enter takes it.
        QTest::keyClick(languages, Qt::Key_Up);
        QTest::keyClick(languages, Qt::Key_Return);
        QCOMPARE(FrmMain->CurrentLanguage(), u"Zz"_qs);
        QCOMPARE(windows.MainChild<QLabel>("lblTask")->text(), u"Aufgabe:"_qs);

        QTest::keyClick(FrmMain, Qt::Key_Q, Qt::ControlModifier);
        QVERIFY(!FrmMain->isVisible());
    }

    // Edit checks a task as Add does: every problem is named at once and
    // nothing is stored until Save is pressed again; what is typed into the
    // file type box stays as typed.
    void editWarnsAsAddDoes()
    {
        Windows windows;
        start(windows, 2);
        const QByteArray stored = ReadBytes(ConfigFilePath());
        key(Qt::Key_Return);
        auto *fileType = EditChild<QComboBox>("cbEditFileType");
        // The box is emptied and then typed into key by key. setCurrentText would pass by the
        // handling of typed text, where completion could turn "*" into a longer entry from the
        // list.
        fileType->clearEditText();
        QVERIFY(QTest::qWaitForWindowActive(EditDialog()));
        fileType->setFocus();
        QTest::keyClicks(fileType->lineEdit(), u"*"_qs);
        // One relative path in both boxes raises three problems together: neither is a full path,
        // and both name the same folder. The message has to list all three.
        EditChild<QLineEdit>("edEditFrom")->setText(u"abc"_qs);
        EditChild<QLineEdit>("edEditTo")->setText(u"abc"_qs);
        QTest::mouseClick(EditChild<QPushButton>("btnEditSave"), Qt::LeftButton);
        QVERIFY(EditDialog()->isVisible());
        QCOMPARE(EditChild<QLabel>("lblEditMsg")->text(),
                 u"• From is not a full path\n• To is not a full path\n• From and To are one folder\n"
                 "Save again stores it as it stands."_qs);
        // The first press may only warn: the file still has the bytes it had before Edit was
        // opened.
        QCOMPARE(ReadBytes(ConfigFilePath()), stored);
        QTest::mouseClick(EditChild<QPushButton>("btnEditSave"), Qt::LeftButton);
        QVERIFY(!EditDialog()->isVisible());
        // Index 1 is the second stored task, and the last field is its slot, still 5. value gives
        // an empty record for a list that is too short, so the comparison fails where at would
        // stop the whole run.
        QCOMPARE(LoadTasks().value(1), (TaskRecord{u"*"_qs, u"abc"_qs, u"abc"_qs, 5}));
    }

    // The Edit dialog fits its boxes, whatever the length of its texts.
    // Edit switches the watch on; the row's From cell then carries the mark
    // and the row's tooltip says how the folder is watched.
    void editSwitchesWatchOn()
    {
        Windows windows;
        start(windows, 2);
        auto *marks = FrmMain->LastResults();
        QVERIFY(m_grid->item(m_grid->ViewRow(2), 1)->data(Qt::DecorationRole).isNull());
        QVERIFY(!marks->ToolTipOf(2).startsWith(u"Watching"_qs));
        key(Qt::Key_Return);
        QVERIFY(!EditChild<QCheckBox>("cbWatch")->isChecked());
        // The working folder exists, so From is in order and To is the only problem left. A single
        // problem is shown without the bullet that several get.
        EditChild<QLineEdit>("edEditFrom")->setText(QDir::currentPath());
        EditChild<QCheckBox>("cbWatch")->setChecked(true);
        saveDespiteWarning(u"To is no folder (yet)\n"_qs);
        QVERIFY(!EditDialog()->isVisible());
        QCOMPARE(ReadBytes(ConfigFilePath()), Interval + TaskSlot(2, "*.a", "/f2", "/t2") +
                                                  TaskSlot(5, "*.b", QDir::currentPath().toUtf8(), "/t5") +
                                                  "Trigger=Watch\n");
        // Only the row that was edited gets the mark; row 1 has no watch and stays bare.
        QVERIFY(!m_grid->item(m_grid->ViewRow(2), 1)->data(Qt::DecorationRole).isNull());
        QVERIFY(m_grid->item(m_grid->ViewRow(1), 1)->data(Qt::DecorationRole).isNull());
        QCOMPARE(marks->ToolTipOf(2).section(u'\n', 0, 0), u"Watching"_qs);
        // Watch is asked by slot, 5, whereas ToolTipOf is asked by grid row, 2, for the same task.
        QCOMPARE(FrmMain->TaskScheduler().Watches().Watch(5)->Mode(), WatchMode::Events);
        // Its folder gone, the task waits for it, and says so.
        key(Qt::Key_Return);
        QVERIFY(EditChild<QCheckBox>("cbWatch")->isChecked());
        EditChild<QLineEdit>("edEditFrom")->setText(u"/no/such/folder"_qs);
        saveDespiteWarning(u"\u2022 From is no folder (yet)\n\u2022 To is no folder (yet)\n"_qs);
        QCOMPARE(marks->ToolTipOf(2).section(u'\n', 0, 0), u"Watching: waiting for the folder to be there"_qs);
    }

    // Two watching tasks that cross between two folders are marked as a ring,
    // and their tooltips say what it means; a task outside keeps its mark.
    void ringRowsMarked()
    {
        // Slot 2 moves from ra to rb and slot 5 from rb to ra, which closes the ring. Slot 7 also
        // reads from rb but leads out to /t7, so it is watched without being part of the ring. The
        // target of slot 2 is written as rb with "/." after it: the ring is only found if both
        // spellings count as one folder.
        Windows windows;
        QVERIFY(QDir().mkdir(u"ra"_qs) && QDir().mkdir(u"rb"_qs));
        const QByteArray a = QDir::current().filePath(u"ra"_qs).toUtf8(), b = QDir::current().filePath(u"rb"_qs).toUtf8();
        WriteBytes(ConfigFilePath(), Interval + TaskSlot(2, "*.a", a, b + "/.") + "Trigger=Watch\n" +
                                         TaskSlot(5, "*.a", b, a) + "Trigger=Watch\n" + TaskSlot(7, "*.a", b, "/t7") +
                                         "Trigger=Watch\n");
        windows.Start();
        m_grid = windows.MainChild<StringGrid>("sgTask");
        auto *marks = FrmMain->LastResults();
        const QString ring = u"In a ring of folders: what the ring's watches bring in waits for the countdown"_qs;
        // Only the first line of the tooltip is compared; what follows the line break is left
        // open.
        QCOMPARE(marks->ToolTipOf(1).section(u'\n', 0, 0), u"Watching; "_qs + ring);
        QCOMPARE(marks->ToolTipOf(2).section(u'\n', 0, 0), u"Watching; "_qs + ring);
        QCOMPARE(marks->ToolTipOf(3).section(u'\n', 0, 0), u"Watching"_qs);
        // Copies of one QIcon share their cacheKey, so equal keys mean the same mark and different
        // keys another one, without comparing pixels.
        const auto icon = [this](int row) {
            return m_grid->item(m_grid->ViewRow(row), 1)->data(Qt::DecorationRole).value<QIcon>().cacheKey();
        };
        QCOMPARE(icon(1), icon(2));
        QVERIFY(icon(1) != icon(3));
    }

    // A window that views the service's schedule tells how the service
    // watches each task, as the service's state says; a service that does
    // not say leaves the plain "Watching".
    void viewTellsTheServiceWatchMode_data()
    {
        // Each mode is a piece of JSON that begins with its own comma, because it is put in right
        // after "watch":true. The empty one leaves the key out altogether, as a service that does
        // not send it would.
        QTest::addColumn<QByteArray>("mode");
        QTest::addColumn<QString>("note");
        QTest::newRow("polled share") << QByteArray(R"(,"watchMode":"polling-network")") << u"Polling (network share)"_qs;
        QTest::newRow("no watches left") << QByteArray(R"(,"watchMode":"polling-no-watch")")
                                         << u"Polling (no folder watches left)"_qs;
        QTest::newRow("folder missing") << QByteArray(R"(,"watchMode":"waiting")")
                                        << u"Watching: waiting for the folder to be there"_qs;
        QTest::newRow("earlier service") << QByteArray() << u"Watching"_qs;
    }
    void viewTellsTheServiceWatchMode()
    {
        QFETCH(QByteArray, mode);
        QFETCH(QString, note);
        // Declared first and so destroyed last, after the objects that work in the folder.
        const TemporaryWorkingFolder folder;
        // No state has to arrive over a connection: the test parses one and emits StateReceived
        // itself. Declared before the scheduler that views it, so it also outlives that scheduler.
        RemoteSchedule remote(u"nowhere"_qs, 0);
        Scheduler view{std::make_unique<FakeMoverLauncher>()};
        view.ViewRemote(remote);
        StringGrid grid;
        TaskGrid tasks(grid, view);
        // The raw strings join into one text, then mode and the closing brackets are added. For
        // the polled share the second task ends in "watch":true,"watchMode":"polling-network"}]}.
        // Slots 3 and 4 become rows 1 and 2.
        const std::optional<ScheduleState> state = ParseScheduleState(
            R"({"countdown":"00:10:00","ok":true,"paused":false,"tasks":[)"
            R"({"slot":3,"fileType":"*.a","from":"/f3","to":"/t3"},)"
            R"({"slot":4,"fileType":"*.b","from":"/f4","to":"/t4","watch":true)" +
            mode + "}]}");
        QVERIFY(state);
        emit remote.StateReceived(*state);
        tasks.ShowTasks(0);
        // The first task has no "watch" key and so gets no note, which shows that the mode of one
        // task does not spill over to another.
        QCOMPARE(tasks.RowNoteOf(1, u"English"_qs), QString());
        QCOMPARE(tasks.RowNoteOf(2, u"English"_qs), note);
    }

    // The row of a task whose mover has done nothing for two minutes says so
    // in its tooltip, until that mover ends.
    void stuckRunIsToldInItsRow()
    {
        const TemporaryWorkingFolder folder;
        WriteBytes(ConfigFilePath(), TaskSlot(1, "*.a", "/f1", "/t1") + TaskSlot(2, "*.b", "/f2", "/t2"));
        Scheduler scheduler;
        FakeMoverLauncher *launcher = InstallFakeLauncher(scheduler);
        // The started mover stays running until EndOldest is called, which gives the test time to
        // let it go quiet.
        launcher->HoldRunning = true;
        launcher->ProcessId = 4242;
        qint64 now = 0;
        // The clock reads the local variable now, so two minutes pass by adding to it, without
        // waiting.
        scheduler.Stuck().SetClock([&now] { return now; });
        // Each reading gives the same value, so the mover appears to make no progress between two
        // looks.
        scheduler.Stuck().SetProbe([](qint64) { return std::optional<quint64>(1); });
        StringGrid grid;
        TaskGrid tasks(grid, scheduler);
        scheduler.ReloadTasks();
        tasks.ShowTasks(0);
        QVERIFY(scheduler.RunTaskNow(1));
        // The run has to start before the clock is moved on, and it is the Tick after it that
        // notices the silence. Reaching the limit exactly is already enough.
        now += StuckRuns::QuietLimitMilliseconds;
        scheduler.Tick();
        QCOMPARE(tasks.RowNoteOf(1, u"English"_qs),
                 u"Task 1 has done nothing for two minutes: its mover (process 4242) is stopped, or waits for a folder "
                 "that does not answer. The task does not run again until that mover ends."_qs);
        QCOMPARE(tasks.RowNoteOf(2, u"English"_qs), QString());
        // The note goes when the mover ends; no further Tick is needed.
        launcher->EndOldest({0, false, {}, {}, 0});
        QCOMPARE(tasks.RowNoteOf(1, u"English"_qs), QString());
    }

    void editDialogHoldsItsBoxes_data()
    {
        // The text is added after the [Translations] header, so an empty one leaves the built-in
        // captions in use.
        QTest::addColumn<QByteArray>("translations");
        QTest::newRow("built-in texts") << QByteArray();
        QTest::newRow("long label") << QByteArray("lblMinAge.Caption=Move only the files that nobody changed for at least "
                                                  "this many seconds:\n");
        QTest::newRow("short texts") << QByteArray("lblMinAge.Caption=Age:\ncbKeepBoth.Caption=Keep both\n");
    }
    void editDialogHoldsItsBoxes()
    {
        QFETCH(QByteArray, translations);
        Windows windows({{u"English.ini"_qs, "[Translations]\n" + translations}});
        start(windows, 2);
        key(Qt::Key_Return);
        QWidget *dialog = EditDialog();
        QVERIFY(dialog->isVisible());
        for (const char *name : {"cbEditFileType", "edEditFrom", "edEditTo", "seMinAge", "cbKeepBoth", "btnEditSave"}) {
            const auto *box = EditChild<QWidget>(name);
            // geometry is given in the parent's coordinates and rect in the dialog's own, so the
            // two compare directly for boxes placed in the dialog itself. The name is printed when
            // a box fails.
            QVERIFY2(dialog->rect().contains(box->geometry()), name);
            QVERIFY2(box->width() >= box->minimumSizeHint().width(), name);
        }
        QCOMPARE(EditChild<QLineEdit>("edEditFrom")->width(), EditChild<QLineEdit>("edEditTo")->width());
    }

    // Delete empties the slot; the row goes at once and the rows below move up.
    void deleteClearsTheSlotAndTheRow()
    {
        Windows windows;
        start(windows, 1);
        key(Qt::Key_Delete);
        // The remaining task keeps slot 5; only its row changes, from 2 to 1.
        QCOMPARE(LoadTasks(), (QList<TaskRecord>{{u"*.b"_qs, u"/f5"_qs, u"/t5"_qs, 5}}));
        // The header, one task and the empty row below it make three. After the second delete the
        // header and the empty row are left, which gives two.
        QCOMPARE(m_grid->RowCount(), 3);
        QCOMPARE(Row(m_grid, 1), (QStringList{u"*.b"_qs, u"/f5"_qs, u"/t5"_qs}));
        QCOMPARE(Row(m_grid, 2), (QStringList{QString(), QString(), QString()}));
        // No row is chosen again here: after the first delete the current row holds the task that
        // moved up, and this deletes it.
        MainAction("TaskDelete")->trigger();
        QVERIFY(LoadTasks().isEmpty());
        QCOMPARE(m_grid->RowCount(), 2);
        QCOMPARE(m_grid->FixedRows(), 1);
        FakeMoverLauncher *launcher = InstallFakeLauncher(FrmMain->TaskScheduler());
        MainAction("RunAllNow")->trigger();
        QVERIFY(launcher->Started.isEmpty());
    }

    // A switched-off task stays listed, greyed with an empty check box, and
    // no cycle runs it until it is switched on; Run Now runs it all the same.
    void switchOffAndRunNow()
    {
        Windows windows;
        start(windows, 1);
        FakeMoverLauncher *launcher = InstallFakeLauncher(FrmMain->TaskScheduler());
        MainAction("TaskSwitchOff")->trigger();
        // Switching off adds Enabled=0 to the task's own section and changes nothing else in the
        // file.
        QCOMPARE(ReadBytes(ConfigFilePath()),
                 Interval + TaskSlot(2, "*.a", "/f2", "/t2") + "Enabled=0\n" + TaskSlot(5, "*.b", "/f5", "/t5"));
        QTableWidgetItem *cell = m_grid->item(m_grid->ViewRow(1), 0);
        QCOMPARE(cell->data(Qt::CheckStateRole), QVariant(Qt::Unchecked));
        QCOMPARE(cell->text(), u"*.a"_qs);
        // A task that is switched on has no check state at all, not a checked one, so its cell
        // shows no box.
        QVERIFY(!m_grid->item(m_grid->ViewRow(2), 0)->data(Qt::CheckStateRole).isValid());
        QCOMPARE(m_grid->ColWidths(0), 100);

        // Five ticks use up the five seconds and start one cycle, in which only slot 5 runs.
        for (int tick = 0; tick < 5; ++tick)
            FrmMain->Timer1Timer();
        QCOMPARE(launcher->Started, (QList<QStringList>{{u"/f5"_qs, u"*.b"_qs, u"/t5"_qs}}));
        MainAction("TaskRunNow")->trigger();
        QCOMPARE(launcher->Started.size(), 2);
        QCOMPARE(launcher->Started.at(1).at(0), u"/f2"_qs);
        // Run Now leaves the countdown alone: it still shows the full interval that the cycle
        // before it set.
        QCOMPARE(windows.MainChild<QLabel>("lblInterval")->text(), u"00:00:05"_qs);

        // Still off after Refresh; then switched on again.
        QTest::mouseClick(windows.MainChild<QPushButton>("btnRefreshTask"), Qt::LeftButton);
        QCOMPARE(m_grid->item(m_grid->ViewRow(1), 0)->data(Qt::CheckStateRole), QVariant(Qt::Unchecked));
        // Sets the current row again after Refresh, since the action switches the task of that
        // row.
        m_grid->setCurrentCell(m_grid->ViewRow(1), 0);
        MainAction("TaskSwitchOff")->trigger();
        QVERIFY(!m_grid->item(m_grid->ViewRow(1), 0)->data(Qt::CheckStateRole).isValid());
        QVERIFY(LoadTasks().at(0).Enabled);
        // Emptied so that the count of two below belongs to this cycle alone, with both tasks
        // running again.
        launcher->Started.clear();
        MainAction("RunAllNow")->trigger();
        QCOMPARE(launcher->Started.size(), 2);
    }

    // Undo (Ctrl+Z) takes back the last change of the slots byte for byte:
    // comments, quotes, keys of its own and slot numbers come back.
    void undoRestoresTheFile_data()
    {
        // The values are object names. Three name actions, and btnCleanTask names a button, which
        // the test therefore clicks instead of triggering.
        QTest::addColumn<QString>("change");
        QTest::newRow("delete") << u"TaskDelete"_qs;
        QTest::newRow("switch off") << u"TaskSwitchOff"_qs;
        QTest::newRow("edit") << u"TaskEdit"_qs;
        QTest::newRow("clean task") << u"btnCleanTask"_qs;
    }

    void undoRestoresTheFile()
    {
        QFETCH(QString, change);
        Windows windows;
        // Holds what reading and writing the tasks anew would lose: a comment, CRLF line ends,
        // spaces around an equals sign, a quoted value ending in a space, the extra key Note and
        // the slot numbers 3 and 9. Undo can only match it by bringing back the old bytes.
        const QByteArray stored = "; kept as typed\r\n[Task3]\r\nFileType = \"*.a "
                                  "\"\r\nFrom=/f3\r\nTo=/t3\r\nNote=mine\r\n\r\n"
                                  "[Task9]\r\nFileType=*.b\r\nFrom=/f9\r\nTo=/t9\r\nMinAge=7\r\n";
        WriteBytes(ConfigFilePath(), stored);
        windows.Start();
        m_grid = windows.MainChild<StringGrid>("sgTask");
        m_grid->setCurrentCell(m_grid->ViewRow(1), 0);
        QAction *undo = MainAction("UndoTaskChange");
        QVERIFY(!undo->isEnabled());

        if (change == u"btnCleanTask"_qs) {
            QTest::mouseClick(windows.MainChild<QPushButton>("btnCleanTask"), Qt::LeftButton);
        } else if (change == u"TaskEdit"_qs) {
            MainAction("TaskEdit")->trigger();
            EditChild<QLineEdit>("edEditFrom")->setText(u"/elsewhere"_qs);
            EditChild<QCheckBox>("cbKeepBoth")->setChecked(true);
            saveDespiteWarning(u"\u2022 From is no folder (yet)\n\u2022 To is no folder (yet)\n"_qs);
        } else {
            MainAction(qPrintable(change))->trigger();
        }
        // Makes sure that the change reached the file; otherwise the comparison after Ctrl+Z would
        // hold even if Undo did nothing.
        QVERIFY(ReadBytes(ConfigFilePath()) != stored);
        // Ctrl+Z needs the main window active, and after the Edit dialog closes nothing may have
        // given it back.
        FrmMain->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(FrmMain));
        QTest::keyClick(FrmMain, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(ReadBytes(ConfigFilePath()), stored);
        // There is one step of Undo: once it is used, the action is off again.
        QVERIFY(!undo->isEnabled());
        QCOMPARE(Row(m_grid, 1), (QStringList{u"*.a "_qs, u"/f3"_qs, u"/t3"_qs}));
        QCOMPARE(Row(m_grid, 2), (QStringList{u"*.b"_qs, u"/f9"_qs, u"/t9"_qs}));
        // Not only the file and the grid go back; the list the scheduler runs from has to agree
        // with them.
        QCOMPARE(FrmMain->TaskScheduler().RunList(), LoadTasks());
    }

    // A change made after the one to undo is never lost: Undo refuses and says so.
    void undoKeepsLaterChanges()
    {
        Windows windows;
        start(windows, 1);
        MainAction("TaskDelete")->trigger();
        // Written to the file directly, without the window's own commands. Slot 1 is the lowest
        // free one, as slots 2 and 5 were in use and 2 has just been emptied.
        QCOMPARE(AddTaskToFreeSlot(u"*.n"_qs, u"/n"_qs, u"/m"_qs), 1);
        const QByteArray later = ReadBytes(ConfigFilePath());
        MainAction("UndoTaskChange")->trigger();
        QCOMPARE(ReadBytes(ConfigFilePath()), later);
        QCOMPARE(m_errors->Messages, QStringList{u"Not undone: Config.ini was changed since."_qs});
        // The message was expected, so it is taken out before cleanup looks for any.
        m_errors->Messages.clear();
        QVERIFY(!MainAction("UndoTaskChange")->isEnabled());
    }

    // Pause All stands the countdown still, is stored for the next start and
    // follows a pause from elsewhere (the tray).
    // Preview asks the mover for a dry run of the chosen task, with its
    // options, and lists what the mover said of each file, with the count.
    void previewListsTheDryRun()
    {
        Windows windows;
        start(windows, 1);
        FakeMoverLauncher *launcher = InstallFakeLauncher(FrmMain->TaskScheduler());
        // Fields in a row, with a length that depends on the kind: would-move takes a name and a
        // number, clash a name, left a name and a reason, would-move-as a name, a number and the
        // new name. The first number after done is the count of moves: a.b, the name with the line
        // break and k.b make 3.
        const QByteArrayList records{"run",
                                     "/f2",
                                     "*.a",
                                     "/t2",
                                     "would-move",
                                     "a.b",
                                     "10",
                                     "clash",
                                     "c.b",
                                     "left",
                                     "u.b",
                                     "in-use",
                                     "left",
                                     "n.b",
                                     "too-new",
                                     "would-move",
                                     "line\nbreak.b",
                                     "5",
                                     "would-move-as",
                                     "k.b",
                                     "7",
                                     "k (2).b",
                                     "done",
                                     "3",
                                     "2",
                                     "1",
                                     "0"};
        // The zero byte separates the fields and also closes the last one, which is why a file
        // name may hold a line break. The list shows that break as \n, so each file stays on one
        // line.
        launcher->Output = records.join('\0') + '\0';
        QSignalSpy runs(&FrmMain->TaskScheduler(), &Scheduler::RunFinished);
        MainAction("TaskPreview")->trigger();
        QCOMPARE(launcher->Started, (QList<QStringList>{{u"/f2"_qs, u"*.a"_qs, u"/t2"_qs}}));
        QCOMPARE(launcher->StartedOptions.first().mid(0, 3), (QStringList{u"--dry-run"_qs, u"--records"_qs, u"1"_qs}));
        QVERIFY(launcher->OptionsEnded.first());
        auto *dialog = FrmMain->findChild<QWidget *>(u"FrmPreview"_qs);
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->isVisible()); // the records are read on a thread of their own
        auto *list = dialog->findChild<QListWidget *>(u"lstPreview"_qs);
        QStringList lines;
        for (int i = 0; i < list->count(); ++i)
            lines << list->item(i)->text();
        QCOMPARE(lines, (QStringList{u"a.b: would be moved"_qs,
                                     u"c.b: stays: a different file of that name is in the target folder"_qs,
                                     u"u.b: stays: in use"_qs, u"n.b: stays: changed too recently"_qs,
                                     u"line\\nbreak.b: would be moved"_qs, u"k.b: would be moved as k (2).b"_qs}));
        QCOMPARE(dialog->findChild<QLabel *>(u"lblPreviewCount"_qs)->text(), u"3 file(s) would be moved."_qs);
        QCOMPARE(runs.count(), 0); // a preview is no run of the task
    }

    // Records past what the launcher keeps: the files whose records were kept
    // are listed, and the line under the list gives the count of the dry
    // run's end and says that the list holds only the first files.
    void previewOfMoreRecordsThanKeptSaysSo()
    {
        Windows windows;
        start(windows, 1);
        FakeMoverLauncher *launcher = InstallFakeLauncher(FrmMain->TaskScheduler());
        // The kept output stops in the middle of the name "b.", and OutputEnd takes up at a later
        // place, also inside a field. The cut record is not listed, so a.b is the only line, while
        // the count of 5 comes from the done record in the end part.
        launcher->Output = QByteArrayList{"run", "/f2", "*.a", "/t2", "would-move", "a.b", "10", "would-move", "b."}.join(
            '\0');
        launcher->OutputEnd = QByteArrayList{".b", "3", "done", "5", "0", "0", "0", ""}.join('\0');
        MainAction("TaskPreview")->trigger();
        auto *dialog = FrmMain->findChild<QWidget *>(u"FrmPreview"_qs);
        QTRY_VERIFY(dialog->isVisible());
        auto *list = dialog->findChild<QListWidget *>(u"lstPreview"_qs);
        QCOMPARE(list->count(), 1);
        QCOMPARE(list->item(0)->text(), u"a.b: would be moved"_qs);
        QCOMPARE(dialog->findChild<QLabel *>(u"lblPreviewCount"_qs)->text(),
                 u"5 file(s) would be moved; only the first 1 are listed."_qs);
    }

    // Where the dry run could not look at the folders, the line under the
    // list names the folder that is missing.
    void previewNamesTheMissingFolder_data()
    {
        // The last column is the folder the message has to name. With both missing it is "in",
        // since From is named before To.
        QTest::addColumn<bool>("fromExists");
        QTest::addColumn<bool>("toExists");
        QTest::addColumn<QString>("missing");
        QTest::newRow("From missing") << false << true << u"in"_qs;
        QTest::newRow("To missing") << true << false << u"out"_qs;
        QTest::newRow("both missing") << false << false << u"in"_qs;
        QTest::newRow("none missing") << true << true << QString();
    }

    void previewNamesTheMissingFolder()
    {
        QFETCH(bool, fromExists);
        QFETCH(bool, toExists);
        QFETCH(QString, missing);
        Windows windows;
        // The paths are built after the fixture, so that they lie in the working folder it has set
        // up.
        const QString from = QDir::current().absoluteFilePath(u"in"_qs);
        const QString to = QDir::current().absoluteFilePath(u"out"_qs);
        if (fromExists)
            QDir().mkpath(from);
        if (toExists)
            QDir().mkpath(to);
        WriteBytes(ConfigFilePath(), Interval + TaskSlot(1, "*.a", from.toUtf8(), to.toUtf8()));
        windows.Start();
        m_grid = windows.MainChild<StringGrid>("sgTask");
        m_grid->setCurrentCell(m_grid->ViewRow(1), 0);
        FakeMoverLauncher *launcher = InstallFakeLauncher(FrmMain->TaskScheduler());
        // Holds no file record and no done record, so there is nothing to list or count, and the
        // window explains itself by the folders instead.
        launcher->Output = "run";
        MainAction("TaskPreview")->trigger();
        auto *count = FrmMain->findChild<QLabel *>(u"lblPreviewCount"_qs);
        QTRY_VERIFY(count->isVisible());
        QCOMPARE(count->text(), missing.isEmpty() ? u"The preview could not look at the folders."_qs
                                                  : u"The preview could not look at the folders: %1 does not exist."_qs.arg(
                                                        QDir::current().absoluteFilePath(missing)));
    }

    // In an open menu a letter takes its entry, in every language: the
    // first free letter of the English caption.
    void menuEntriesAnswerTheirLetters()
    {
        // The translated captions start with other letters than the English ones, yet "Alles
        // jetzt" still answers R and "Weg" still answers D.
        Windows windows({{u"Zz.ini"_qs, "[Translations]\nRunAllNow.Caption=Alles jetzt\nTaskDelete.Caption=Weg\n"}});
        start(windows, 1);
        QVERIFY(QTest::qWaitForWindowExposed(FrmMain));
        FakeMoverLauncher *launcher = InstallFakeLauncher(FrmMain->TaskScheduler());
        QTest::keyClick(FrmMain, Qt::Key_L, Qt::AltModifier);
        auto *languages = FrmMain->findChild<QMenu *>(u"Language"_qs);
        QTRY_VERIFY(languages->isVisible());
        QTest::keyClick(languages, Qt::Key_Z);
        QCOMPARE(FrmMain->CurrentLanguage(), u"Zz"_qs);

        QTest::keyClick(FrmMain, Qt::Key_T, Qt::AltModifier);
        auto *tasks = FrmMain->findChild<QMenu *>(u"TasksMenu"_qs);
        QTRY_VERIFY(tasks->isVisible());
        QTest::keyClick(tasks, Qt::Key_R);
        // The letter does both things at once: it closes the menu and runs the entry, here both
        // tasks.
        QVERIFY(!tasks->isVisible());
        QCOMPARE(launcher->Started.size(), 2);

        key(Qt::Key_Menu);
        auto *taskMenu = FrmMain->findChild<QMenu *>(u"TaskMenu"_qs);
        QVERIFY(taskMenu->isVisible());
        QTest::keyClick(taskMenu, Qt::Key_D);
        QVERIFY(!taskMenu->isVisible());
        QCOMPARE(LoadTasks().size(), 1);
    }

    // Cancel closes Edit and stores nothing; the next Edit shows the stored task.
    void editCancelStoresNothing()
    {
        Windows windows;
        start(windows, 2);
        const QByteArray before = ReadBytes(ConfigFilePath());
        key(Qt::Key_Return);
        EditChild<QComboBox>("cbEditFileType")->setCurrentText(u"*.MKV"_qs);
        QTest::mouseClick(EditChild<QPushButton>("btnEditCancel"), Qt::LeftButton);
        QVERIFY(!EditDialog()->isVisible());
        QCOMPARE(ReadBytes(ConfigFilePath()), before);
        QCOMPARE(Row(m_grid, 2), (QStringList{u"*.b"_qs, u"/f5"_qs, u"/t5"_qs}));
        // Opened again, the dialog must read the stored task and not show the type that was typed
        // before Cancel.
        key(Qt::Key_Return);
        QCOMPARE(EditChild<QComboBox>("cbEditFileType")->currentText(), u"*.b"_qs);
    }

    void pauseAll()
    {
        Windows windows;
        start(windows, 1);
        QAction *pause = MainAction("PauseAll");
        pause->trigger();
        QVERIFY(FrmMain->TaskScheduler().IsPaused());
        QVERIFY(StoredPaused());
        // A tick while paused takes nothing off the countdown, so the label keeps the full five
        // seconds.
        FrmMain->Timer1Timer();
        QCOMPARE(windows.MainChild<QLabel>("lblInterval")->text(), u"00:00:05"_qs);
        // A second Start stands for the next start of the program, where the pause can only come
        // from what was stored.
        windows.Start();
        QVERIFY(FrmMain->TaskScheduler().IsPaused());
        QVERIFY(MainAction("PauseAll")->isChecked());
        // Set on the scheduler and not through the action, as the tray would do it; the action's
        // check mark has to follow.
        FrmMain->TaskScheduler().SetPaused(false);
        QVERIFY(!MainAction("PauseAll")->isChecked());
    }
};

// The class with Q_OBJECT stands in this source file, so the moc output has to be included after
// it; without that line the test does not link.
QTEST_MAIN(TaskControlsTest)
#include "tst_TaskControls.moc"
