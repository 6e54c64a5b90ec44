#include "core/history/DesktopNotices.h"
#include "core/history/HistoryRecorder.h"
#include "core/history/HistoryStore.h"
#include "core/history/NoticeChannel.h"
#include "core/history/TrayToolTip.h"
#include "core/scheduling/Scheduler.h"
#include "core/translation/ChosenLanguage.h"
#include "history/HistoryDatabase.h"

#include "TestSupport.h"

#include <QSignalSpy>
#include <QTest>

namespace {

const QString Head = u"Tovrane\nNext run in 00:04:59"_qs;
const TrayToolTipWords Words{u"Task %1 needs you; Activity tells more."_qs,
                             u"Tasks %1 need you; Activity tells more."_qs,
                             u"No task needs you"_qs,
                             u"None of the %1 tasks needs you"_qs,
                             u"and %1 more task"_qs,
                             u"and %1 more tasks"_qs,
                             u", "_qs};

// Twenty tasks whose last runs are told the way the grid's rows tell them;
// the tasks in these slots need the user.
QList<TrayTaskLine> TwentyTasks(const QList<int> &needingUser)
{
    QList<TrayTaskLine> tasks;
    for (int slot = 1; slot <= 20; ++slot) {
        const bool needs = needingUser.contains(slot);
        tasks.append(
            {slot,
             u"Task %1: Last run 2027-01-03 10:%2:00: 3 moved, 0 left for the next run, %3 clashes, 0 failed"_qs.arg(slot)
                 .arg(slot, 2, 10, QChar(u'0'))
                 .arg(needs ? 2 : 0),
             needs});
    }
    return tasks;
}

QStringList TextsOf(const QList<TrayTaskLine> &tasks)
{
    QStringList texts;
    for (const TrayTaskLine &task : tasks)
        texts.append(task.Text);
    return texts;
}

// The task of the slot, with folders of its own.
TaskRecord TaskOfSlot(int slot)
{
    return {u"*.mp4"_qs, u"in%1"_qs.arg(slot), u"out%1"_qs.arg(slot), slot};
}

// A run of the history task (slot + 10 here) that left a file of the name
// beside a different file of that name.
RunSummary ClashingRun(int slot, const QByteArray &name)
{
    RunSummary run;
    run.Run = slot;
    run.Task = slot + 10;
    run.State = RunState::Done;
    run.Clashes = 1;
    run.UserProblems = {{HistoryOutcome::Clash, {}, name, {}}};
    return run;
}

// The notices of the history, shown through a fallback that shows its latest
// only (a tray's balloon), by a clock the test moves on.
class BalloonNotices {
public:
    BalloonNotices() : m_recorder(m_scheduler, HistoryFilePath()), m_notices(m_recorder, m_english, nullptr)
    {
        m_notices.SetClock([this] { return Now; });
        m_notices.SetFallback(
            [this](const QString &title, const QString &text) {
                Shown.append({title, text});
                return true;
            },
            DesktopNotices::FallbackShows::Latest);
    }
    // The slot's task's run has left a clash of the name, now.
    void Clash(int slot, const QByteArray &name) { emit m_recorder.RunRecorded(TaskOfSlot(slot), ClashingRun(slot, name)); }
    // Moves the clock on by the milliseconds, looking as the gathering's timer does.
    void Wait(qint64 milliseconds)
    {
        for (const qint64 end = Now + milliseconds; Now < end; Now = std::min(end, Now + 100))
            m_notices.ShowGathered();
        m_notices.ShowGathered();
    }
    DesktopNotices &Notices() { return m_notices; }

    qint64 Now = 1000;
    QList<std::pair<QString, QString>> Shown; // title and text

private:
    TemporaryWorkingFolder m_working;
    Scheduler m_scheduler;
    HistoryRecorder m_recorder;
    const ChosenLanguage m_english;
    DesktopNotices m_notices;
};

} // namespace

class TestTrayNotices : public QObject {
    Q_OBJECT
private slots:
    void toolTipFitsTheTray_data();
    void toolTipFitsTheTray();
    void toolTipOfTwentyTasksFitsThisSystemsTray();
    void noticesOfOneRunShowAsOneBalloon();
    void noticesCloseTogetherAreGathered_data();
    void noticesCloseTogetherAreGathered();
    void aClickOnAStuckRunsBalloonAsksForItsTask();
};

