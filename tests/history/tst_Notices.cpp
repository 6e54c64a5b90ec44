#include "history/DesktopNotices.h"
#include "history/HistoryRecorder.h"
#include "scheduling/Scheduler.h"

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

} // namespace

class TestNotices : public QObject {
    Q_OBJECT
private slots:
    void oneNoticePerProblemThroughTheService();
    void namesAreEscapedWhereTheBodyIsMarkup_data();
    void namesAreEscapedWhereTheBodyIsMarkup();
};

// A clash that stays over five runs gives one notice; solved and back, a new
// one; a click asks for the task's activity; without the service the fallback shows it.
void TestNotices::oneNoticePerProblemThroughTheService()
{
    PrivateBus bus;
    if (bus.Address().isEmpty())
        QSKIP("dbus-daemon is not installed");
    FakeNotificationService service;
    QVERIFY(bus.OfferNotifications(service, u"service"_qs));
    QDBusConnection serviceSide(u"service"_qs);
    QDBusConnection programSide = QDBusConnection::connectToBus(bus.Address(), u"program"_qs);
    QVERIFY(programSide.isConnected());

    TemporaryWorkingFolder working;
    SetProgramFolder(BuiltProgramFolder());
    const auto [source, target] = ClashingTask(working, "clash.mp4");
    Scheduler scheduler;
    scheduler.ReloadTasks();
    HistoryRecorder recorder(scheduler, HistoryFilePath());
    DesktopNotices notices(
        recorder, [] { return u"English"_qs; }, programSide);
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
    QVERIFY(serviceSide.unregisterService(u"org.freedesktop.Notifications"_qs));
    QVERIFY(QDir(source).removeRecursively());
    QVERIFY(cycle());
    QTRY_COMPARE(delivered.size(), 3);
    QCOMPARE(delivered.last()[0].toBool(), false);
    QCOMPARE(fallback, QStringList{u"Tovrane: task 4 needs you"_qs});
    QCOMPARE(service.Notices.size(), 2);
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
    PrivateBus bus;
    if (bus.Address().isEmpty())
        QSKIP("dbus-daemon is not installed");
    FakeNotificationService service;
    service.Capabilities = capabilities;
    // Connections of a name of their own: a name is bound to its bus for the whole test program.
    const QString tag = QString::fromLatin1(QTest::currentDataTag());
    QVERIFY(bus.OfferNotifications(service, u"escaping service "_qs + tag));
    QDBusConnection programSide = QDBusConnection::connectToBus(bus.Address(), u"escaping program "_qs + tag);
    QVERIFY(programSide.isConnected());

    TemporaryWorkingFolder working;
    const ProgramFolderOverride programFolder(BuiltProgramFolder());
    ClashingTask(working, "<b>x & <img src=y>.mp4");
    Scheduler scheduler;
    scheduler.ReloadTasks();
    HistoryRecorder recorder(scheduler, HistoryFilePath());
    DesktopNotices notices(
        recorder, [] { return u"English"_qs; }, programSide);
    QSignalSpy delivered(&notices, &DesktopNotices::Delivered);
    scheduler.RunNow();
    QTRY_COMPARE_WITH_TIMEOUT(delivered.size(), 1, 60000);
    QCOMPARE(service.Notices.size(), 1);
    const QString body = service.Notices[0].Text;
    QVERIFY2(body.contains(u": "_qs + shownName), qPrintable(body));
    // Nothing else of the name is left for markup: no tag and no entity but the escapes.
    QCOMPARE(body.count(u'<'), shownName.count(u'<'));
    QCOMPARE(body.count(u'&'), shownName.count(u'&'));
}

QTEST_MAIN(TestNotices)
#include "tst_Notices.moc"
