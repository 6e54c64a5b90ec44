/*
 * Drives the countdown, the scheduler and the movers, and compares captions, signals and started
 * movers with fixed expectations. Most tests write a settings file into a temporary working
 * folder, build a scheduler, load its run list with ReloadTasks and then step time by calling
 * Tick, so that no real second has to pass. A tick that ends the countdown starts the movers, and
 * what became of a run comes back as a RunResult in the RunFinished signal. Scheduling rules are
 * checked against a fake launcher that records its starts, while a few tests run the real mover
 * from the "bin" folder beside the test's own folder and wait for its results. Settings on disk
 * and the loaded run list are separate states, so the order of writing, loading and ticking
 * matters throughout.
 */
#include "core/platform/ProcessWork.h"
#include "core/platform/ProgramFolder.h"
#include "core/scheduling/Countdown.h"
#include "core/scheduling/PreviewReader.h"
#include "core/scheduling/RunReport.h"
#include "core/scheduling/Scheduler.h"
#include "core/settings/IniHelper.h"
#include "core/settings/TaskSlots.h"

#include "FakeMoverLauncher.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

namespace {

// Runs ticks until a cycle is due; the number of ticks it took.
int TicksUntilCycle(QString &caption, int limit)
{
    // The caption is both input and output: it carries the countdown from tick to tick, and after
    // a cycle it holds the reset value, so a second call measures the next period.
    for (int tick = 1; tick <= limit; ++tick) {
        const CountdownStep step = AdvanceCountdown(caption);
        caption = step.Caption;
        // Ticks count from 1 and the tick that runs the cycle is included: "00:00:02" gives 2.
        if (step.RunCycle)
            return tick;
    }
    // No real count is negative, so a cycle that comes later than the limit fails the caller's
    // comparison.
    return -1;
}

} // namespace

// Qt Test calls the private slots in turn and runs a slot once per row of the slot with the same
// name and "_data". Where a test has both, the working folder is declared before the scheduler, so
// the scheduler is destroyed while the folder still exists.
class MovingTest : public QObject {
    Q_OBJECT

private slots:
    void firstTick_data()
    {
        // An empty config means that the test writes no settings file, so those rows run on the
        // default interval of ten minutes.
        QTest::addColumn<QByteArray>("config");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("afterTick");
        QTest::addColumn<bool>("cycle");
        QTest::newRow("default") << QByteArray() << "00:10:00"
                                 << "00:09:59" << false;
        // The tick that uses up the last second shows the stored interval again instead of
        // "00:00:00", and that tick is the one that runs the cycle.
        QTest::newRow("one second") << QByteArray("[Interval]\nHour=00\nMinute=00\nSecond=01\n") << "00:00:01"
                                    << "00:00:01" << true;
        // Zero is not the end of a countdown but the start of a day: the tick steps back over
        // midnight and runs no cycle.
        QTest::newRow("zero wraps") << QByteArray() << "00:00:00"
                                    << "23:59:59" << false;
        QTest::newRow("one-digit hour") << QByteArray() << "5:10:00"
                                        << "05:09:59" << false;
        // Hours are not limited to a clock's 23, so 48:00:00 simply loses one second.
        QTest::newRow("48 hours") << QByteArray() << "48:00:00"
                                  << "47:59:59" << false;
        // This gives the same caption as the zero row, but by plain subtraction: 86400 seconds
        // less one.
        QTest::newRow("24 hours") << QByteArray() << "24:00:00"
                                  << "23:59:59" << false;
        // A caption that cannot be read is replaced by the stored interval as it is, with no
        // second taken off and no cycle. The empty stored hour counts as 00 and the absent minute
        // as its default 10.
        QTest::newRow("empty hour recovers") << QByteArray("[Interval]\nHour=\n") << ":10:00"
                                             << "00:10:00" << false;
        // Stored parts fall back one by one: "ab" and 75 become 00, while the readable minute 05
        // is kept.
        QTest::newRow("word hour recovers") << QByteArray("[Interval]\nHour=ab\nMinute=05\nSecond=75\n") << "ab:05:75"
                                            << "00:05:00" << false;
        // Leading zeros do not make a part unreadable: this is 48:01:05, and one second less is
        // 48:01:04.
        QTest::newRow("three-digit parts") << QByteArray() << "00048:001:005"
                                           << "48:01:04" << false;
        // The caption "x" forces a read of the stored interval, which shows that a stored "005" is
        // taken as 5 minutes.
        QTest::newRow("three-digit stored minute") << QByteArray("[Interval]\nMinute=005\n") << "x"
                                                   << "00:05:00" << false;
        // 60 is out of range in both places: the caption is given up for the stored interval, and
        // the stored minute for its default 10.
        QTest::newRow("minute 60 unreadable") << QByteArray("[Interval]\nMinute=60\n") << "00:60:00"
                                              << "00:10:00" << false;
    }

    void firstTick()
    {
        QFETCH(QByteArray, config);
        QFETCH(QString, caption);
        QFETCH(QString, afterTick);
        QFETCH(bool, cycle);
        // Must come before the write below, so that the settings go to this test's own folder.
        TemporaryWorkingFolder folder;
        if (!config.isEmpty())
            WriteBytes(ConfigFilePath(), config);
        const CountdownStep step = AdvanceCountdown(caption);
        QCOMPARE(step.Caption, afterTick);
        QCOMPARE(step.RunCycle, cycle);
    }