void TestTrayNotices::toolTipFitsTheTray_data()
{
    QTest::addColumn<QString>("head");
    QTest::addColumn<QList<TrayTaskLine>>("tasks");
    QTest::addColumn<int>("maxLength");
    QTest::addColumn<QStringList>("lines");
    const QStringList head{u"Tovrane"_qs, u"Next run in 00:04:59"_qs};
    const QList<TrayTaskLine> two{{1, u"Task 1: Last run 10:01: 3 moved"_qs, false}, {2, u"Task 2: Not run yet"_qs, false}};
    QTest::newRow("fits whole") << Head << two << 127 << head + TextsOf(two);
    QTest::newRow("no limit: every task") << Head << TwentyTasks({}) << -1 << head + TextsOf(TwentyTasks({}));
    QTest::newRow("twenty tasks: those that need the user are named")
        << Head << TwentyTasks({4, 7, 15}) << 127 << head + QStringList{u"Tasks 4, 7, 15 need you; Activity tells more."_qs};
    QTest::newRow("twenty tasks, none needs the user")
        << Head << TwentyTasks({}) << 127 << head + QStringList{u"None of the 20 tasks needs you"_qs};
    const QList<TrayTaskLine> four{{1, u"Task 1: Not run yet"_qs, false},
                                   {2, u"Task 2: 1 clash"_qs, true},
                                   {3, u"Task 3: Not run yet"_qs, false},
                                   {4, TwentyTasks({})[3].Text, false}};
    const QStringList twoShown = head + QStringList{u"Task 2 needs you; Activity tells more."_qs, four[1].Text, four[0].Text,
                                                    u"and 2 more tasks"_qs};
    QTest::newRow("the lines that fit whole, the user's first, the others counted")
        << Head << four << int(twoShown.join(u'\n').size()) << twoShown;
    const QStringList oneLeft = head + QStringList{u"Task 2 needs you; Activity tells more."_qs, four[1].Text, four[0].Text,
                                                   four[2].Text, u"and 1 more task"_qs};
    QTest::newRow("one left out: the singular") << Head << four << int(oneLeft.join(u'\n').size()) << oneLeft;
    QTest::newRow("a head too long is cut after a word") << u"Tovrane\nPaused at 00:04:59, the schedule waits"_qs << two << 32
                                                         << QStringList{u"Tovrane"_qs, u"Paused at 00:04:59, the\u2026"_qs};
    QTest::newRow("Chinese is cut between its characters")
        << u"Tovrane\n下次运行：00:04:59，任务都已完成"_qs << two << 25
        << QStringList{u"Tovrane"_qs, u"下次运行：00:04:59，任务\u2026"_qs};
}

void TestTrayNotices::toolTipFitsTheTray()
{
    QFETCH(QString, head);
    QFETCH(QList<TrayTaskLine>, tasks);
    QFETCH(int, maxLength);
    QFETCH(QStringList, lines);
    const QString tip = TrayToolTip(head, tasks, Words, maxLength < 0 ? std::nullopt : std::optional<qsizetype>(maxLength));
    QCOMPARE(tip.split(u'\n'), lines);
    if (maxLength >= 0)
        QVERIFY2(tip.size() <= maxLength, qPrintable(QString::number(tip.size())));
}

// The tray of this system takes the tooltip of twenty tasks: where it holds
// only so many characters (Windows: 127), the summary fits and still names
// the task that needs the user.
void TestTrayNotices::toolTipOfTwentyTasksFitsThisSystemsTray()
{
    const QList<TrayTaskLine> tasks = TwentyTasks({18});
    const QString tip = TrayToolTip(Head, tasks, Words, TrayToolTipLimit());
    if (const std::optional<qsizetype> limit = TrayToolTipLimit()) {
        QVERIFY2(tip.size() <= *limit, qPrintable(QString::number(tip.size()) + u": "_qs + tip));
        QVERIFY2(tip.contains(u"\nTask 18 needs you; Activity tells more."_qs), qPrintable(tip));
    } else {
        QCOMPARE(tip.split(u'\n').mid(2), TextsOf(tasks));
    }
}

