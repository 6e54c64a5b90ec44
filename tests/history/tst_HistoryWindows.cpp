// The history on Windows, under Wine: a task's folders in one form for the
// mover and the program, names outside the ANSI code page, and paths shown
// as Windows users write them.
#include "core/history/HistoryCommand.h"
#include "core/history/HistoryModel.h"
#include "core/history/HistoryReader.h"
#include "core/history/HistoryRecorder.h"
#include "core/history/HistoryText.h"
#include "core/scheduling/Scheduler.h"
#include "gui/windows/ActivityFrm.h"

#include "FakeMoverLauncher.h"
#include "Recorders.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryFile>
#include <QTest>

#include <cstdio>

namespace {

QString Native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// A settings folder (the working folder) of the given name with a task's two
// folders and the task in Config.ini, its folders written in the given form.
struct TaskFolders {
    TemporaryWorkingFolder Temporary;
    QString Settings, Source, Target, History;
    TaskRecord Task;
    TaskFolders(const QString &settingsName, const QString &sourceName, bool nativeForm)
        : Settings(Temporary.FilePath(settingsName)), Source(Settings + u'/' + sourceName), Target(Settings + u"/out"_qs),
          History(Settings + u"/History.sqlite"_qs)
    {
        QVERIFY(QDir().mkpath(Source) && QDir().mkpath(Target) && QDir::setCurrent(Settings));
        const auto form = [nativeForm](const QString &path) { return nativeForm ? Native(path) : path; };
        Task = {u"*.mp4"_qs, form(Source), form(Target), 1};
        WriteBytes(u"Config.ini"_qs, TaskSlot(1, "*.mp4", Task.From.toUtf8(), Task.To.toUtf8()));
    }
};

} // namespace

class TestHistoryWindows : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { SetProgramFolder(QCoreApplication::applicationDirPath() + u"/../bin"_qs); }
    void runsAreFoundByTheTask_data();
    void runsAreFoundByTheTask();
    void earlierLongPathFormsStillCount();
    void aTaskWhoseRunGoesOnKeepsItsFormUntilTheRunEnds();
    void activityShowsWindowsPaths();
    void commandLineNamesTheFolderWithBackslashes();
};

void TestHistoryWindows::runsAreFoundByTheTask_data()
{
    QTest::addColumn<QString>("settingsName");
    QTest::addColumn<QString>("sourceName");
    QTest::addColumn<bool>("nativeForm");
    QTest::addColumn<bool>("moverStarts");
    QTest::newRow("moved, as Windows writes folders") << u"settings"_qs << u"in"_qs << true << true;
    QTest::newRow("moved, folders with slashes") << u"settings"_qs << u"in"_qs << false << true;
    QTest::newRow("moved, Chinese folder") << u"settings"_qs << u"视频 2026"_qs << true << true;
    QTest::newRow("not started, Chinese folder") << u"settings"_qs << u"视频 2026"_qs << true << false;
    QTest::newRow("settings folder outside the code page") << u"设置 Настройки"_qs << u"in"_qs << true << true;
}

