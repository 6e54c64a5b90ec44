#include "core/history/DBusNoticeChannel.h"
#include "core/history/DesktopNotices.h"
#include "core/history/HistoryRecorder.h"
#include "core/history/NoticeText.h"
#include "core/scheduling/Scheduler.h"
#include "core/translation/ChosenLanguage.h"
#include "history/ReasonCode.h"

#include "FakeMoverLauncher.h"
#include "HistoryFixture.h"
#include "NotificationBus.h"

#include <QDBusConnection>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

namespace {

// A task of slot 4 whose file of this name clashes with one of its name in the
// target folder; the task's source and target folders.
std::pair<QString, QString> ClashingTask(const TemporaryWorkingFolder &working, const QByteArray &name)
{
    const QString source = working.FilePath(u"in"_qs), target = working.FilePath(u"out"_qs);
    QDir().mkpath(source);
    QDir().mkpath(target);
    WriteNamed(source, name, "new");
    WriteNamed(target, name, "old");
    WriteBytes(u"Config.ini"_qs, TaskSlot(4, "*.mp4", QFile::encodeName(source), QFile::encodeName(target)));
    return {source, target};
}

// The fake notification service on a private bus, and the program's side of
// that bus. Available() is false where dbus-daemon is not installed.
class NoticeServer {
public:
    bool Available() const { return !m_bus.Address().isEmpty(); }
    // Offers the service and connects the program, on connections of names
    // of their own: a name is bound to its bus for the whole test program.
    bool Connect(const QString &name)
    {
        m_serviceName = name + u" service"_qs;
        m_programName = name + u" program"_qs;
        return m_bus.OfferNotifications(Service, m_serviceName) &&
               QDBusConnection::connectToBus(m_bus.Address(), m_programName).isConnected();
    }
    QDBusConnection ProgramSide() const { return QDBusConnection(m_programName); }
    QDBusConnection ServiceSide() const { return QDBusConnection(m_serviceName); }

    FakeNotificationService Service;

private:
    PrivateBus m_bus;
    QString m_serviceName, m_programName;
};

} // namespace

class TestNotices : public QObject {
    Q_OBJECT
private slots:
    void noticeTexts_data();
    void noticeTexts();
    void newProblemsAreToldAloneAndOnceAcrossRestarts();
    void oneNoticePerProblemThroughTheService();
    void withoutAChannelTheFallbackTellsAndIsClicked();
    void namesAreEscapedWhereTheBodyIsMarkup_data();
    void namesAreEscapedWhereTheBodyIsMarkup();
    void historyTroubleInPlainWords_data();
    void historyTroubleInPlainWords();
    void stuckRunIsToldOnce_data();
    void stuckRunIsToldOnce();
    void noWatchesLeftIsToldOnce_data();
    void noWatchesLeftIsToldOnce();
    void lostEventsTellNoProblemAgain();
};