    void cyclePeriods_data()
    {
        QTest::addColumn<QByteArray>("config");
        QTest::addColumn<int>("period");
        // The default interval of 10 minutes is 10 * 60 = 600 ticks.
        QTest::newRow("ten minutes") << QByteArray() << 600;
        QTest::newRow("one second") << QByteArray("[Interval]\nHour=00\nMinute=00\nSecond=01\n") << 1;
        // The first tick wraps to 23:59:59, which is 86399 seconds, and 86399 more ticks use those
        // up: 86400 in total.
        QTest::newRow("zero is a day") << QByteArray("[Interval]\nHour=00\nMinute=00\nSecond=00\n") << 86400;
        QTest::newRow("48 hours") << QByteArray("[Interval]\nHour=48\nMinute=00\nSecond=00\n") << 48 * 3600;
    }

    // From the stored interval, the first cycle and each one after come after exactly one period.
    void cyclePeriods()
    {
        QFETCH(QByteArray, config);
        QFETCH(int, period);
        TemporaryWorkingFolder folder;
        if (!config.isEmpty())
            WriteBytes(ConfigFilePath(), config);
        QString caption = LoadIntervalText();
        // With the period as the limit, a late cycle gives -1 and an early one a smaller number,
        // so only the exact tick passes.
        QCOMPARE(TicksUntilCycle(caption, period), period);
        // The reset has to leave the full interval in the caption, or the second period measured
        // below would start short.
        QCOMPARE(caption, LoadIntervalText());
        QCOMPARE(TicksUntilCycle(caption, period), period);
    }

    void newIntervalShowsAtTheNextReset()
    {
        TemporaryWorkingFolder folder;
        // This caption is set by hand and does not match the stored interval, which is still the
        // default at this point.
        QString caption = u"00:00:03"_qs;
        caption = AdvanceCountdown(caption).Caption;
        WriteBytes(ConfigFilePath(), "[Interval]\nHour=00\nMinute=00\nSecond=30\n");
        // Saving 30 seconds leaves the running countdown alone: it still shows the 2 seconds left
        // after the first tick.
        QCOMPARE(caption, u"00:00:02"_qs);
        // From 00:00:02 one tick gives 00:00:01 and the next runs the cycle. Only that reset reads
        // the file again and brings in the 30 seconds.
        QCOMPARE(TicksUntilCycle(caption, 5), 2);
        QCOMPARE(caption, u"00:00:30"_qs);
    }

    // A saved interval waits for the next reset, or starts at once when asked.
    void waitingIntervalStartsAtResetOrNow()
    {
        TemporaryWorkingFolder folder;
        WriteBytes(ConfigFilePath(), "[Interval]\nHour=00\nMinute=00\nSecond=03\n");
        Scheduler scheduler;
        InstallFakeLauncher(scheduler);
        // The spy is attached after the scheduler was built, so it counts only the intervals that
        // start from here on.
        QSignalSpy started(&scheduler, &Scheduler::IntervalStarted);
        // An empty text means that nothing waits: the countdown already runs on the stored 3
        // seconds.
        QCOMPARE(scheduler.WaitingInterval(), QString());
        // With nothing waiting, the call changes nothing and says so by returning false.
        QVERIFY(!scheduler.StartNewInterval());
        scheduler.Tick();
        // The digit "7" is stored as given but reported in the countdown's two-digit form. The
        // countdown stands at 00:00:02 here.
        SaveInterval(u"00"_qs, u"00"_qs, u"7"_qs);
        QCOMPARE(scheduler.WaitingInterval(), u"00:00:07"_qs);
        scheduler.Tick();
        QCOMPARE(scheduler.CountdownText(), u"00:00:01"_qs);
        QCOMPARE(started.size(), 0);
        // At the reset the countdown takes it and nothing waits any more.
        scheduler.Tick();
        QCOMPARE(started.size(), 1);
        QCOMPARE(scheduler.WaitingInterval(), QString());
        SaveInterval(u"00"_qs, u"01"_qs, u"00"_qs);
        // Starting at once does not wait for the reset: the countdown jumps to the full new minute
        // and the signal is sent a second time.
        QVERIFY(scheduler.StartNewInterval());
        QCOMPARE(scheduler.CountdownText(), u"00:01:00"_qs);
        QCOMPARE(started.size(), 2);
        QCOMPARE(scheduler.WaitingInterval(), QString());
        // The same length written in other digits is no new interval.
        SaveInterval(u"0"_qs, u"1"_qs, u"0"_qs);
        // Intervals are compared by length and not by text, so "0", "1", "0" equals the running
        // 00:01:00.
        QCOMPARE(scheduler.WaitingInterval(), QString());
    }

    void storedTasksDifferUntilReloaded()
    {
        TemporaryWorkingFolder folder;
        WriteBytes(ConfigFilePath(), TaskSlot(2, "*.a"));
        Scheduler scheduler;
        // A new scheduler has an empty run list until it is told to load, so one stored task is
        // already a difference.
        QVERIFY(scheduler.StoredTasksDiffer());
        scheduler.ReloadTasks();
        QVERIFY(!scheduler.StoredTasksDiffer());
        AddTaskToFreeSlot(u"*.new"_qs, u"/n"_qs, u"/m"_qs);
        QVERIFY(scheduler.StoredTasksDiffer());
        scheduler.ReloadTasks();
        QVERIFY(!scheduler.StoredTasksDiffer());
        QVERIFY(ClearAllTasks());
        // Clearing the stored tasks does not touch the loaded list. The two agree again only once
        // ClearRunList empties that as well.
        QVERIFY(scheduler.StoredTasksDiffer());
        scheduler.ClearRunList();
        QVERIFY(!scheduler.StoredTasksDiffer());
    }