// The run a task's mover recorded is the task's last run, and the task's
// folders are kept as the user wrote them, in any script.
void TestHistoryWindows::runsAreFoundByTheTask()
{
    QFETCH(QString, settingsName);
    QFETCH(QString, sourceName);
    QFETCH(bool, nativeForm);
    QFETCH(bool, moverStarts);
    TaskFolders folders(settingsName, sourceName, nativeForm);
    WriteBytes(folders.Source + u"/a.mp4"_qs, "a");
    WriteBytes(folders.Source + u"/b.mp4"_qs, "b");
    WriteBytes(folders.Target + u"/b.mp4"_qs, "other b");

    Scheduler scheduler;
    if (!moverStarts)
        InstallFakeLauncher(scheduler)->RefuseWith = u"the mover cannot be found"_qs;
    HistoryRecorder recorder(scheduler, folders.History);
    QVERIFY2(recorder.Problem().isEmpty(), qPrintable(recorder.Problem()));
    QSignalSpy recorded(&recorder, &HistoryRecorder::RunRecorded);
    scheduler.ReloadTasks();
    scheduler.RunNow();
    QVERIFY(recorded.wait(60000));
    const auto summary = recorded.first().at(1).value<RunSummary>();
    QCOMPARE(summary.Clashes, moverStarts ? 1 : 0);

    const HistoryStore &store = recorder.Store();
    const std::optional<RunSummary> last = store.LastRun(folders.Task);
    QVERIFY(last);
    QCOMPARE(last->Run, summary.Run);
    QCOMPARE(last->Task, store.TaskIdOf(folders.Task));
    const QList<HistoryTask> tasks = store.Tasks();
    QCOMPARE(tasks.size(), 1);
    QCOMPARE(QString::fromUtf8(tasks[0].Source), Native(folders.Source));
    QCOMPARE(QString::fromUtf8(tasks[0].Target), Native(folders.Target));
}

// A history an earlier version wrote holds the mover's folders with the
// long-path prefix: they become the task's, its runs and problems with them.
void TestHistoryWindows::earlierLongPathFormsStillCount()
{
    TaskFolders folders(u"settings"_qs, u"视频"_qs, true);
    const QByteArray longPath = R"(\\?\)";
    const QByteArray longSource = longPath + Native(folders.Source).toUtf8();
    const QByteArray longTarget = longPath + Native(folders.Target).toUtf8();
    {
        std::string problem;
        const auto db = HistoryDatabase::Open(folders.History.toStdString(), problem);
        QVERIFY2(db, problem.c_str());
        const std::int64_t task = db->TaskId(longSource.toStdString(), "*.mp4", longTarget.toStdString());
        const std::int64_t run = db->BeginRun(task, 0, RunState::Running);
        QVERIFY(db->AddRunEvent(run, HistoryOutcome::Notice, {"told before", {}}));
        QVERIFY(db->EndRun(run, RunState::Done, 0, {}, HistoryNow()));
        HistoryStatement announce(db->Handle(), "INSERT INTO announced VALUES(?1, 5, 'told before', x'')");
        QVERIFY(announce.Bind(1, task).Run());
    }
    HistoryStore store;
    QString problem;
    QVERIFY2(store.Open(folders.History, problem), qPrintable(problem));
    const std::optional<RunSummary> last = store.LastRun(folders.Task);
    QVERIFY(last);
    QCOMPARE(last->State, RunState::Done);
    QCOMPARE(store.AnnouncedProblems(last->Task).size(), 1);
    QCOMPARE(store.Tasks().size(), 1);
    QCOMPARE(QString::fromUtf8(store.Tasks()[0].Source), Native(folders.Source));
}

// A mover of an earlier build that still runs writes its entries under the
// task it began with: that task keeps its form until the run has ended.
void TestHistoryWindows::aTaskWhoseRunGoesOnKeepsItsFormUntilTheRunEnds()
{
    TaskFolders folders(u"settings"_qs, u"in"_qs, true);
    const QByteArray longPath = R"(\\?\)";
    std::string problem;
    const auto db = HistoryDatabase::Open(folders.History.toStdString(), problem);
    QVERIFY2(db, problem.c_str());
    const QByteArray longSource = longPath + Native(folders.Source).toUtf8();
    const QByteArray longTarget = longPath + Native(folders.Target).toUtf8();
    const std::int64_t task = db->TaskId(longSource.toStdString(), "*.mp4", longTarget.toStdString());
    const std::int64_t run = db->BeginRun(task, 0, RunState::Running);
    QVERIFY(HistoryDatabase::Open(folders.History.toStdString(), problem)); // another program opens it meanwhile
    HistoryStatement entry(db->Handle(),
                           "INSERT INTO events(run, task, time, outcome, name) VALUES(?1, ?2, 0, 3, 'clip.mp4')");
    QVERIFY(entry.Bind(1, run).Bind(2, task).Run());
    QVERIFY(db->EndRun(run, RunState::Done, 0, {}, HistoryNow()));

    HistoryStore store;
    QString why;
    QVERIFY2(store.Open(folders.History, why), qPrintable(why));
    QCOMPARE(store.Tasks().size(), 1);
    QCOMPARE(QString::fromUtf8(store.Tasks()[0].Source), Native(folders.Source));
    QCOMPARE(store.Entries({}, 0, 10).size(), 1);
    QCOMPARE(store.LastRun(folders.Task)->Run, run);
}