void TestNotices::noticeTexts_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QList<UserProblem>>("problems");
    QTest::addColumn<QString>("text");
    const auto clash = [](const QByteArray &name) { return UserProblem{HistoryOutcome::Clash, {}, name, {}}; };
    const auto failed = [](const QByteArray &name, const QByteArray &reason) {
        return UserProblem{HistoryOutcome::Failed, reason, name, {}};
    };
    const UserProblem missingFolder{HistoryOutcome::RunFailed, "source folder 'abc': No such file or directory", {}, {}};
    const UserProblem bothMissing{HistoryOutcome::RunFailed,
                                  "source folder 'abc': No such file or directory\ntarget folder '/x': Not a directory",
                                  {},
                                  {}};
    const UserProblem noMover{
        HistoryOutcome::RunFailed, "the mover could not be started: execvp: No such file or directory", {}, {}};
    const QList<UserProblem> oneClash{clash("a.mp4")}, twoClashes{clash("a.mp4"), clash("b\n.mp4")};

    QTest::newRow("folder missing") << u"English"_qs << QList{missingFolder}
                                    << u"Task 2 cannot run: the source folder 'abc' does not exist. "
                                       "Mend the folder, or change the task with Edit."_qs;
    QTest::newRow("both folders, one line each")
        << u"English"_qs << QList{bothMissing}
        << u"Task 2 cannot run: the source folder 'abc' does not exist; the target folder '/x' is not a folder. "
           "Mend the folders, or change the task with Edit."_qs;
    QTest::newRow("no mover, no execvp") << u"English"_qs << QList{noMover}
                                         << u"Task 2 cannot run: the mover program cannot be started. "
                                            "Installing Tovrane again may mend this."_qs;
    QTest::newRow("one clash") << u"English"_qs << oneClash
                               << u"Task 2 left a file in its source folder: a different file of that name is already "
                                  "in the target folder ('a.mp4'). Rename one of the two files, or have the task keep "
                                  "both with Edit."_qs;
    QTest::newRow("two clashes") << u"English"_qs << twoClashes
                                 << u"Task 2 left 2 files in its source folder: different files of those names are "
                                    "already in the target folder ('a.mp4', 'b\\n.mp4'). Rename one file of each "
                                    "pair, or have the task keep both with Edit."_qs;
    QTest::newRow("one failure") << u"English"_qs << QList{failed("a.mp4", "cannot open it: Permission denied")}
                                 << u"Task 2 could not move a file ('a.mp4'): it cannot be opened: permission denied. "
                                    "Activity tells more."_qs;
    QTest::newRow("four failures, three named")
        << u"English"_qs
        << QList{failed("a", "cannot copy it into the target folder: No space left on device"), failed("b", "x"),
                 failed("c", "x"), failed("d", "x")}
        << u"Task 2 could not move 4 files ('a', 'b', 'c' \u2026); the first: it cannot be copied into the target "
           "folder: the disk is full. Activity tells more."_qs;
    QTest::newRow("clash and unrecorded moves")
        << u"English"_qs << QList{clash("a.mp4"), UserProblem{HistoryOutcome::Unrecorded, {}, {}, {}}}
        << u"Task 2 left a file in its source folder: a different file of that name is already in the target folder "
           "('a.mp4'). Rename one of the two files, or have the task keep both with Edit.\nTask 2 moved files that "
           "the history could not record. Activity tells more."_qs;
    // No plural in Chinese: one form serves every count.
    QTest::newRow("简体中文, folder missing")
        << u"简体中文"_qs << QList{missingFolder}
        << u"任务 2 无法运行：源文件夹“abc”不存在。请修复该文件夹，或用“编辑”修改任务。"_qs;
    // What the history could not take is no reason of the task's: left to Activity.
    QTest::newRow("简体中文, folder missing, run unrecorded")
        << u"简体中文"_qs
        << QList{UserProblem{HistoryOutcome::RunFailed,
                             "source folder 'abc': No such file or directory\nthe run's end is unrecorded: cannot use "
                             "the history /h/History.sqlite: file is not a database",
                             {},
                             {}}}
        << u"任务 2 无法运行：源文件夹“abc”不存在。请修复该文件夹，或用“编辑”修改任务。"_qs;
    QTest::newRow("简体中文, both folders")
        << u"简体中文"_qs << QList{bothMissing}
        << u"任务 2 无法运行：源文件夹“abc”不存在；目标文件夹“/x”不是文件夹。请修复这些文件夹，或用“编辑”修改任务。"_qs;
    QTest::newRow("简体中文, one clash") << u"简体中文"_qs << oneClash
                                         << u"任务 2 有 1 个文件留在源文件夹中：目标文件夹中已有同名的不同文件（“a.mp4”）。"
                                            "请将同名文件之一改名，或用“编辑”让任务保留两者。"_qs;
    QTest::newRow("简体中文, two clashes") << u"简体中文"_qs << twoClashes
                                           << u"任务 2 有 2 "
                                              u"个文件留在源文件夹中：目标文件夹中已有同名的不同文件（“a.mp4”、“b\\n.mp4”）。"
                                              "请将同名文件之一改名，或用“编辑”让任务保留两者。"_qs;
    QTest::newRow("繁体中文, no mover") << u"繁体中文"_qs << QList{noMover}
                                        << u"任務 2 無法執行：無法啟動移動程式。重新安裝 Tovrane 或可解決此問題。"_qs;
    QTest::newRow("繁体中文, one failure")
        << u"繁体中文"_qs << QList{failed("a.mp4", "cannot open it: Permission denied")}
        << u"任務 2 有 1 個檔案無法移動（「a.mp4」）：無法開啟該檔案：權限不足。詳情見「活動記錄」。"_qs;
    // Told by the code the mover gave, whatever its words.
    const std::string deniedCode = EncodeReasons({{"open", {"EACCES", "Permission denied"}}});
    QTest::newRow("繁体中文, coded failure in other words")
        << u"繁体中文"_qs
        << QList{UserProblem{HistoryOutcome::Failed, "opening failed (EACCES)", "a.mp4",
                             QByteArray::fromStdString(deniedCode)}}
        << u"任務 2 有 1 個檔案無法移動（「a.mp4」）：無法開啟該檔案：權限不足。詳情見「活動記錄」。"_qs;
    QTest::newRow("繁体中文, two clashes")
        << u"繁体中文"_qs << twoClashes
        << u"任務 2 有 2 個檔案留在來源資料夾中：目標資料夾中已有同名的不同檔案（「a.mp4」、「b\\n.mp4」）。"
           "請將同名檔案之一改名，或用「編輯」讓任務保留兩者。"_qs;
}