    // Each cycle starts one mover per task of the run list, in its order; a
    // task in two slots is two tasks.
    void cycleStartsOneMoverPerTask()
    {
        TemporaryWorkingFolder folder;
        // The slots have gaps (1, 4, 7), and slots 1 and 4 hold the same texts, so merging equal
        // tasks would show as a missing start.
        WriteBytes(ConfigFilePath(), "[Interval]\nHour=00\nMinute=00\nSecond=02\n" + TaskSlot(1, "*.a", "/f1", "/t1") +
                                         TaskSlot(4, "*.a", "/f1", "/t1") + TaskSlot(7, "*.c", "/f7", "/t7"));
        Scheduler scheduler;
        FakeMoverLauncher *launcher = InstallFakeLauncher(scheduler);
        QSignalSpy countdown(&scheduler, &Scheduler::CountdownChanged);
        QSignalSpy results(&scheduler, &Scheduler::RunFinished);
        scheduler.ReloadTasks();
        scheduler.Tick();
        QVERIFY(launcher->Started.isEmpty());
        scheduler.Tick();
        QCOMPARE(scheduler.CountdownText(), u"00:00:02"_qs);
        // Both ticks report a caption: the first 00:00:01, the second the reset value 00:00:02.
        QCOMPARE(countdown.size(), 2);
        QCOMPARE(countdown.at(0).at(0).toString(), u"00:00:01"_qs);
        // A recorded start lists source folder, file type and target folder, whereas TaskSlot
        // takes the file type first.
        QCOMPARE(launcher->Started, (QList<QStringList>{{u"/f1"_qs, u"*.a"_qs, u"/t1"_qs},
                                                        {u"/f1"_qs, u"*.a"_qs, u"/t1"_qs},
                                                        {u"/f7"_qs, u"*.c"_qs, u"/t7"_qs}}));
        // No event loop runs in this test, so the results must have arrived within Tick itself:
        // the fake ends its runs at once unless told to hold them.
        QCOMPARE(results.size(), 3);
        const auto last = results.at(2).at(0).value<RunResult>();
        QCOMPARE(last.Task.Slot, 7);
        QCOMPARE(last.Kind, RunResult::Outcome::Ended);
        QCOMPARE(last.Exit.ExitCode, 0);
        QCOMPARE(last.Exit.Output, QByteArray("0 file(s) moved.\n"));
    }

    // A switched-off task is passed over by the cycle and runs again once it is
    // switched on; a task's minimum age and keeping both reach its mover as options.
    void switchedOffTasksAreNotRun()
    {
        TemporaryWorkingFolder folder;
        // The keys after the last TaskSlot belong to that slot's section, so the minimum age and
        // the clash rule apply to task 2 only.
        WriteBytes(ConfigFilePath(), "[Interval]\nHour=00\nMinute=00\nSecond=01\n" + TaskSlot(1, "*.a", "/f1", "/t1") +
                                         TaskSlot(2, "*.b", "/f2", "/t2") + "MinAge=30\nOnClash=KeepBoth\n");
        QVERIFY(SetTaskEnabled(1, false));
        Scheduler scheduler;
        FakeMoverLauncher *launcher = InstallFakeLauncher(scheduler);
        scheduler.ReloadTasks();
        // A switched-off task stays in the run list; it is passed over when a cycle starts and not
        // when the list is loaded.
        QCOMPARE(scheduler.RunList().size(), 2);
        scheduler.Tick();
        QCOMPARE(launcher->Started, (QList<QStringList>{{u"/f2"_qs, u"*.b"_qs, u"/t2"_qs}}));
        QCOMPARE(launcher->StartedOptions, (QList<QStringList>{{u"--keep-both"_qs, u"--min-age"_qs, u"30"_qs}}));
        QCOMPARE(launcher->OptionsEnded, QList<bool>{true});
        // Running the whole list by hand passes over switched-off tasks too: one more start makes
        // 2, where running both would make 3.
        scheduler.RunNow();
        QCOMPARE(launcher->Started.size(), 2);

        QVERIFY(SetTaskEnabled(1, true));
        QSignalSpy changed(&scheduler, &Scheduler::RunListChanged);
        scheduler.ReloadTasks();
        // Switching a task on counts as a change of the run list, although its texts stay the
        // same.
        QCOMPARE(changed.size(), 1);
        // Both records are emptied so that the comparisons below see only the cycle with both
        // tasks switched on.
        launcher->Started.clear();
        launcher->StartedOptions.clear();
        scheduler.Tick();
        QCOMPARE(launcher->Started,
                 (QList<QStringList>{{u"/f1"_qs, u"*.a"_qs, u"/t1"_qs}, {u"/f2"_qs, u"*.b"_qs, u"/t2"_qs}}));
        // Task 1 has neither a minimum age nor a clash rule, so its mover gets no options.
        QCOMPARE(launcher->StartedOptions.first(), QStringList());
    }

