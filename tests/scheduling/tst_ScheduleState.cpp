#include "core/scheduling/RemoteSchedule.h"
#include "core/scheduling/ScheduleRequests.h"
#include "core/scheduling/Scheduler.h"
#include "core/settings/TaskSlots.h"

#include "FakeMoverLauncher.h"
#include "TestSupport.h"

#include <QTest>

namespace {

// News of a folder as its name asks: "events" is watched, the others fail as they say.
WatchStart SourceByName(const QString &folder)
{
    const QString name = QFileInfo(folder).fileName();
    if (name == u"events")
        return {std::make_unique<FolderEvents>(), WatchFailure::None, {}, {}};
    if (name == u"network")
        return {{}, WatchFailure::NetworkFileSystem, {}, {}};
    if (name == u"full")
        return {{}, WatchFailure::NoWatchesLeft, {}, u"sudo sysctl fs.inotify.max_user_watches=16384"_qs};
    return {{}, WatchFailure::FolderMissing, {}, {}};
}

TaskRecord Task(int slot, const QString &from, bool watch = true)
{
    TaskRecord task{u"*.mp4"_qs, from, u"/out"_qs, slot};
    task.Watch = watch;
    return task;
}

} // namespace

class ScheduleStateTest : public QObject {
    Q_OBJECT

private slots:
    // The state a program sends tells how it watches each watching task's
    // folder, and a view of that program answers with it.
    void stateCarriesWatchModes()
    {
        const TemporaryWorkingFolder folder;
        Scheduler service{std::make_unique<FakeMoverLauncher>()};
        service.Watches().SetSource(SourceByName);
        for (const TaskRecord &task : {Task(1, u"/events"_qs), Task(2, u"/network"_qs), Task(3, u"/full"_qs),
                                       Task(4, u"/missing"_qs), Task(5, u"/events"_qs, false)})
            QVERIFY(SaveTask(task));
        service.ReloadTasks();

        const std::optional<ScheduleState> state = ParseScheduleState(AnswerScheduleRequest(service, "state"));
        QVERIFY(state);
        const QHash<int, WatchMode> expected{
            {1, WatchMode::Events}, {2, WatchMode::PollingNetwork}, {3, WatchMode::PollingNoWatch}, {4, WatchMode::Waiting}};
        QCOMPARE(state->WatchModes, expected);

        RemoteSchedule remote(u"nowhere"_qs, 0);
        Scheduler view{std::make_unique<FakeMoverLauncher>()};
        view.ViewRemote(remote);
        emit remote.StateReceived(*state);
        QCOMPARE(view.RunList().size(), 5);
        for (auto mode = expected.cbegin(); mode != expected.cend(); ++mode)
            QCOMPARE(view.WatchModeOf(mode.key()), std::optional(mode.value()));
        QCOMPARE(view.WatchModeOf(5), std::nullopt);
        // The program here answers from its own watches.
        QCOMPARE(service.WatchModeOf(2), std::optional(WatchMode::PollingNetwork));
        QCOMPARE(service.WatchModeOf(5), std::nullopt);
    }

    // A program of an earlier version says nothing of its watches: the
    // view knows no mode, and an unknown word is no mode either.
    void stateWithoutWatchModes_data()
    {
        QTest::addColumn<QByteArray>("task");
        QTest::newRow("earlier version") << QByteArray(R"("watch":true)");
        QTest::newRow("unknown mode") << QByteArray(R"("watch":true,"watchMode":"listening")");
    }
    void stateWithoutWatchModes()
    {
        QFETCH(QByteArray, task);
        const std::optional<ScheduleState> state = ParseScheduleState(
            R"({"countdown":"00:10:00","ok":true,"paused":false,"tasks":[{"slot":1,"fileType":"*.mp4","from":"/in","to":"/out",)" +
            task + "}]}");
        QVERIFY(state);
        QCOMPARE(state->Tasks.size(), 1);
        QVERIFY(state->Tasks[0].Watch);
        QVERIFY(state->WatchModes.isEmpty());
    }
};

QTEST_GUILESS_MAIN(ScheduleStateTest)
#include "tst_ScheduleState.moc"