// Three tasks' clashes in one run: one balloon names them all, and a click
// on it asks for every task's activity; a later clash of one task is a
// balloon of its own, whose click asks for that task.
void TestTrayNotices::noticesOfOneRunShowAsOneBalloon()
{
    BalloonNotices balloons;
    QSignalSpy clicked(&balloons.Notices(), &DesktopNotices::Clicked);
    balloons.Clash(2, "a.mp4");
    balloons.Wait(500);
    balloons.Clash(5, "b.mp4");
    balloons.Wait(700);
    balloons.Clash(7, "c.mp4");
    balloons.Wait(NoticeGathering::QuietMilliseconds - 100);
    const qsizetype shownWithinTheQuietWhile = balloons.Shown.size();
    balloons.Wait(100);
    balloons.Notices().FallbackClicked();
    QCOMPARE(clicked.size(), 1);
    QCOMPARE(clicked[0][0].toLongLong(), 0);
    QCOMPARE(clicked[0][1].value<UserProblem>().Name, QByteArray("a.mp4"));
    QCOMPARE(shownWithinTheQuietWhile, 0);
    QCOMPARE(balloons.Shown.size(), 1);
    QCOMPARE(balloons.Shown[0].first, u"Tovrane: 3 tasks need you"_qs);
    const QStringList lines = balloons.Shown[0].second.split(u'\n');
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines[0], u"Tasks 2, 5, 7 need you; Activity tells more."_qs);
    QVERIFY2(lines[1].startsWith(u"Task 2 left a file"_qs) && lines[3].contains(u"'c.mp4'"_qs), qPrintable(lines.join(u'|')));

    balloons.Wait(60000);
    balloons.Clash(5, "d.mp4");
    balloons.Wait(NoticeGathering::QuietMilliseconds);
    QCOMPARE(balloons.Shown.size(), 2);
    QCOMPARE(balloons.Shown[1].first, u"Tovrane: task 5 needs you"_qs);
    QVERIFY2(balloons.Shown[1].second.contains(u"'d.mp4'"_qs), qPrintable(balloons.Shown[1].second));
    balloons.Notices().FallbackClicked();
    QCOMPARE(clicked.size(), 2);
    QCOMPARE(clicked[1][0].toLongLong(), 15);
}

// Notices that arrive at these milliseconds, one task each, give balloons
// that name this many tasks each.
void TestTrayNotices::noticesCloseTogetherAreGathered_data()
{
    QTest::addColumn<QList<qint64>>("arrivals");
    QTest::addColumn<QList<int>>("tasksPerBalloon");
    constexpr qint64 quiet = NoticeGathering::QuietMilliseconds;
    QTest::newRow("one") << QList<qint64>{0} << QList<int>{1};
    QTest::newRow("just within the quiet while") << QList<qint64>{0, quiet - 100} << QList<int>{2};
    QTest::newRow("apart") << QList<qint64>{0, quiet + 100} << QList<int>{1, 1};
    QList<qint64> stream;
    for (qint64 at = 0; at <= 12000; at += 1500)
        stream.append(at);
    QTest::newRow("a steady stream waits no longer than the longest wait") << stream << QList<int>{7, 2};
}

void TestTrayNotices::noticesCloseTogetherAreGathered()
{
    QFETCH(QList<qint64>, arrivals);
    QFETCH(QList<int>, tasksPerBalloon);
    BalloonNotices balloons;
    const qint64 start = balloons.Now;
    for (int slot = 1; slot <= arrivals.size(); ++slot) {
        balloons.Wait(start + arrivals[slot - 1] - balloons.Now);
        balloons.Clash(slot, "a.mp4");
    }
    balloons.Wait(NoticeGathering::LongestWaitMilliseconds);
    QList<int> named;
    for (const auto &[title, text] : balloons.Shown)
        named.append(title == u"Tovrane: %1 tasks need you"_qs.arg(text.count(u'\n')) ? int(text.count(u'\n')) : 1);
    QCOMPARE(named, tasksPerBalloon);
}

// The notice of a stuck run names a task the history holds: a click on it
// asks for that task's activity.
void TestTrayNotices::aClickOnAStuckRunsBalloonAsksForItsTask()
{
    BalloonNotices balloons;
    const TaskRecord task = TaskOfSlot(3);
    std::string problem;
    const std::unique_ptr<HistoryDatabase> history = HistoryDatabase::Open(HistoryFilePath().toStdString(), problem);
    QVERIFY2(history, problem.c_str());
    const HistoryTaskTexts texts = HistoryTextsOf(task); // as the task's mover records it
    const qint64 taskId = history->TaskId(texts.Source, texts.Pattern, texts.Target);
    QVERIFY(taskId > 0);
    QSignalSpy clicked(&balloons.Notices(), &DesktopNotices::Clicked);
    balloons.Notices().TellStuckRun(task, 4242);
    balloons.Wait(NoticeGathering::QuietMilliseconds);
    QCOMPARE(balloons.Shown.size(), 1);
    QCOMPARE(balloons.Shown[0].first, u"Tovrane: task 3 needs you"_qs);
    balloons.Notices().FallbackClicked();
    QCOMPARE(clicked.size(), 1);
    QCOMPARE(clicked[0][0].toLongLong(), taskId);
}

QTEST_GUILESS_MAIN(TestTrayNotices)
#include "tst_TrayNotices.moc"