    // Run now starts one task, switched off or not, and leaves the countdown.
    void runOneTaskNow()
    {
        TemporaryWorkingFolder folder;
        // "Enabled=0" follows slot 3 and so switches off that task, the one that is then run by
        // hand.
        WriteBytes(ConfigFilePath(), "[Interval]\nHour=00\nMinute=00\nSecond=05\n" + TaskSlot(3, "*.a", "/f3", "/t3") +
                                         "Enabled=0\n" + TaskSlot(4, "*.b", "/f4", "/t4"));
        Scheduler scheduler;
        FakeMoverLauncher *launcher = InstallFakeLauncher(scheduler);
        scheduler.ReloadTasks();
        scheduler.Tick();
        QVERIFY(scheduler.RunTaskNow(3));
        // Slot 5 is not in the run list: the call returns false, and the single start below shows
        // that nothing ran for it.
        QVERIFY(!scheduler.RunTaskNow(5));
        QCOMPARE(launcher->Started, (QList<QStringList>{{u"/f3"_qs, u"*.a"_qs, u"/t3"_qs}}));
        // One tick took 5 seconds to 4, and the run by hand took nothing off and caused no reset.
        QCOMPARE(scheduler.CountdownText(), u"00:00:04"_qs);
    }

    // The run list is what was loaded last: added tasks wait for a reload,
    // cleared ones stop at once; an empty list only resets the countdown.
    void runListChangesOnlyOnReload()
    {
        TemporaryWorkingFolder folder;
        WriteBytes(ConfigFilePath(), "[Interval]\nHour=00\nMinute=00\nSecond=01\n" + TaskSlot(2, "*.a"));
        Scheduler scheduler;
        FakeMoverLauncher *launcher = InstallFakeLauncher(scheduler);
        // Nothing has been loaded yet, so this cycle starts no mover although the file holds a
        // task.
        scheduler.Tick();
        QVERIFY(launcher->Started.isEmpty());
        scheduler.ReloadTasks();
        AddTaskToFreeSlot(u"*.new"_qs, u"/n"_qs, u"/m"_qs);
        scheduler.Tick();
        // The added task is stored but not loaded, so the cycle starts only the old one. After the
        // reload both run, which makes 1 + 2 = 3 starts.
        QCOMPARE(launcher->Started.size(), 1);
        scheduler.ReloadTasks();
        scheduler.Tick();
        QCOMPARE(launcher->Started.size(), 3);
        scheduler.ClearRunList();
        scheduler.Tick();
        QCOMPARE(launcher->Started.size(), 3);
        QCOMPARE(scheduler.CountdownText(), u"00:00:01"_qs);
        // Clearing the run list leaves the settings alone: the stored task and the added one are
        // both still there.
        QCOMPARE(LoadTasks().size(), 2);
    }

    // The service's rule: each reset reloads the run list first, so edits of
    // the settings file need no Refresh.
    void reloadAtResetFollowsTheSettingsFile()
    {
        TemporaryWorkingFolder folder;
        WriteBytes(ConfigFilePath(), "[Interval]\nHour=00\nMinute=00\nSecond=02\n" + TaskSlot(1, "*.a"));
        Scheduler scheduler;
        FakeMoverLauncher *launcher = InstallFakeLauncher(scheduler);
        scheduler.SetReloadAtReset(true);
        QSignalSpy changes(&scheduler, &Scheduler::RunListChanged);
        scheduler.Tick();
        // The first tick goes from 2 seconds to 1 and is no reset, so the list is still empty.
        QVERIFY(scheduler.RunList().isEmpty());
        QVERIFY(AddTaskToFreeSlot(u"*.b"_qs, u"/b"_qs, u"/c"_qs) > 0);
        scheduler.Tick();
        // The reset loads before it starts, so the very first cycle already runs both tasks,
        // including the one added a moment ago.
        QCOMPARE(launcher->Started.size(), 2);
        QCOMPARE(changes.size(), 1);
        scheduler.Tick();
        scheduler.Tick();
        QCOMPARE(launcher->Started.size(), 4);
        // The second reset loads the same two tasks again. A reload that changes nothing sends no
        // signal, though it still starts both movers.
        QCOMPARE(changes.size(), 1);
    }

    // A task whose mover still runs is not started again; it starts at the
    // first cycle after its mover ended. Every case is a result.
    void runningTaskIsNotStartedTwice()
    {
        TemporaryWorkingFolder folder;
        WriteBytes(ConfigFilePath(), "[Interval]\nHour=00\nMinute=00\nSecond=01\n" + TaskSlot(1, "*.a") + TaskSlot(2, "*.b"));
        Scheduler scheduler;
        FakeMoverLauncher *launcher = InstallFakeLauncher(scheduler);
        // Held movers stay running until EndOldest or Stop ends them, so the next tick meets tasks
        // that are still busy.
        launcher->HoldRunning = true;
        QSignalSpy results(&scheduler, &Scheduler::RunFinished);
        scheduler.ReloadTasks();
        scheduler.Tick();
        QCOMPARE(launcher->Started.size(), 2);
        QCOMPARE(scheduler.RunningCount(), 2);
        scheduler.Tick();
        QCOMPARE(launcher->Started.size(), 2);
        // The first tick gave no results, because its movers have not ended; both of these come
        // from the second tick's refused starts.
        QCOMPARE(results.size(), 2);
        for (const QList<QVariant> &result : results)
            QCOMPARE(result.at(0).value<RunResult>().Kind, RunResult::Outcome::StillRunning);

        // The exit's fields are exit code, crashed, output, errors and discarded bytes. The oldest
        // run is that of task 1.
        launcher->EndOldest({1, false, {}, "b.a: it exists in the target folder\n", 0});
        QCOMPARE(results.size(), 3);
        const auto ended = results.at(2).at(0).value<RunResult>();
        QCOMPARE(ended.Task.FileType, u"*.a"_qs);
        QCOMPARE(ended.Exit.ExitCode, 1);
        QVERIFY(ended.Started <= ended.Finished);
        scheduler.Tick();
        // Task 1 is free again and gets the third start, while task 2 is still held and reports
        // StillRunning once more.
        QCOMPARE(launcher->Started.size(), 3);
        QCOMPARE(launcher->Started.last().at(1), u"*.a"_qs);
        QCOMPARE(results.last().at(0).value<RunResult>().Task.FileType, u"*.b"_qs);

        // With no time to wait, the two movers still held are ended at once, and their runs are
        // reported as crashed rather than dropped.
        scheduler.Stop(std::chrono::milliseconds(0));
        QCOMPARE(scheduler.RunningCount(), 0);
        QVERIFY(results.last().at(0).value<RunResult>().Exit.Crashed);
    }