// What happened to which task and what the user can do, in the language,
// singular or plural, without the run's counts or the system's jargon.
void TestNotices::noticeTexts()
{
    QFETCH(QString, language);
    QFETCH(QList<UserProblem>, problems);
    QFETCH(QString, text);
    const ProgramFolderOverride programFolder(BuiltProgramFolder());
    QCOMPARE(NoticeText(2, problems, language), text);
}

// Real runs: a clash gives a notice; a second clash of another file gives a
// notice of its own that names it alone; a restart tells neither again,
// and the next new problem is told.
void TestNotices::newProblemsAreToldAloneAndOnceAcrossRestarts()
{
    NoticeServer server;
    if (!server.Available())
        QSKIP("dbus-daemon is not installed");
    QVERIFY(server.Connect(u"restart"_qs));
    const QDBusConnection programSide = server.ProgramSide();
    const FakeNotificationService &service = server.Service;
    TemporaryWorkingFolder working;
    const ProgramFolderOverride programFolder(BuiltProgramFolder());
    const auto [source, target] = ClashingTask(working, "a.mp4");
    const auto clashAlso = [&, source = source, target = target](const QByteArray &name) {
        WriteNamed(source, name, "new");
        WriteNamed(target, name, "old");
    };
    Scheduler scheduler;
    const ChosenLanguage english;
    scheduler.ReloadTasks();
    const auto runOnce = [&scheduler](HistoryRecorder &recorder) {
        QSignalSpy recorded(&recorder, &HistoryRecorder::RunRecorded);
        scheduler.RunNow();
        return recorded.wait(60000);
    };
    {
        HistoryRecorder recorder(scheduler, HistoryFilePath());
        DesktopNotices notices(recorder, english, std::make_unique<DBusNoticeChannel>(programSide));
        QVERIFY(runOnce(recorder));
        QTRY_COMPARE(service.Notices.size(), 1);
        QVERIFY2(service.Notices[0].Text.contains(u"'a.mp4'"_qs), qPrintable(service.Notices[0].Text));
        clashAlso("b.mp4");
        QVERIFY(runOnce(recorder));
        QTRY_COMPARE(service.Notices.size(), 2);
        QVERIFY2(service.Notices[1].Text.contains(u"'b.mp4'"_qs) && !service.Notices[1].Text.contains(u"a.mp4"_qs),
                 qPrintable(service.Notices[1].Text));
        // Kept in the history before the program ends.
        const qint64 task = recorder.Store().TaskIdOf({u"*.mp4"_qs, source, target, 4});
        QTRY_COMPARE(recorder.Store().AnnouncedProblems(task).size(), 2);
    }
    HistoryRecorder recorder(scheduler, HistoryFilePath());
    DesktopNotices notices(recorder, english, std::make_unique<DBusNoticeChannel>(programSide));
    QVERIFY(runOnce(recorder));
    clashAlso("c.mp4");
    QVERIFY(runOnce(recorder));
    // Notices go out in order: one told again after the restart would come first.
    QTRY_COMPARE(service.Notices.size(), 3);
    QVERIFY2(service.Notices[2].Text.startsWith(u"Task 4 left a file in its source folder"_qs) &&
                 service.Notices[2].Text.contains(u"'c.mp4'"_qs),
             qPrintable(service.Notices[2].Text));
}