// Activity, tovrane history and Open Folder name folders with single
// backslashes; a folder that is gone is told, not opened.
void TestHistoryWindows::activityShowsWindowsPaths()
{
    TaskFolders folders(u"settings"_qs, u"in"_qs, true);
    WriteBytes(folders.Source + u"/clash.mp4"_qs, "new");
    WriteBytes(folders.Target + u"/clash.mp4"_qs, "old");
    Scheduler scheduler;
    HistoryRecorder recorder(scheduler, folders.History);
    QSignalSpy recorded(&recorder, &HistoryRecorder::RunRecorded);
    scheduler.ReloadTasks();
    scheduler.RunNow();
    QVERIFY(recorded.wait(60000));

    TFrmActivity window(recorder.Store(), recorder.Reader());
    window.ShowFor(u"English"_qs);
    const HistoryModel &model = window.Model();
    QVERIFY(QTest::qWaitFor([&model] { return !model.IsWaiting() && model.rowCount() == 1; }));
    QCOMPARE(model.index(0, HistoryModel::From).data().toString(), Native(folders.Source));
    QCOMPARE(model.index(0, HistoryModel::To).data().toString(), Native(folders.Target));

    QTemporaryFile listing;
    QVERIFY(listing.open());
    std::FILE *out = std::fopen(qPrintable(listing.fileName()), "w+");
    QCOMPARE(RunHistoryCommand({}, out, stderr), 0);
    std::fclose(out);
    const QString line = QString::fromUtf8(listing.readAll());
    QVERIFY2(line.contains(u'\t' + Native(folders.Source) + u'\t' + Native(folders.Target) + u'\t'), qPrintable(line));

    // The clash was left in its source folder.
    FolderRecorder explorer;
    ErrorRecorder errors;
    window.findChild<QTableView *>(u"tvHistory"_qs)->selectRow(0);
    auto *open = window.findChild<QPushButton *>(u"btnOpenFolder"_qs);
    QTest::mouseClick(open, Qt::LeftButton);
    QCOMPARE(explorer.Opened, QStringList{Native(folders.Source)});
    QVERIFY(QDir(folders.Source).removeRecursively());
    QTest::mouseClick(open, Qt::LeftButton);
    QCOMPARE(explorer.Opened.size(), 1);
    QCOMPARE(errors.Messages.size(), 1);
    QVERIFY2(errors.Messages[0].contains(Native(folders.Source)), qPrintable(errors.Messages[0]));
}

// The command line names folders as Windows writes them, not in Qt's own form.
void TestHistoryWindows::commandLineNamesTheFolderWithBackslashes()
{
    const TemporaryWorkingFolder folder;
    QTemporaryFile errors;
    QVERIFY(errors.open());
    std::FILE *err = std::fopen(qPrintable(errors.fileName()), "w+");
    QCOMPARE(RunHistoryCommand({}, stdout, err), 2);
    std::fclose(err);
    const QString told = QString::fromUtf8(errors.readAll());
    QVERIFY2(told.contains(u": no history in "_qs + Native(folder.Path()) + u" yet"_qs), qPrintable(told));
}

QTEST_MAIN(TestHistoryWindows)
#include "tst_HistoryWindows.moc"