    // A mover that cannot start is a result, and the next cycle tries again;
    // Run Now starts a cycle without touching the countdown.
    void startFailureIsReportedAndRetried()
    {
        TemporaryWorkingFolder folder;
        WriteBytes(ConfigFilePath(), TaskSlot(1, "*.a"));
        Scheduler scheduler;
        FakeMoverLauncher *launcher = InstallFakeLauncher(scheduler);
        launcher->RefuseWith = u"no such program"_qs;
        QSignalSpy results(&scheduler, &Scheduler::RunFinished);
        scheduler.ReloadTasks();
        // No interval is stored, so this tick only goes from 00:10:00 to 00:09:59 and starts
        // nothing. The one result below comes from RunNow.
        scheduler.Tick();
        scheduler.RunNow();
        QCOMPARE(results.size(), 1);
        const auto failed = results.at(0).at(0).value<RunResult>();
        QCOMPARE(failed.Kind, RunResult::Outcome::NotStarted);
        QCOMPARE(failed.Problem, u"no such program"_qs);
        // A failed start must not leave the task marked as running, or the retry would be refused
        // as StillRunning.
        QCOMPARE(scheduler.RunningCount(), 0);
        launcher->RefuseWith.clear();
        scheduler.RunNow();
        QCOMPARE(launcher->Started.size(), 1);
        // Two runs by hand later the caption is still the one left by the single tick.
        QCOMPARE(scheduler.CountdownText(), u"00:09:59"_qs);
    }

    // Task texts that a shell would run as commands reach the mover as plain
    // arguments through the scheduler's own launcher: nothing runs and nothing
    // is written outside the target.
    void injectedTextsRunNothing_data()
    {
        // The suffixes are added to the folder names "src" and "dst", so the texts are tried as
        // real folders as well as file types.
        QTest::addColumn<QString>("fileType");
        QTest::addColumn<QString>("fromSuffix");
        QTest::addColumn<QString>("toSuffix");
        QTest::newRow("semicolons") << "\"; touch PWNED; \""
                                    << ""
                                    << "";
        QTest::newRow("command substitution") << "$(touch PWNED)"
                                              << "$(touch PWNED)"
                                              << "";
        QTest::newRow("backticks") << "`touch PWNED`"
                                   << ""
                                   << "`touch PWNED`";
        QTest::newRow("ampersand") << "*.x & del *"
                                   << "\" & del \""
                                   << "";
        QTest::newRow("ampersand in a folder name") << "*.x & del *"
                                                    << " & del x"
                                                    << " & del x";
        QTest::newRow("quotes") << "\"*.x\""
                                << "'"
                                << "\"";
        QTest::newRow("newline") << "*.x\ntouch PWNED"
                                 << "\ntouch PWNED"
                                 << "";
        // A file type that begins with a dash could be taken for an option by the mover rather
        // than by a shell.
        QTest::newRow("leading dash") << "-rf"
                                      << ""
                                      << "";
        QTest::newRow("plain") << "*.x"
                               << ""
                               << "";
    }