// A clash that stays over five runs gives one notice; solved and back, a new
// one; a click asks for the task's activity; without the service the fallback shows it.
void TestNotices::oneNoticePerProblemThroughTheService()
{
    NoticeServer server;
    if (!server.Available())
        QSKIP("dbus-daemon is not installed");
    QVERIFY(server.Connect(u"one notice"_qs));
    const QDBusConnection programSide = server.ProgramSide();
    FakeNotificationService &service = server.Service;

    TemporaryWorkingFolder working;
    SetProgramFolder(BuiltProgramFolder());
    const auto [source, target] = ClashingTask(working, "clash.mp4");
    Scheduler scheduler;
    const ChosenLanguage english;
    scheduler.ReloadTasks();
    HistoryRecorder recorder(scheduler, HistoryFilePath());
    DesktopNotices notices(recorder, english, std::make_unique<DBusNoticeChannel>(programSide));
    QSignalSpy recorded(&recorder, &HistoryRecorder::RunRecorded);
    QSignalSpy delivered(&notices, &DesktopNotices::Delivered);
    QStringList fallback;
    notices.SetFallback([&fallback](const QString &title, const QString &) {
        fallback.append(title);
        return true;
    });
    const auto cycle = [&] {
        const qsizetype before = recorded.size();
        scheduler.RunNow();
        return recorded.size() > before || recorded.wait(60000);
    };

    for (int run = 0; run < 5; ++run)
        QVERIFY(cycle());
    QTRY_COMPARE(delivered.size(), 1);
    QCOMPARE(service.Notices.size(), 1);
    QCOMPARE(service.Notices[0].Title, u"Tovrane: task 4 needs you"_qs);
    QVERIFY2(service.Notices[0].Text.contains(u"clash.mp4"_qs), qPrintable(service.Notices[0].Text));
    QCOMPARE(service.Notices[0].Actions.first(), u"default"_qs);

    // Solved: no notice. Back again: a new one, and nothing repeated before it.
    QVERIFY(QFile::remove(target + u"/clash.mp4"_qs));
    QVERIFY(cycle());
    WriteNamed(source, "clash.mp4", "newer");
    QVERIFY(cycle());
    QTRY_COMPARE(delivered.size(), 2);
    QCOMPARE(service.Notices.size(), 2);

    // A click on the notice asks for the task's activity.
    QSignalSpy clicked(&notices, &DesktopNotices::Clicked);
    emit service.ActionInvoked(2, u"default"_qs);
    QTRY_COMPARE(clicked.size(), 1);
    QCOMPARE(clicked[0][0].toLongLong(), recorder.Store().TaskIdOf({u"*.mp4"_qs, source, target, 4}));

    // No service answers: the fallback shows a changed problem.
    QVERIFY(server.ServiceSide().unregisterService(u"org.freedesktop.Notifications"_qs));
    QVERIFY(QDir(source).removeRecursively());
    QVERIFY(cycle());
    QTRY_COMPARE(delivered.size(), 3);
    QCOMPARE(delivered.last()[0].toBool(), false);
    QCOMPARE(fallback, QStringList{u"Tovrane: task 4 needs you"_qs});
    QCOMPARE(service.Notices.size(), 2);
    SetProgramFolder({});
}

// Where the system has no notice channel (Windows), every notice takes the
// fallback at once, and a click on it asks for the task's activity.
void TestNotices::withoutAChannelTheFallbackTellsAndIsClicked()
{
    TemporaryWorkingFolder working;
    SetProgramFolder(BuiltProgramFolder());
    const auto [source, target] = ClashingTask(working, "clash.mp4");
    Scheduler scheduler;
    const ChosenLanguage english;
    scheduler.ReloadTasks();
    HistoryRecorder recorder(scheduler, HistoryFilePath());
    DesktopNotices notices(recorder, english, nullptr);
    QSignalSpy recorded(&recorder, &HistoryRecorder::RunRecorded);
    QSignalSpy delivered(&notices, &DesktopNotices::Delivered);
    QSignalSpy clicked(&notices, &DesktopNotices::Clicked);
    QStringList shown;
    notices.SetFallback([&shown](const QString &title, const QString &text) {
        shown.append(title + u": "_qs + text);
        return true;
    });
    scheduler.RunNow();
    QVERIFY(recorded.wait(60000));
    QTRY_COMPARE(delivered.size(), 1);
    QCOMPARE(delivered[0][0].toBool(), false);
    QCOMPARE(shown.size(), 1);
    QVERIFY2(shown[0].startsWith(u"Tovrane: task 4 needs you: "_qs) && shown[0].contains(u"clash.mp4"_qs),
             qPrintable(shown[0]));
    notices.FallbackClicked();
    QCOMPARE(clicked.size(), 1);
    QCOMPARE(clicked[0][0].toLongLong(), recorder.Store().TaskIdOf({u"*.mp4"_qs, source, target, 4}));
    SetProgramFolder({});
}