    void injectedTextsRunNothing()
    {
        QFETCH(QString, fileType);
        QFETCH(QString, fromSuffix);
        QFETCH(QString, toSuffix);
        TemporaryWorkingFolder folder;
        QDir root(folder.Path());
        const QString from = folder.FilePath(u"src"_qs) + fromSuffix;
        const QString to = folder.FilePath(u"dst"_qs) + toSuffix;
        if (QSysInfo::productType() == u"windows"_qs &&
            QString(fromSuffix + toSuffix).contains(QRegularExpression(QStringLiteral("[\"\n]"))))
            QSKIP("Windows names cannot hold quotes or line breaks");
        QVERIFY(root.mkpath(from) && root.mkpath(to));
        WriteBytes(from + u"/a.x"_qs, "data");
        // Given to the run list itself: the settings file refuses some of these texts, a newline among them.
        WriteBytes(ConfigFilePath(), TaskSlot(1, "*.x"));
        // Listed after the folders and the settings file are made, so that any later difference
        // comes from the run.
        const QStringList before = root.entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

        // The real movers lie in the "bin" folder beside the test's folder. The object is named so
        // that it lives to the end of the test and not just of this line.
        const ProgramFolderOverride movers(QCoreApplication::applicationDirPath() + u"/../bin"_qs);
        Scheduler scheduler;
        QSignalSpy results(&scheduler, &Scheduler::RunFinished);
        scheduler.ReloadTasks();
        const TaskRecord task{fileType, from, to, 1};
        // The task carries slot 1 and so takes the place of the stored "*.x" task, without passing
        // through the settings file.
        scheduler.UpdateTask(task);
        // Makes sure that the run really uses the difficult texts; a list that still held "*.x"
        // would prove nothing.
        QCOMPARE(scheduler.RunList(), QList<TaskRecord>{task});
        scheduler.RunNow();
        // The mover is a real process, so its result needs the event loop, which this check keeps
        // running while it waits.
        QTRY_COMPARE_WITH_TIMEOUT(results.size(), 1, 30000);
        QCOMPARE(results.at(0).at(0).value<RunResult>().Kind, RunResult::Outcome::Ended);
        QCOMPARE(root.entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
        QVERIFY(!QFile::exists(folder.FilePath(u"PWNED"_qs)));
        const QStringList arrived = QDir(to).entryList(QDir::Files);
        // Whether the odd file type matches a.x is left open. The target may hold that file or
        // nothing, but no other file.
        QVERIFY(arrived.isEmpty() || arrived == QStringList{u"a.x"_qs});
    }

    // Folders whose names look like the mover's options are folders all the same.
    void optionLikeFolderNamesAreFolders()
    {
        TemporaryWorkingFolder folder;
        QDir root(folder.Path());
        QVERIFY(root.mkpath(u"--min-age"_qs) && root.mkpath(u"--records"_qs));
        WriteBytes(folder.FilePath(u"--min-age/a.x"_qs), "data");

        QProcess mover;
        mover.setWorkingDirectory(folder.Path());
        // The arguments are built as for a scheduled run but started directly, so the test sees
        // how the mover itself reads them. Both folder names are relative and depend on the
        // working directory set above.
        mover.start(QCoreApplication::applicationDirPath() + u"/../bin/tovrane-move"_qs,
                    MoveArguments({u"*.x"_qs, u"--min-age"_qs, u"--records"_qs, 1}));
        QVERIFY(mover.waitForFinished(30000));
        QCOMPARE(mover.exitCode(), 0);
        QCOMPARE(QDir(folder.FilePath(u"--records"_qs)).entryList(QDir::Files), QStringList{u"a.x"_qs});
    }

    // One log line per run and per problem; names cannot split a line.
    void runReportLines_data()
    {
        // The outcome travels as an int and is cast back to the enum in the test.
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<bool>("crashed");
        QTest::addColumn<QByteArray>("errors");
        QTest::addColumn<QStringList>("lines");
        // The doubled backslash is deliberate: the folder name holds a real line break, and the
        // report must show it as the two characters \n.
        const QString task = u"Task 4 (*.MP4 from /in\\nfake to /out): "_qs;
        QTest::newRow("moved") << int(RunResult::Outcome::Ended) << 0 << false << QByteArray()
                               << QStringList{task + u"2 file(s) moved."_qs};
        // Two problems give two extra lines after the summary. The blank line between them is
        // dropped, and the escape character is written out as \x1b so that it cannot act on a
        // terminal.
        QTest::newRow("some failed") << int(RunResult::Outcome::Ended) << 1 << false
                                     << QByteArray("x.MP4: exists\n\ny\x1b[2J.MP4: exists\n")
                                     << QStringList{task + u"2 file(s) moved. (exit status 1)"_qs,
                                                    u"Task 4: x.MP4: exists"_qs, u"Task 4: y\\x1b[2J.MP4: exists"_qs};
        QTest::newRow("stopped") << int(RunResult::Outcome::Ended) << -1 << true << QByteArray()
                                 << QStringList{task + u"the mover was stopped before it ended"_qs};
        QTest::newRow("not started") << int(RunResult::Outcome::NotStarted) << -1 << false << QByteArray()
                                     << QStringList{task + u"the mover could not be started: gone"_qs};
        QTest::newRow("still running") << int(RunResult::Outcome::StillRunning) << -1 << false << QByteArray()
                                       << QStringList{task +
                                                      u"not started again, its mover from an earlier run still runs"_qs};
    }

    void runReportLines()
    {
        QFETCH(int, kind);
        QFETCH(int, exitCode);
        QFETCH(bool, crashed);
        QFETCH(QByteArray, errors);
        QFETCH(QStringList, lines);
        RunResult result;
        result.Task = {u"*.MP4"_qs, u"/in\nfake"_qs, u"/out"_qs, 4};
        result.Kind = RunResult::Outcome(kind);
        // Set for all rows, but only the row whose mover was not started expects to see it in its
        // line.
        result.Problem = u"gone"_qs;
        // A crashed mover leaves no summary, so the output is empty in that case. The last field,
        // 0, means that nothing was cut off.
        result.Exit = {exitCode, crashed, crashed ? QByteArray() : QByteArray("2 file(s) moved.\n"), errors, 0};
        QCOMPARE(RunReportLines(result), lines);
    }

    // The real mover: its exit status and both outputs come back as the
    // result; a mover that cannot be found is a start failure.
    void processLauncherCollectsTheOutcome()
    {
        TemporaryWorkingFolder folder;
        QDir root(folder.Path());
        QVERIFY(root.mkpath(u"src"_qs) && root.mkpath(u"dst"_qs));
        WriteBytes(folder.FilePath(u"src/one.dat"_qs), "1");
        // The relative folders are found from the working folder. Task 2 names a source that was
        // never made, to get a failing run beside a good one.
        WriteBytes(ConfigFilePath(), TaskSlot(1, "*.dat", "src", "dst") + TaskSlot(2, "*.dat", "missing", "dst"));
        SetProgramFolder(QCoreApplication::applicationDirPath() + u"/../bin"_qs);
        // No launcher is installed here, so the scheduler uses its own, which starts real
        // processes.
        Scheduler scheduler;
        QSignalSpy results(&scheduler, &Scheduler::RunFinished);
        scheduler.ReloadTasks();
        scheduler.RunNow();
        QCOMPARE(scheduler.RunningCount(), 2);
        QTRY_COMPARE_WITH_TIMEOUT(results.size(), 2, 20000);
        QList<RunResult> bySlot;
        for (const QList<QVariant> &result : results)
            bySlot.append(result.at(0).value<RunResult>());
        // The two movers run side by side and may end in either order, so the results are put in
        // slot order before they are checked.
        std::sort(bySlot.begin(), bySlot.end(),
                  [](const RunResult &a, const RunResult &b) { return a.Task.Slot < b.Task.Slot; });
        QCOMPARE(bySlot[0].Exit.ExitCode, 0);
        QCOMPARE(bySlot[0].Exit.Output, QByteArray("1 file(s) moved.\n"));
        QVERIFY(QFile::exists(folder.FilePath(u"dst/one.dat"_qs)));
        // A source folder that is missing ends with status 2 and a message among the errors; the
        // mover did start, so this is no start failure.
        QCOMPARE(bySlot[1].Exit.ExitCode, 2);
        QVERIFY(!bySlot[1].Exit.Errors.isEmpty());

        SetProgramFolder(folder.FilePath(u"no-such-folder"_qs));
        scheduler.RunNow();
        // Both failures are there without any waiting: a program that is not found is reported
        // within RunNow, which makes 2 + 2 results.
        QCOMPARE(results.size(), 4);
        const auto failed = results.at(3).at(0).value<RunResult>();
        QCOMPARE(failed.Kind, RunResult::Outcome::NotStarted);
        QVERIFY(!failed.Problem.isEmpty());
        SetProgramFolder(QString());
    }

    // A mover that does nothing for two minutes (stopped, or waiting for a
    // folder that does not answer) is told once, with its process, also while
    // the schedule is paused; one that works, however long, is not.
    void stuckMoverIsToldOnce()
    {
        TemporaryWorkingFolder folder;
        WriteBytes(ConfigFilePath(), TaskSlot(1, "*.a", "/f1", "/t1"));
        Scheduler scheduler;
        FakeMoverLauncher *launcher = InstallFakeLauncher(scheduler);
        launcher->HoldRunning = true;
        launcher->ProcessId = 4242;
        qint64 now = 0;
        quint64 work = 7;
        scheduler.Stuck().SetClock([&now] { return now; });
        // Only a change of this number matters, not its size. It starts at 4242 + 7 = 4249 and
        // grows when the helper below adds work.
        scheduler.Stuck().SetProbe([&work](qint64 process) { return std::optional<quint64>(quint64(process) + work); });
        QSignalSpy stuck(&scheduler, &Scheduler::RunStuck);
        scheduler.ReloadTasks();
        scheduler.RunNow();
        const auto seconds = [&](int count, bool working) {
            for (int i = 0; i < count; ++i) {
                // Time and work move on before the tick, so the check made in that tick already
                // sees the new second.
                now += 1000;
                work += working ? 1 : 0;
                scheduler.Tick();
            }
        };
        // 300 seconds is far beyond the two minutes, but the work grows in each of them, so the
        // quiet time never builds up.
        seconds(300, true);
        QCOMPARE(stuck.size(), 0);
        scheduler.SetPaused(true);
        // These two steps pin the limit: 119 quiet seconds tell nothing, and the 120th sends the
        // signal, with the schedule paused all the while.
        seconds(119, false);
        QCOMPARE(stuck.size(), 0);
        seconds(1, false);
        QCOMPARE(stuck.size(), 1);
        QCOMPARE(stuck[0][0].value<TaskRecord>().Slot, 1);
        QCOMPARE(stuck[0][1].toLongLong(), 4242);
        // The same run stays quiet for ten more minutes and is not told of again.
        seconds(600, false);
        QCOMPARE(stuck.size(), 1);
        // The run that follows is told of anew.
        launcher->EndOldest({0, false, {}, {}, 0});
        scheduler.RunNow();
        // The new run has its own quiet time and its own single signal, so 120 seconds bring the
        // count to 2.
        seconds(120, false);
        QCOMPARE(stuck.size(), 2);
    }

    // The work of a real process grows as it does something; a process that
    // is not there has none to tell.
    void processWorkGrowsWithWork()
    {
        const std::optional<quint64> before = ProcessWork(QCoreApplication::applicationPid());
        QVERIFY(before);
        TemporaryWorkingFolder folder;
        // Writes 200 * 4096 = 819200 bytes, enough activity for the second reading to be higher
        // than the first.
        for (int i = 0; i < 200; ++i)
            WriteBytes(folder.FilePath(u"file"_qs), QByteArray(4096, 'x'));
        const std::optional<quint64> after = ProcessWork(QCoreApplication::applicationPid());
        QVERIFY(after && *after > *before);
        // Process 0 stands for no process that can be measured, so the answer is an empty optional
        // and not a work of zero.
        QVERIFY(!ProcessWork(0));
    }

    // A mover that reports more than the launcher keeps (here files left as
    // too new, a line each) keeps its summary, the last line, however the
    // limit falls: in the middle of a line or of the summary itself.
    // A dry run's records are read apart from the caller, which goes on at
    // once: the preview of each task follows, in the order asked.
    void previewsAreReadApart()
    {
        PreviewReader reader;
        QSignalSpy ready(&reader, &PreviewReader::Ready);
        // Builds a mover's output as the reader expects it: fields separated by zero bytes, with
        // one more after the last field.
        const auto records = [](const QByteArrayList &fields) {
            return MoverExit{0, false, fields.join('\0') + '\0', {}, 0};
        };
        TaskRecord first{u"*.a"_qs, u"/f1"_qs, u"/t1"_qs, 1};
        TaskRecord second{u"*.b"_qs, u"/f2"_qs, u"/t2"_qs, 2};
        reader.Read(first, records({"run", "/f1", "*.a", "/t1", "would-move", "a.a", "1", "done", "1", "0", "0", "0"}));
        // These records stop without the closing "done", as after a run that was cut short; the
        // preview keeps its file but is not complete.
        reader.Read(second, records({"run", "/f2", "*.b", "/t2", "clash", "b.b"}));
        // Read only hands the records over. The signals come later through the event loop, which
        // the next line keeps running.
        QCOMPARE(ready.size(), 0);
        QTRY_COMPARE(ready.size(), 2);
        QCOMPARE(ready.at(0).at(0).value<TaskRecord>(), first);
        const auto one = ready.at(0).at(1).value<MoverPreview>();
        QCOMPARE(one.Files.size(), 1);
        QCOMPARE(one.Files.first().Name, "a.a");
        QVERIFY(one.Complete);
        QCOMPARE(ready.at(1).at(0).value<TaskRecord>(), second);
        const auto two = ready.at(1).at(1).value<MoverPreview>();
        QCOMPARE(two.Files.size(), 1);
        QCOMPARE(two.Files.first().Kind, PreviewFile::Verdict::Clash);
        QVERIFY(!two.Complete);
    }

    void longReportKeepsItsSummary_data()
    {
        // Bytes kept of each stream; less than 0: that many before the end of the report.
        QTest::addColumn<qint64>("limit");
        // The 40 file names alone make up 2630 characters, so a limit of 1000 bytes cuts well
        // before the summary.
        QTest::newRow("within a file's line") << qint64(1000);
        // The summary "0 file(s) moved." with its line end is 17 bytes long, so stopping 8 bytes
        // before the end of the report cuts through it.
        QTest::newRow("within the summary") << qint64(-8);
    }

    void longReportKeepsItsSummary()
    {
        QFETCH(qint64, limit);
        TemporaryWorkingFolder folder;
        QDir root(folder.Path());
        QVERIFY(root.mkpath(u"src"_qs) && root.mkpath(u"dst"_qs));
        constexpr int files = 40;
        for (int i = 0; i < files; ++i)
            WriteBytes(folder.FilePath(u"src/"_qs + QString(60, u'n') + QString::number(i) + u".dat"_qs), "1");
        // The files were written just now and are younger than an hour, so none is moved and each
        // is reported as too new.
        WriteBytes(ConfigFilePath(), TaskSlot(1, "*.dat", "src", "dst") + "MinAge=3600\n");
        const QString bin = QCoreApplication::applicationDirPath() + u"/../bin"_qs;
        QProcess mover;
        // A first run outside the scheduler measures the full report. Since it leaves the files in
        // place, the scheduler's run below produces a report of the same size.
        mover.start(bin + u"/tovrane-move"_qs, {u"--min-age"_qs, u"3600"_qs, u"src"_qs, u"*.dat"_qs, u"dst"_qs});
        QVERIFY(mover.waitForFinished(20000));
        const qint64 reportSize = mover.readAllStandardOutput().size();
        // For example, the limit -8 keeps the whole report but its last 8 bytes.
        const qint64 kept = limit > 0 ? limit : reportSize + limit;
        SetProgramFolder(bin);
        Scheduler scheduler;
        // Replaces the scheduler's own launcher with one that keeps only this many bytes, and must
        // be done before the run starts.
        scheduler.SetLauncher(std::make_unique<ProcessMoverLauncher>(kept));
        QSignalSpy results(&scheduler, &Scheduler::RunFinished);
        scheduler.ReloadTasks();
        scheduler.RunNow();
        QTRY_COMPARE_WITH_TIMEOUT(results.size(), 1, 20000);
        const auto result = results.at(0).at(0).value<RunResult>();
        QCOMPARE(result.Exit.Output.size(), kept);
        // Kept and discarded bytes together must make up the whole report, so nothing is lost
        // uncounted.
        QCOMPARE(result.Exit.DiscardedBytes, reportSize - kept);
        const QStringList lines = RunReportLines(result);
        // The summary is whole even when the limit falls inside it, so the kept bytes cannot
        // simply be the first ones of the report.
        QCOMPARE(lines.first(), u"Task 1 (*.dat from src to dst): 0 file(s) moved."_qs);
        QVERIFY2(lines.last().endsWith(u"more bytes of the mover's report were left out"_qs), qPrintable(lines.last()));
        SetProgramFolder(QString());
    }
};

// The tests need a core application for the event loop and for applicationDirPath, but no display.
QTEST_GUILESS_MAIN(MovingTest)
#include "tst_Moving.moc"