void TestNotices::namesAreEscapedWhereTheBodyIsMarkup_data()
{
    QTest::addColumn<QStringList>("capabilities");
    QTest::addColumn<QString>("shownName");
    const QString name = u"<b>x & <img src=y>.mp4"_qs;
    QTest::newRow("body markup") << QStringList{u"actions"_qs, u"body-markup"_qs}
                                 << u"&lt;b&gt;x &amp; &lt;img src=y&gt;.mp4"_qs;
    QTest::newRow("plain body") << QStringList{u"actions"_qs} << name;
}

// A name is shown as it is: where the server reads the body as markup, what
// it would take for markup is escaped; where it does not, nothing is.
void TestNotices::namesAreEscapedWhereTheBodyIsMarkup()
{
    QFETCH(QStringList, capabilities);
    QFETCH(QString, shownName);
    NoticeServer server;
    if (!server.Available())
        QSKIP("dbus-daemon is not installed");
    server.Service.Capabilities = capabilities;
    QVERIFY(server.Connect(u"escaping "_qs + QString::fromLatin1(QTest::currentDataTag())));
    const QDBusConnection programSide = server.ProgramSide();
    const FakeNotificationService &service = server.Service;

    TemporaryWorkingFolder working;
    const ProgramFolderOverride programFolder(BuiltProgramFolder());
    ClashingTask(working, "<b>x & <img src=y>.mp4");
    Scheduler scheduler;
    const ChosenLanguage english;
    scheduler.ReloadTasks();
    HistoryRecorder recorder(scheduler, HistoryFilePath());
    DesktopNotices notices(recorder, english, std::make_unique<DBusNoticeChannel>(programSide));
    QSignalSpy delivered(&notices, &DesktopNotices::Delivered);
    scheduler.RunNow();
    QTRY_COMPARE_WITH_TIMEOUT(delivered.size(), 1, 60000);
    QCOMPARE(service.Notices.size(), 1);
    const QString body = service.Notices[0].Text;
    QVERIFY2(body.contains(u"'"_qs + shownName + u"'"_qs), qPrintable(body));
    // Nothing else of the name is left for markup: no tag and no entity but the escapes.
    QCOMPARE(body.count(u'<'), shownName.count(u'<'));
    QCOMPARE(body.count(u'&'), shownName.count(u'&'));
}

void TestNotices::historyTroubleInPlainWords_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::newRow("English") << u"English"_qs << u"Tovrane: the history"_qs
                             << u"The history of moves was damaged. Tovrane kept the damaged file and started a new "
                                "history; your files are not affected. Activity shows what happens from now on."_qs;
    QTest::newRow("简体中文") << u"简体中文"_qs << u"Tovrane：历史记录"_qs
                              << u"移动的历史记录已损坏。Tovrane 保留了损坏的文件并新建了历史记录；您的文件不受影响。"
                                 "“活动记录”显示此后的情况。"_qs;
    QTest::newRow("繁体中文") << u"繁体中文"_qs << u"Tovrane：歷史記錄"_qs
                              << u"移動的歷史記錄已損壞。Tovrane 保留了損壞的檔案並新建了歷史記錄；您的檔案不受影響。"
                                 "「活動記錄」顯示此後的情況。"_qs;
}

// A damaged history is told of in plain words in the language; where it
// went and what the database said are for the log alone.
void TestNotices::historyTroubleInPlainWords()
{
    QFETCH(QString, language);
    QFETCH(QString, title);
    QFETCH(QString, text);
    NoticeServer server;
    if (!server.Available())
        QSKIP("dbus-daemon is not installed");
    QVERIFY(server.Connect(u"damaged "_qs + language));
    TemporaryWorkingFolder working;
    const ProgramFolderOverride programFolder(BuiltProgramFolder());
    WriteBytes(HistoryFilePath(), QByteArray(8192, 'x'));
    Scheduler scheduler;
    HistoryRecorder recorder(scheduler, HistoryFilePath());
    QSignalSpy troubles(&recorder, &HistoryRecorder::HistoryProblem);
    ChosenLanguage chosen;
    DesktopNotices notices(recorder, chosen, std::make_unique<DBusNoticeChannel>(server.ProgramSide()));
    // Chosen after the notices were made, as in the Language menu: they follow.
    chosen.Choose(language);
    QTRY_COMPARE(server.Service.Notices.size(), 1);
    QCOMPARE(server.Service.Notices[0].Title, title);
    QCOMPARE(server.Service.Notices[0].Text, text);
    QCOMPARE(troubles.size(), 1);
    QCOMPARE(troubles[0][0].value<HistoryTrouble>(), HistoryTrouble::MovedAside);
    const QString detail = troubles[0][1].toString();
    QVERIFY2(detail.contains(u"History.sqlite.corrupt-"_qs), qPrintable(detail));
}

void TestNotices::stuckRunIsToldOnce_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::newRow("English") << u"English"_qs << u"Tovrane: task 3 needs you"_qs
                             << u"Task 3 has done nothing for two minutes: its mover (process 4242) is stopped, or waits "
                                "for a folder that does not answer. The task does not run again until that mover ends."_qs;
    QTest::newRow("简体中文") << u"简体中文"_qs << u"Tovrane：任务 3 需要您处理"_qs
                              << u"任务 3 已有两分钟没有任何进展：它的移动程序（进程 4242）已停止，或正在等待一个没有响应的"
                                 "文件夹。在该移动程序结束之前，任务不会再次运行。"_qs;
}

// A task whose mover has done nothing for two minutes gets one notice in
// the language, naming the task and the process, however long it stays so.
void TestNotices::stuckRunIsToldOnce()
{
    QFETCH(QString, language);
    QFETCH(QString, title);
    QFETCH(QString, text);
    NoticeServer server;
    if (!server.Available())
        QSKIP("dbus-daemon is not installed");
    QVERIFY(server.Connect(u"stuck "_qs + language));
    TemporaryWorkingFolder working;
    const ProgramFolderOverride programFolder(BuiltProgramFolder());
    WriteBytes(working.FilePath(u"Config.ini"_qs), TaskSlot(3, "*.mp4", "/from", "/to"));
    Scheduler scheduler;
    FakeMoverLauncher *launcher = InstallFakeLauncher(scheduler);
    launcher->HoldRunning = true;
    launcher->ProcessId = 4242;
    qint64 now = 0;
    scheduler.Stuck().SetClock([&now] { return now; });
    scheduler.Stuck().SetProbe([](qint64) { return std::optional<quint64>(1); });
    HistoryRecorder recorder(scheduler, HistoryFilePath());
    ChosenLanguage chosen;
    chosen.Choose(language);
    DesktopNotices notices(recorder, chosen, std::make_unique<DBusNoticeChannel>(server.ProgramSide()));
    connect(&scheduler, &Scheduler::RunStuck, &notices, &DesktopNotices::TellStuckRun);
    scheduler.ReloadTasks();
    scheduler.RunNow();
    for (int second = 0; second < 300; ++second) {
        now += 1000;
        scheduler.Tick();
    }
    QTRY_COMPARE(server.Service.Notices.size(), 1);
    QCOMPARE(server.Service.Notices[0].Title, title);
    QCOMPARE(server.Service.Notices[0].Text, text);
}

void TestNotices::noWatchesLeftIsToldOnce_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::newRow("English") << u"English"_qs << u"Tovrane: task 3 needs you"_qs
                             << u"Task 3 now looks at its folder '/full' only every 30 seconds: the system has no folder "
                                "watches left, so files arrive later. Activity shows the command that raises the limit."_qs;
    QTest::newRow("繁体中文") << u"繁体中文"_qs << u"Tovrane：任務 3 需要您處理"_qs
                              << u"任務 3 現在每 30 秒才檢查一次其資料夾「/full」：系統已沒有剩餘的資料夾監視，"
                                 "因此檔案會晚一些到達。「活動記錄」中有提高上限的命令。"_qs;
}

// A task that polls because no folder watches are left gives one notice in
// the language, which a click turns into the task's activity at its note;
// lost events, and the same task loaded again, give none.
void TestNotices::noWatchesLeftIsToldOnce()
{
    QFETCH(QString, language);
    QFETCH(QString, title);
    QFETCH(QString, text);
    NoticeServer server;
    if (!server.Available())
        QSKIP("dbus-daemon is not installed");
    QVERIFY(server.Connect(u"no watches "_qs + language));
    FakeNotificationService &service = server.Service;
    TemporaryWorkingFolder working;
    const ProgramFolderOverride programFolder(BuiltProgramFolder());
    Scheduler scheduler;
    InstallFakeLauncher(scheduler);
    FolderEvents *events = nullptr;
    scheduler.Watches().SetSource(WatchesFullAtFull(events));
    HistoryRecorder recorder(scheduler, HistoryFilePath());
    ChosenLanguage chosen;
    chosen.Choose(language);
    DesktopNotices notices(recorder, chosen, std::make_unique<DBusNoticeChannel>(server.ProgramSide()));
    std::optional<std::pair<qint64, UserProblem>> click;
    connect(&notices, &DesktopNotices::Clicked,
            [&click](qint64 task, const UserProblem &problem) { click.emplace(task, problem); });
    const QByteArray watching = "Trigger=Watch\n";
    WriteBytes(u"Config.ini"_qs,
               TaskSlot(1, "*.mp4", "/in", "/out") + watching + TaskSlot(3, "*.mp4", "/full", "/out") + watching);
    scheduler.ReloadTasks();
    QTRY_COMPARE(service.Notices.size(), 1);
    QCOMPARE(service.Notices[0].Title, title);
    QCOMPARE(service.Notices[0].Text, text);

    // Lost events and the task loaded again after a change: noted in
    // Activity, told by no notice; the next notice, of another task out of
    // watches, is the next to go out, as notices go out in order.
    QVERIFY(events);
    emit events->Overflowed();
    WriteBytes(u"Config.ini"_qs, TaskSlot(1, "*.mp4", "/in", "/out") + watching + TaskSlot(3, "*.mov", "/full", "/out") +
                                     watching + TaskSlot(5, "*.mp4", "/full", "/elsewhere") + watching);
    scheduler.ReloadTasks();
    QTRY_COMPARE(service.Notices.size(), 2);
    QVERIFY2(service.Notices[1].Text.contains(title == u"Tovrane: task 3 needs you" ? u"Task 5"_qs : u"任務 5"_qs),
             qPrintable(service.Notices[1].Text));

    emit service.ActionInvoked(1, u"default"_qs);
    QTRY_VERIFY(click);
    QCOMPARE(click->first, recorder.Store().TaskIdOf({u"*.mp4"_qs, u"/full"_qs, u"/out"_qs, 3}));
    QCOMPARE(click->second.Outcome, HistoryOutcome::Notice);
    QVERIFY2(click->second.Reason.contains("sudo sysctl fs.inotify.max_user_watches=16384"),
             click->second.Reason.constData());
}

// The note of lost events is no run of the task's mover: a clash that
// persists through the run the lost events start is not told again, and the
// next new problem is told alone.
void TestNotices::lostEventsTellNoProblemAgain()
{
    NoticeServer server;
    if (!server.Available())
        QSKIP("dbus-daemon is not installed");
    QVERIFY(server.Connect(u"lost events"_qs));
    const FakeNotificationService &service = server.Service;
    TemporaryWorkingFolder working;
    const ProgramFolderOverride programFolder(BuiltProgramFolder());
    const auto [source, target] = ClashingTask(working, "a.mp4");
    WriteBytes(u"Config.ini"_qs,
               TaskSlot(4, "*.mp4", QFile::encodeName(source), QFile::encodeName(target)) + "Trigger=Watch\n");
    Scheduler scheduler;
    FolderEvents *events = nullptr;
    scheduler.Watches().SetSource(WatchesFullAtFull(events));
    const ChosenLanguage english;
    HistoryRecorder recorder(scheduler, HistoryFilePath());
    DesktopNotices notices(recorder, english, std::make_unique<DBusNoticeChannel>(server.ProgramSide()));
    QSignalSpy finished(&scheduler, &Scheduler::RunFinished);
    scheduler.ReloadTasks();
    scheduler.RunNow();
    QTRY_COMPARE_WITH_TIMEOUT(service.Notices.size(), 1, 60000);
    QVERIFY(events);
    emit events->Overflowed();
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, 60000);
    WriteNamed(source, "b.mp4", "new");
    WriteNamed(target, "b.mp4", "old");
    scheduler.RunNow();
    QTRY_COMPARE_WITH_TIMEOUT(service.Notices.size(), 2, 60000);
    QVERIFY2(service.Notices[1].Text.contains(u"'b.mp4'"_qs) && !service.Notices[1].Text.contains(u"a.mp4"_qs),
             qPrintable(service.Notices[1].Text));
}

QTEST_MAIN(TestNotices)
#include "tst_Notices.moc"
