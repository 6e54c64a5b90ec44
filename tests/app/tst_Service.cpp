#include "app/InstanceGuard.h"
#include "core/history/HistoryStore.h"
#include "core/scheduling/RemoteSchedule.h"
#include "core/scheduling/Scheduler.h"
#include "core/settings/IniHelper.h"
#include "core/settings/TaskSlots.h"
#include "history/HistoryDatabase.h"

#include "FakeMoverLauncher.h"
#include "NotificationBus.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <unistd.h>

namespace {

// The window-free service program, and the program with windows beside it.
QString ServicePath()
{
    return QCoreApplication::applicationDirPath() + u"/../bin/tovrane-service"_qs;
}

QString WindowProgramPath()
{
    return QCoreApplication::applicationDirPath() + u"/../bin/tovrane"_qs;
}

// The environment of a machine without a desktop: no display, and no Qt
// platform plugin that could be loaded.
QProcessEnvironment WithoutDisplay()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(u"DISPLAY"_qs);
    environment.remove(u"WAYLAND_DISPLAY"_qs);
    environment.insert(u"QT_QPA_PLATFORM"_qs, u"no-such-platform-plugin"_qs);
    return environment;
}

// Waits, with a time-out, until the condition holds while the program runs;
// the condition is checked every poll milliseconds.
template <typename Condition>
bool WaitWhileRunning(QProcess &program, Condition condition, int milliseconds = 30000, int poll = 20)
{
    QDeadlineTimer deadline(milliseconds);
    while (!condition() && !deadline.hasExpired() && program.state() == QProcess::Running)
        program.waitForFinished(poll);
    return condition();
}

// Asks the program to end with the signal; how long it took, or -1 when it
// did not end within 30 s, a bound for a loaded machine, not a promise.
qint64 EndWith(QProcess &program, int signal)
{
    QElapsedTimer clock;
    clock.start();
    ::kill(pid_t(program.processId()), signal);
    return program.waitForFinished(30000) ? clock.elapsed() : -1;
}

// A child process of parent; 0 when it has none.
pid_t ChildOf(qint64 parent)
{
    for (const QString &entry : QDir(u"/proc"_qs).entryList(QDir::Dirs)) {
        QFile stat(u"/proc/"_qs + entry + u"/stat"_qs);
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid ...": the name may hold spaces and parentheses.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields[1].toLongLong() == parent)
            return pid_t(entry.toLongLong());
    }
    return 0;
}

// True when the process has a file open in folder: a copy under way there,
// named or not yet named (O_TMPFILE shows as "folder/#inode (deleted)").
bool WritesInto(pid_t process, const QString &folder)
{
    const QString fds = u"/proc/"_qs + QString::number(process) + u"/fd"_qs;
    const QString prefix = folder + u'/';
    const QStringList entries = QDir(fds).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot);
    return std::any_of(entries.cbegin(), entries.cend(),
                       [&](const QString &fd) { return QFile::symLinkTarget(fds + u'/' + fd).startsWith(prefix); });
}

QStringList Files(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// The process whose command line is exactly this and whose working folder is folder; 0 when none.
qint64 ProcessRunning(const QStringList &commandLine, const QString &folder)
{
    const QByteArray wanted = QFile::encodeName(commandLine.join(QChar(0))) + '\0';
    for (const QString &entry : QDir(u"/proc"_qs).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        QFile cmdline(u"/proc/"_qs + entry + u"/cmdline"_qs);
        if (number && cmdline.open(QIODevice::ReadOnly) && cmdline.readAll() == wanted &&
            QFileInfo(u"/proc/"_qs + entry + u"/cwd"_qs).canonicalFilePath() == QDir(folder).canonicalPath())
            return pid;
    }
    return 0;
}

// Starts the service in the folder on task 1, which moves *.mp4 from in to
// out every second; false when it does not start.
bool StartMovingService(QProcess &service, const TemporaryWorkingFolder &folder,
                        const QProcessEnvironment &environment = WithoutDisplay())
{
    QDir root(folder.Path());
    if (!root.mkpath(u"in"_qs) || !root.mkpath(u"out"_qs))
        return false;
    WriteBytes(folder.FilePath(u"Config.ini"_qs), "[Interval]\nHour=00\nMinute=00\nSecond=01\n" +
                                                      TaskSlot(1, "*.mp4", QFile::encodeName(folder.FilePath(u"in"_qs)),
                                                               QFile::encodeName(folder.FilePath(u"out"_qs))));
    service.setProcessEnvironment(environment);
    service.setWorkingDirectory(folder.Path());
    service.start(ServicePath());
    return service.waitForStarted();
}

// The entries of the history in the folder, read without waiting for its writers.
QList<HistoryEntry> HistoryEntries(const TemporaryWorkingFolder &folder)
{
    HistoryStore store;
    QString problem;
    if (!store.OpenForReading(folder.FilePath(u"History.sqlite"_qs), problem))
        return {};
    return store.Entries({}, 0, 1000);
}

// How many runs the history in the folder holds.
qint64 HistoryRuns(const TemporaryWorkingFolder &folder)
{
    std::string problem;
    const auto db = HistoryDatabase::Open(QFile::encodeName(folder.FilePath(u"History.sqlite"_qs)).toStdString(), problem);
    if (!db)
        return 0;
    HistoryStatement count(db->Handle(), "SELECT count(*) FROM runs");
    return count.Step() ? count.Integer(0) : 0;
}

bool HasEntry(const QList<HistoryEntry> &entries, HistoryOutcome outcome, const QByteArray &text)
{
    return std::any_of(entries.cbegin(), entries.cend(), [&](const HistoryEntry &entry) {
        return entry.Outcome == outcome && (entry.Name == text || entry.Reason.contains(text));
    });
}

// Sends one request line to the holder of the schedule and gives its answer.
QJsonObject Ask(QLocalSocket &holder, const QByteArray &request)
{
    holder.write(request + '\n');
    QDeadlineTimer deadline(10000);
    while (!holder.canReadLine() && !deadline.hasExpired())
        holder.waitForReadyRead(100);
    return QJsonDocument::fromJson(holder.readLine()).object();
}

// A service on a settings folder with one task from in to out, at an interval
// of an hour, so that only what a test asks for moves files.
struct ServiceOnFolder {
    TemporaryWorkingFolder Folder;
    QProcess Service;
    QByteArray Log;

    ServiceOnFolder()
    {
        QDir(Folder.Path()).mkpath(u"in"_qs);
        QDir(Folder.Path()).mkpath(u"out"_qs);
        WriteBytes(ConfigFilePath(), "[Interval]\nHour=01\nMinute=00\nSecond=00\n" +
                                         TaskSlot(1, "*.mp4", QFile::encodeName(Folder.FilePath(u"in"_qs)),
                                                  QFile::encodeName(Folder.FilePath(u"out"_qs))));
        Service.setProcessEnvironment(WithoutDisplay());
        Service.setWorkingDirectory(Folder.Path());
        Service.start(ServicePath());
        if (!Service.waitForStarted())
            qFatal("the service does not start");
    }
    // Waits until the log holds text.
    bool Logged(const QByteArray &text)
    {
        return WaitWhileRunning(Service, [&] { return (Log += Service.readAllStandardError()).contains(text); });
    }
    ~ServiceOnFolder()
    {
        ::kill(pid_t(Service.processId()), SIGTERM);
        Service.waitForFinished(5000);
    }
    ServiceOnFolder(const ServiceOnFolder &) = delete;
    ServiceOnFolder &operator=(const ServiceOnFolder &) = delete;
};

} // namespace

class ServiceTest : public QObject {
    Q_OBJECT

    // The user's private runtime folder, as a session has one; the programs
    // started here share it with the test. The guard against a second
    // schedule does not depend on it.
    QTemporaryDir m_runtimeFolder;

private slots:
    void initTestCase()
    {
        QVERIFY(m_runtimeFolder.isValid());
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtimeFolder.path()));
    }

    // The service moves files where no display and no platform plugin exist,
    // logs each run, picks up an edited Config.ini at the next reset and ends
    // at once on SIGTERM or SIGINT.
    void movesWithoutDisplayAndFollowsEdits_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
    }

    void movesWithoutDisplayAndFollowsEdits()
    {
        QFETCH(int, signal);
        TemporaryWorkingFolder folder;
        QDir root(folder.Path());
        QVERIFY(root.mkpath(u"in"_qs) && root.mkpath(u"out"_qs));
        for (const QString &name : {u"a.mp4"_qs, u"B.MP4"_qs, u"keep.txt"_qs})
            WriteBytes(folder.FilePath(u"in/"_qs + name), name.toUtf8());
        const QByteArray in = QFile::encodeName(folder.FilePath(u"in"_qs));
        const QByteArray out = QFile::encodeName(folder.FilePath(u"out"_qs));
        WriteBytes(ConfigFilePath(), "[Interval]\nHour=00\nMinute=00\nSecond=01\n" + TaskSlot(1, "*.mp4", in, out));

        QProcess service;
        service.setProcessEnvironment(WithoutDisplay());
        service.setWorkingDirectory(folder.Path());
        service.start(ServicePath());
        QVERIFY2(service.waitForStarted(), qPrintable(service.errorString()));
        QVERIFY(WaitWhileRunning(service, [&] { return Files(folder.FilePath(u"out"_qs)).size() == 2; }));

        // A task added while it runs is picked up without a restart.
        WriteConfigValues({{u"Task2"_qs, u"FileType"_qs, u"*.txt"_qs},
                           {u"Task2"_qs, u"From"_qs, QString::fromUtf8(in)},
                           {u"Task2"_qs, u"To"_qs, QString::fromUtf8(out)}});
        // Each run is logged once its mover has ended.
        QByteArray log;
        QVERIFY(WaitWhileRunning(service,
                                 [&] { return (log += service.readAllStandardError()).contains("): 1 file(s) moved.\n"); }));
        QCOMPARE(Files(folder.FilePath(u"out"_qs)).size(), 3);
        QVERIFY(Files(folder.FilePath(u"in"_qs)).isEmpty());

        QVERIFY(EndWith(service, signal) >= 0);
        QCOMPARE(service.exitStatus(), QProcess::NormalExit);
        QCOMPARE(service.exitCode(), 0);
        log += service.readAllStandardError();
        QVERIFY2(log.contains(QByteArray("Task 1 (*.mp4 from " + in + " to " + out + "): 2 file(s) moved.\n")),
                 log.constData());
        QVERIFY2(log.contains(QByteArray("Tasks reloaded from " + QFile::encodeName(ConfigFilePath()) + ": 2 task(s)\n")),
                 log.constData());
        QVERIFY(log.contains("\nStopping\n"));
    }

    // SIGHUP reads Config.ini again at once, as services do on a reload: the
    // tasks and the pause, with a line in the log; the service goes on.
    void reloadsOnSighup()
    {
        TemporaryWorkingFolder folder;
        WriteBytes(ConfigFilePath(), "[Interval]\nHour=01\nMinute=00\nSecond=00\n");
        QProcess service;
        service.setProcessEnvironment(WithoutDisplay());
        service.setWorkingDirectory(folder.Path());
        service.start(ServicePath());
        QVERIFY(service.waitForStarted());
        QByteArray log;
        const auto logged = [&](const QByteArray &text) {
            return WaitWhileRunning(service, [&] { return (log += service.readAllStandardError()).contains(text); });
        };
        QVERIFY2(logged("Running the schedule of "), log.constData());

        WriteBytes(ConfigFilePath(), "[Interval]\nHour=01\nMinute=00\nSecond=00\n[Background]\nPaused=1\n" +
                                         TaskSlot(1, "*.mp4") + TaskSlot(2, "*.txt"));
        ::kill(pid_t(service.processId()), SIGHUP);
        const QByteArray reloaded = "Reloaded " + QFile::encodeName(ConfigFilePath()) + " (SIGHUP): 2 task(s), paused";
        QVERIFY2(logged(reloaded), log.constData());
        QCOMPARE(service.state(), QProcess::Running);

        WriteBytes(ConfigFilePath(), "[Interval]\nHour=01\nMinute=00\nSecond=00\n" + TaskSlot(1, "*.mp4"));
        ::kill(pid_t(service.processId()), SIGHUP);
        QVERIFY2(logged(" (SIGHUP): 1 task(s), next run in "), log.constData());
        QVERIFY(EndWith(service, SIGTERM) >= 0);
        QCOMPARE(service.exitStatus(), QProcess::NormalExit);
        QCOMPARE(service.exitCode(), 0);
        QVERIFY(service.readAllStandardError().contains("Stopping\n"));
    }

    // The service says in its log what it makes of settings it cannot read,
    // or read only in part, and of an interval that is not a time: what it
    // really does, not the stored text.
    void logsWhatItMakesOfItsSettings_data()
    {
        QTest::addColumn<QByteArray>("config");
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QByteArrayList>("expected");
        const QByteArray twoTasks = "[Interval]\nHour=01\nMinute=00\nSecond=00\n" + TaskSlot(1, "*.mp4") +
                                    TaskSlot(2, "*.txt");
        QTest::newRow("a folder at its path")
            << QByteArray() << u"folder"_qs
            << QByteArrayList{"/Config.ini cannot be read: it is not a file.", ": 0 task(s), next run in 00:10:00\n"};
        QTest::newRow("mode 000, read by its owner")
            << twoTasks << u"mode 000"_qs
            << QByteArrayList{"/Config.ini cannot be read: its permissions do not let you read it.",
                              ": 0 task(s), next run in 00:10:00\n"};
        QTest::newRow("a NUL byte after the last task")
            << twoTasks + QByteArray("; noted\0\n", 9) << QString()
            << QByteArrayList{"/Config.ini cannot be read whole: line 13 holds a NUL byte",
                              ": 2 task(s), next run in 01:00:00\n"};
        QTest::newRow("an interval that is not a time")
            << QByteArray("[Interval]\nHour=-5\nMinute=99999999999999999999\nSecond=00\n") << QString()
            << QByteArrayList{": 0 task(s), next run in 00:10:01 (the stored interval -5:99999999999999999999:00 is not "
                              "a time: the countdown takes 00:10:00 in its place)\n"};
    }

    void logsWhatItMakesOfItsSettings()
    {
        QFETCH(QByteArray, config);
        QFETCH(QString, setup);
        QFETCH(QByteArrayList, expected);
        TemporaryWorkingFolder folder;
        QProcess service;
        service.setProcessEnvironment(WithoutDisplay());
        service.setWorkingDirectory(folder.Path());
        if (setup == u"folder"_qs) {
            QVERIFY(QDir(folder.Path()).mkdir(ConfigFileName));
        } else {
            WriteBytes(ConfigFilePath(), config);
        }
        if (setup == u"mode 000"_qs) {
            // The superuser reads any file: the service runs as the file's owner, another user.
            if (::geteuid() != 0)
                QSKIP("needs the superuser, to act as another user");
            const QByteArray path = QFile::encodeName(folder.Path());
            QCOMPARE(::chown(path.constData(), 65534, 65534), 0);
            QCOMPARE(::chown(QFile::encodeName(ConfigFilePath()).constData(), 65534, 65534), 0);
            QVERIFY(QFile::setPermissions(ConfigFilePath(), {}));
            service.start(u"setpriv"_qs, {u"--reuid=65534"_qs, u"--regid=65534"_qs, u"--clear-groups"_qs, ServicePath()});
        } else {
            service.start(ServicePath());
        }
        QVERIFY(service.waitForStarted());
        QByteArray log;
        QVERIFY2(WaitWhileRunning(
                     service, [&] { return (log += service.readAllStandardError()).contains("Running the schedule of "); }),
                 log.constData());
        QVERIFY(EndWith(service, SIGTERM) >= 0);
        log += service.readAllStandardError();
        for (const QByteArray &line : expected)
            QVERIFY2(log.contains(line), log.constData());
        // Told once, not at every read.
        QCOMPARE(log.count("cannot be read"), expected.first().contains("cannot be read") ? 1 : 0);
    }

    // With --settings-home the settings live in $XDG_CONFIG_HOME/tovrane,
    // made on first use, wherever the program is started.
    void settingsHomeIsTheConfigurationFolder()
    {
        TemporaryWorkingFolder folder;
        QVERIFY(QDir(folder.Path()).mkpath(u"in"_qs) && QDir(folder.Path()).mkpath(u"out"_qs));
        WriteBytes(folder.FilePath(u"in/a.mp4"_qs), "a");
        // Settings in the working folder that must not be used.
        WriteBytes(ConfigFilePath(), TaskSlot(1, "*.mp4", "in", "elsewhere"));
        QProcessEnvironment environment = WithoutDisplay();
        environment.insert(u"XDG_CONFIG_HOME"_qs, folder.FilePath(u"config"_qs));
        const QString home = folder.FilePath(u"config/tovrane"_qs);

        QProcess service;
        service.setProcessEnvironment(environment);
        service.setWorkingDirectory(folder.Path());
        service.start(ServicePath(), {u"--settings-home"_qs});
        QVERIFY(service.waitForStarted());
        QByteArray log;
        const QByteArray expected = "Running the schedule of " + QFile::encodeName(home) + "/Config.ini: 0 task(s)";
        QVERIFY(WaitWhileRunning(service, [&] { return (log += service.readAllStandardError()).contains(expected); }));
        QVERIFY(QFileInfo(home).isDir());
        EndWith(service, SIGTERM);

        WriteBytes(home + u"/Config.ini"_qs, "[Interval]\nHour=00\nMinute=00\nSecond=01\n" +
                                                 TaskSlot(1, "*.mp4", QFile::encodeName(folder.FilePath(u"in"_qs)),
                                                          QFile::encodeName(folder.FilePath(u"out"_qs))));
        service.start(ServicePath(), {u"--settings-home"_qs});
        QVERIFY(service.waitForStarted());
        QVERIFY(WaitWhileRunning(service, [&] { return QFile::exists(folder.FilePath(u"out/a.mp4"_qs)); }));
        QVERIFY(EndWith(service, SIGTERM) >= 0);
    }

    // One schedule per settings folder: a second service refuses with one
    // line and status 3; after kill -9 of the first a new one starts.
    void secondServiceRefusesUntilTheFirstIsGone()
    {
        TemporaryWorkingFolder folder;
        const auto start = [&](QProcess &service) {
            service.setProcessEnvironment(WithoutDisplay());
            service.setWorkingDirectory(folder.Path());
            service.start(ServicePath());
            return service.waitForStarted();
        };
        const auto runs = [](QProcess &service) {
            return WaitWhileRunning(service, [&] { return service.peek(1).size() > 0 || service.bytesAvailable() > 0; });
        };
        QProcess first;
        first.setReadChannel(QProcess::StandardError);
        QVERIFY(start(first));
        QVERIFY(runs(first));

        QProcess second;
        QVERIFY(start(second));
        QVERIFY(second.waitForFinished(10000));
        QCOMPARE(second.exitCode(), 3);
        const QList<QByteArray> lines = second.readAllStandardError().split('\n');
        QCOMPARE(lines.size(), 2);
        QVERIFY2(lines[0].startsWith(QByteArray("Not started: another Tovrane (process " +
                                                QByteArray::number(first.processId()) + ") already runs the schedule of ")),
                 lines[0].constData());

        first.kill();
        QVERIFY(first.waitForFinished());
        QProcess third;
        third.setReadChannel(QProcess::StandardError);
        QVERIFY(start(third));
        QVERIFY(runs(third));
        QVERIFY2(third.readLine().startsWith("Running the schedule of "), "the stale lock was taken over");
        QVERIFY(EndWith(third, SIGTERM) >= 0);
        QCOMPARE(third.exitCode(), 0);
    }

    // A lock file that no process holds is taken, whatever process it
    // names: the id of a holder that died can come back, to this very
    // program among others, and still names no holder.
    void lockLeftByADeadHolderIsTaken()
    {
        TemporaryWorkingFolder folder;
        QString lockPath;
        QByteArray record;
        {
            InstanceGuard before(InstanceGuard::Role::Service);
            QCOMPARE(before.TryClaim(), InstanceGuard::Claim::Claimed);
            lockPath = before.SocketPath().chopped(int(qstrlen(".socket"))) + u".lock"_qs;
            record = ReadBytes(lockPath);
        }
        // As the holder left it when killed: its record, naming this process, and no lock held.
        QVERIFY(record.startsWith(QByteArray(QByteArray::number(QCoreApplication::applicationPid()) + '\n')));
        WriteBytes(lockPath, record);
        InstanceGuard guard(InstanceGuard::Role::Service);
        QCOMPARE(guard.TryClaim(), InstanceGuard::Claim::Claimed);
        QVERIFY(guard.Problem().isEmpty());
    }

    // The guard follows the settings folder itself: reached through a bind
    // mount, or started with another runtime folder or none, a second service
    // on it still refuses.
    void oneScheduleHoweverTheFolderIsReached_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("other runtime folder") << u"runtime"_qs;
        QTest::newRow("no runtime folder") << u"none"_qs;
        QTest::newRow("bind mount") << u"bind"_qs;
    }

    void oneScheduleHoweverTheFolderIsReached()
    {
        QFETCH(QString, way);
        TemporaryWorkingFolder folder;
        QTemporaryDir otherRuntime;
        QTemporaryDir mountPoint;
        QProcessEnvironment environment = WithoutDisplay();
        QString secondFolder = folder.Path();
        if (way == u"runtime"_qs) {
            environment.insert(u"XDG_RUNTIME_DIR"_qs, otherRuntime.path());
        } else if (way == u"none"_qs) {
            environment.remove(u"XDG_RUNTIME_DIR"_qs);
        } else {
            if (QProcess::execute(u"mount"_qs, {u"--bind"_qs, folder.Path(), mountPoint.path()}) != 0)
                QSKIP("bind mounts need the superuser");
            secondFolder = mountPoint.path();
        }
        // The mount goes whatever the outcome.
        const std::unique_ptr<QTemporaryDir, void (*)(QTemporaryDir *)> unmount(
            way == u"bind"_qs ? &mountPoint : nullptr,
            [](QTemporaryDir *point) { QProcess::execute(u"umount"_qs, {point->path()}); });

        QProcess first;
        first.setProcessEnvironment(WithoutDisplay());
        first.setWorkingDirectory(folder.Path());
        first.setReadChannel(QProcess::StandardError);
        first.start(ServicePath());
        QVERIFY(first.waitForStarted());
        QVERIFY(WaitWhileRunning(first, [&] { return first.canReadLine(); }));
        QVERIFY(first.readLine().startsWith("Running the schedule of "));

        QProcess second;
        second.setProcessEnvironment(environment);
        second.setWorkingDirectory(secondFolder);
        second.start(ServicePath());
        QVERIFY(second.waitForFinished(10000));
        const QByteArray said = second.readAllStandardError();
        QVERIFY2(second.exitCode() == 3, said.constData());
        QVERIFY2(said.startsWith(QByteArray("Not started: another Tovrane (process " + QByteArray::number(first.processId()) +
                                            ") already runs the schedule of ")),
                 said.constData());
        QVERIFY(EndWith(first, SIGTERM) >= 0);
    }

    // The service answers a window's requests on the socket of its guard, one
    // line each way, as docs/schedule-protocol.md defines them.
    void answersTheRequestsOfAWindow()
    {
        ServiceOnFolder service;
        QVERIFY(service.Logged("Running the schedule of "));
        QLocalSocket holder;
        holder.connectToServer(InstanceGuard(InstanceGuard::Role::Window).SocketPath());
        QVERIFY(holder.waitForConnected(5000));

        const QJsonObject state = Ask(holder, "state");
        QVERIFY2(QRegularExpression(u"^0[01]:[0-5][0-9]:[0-5][0-9]$"_qs).match(state[u"countdown"_qs].toString()).hasMatch(),
                 qPrintable(state[u"countdown"_qs].toString()));
        QCOMPARE(state[u"paused"_qs].toBool(true), false);
        const QJsonArray tasks = state[u"tasks"_qs].toArray();
        QCOMPARE(tasks.size(), 1);
        QCOMPARE(tasks[0][u"slot"_qs].toInt(), 1);
        QCOMPARE(tasks[0][u"fileType"_qs].toString(), u"*.mp4"_qs);
        QCOMPARE(tasks[0][u"to"_qs].toString(), service.Folder.FilePath(u"out"_qs));

        WriteBytes(service.Folder.FilePath(u"in/a.mp4"_qs), "a");
        QCOMPARE(Ask(holder, "run-now")[u"ok"_qs].toBool(), true);
        QVERIFY2(service.Logged("): 1 file(s) moved."), service.Log.constData());
        QVERIFY(QFile::exists(service.Folder.FilePath(u"out/a.mp4"_qs)));

        QCOMPARE(Ask(holder, "pause")[u"ok"_qs].toBool(), true);
        QCOMPARE(Ask(holder, "state")[u"paused"_qs].toBool(), true);
        QCOMPARE(Ask(holder, "resume")[u"ok"_qs].toBool(), true);
        QCOMPARE(Ask(holder, "state")[u"paused"_qs].toBool(), false);

        // A task the window stored in Config.ini runs once the service read it again.
        QVERIFY(QDir(service.Folder.Path()).mkpath(u"in2"_qs));
        WriteBytes(service.Folder.FilePath(u"in2/b.txt"_qs), "b");
        WriteConfigValues({{u"Task2"_qs, u"FileType"_qs, u"*.txt"_qs},
                           {u"Task2"_qs, u"From"_qs, service.Folder.FilePath(u"in2"_qs)},
                           {u"Task2"_qs, u"To"_qs, service.Folder.FilePath(u"out"_qs)}});
        QCOMPARE(Ask(holder, "reload")[u"ok"_qs].toBool(), true);
        QCOMPARE(Ask(holder, "state")[u"tasks"_qs].toArray().size(), 2);
        QCOMPARE(Ask(holder, "run-task 2")[u"ok"_qs].toBool(), true);
        QVERIFY(WaitWhileRunning(service.Service, [&] { return QFile::exists(service.Folder.FilePath(u"out/b.txt"_qs)); }));

        const QJsonObject missing = Ask(holder, "run-task 9");
        QCOMPARE(missing[u"ok"_qs].toBool(true), false);
        QCOMPARE(missing[u"error"_qs].toString(), u"no task in slot 9"_qs);
        QCOMPARE(Ask(holder, "jump")[u"error"_qs].toString(), u"unknown request: jump"_qs);
        QVERIFY2(service.Logged("Asked by a window: run-task 9\n"), service.Log.constData());
    }

    // A line longer than a request may be ends the connection: no part of it
    // is taken for a request of its own.
    void refusesALineLongerThanARequest()
    {
        ServiceOnFolder service;
        QVERIFY(service.Logged("Running the schedule of "));
        const QString socketPath = InstanceGuard(InstanceGuard::Role::Window).SocketPath();
        QLocalSocket sender;
        sender.connectToServer(socketPath);
        QVERIFY(sender.waitForConnected(5000));
        sender.write(QByteArray(1100, 'x') + "pause\nstate\n");
        QVERIFY(sender.waitForBytesWritten(5000));
        QTRY_COMPARE_WITH_TIMEOUT(sender.state(), QLocalSocket::UnconnectedState, 5000);
        QVERIFY2(!sender.readAll().contains("\"ok\""), "nothing is answered");

        QLocalSocket holder;
        holder.connectToServer(socketPath);
        QVERIFY(holder.waitForConnected(5000));
        QCOMPARE(Ask(holder, "state")[u"paused"_qs].toBool(true), false);
        QCOMPARE(Ask(holder, "resume")[u"ok"_qs].toBool(), true);
        QVERIFY(service.Logged("Asked by a window: resume\n"));
        QVERIFY2(!service.Log.contains("Asked by a window: pause"), service.Log.constData());
    }

    // A scheduler that views the service's schedule shows its countdown and
    // its tasks and steers it, and never starts a mover of its own.
    void aViewShowsAndSteersTheServiceSchedule()
    {
        ServiceOnFolder service;
        QVERIFY(service.Logged("Running the schedule of "));
        InstanceGuard guard(InstanceGuard::Role::Window);
        QCOMPARE(guard.TryClaim(), InstanceGuard::Claim::HeldByService);
        RemoteSchedule remote(guard.SocketPath(), guard.HolderProcessId());
        auto *launcher = new FakeMoverLauncher;
        Scheduler view{std::unique_ptr<MoverLauncher>(launcher)};
        view.ViewRemote(remote);
        QSignalSpy countdown(&view, &Scheduler::CountdownChanged);
        QVERIFY(remote.Connect(std::chrono::milliseconds(5000)));
        QTRY_VERIFY_WITH_TIMEOUT(view.CountdownText().startsWith(u"00:59:"_qs), 5000);
        QCOMPARE(view.RunList().size(), 1);
        // Its countdown follows the service's, whose tick it does not repeat.
        const QString shown = view.CountdownText();
        view.Tick();
        QCOMPARE(view.CountdownText(), shown);
        QTRY_VERIFY_WITH_TIMEOUT(view.CountdownText() != shown, 5000);

        WriteBytes(service.Folder.FilePath(u"in/a.mp4"_qs), "a");
        view.RunNow();
        QVERIFY2(service.Logged("): 1 file(s) moved."), service.Log.constData());
        view.SetPaused(true);
        QVERIFY(service.Logged("Asked by a window: pause\n"));
        QTRY_VERIFY_WITH_TIMEOUT(view.IsPaused() && !countdown.isEmpty(), 5000);
        QVERIFY(launcher->Started.isEmpty());
        QCOMPARE(service.Log.count(" file(s) moved."), 1);

        // A task the window deletes from Config.ini leaves the service's run list too.
        QVERIFY(ClearTask(1, nullptr));
        view.RemoveTask(1);
        QVERIFY(service.Logged("Asked by a window: reload\n"));
        QVERIFY2(service.Logged(": 0 task(s)\n"), service.Log.constData());
        QTRY_VERIFY_WITH_TIMEOUT(view.RunList().isEmpty(), 5000);
    }

    // Started at login for the tray while the service runs the schedule, the
    // program ends at once: the schedule already runs in the background.
    void trayStartLeavesTheScheduleToTheService()
    {
        ServiceOnFolder service;
        QVERIFY(service.Logged("Running the schedule of "));
        QProcess tray;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"QT_QPA_PLATFORM"_qs, u"offscreen"_qs);
        tray.setProcessEnvironment(environment);
        tray.setWorkingDirectory(service.Folder.Path());
        tray.start(WindowProgramPath(), {u"--in-tray"_qs});
        QVERIFY(tray.waitForFinished(20000));
        QCOMPARE(tray.exitCode(), 0);
        const QByteArray reason = "Not started in the tray: the service (process " +
                                  QByteArray::number(service.Service.processId()) + ")";
        QVERIFY2(tray.readAllStandardError().contains(reason), "the reason is told");
    }

    // A window started on settings whose schedule a window runs asks that
    // window to come to the front and ends; a service there refuses.
    void secondWindowHandsOverToTheFirst()
    {
        TemporaryWorkingFolder folder;
        InstanceGuard first(InstanceGuard::Role::Window);
        QCOMPARE(first.TryClaim(), InstanceGuard::Claim::Claimed);
        QSignalSpy showRequests(&first, &InstanceGuard::ShowRequested);

        QProcess window;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"QT_QPA_PLATFORM"_qs, u"offscreen"_qs);
        window.setProcessEnvironment(environment);
        window.setWorkingDirectory(folder.Path());
        window.start(WindowProgramPath(), {});
        QTRY_COMPARE_WITH_TIMEOUT(window.state(), QProcess::NotRunning, 20000);
        QCOMPARE(window.exitCode(), 0);
        QCOMPARE(showRequests.size(), 1);

        QProcess service;
        service.setProcessEnvironment(WithoutDisplay());
        service.setWorkingDirectory(folder.Path());
        service.start(ServicePath());
        QTRY_COMPARE_WITH_TIMEOUT(service.state(), QProcess::NotRunning, 20000);
        QCOMPARE(service.exitCode(), 3);
        QCOMPARE(showRequests.size(), 1);
    }

    // The service tells a problem as the window does, once over many runs:
    // through the notification service of the session bus, or where none
    // answers (no such service, or no session bus at all), as one line of its log. A click on the notice opens the
    // Activity window on the task in a program of its own.
    void noticesWithoutWindow_data()
    {
        QTest::addColumn<bool>("notificationService");
        QTest::addColumn<bool>("sessionBus");
        QTest::newRow("notification service") << true << true;
        QTest::newRow("no notification service") << false << true;
        QTest::newRow("no session bus") << false << false;
    }

    void noticesWithoutWindow()
    {
        QFETCH(bool, notificationService);
        QFETCH(bool, sessionBus);
        PrivateBus bus;
        if (bus.Address().isEmpty())
            QSKIP("dbus-daemon is not installed");
        FakeNotificationService notifications;
        if (notificationService)
            QVERIFY(bus.OfferNotifications(notifications, u"notifications"_qs));
        TemporaryWorkingFolder folder;
        QDir root(folder.Path());
        QVERIFY(root.mkpath(u"in"_qs) && root.mkpath(u"out"_qs));
        WriteBytes(folder.FilePath(u"in/clash.mp4"_qs), "new");
        WriteBytes(folder.FilePath(u"out/clash.mp4"_qs), "old");
        const QString in = folder.FilePath(u"in"_qs), out = folder.FilePath(u"out"_qs);
        WriteBytes(ConfigFilePath(), "[Interval]\nHour=00\nMinute=00\nSecond=01\n" +
                                         TaskSlot(3, "*.mp4", QFile::encodeName(in), QFile::encodeName(out)));

        QProcess service;
        // The Activity window it starts draws off screen.
        QProcessEnvironment environment = WithoutDisplay();
        environment.insert(u"QT_QPA_PLATFORM"_qs, u"offscreen"_qs);
        environment.insert(u"DBUS_SESSION_BUS_ADDRESS"_qs,
                           sessionBus ? bus.Address() : u"unix:path="_qs + folder.FilePath(u"no-bus"_qs));
        service.setProcessEnvironment(environment);
        service.setWorkingDirectory(folder.Path());
        service.start(ServicePath());
        QVERIFY2(service.waitForStarted(), qPrintable(service.errorString()));
        QByteArray log;
        const auto runs = [&] { return (log += service.readAllStandardError()).count("Task 3 (*.mp4 from "); };
        QTRY_VERIFY_WITH_TIMEOUT(runs() >= 6, 60000);

        const QByteArray notice = "Tovrane: task 3 needs you: ";
        if (notificationService) {
            QCOMPARE(notifications.Notices.size(), 1);
            QCOMPARE(notifications.Notices[0].Title, u"Tovrane: task 3 needs you"_qs);
            QVERIFY2(notifications.Notices[0].Text.contains(u"clash.mp4"_qs), qPrintable(notifications.Notices[0].Text));
            QVERIFY2(!log.contains(notice), log.constData());

            emit notifications.ActionInvoked(1, u"default"_qs);
            HistoryStore history;
            QString problem;
            QVERIFY2(history.Open(folder.FilePath(u"History.sqlite"_qs), problem), qPrintable(problem));
            const qint64 task = history.TaskIdOf({u"*.mp4"_qs, in, out, 3});
            QVERIFY(task > 0);
            const QStringList viewer{QFileInfo(WindowProgramPath()).canonicalFilePath(), u"--activity"_qs,
                                     QString::number(task)};
            qint64 pid = 0;
            QTRY_VERIFY_WITH_TIMEOUT((pid = ProcessRunning(viewer, folder.Path())) != 0, 20000);
            ::kill(pid_t(pid), SIGTERM);
        } else {
            QCOMPARE(log.count(notice), 1);
            // The problem in plain words, on one line.
            QVERIFY2(log.contains(QByteArray(notice + "Task 3 left a file in its source folder: ")), log.constData());
        }
        QCOMPARE(EndWith(service, SIGTERM) >= 0, true);
    }

    // Another program holds the history's write lock: the countdown goes on
    // (each cycle is logged), files are moved, and each run says what it
    // could not record and why; once the lock is gone the runs of meanwhile
    // are in the history.
    void scheduleGoesOnWhileTheHistoryIsLocked()
    {
        TemporaryWorkingFolder folder;
        QProcess service;
        // No notification service: the notice is a line of the log.
        QProcessEnvironment environment = WithoutDisplay();
        environment.insert(u"DBUS_SESSION_BUS_ADDRESS"_qs, u"unix:path="_qs + folder.FilePath(u"no-bus"_qs));
        QVERIFY(StartMovingService(service, folder, environment));
        QByteArray log;
        const auto cycles = [&] { return (log += service.readAllStandardError()).count("Task 1 ("); };
        QVERIFY(WaitWhileRunning(service, [&] { return cycles() >= 1; }));
        std::string problem;
        const auto lock = HistoryDatabase::Open(QFile::encodeName(folder.FilePath(u"History.sqlite"_qs)).toStdString(),
                                                problem);
        QVERIFY2(lock && lock->Exec("BEGIN IMMEDIATE"), problem.c_str());
        WriteBytes(folder.FilePath(u"in/a.mp4"_qs), "a");

        const qsizetype before = cycles();
        // Held over two movers that could not record, so that runs not started again lie between them.
        QVERIFY2(WaitWhileRunning(service, [&] { return cycles() >= before + 5 && log.count("unrecorded") >= 2; }),
                 log.constData());
        QVERIFY(QFile::exists(folder.FilePath(u"out/a.mp4"_qs)));
        QVERIFY2(log.contains(" move(s) unrecorded") && log.contains("database is locked"), log.constData());

        const QDateTime released = QDateTime::currentDateTime();
        QVERIFY(lock->Exec("ROLLBACK"));
        QTRY_VERIFY_WITH_TIMEOUT(HasEntry(HistoryEntries(folder), HistoryOutcome::Unrecorded, "database is locked"), 30000);
        // Recorded with the time of its run, not of its recording: the oldest ran while the lock was held.
        QDateTime oldest;
        for (const HistoryEntry &entry : HistoryEntries(folder))
            if (entry.Outcome == HistoryOutcome::Unrecorded)
                oldest = entry.Time;
        QVERIFY(oldest < released);
        // Every run of meanwhile recorded, then one notice for all of them.
        const qsizetype runs = cycles();
        QTRY_VERIFY_WITH_TIMEOUT(HistoryRuns(folder) >= runs, 30000);
        QVERIFY(WaitWhileRunning(service, [&] { return cycles() >= runs + 2; }));
        QCOMPARE(log.count("Tovrane: task 1 needs you: "), 1);
        QVERIFY(EndWith(service, SIGTERM) >= 0);
        QCOMPARE(service.exitCode(), 0);
    }

    // A watching task that cannot have its folder watched when the service
    // starts, the user's inotify instances all taken, is noted in the
    // history and told once: in the log, where no notification service answers.
    void outOfWatchesAtStartIsTold()
    {
        TemporaryWorkingFolder folder;
        QVERIFY(QDir().mkpath(u"in"_qs) && QDir().mkpath(u"out"_qs));
        WriteBytes(folder.FilePath(u"Config.ini"_qs), "[Interval]\nHour=01\nMinute=00\nSecond=00\n" +
                                                          TaskSlot(1, "*.mp4", QFile::encodeName(folder.FilePath(u"in"_qs)),
                                                                   QFile::encodeName(folder.FilePath(u"out"_qs))) +
                                                          "Trigger=Watch\n");
        QProcessEnvironment environment = WithoutDisplay();
        environment.insert(u"DBUS_SESSION_BUS_ADDRESS"_qs, u"unix:path="_qs + folder.FilePath(u"no-bus"_qs));
        environment.insert(u"LD_PRELOAD"_qs, QCoreApplication::applicationDirPath() + u"/libmover_faults.so"_qs);
        environment.insert(u"MOVER_FAULT_NO_INOTIFY"_qs, u"1"_qs);
        // The fault library comes before the sanitizers' runtime in a sanitized build.
        environment.insert(u"ASAN_OPTIONS"_qs, u"detect_leaks=0:verify_asan_link_order=0"_qs);
        QProcess service;
        service.setProcessEnvironment(environment);
        service.setWorkingDirectory(folder.Path());
        service.start(ServicePath());
        QVERIFY(service.waitForStarted());
        QByteArray log;
        const QByteArray notice = "Tovrane: task 1 needs you: Task 1 now looks at its folder '" +
                                  QFile::encodeName(folder.FilePath(u"in"_qs)) + "' only every 30 seconds";
        QVERIFY2(WaitWhileRunning(service, [&] { return (log += service.readAllStandardError()).contains(notice); }),
                 log.constData());
        QTRY_VERIFY_WITH_TIMEOUT(
            HasEntry(HistoryEntries(folder), HistoryOutcome::Notice, "sudo sysctl fs.inotify.max_user_instances="), 30000);
        QVERIFY(EndWith(service, SIGTERM) >= 0);
        log += service.readAllStandardError();
        QCOMPARE(log.count("Tovrane: task 1 needs you: "), 1);
    }

    // History.sqlite deleted while the service runs is made anew, and the
    // files go on moving and being recorded.
    void deletedHistoryIsMadeAnew()
    {
        TemporaryWorkingFolder folder;
        QProcess service;
        QVERIFY(StartMovingService(service, folder));
        QByteArray log;
        QVERIFY(WaitWhileRunning(service, [&] { return (log += service.readAllStandardError()).contains("Task 1 ("); }));
        for (const QString &file : {u"History.sqlite"_qs, u"History.sqlite-wal"_qs, u"History.sqlite-shm"_qs})
            QFile::remove(folder.FilePath(file));
        WriteBytes(folder.FilePath(u"in/b.mp4"_qs), "b");

        QVERIFY(WaitWhileRunning(service, [&] { return QFile::exists(folder.FilePath(u"out/b.mp4"_qs)); }));
        // A run that began before the files went writes its first entries
        // into the history it opened and tells the new one they are missing;
        // whatever it and the runs after it move is recorded anew.
        const auto accounted = [&](const QByteArray &name) {
            const QList<HistoryEntry> entries = HistoryEntries(folder);
            return HasEntry(entries, HistoryOutcome::Moved, name) ||
                   HasEntry(entries, HistoryOutcome::Unrecorded, "was removed while they were written");
        };
        QVERIFY(WaitWhileRunning(service, [&] { return accounted("b.mp4"); }));
        if (!HasEntry(HistoryEntries(folder), HistoryOutcome::Moved, "b.mp4")) {
            WriteBytes(folder.FilePath(u"in/c.mp4"_qs), "c");
            QVERIFY(
                WaitWhileRunning(service, [&] { return HasEntry(HistoryEntries(folder), HistoryOutcome::Moved, "c.mp4"); }));
        }
        QVERIFY(EndWith(service, SIGTERM) >= 0);
    }

    // History.sqlite deleted while a mover writes into it: the new history
    // holds the run with its counts and that its entries are missing, and the
    // user is told, as of a history that is locked.
    void historyDeletedMidRunKeepsTheRun()
    {
        TemporaryWorkingFolder folder;
        QVERIFY(QDir(folder.Path()).mkpath(u"in"_qs));
        constexpr int files = 10000;
        for (int i = 0; i < files; ++i)
            WriteBytes(folder.FilePath(u"in/%1.mp4"_qs.arg(i)), {});
        QProcessEnvironment environment = WithoutDisplay();
        environment.insert(u"DBUS_SESSION_BUS_ADDRESS"_qs, u"unix:path="_qs + folder.FilePath(u"no-bus"_qs));
        environment.insert(u"LD_PRELOAD"_qs, QCoreApplication::applicationDirPath() + u"/libmover_faults.so"_qs);
        // The mover's folders are flushed before each commit: the third flush begins its second.
        environment.insert(u"MOVER_FAULT_REMOVE_AT_SYNC"_qs, u"3:"_qs + folder.FilePath(u"History.sqlite"_qs));
        environment.insert(u"ASAN_OPTIONS"_qs, u"detect_leaks=0:verify_asan_link_order=0"_qs);
        QProcess service;
        QVERIFY(StartMovingService(service, folder, environment));
        QByteArray log;
        QVERIFY2(WaitWhileRunning(
                     service, [&] { return (log += service.readAllStandardError()).contains("Tovrane: task 1 needs you: "); },
                     60000),
                 log.constData());
        QVERIFY2(log.contains(QByteArray(QByteArray::number(files) + " file(s) moved. (exit status 1)")) &&
                     log.contains("was removed while they were written into it"),
                 log.constData());
        const HistoryStore store = [&] {
            HistoryStore opened;
            QString problem;
            opened.OpenForReading(folder.FilePath(u"History.sqlite"_qs), problem);
            return opened;
        }();
        const std::optional<RunSummary> run = store.LastRun(
            {u"*.mp4"_qs, folder.FilePath(u"in"_qs), folder.FilePath(u"out"_qs), 1});
        QVERIFY(run);
        QCOMPARE(run->State, RunState::Done);
        QCOMPARE(run->Moved, files);
        QVERIFY(HasEntry(HistoryEntries(folder), HistoryOutcome::Unrecorded, "was removed while they were written"));
        QVERIFY(EndWith(service, SIGTERM) >= 0);
    }

    // A History.sqlite that is a folder is told once, and the movers do not
    // wait for it: no countdown run finds the previous one still running.
    void historyThatIsAFolderIsToldOnce()
    {
        TemporaryWorkingFolder folder;
        QVERIFY(QDir(folder.Path()).mkdir(u"History.sqlite"_qs));
        QProcessEnvironment environment = WithoutDisplay();
        environment.insert(u"DBUS_SESSION_BUS_ADDRESS"_qs, u"unix:path="_qs + folder.FilePath(u"no-bus"_qs));
        QProcess service;
        QVERIFY(StartMovingService(service, folder, environment));
        QByteArray log;
        const auto cycles = [&] { return (log += service.readAllStandardError()).count("Task 1 ("); };
        QVERIFY2(WaitWhileRunning(service, [&] { return cycles() >= 5; }), log.constData());
        QVERIFY(EndWith(service, SIGTERM) >= 0);
        log += service.readAllStandardError();
        QCOMPARE(log.count("Tovrane: the history: "), 1);
        QVERIFY2(log.contains("History.sqlite in the settings folder is not a file"), log.constData());
        QVERIFY2(!log.contains("still runs"), log.constData());
    }

    // A damaged history is moved aside as it is, a new one is started, and
    // the user is told once.
    void damagedHistoryIsMovedAside()
    {
        TemporaryWorkingFolder folder;
        const QByteArray damaged(8192, 'x');
        WriteBytes(folder.FilePath(u"History.sqlite"_qs), damaged);
        QVERIFY(QDir(folder.Path()).mkpath(u"in"_qs));
        WriteBytes(folder.FilePath(u"in/c.mp4"_qs), "c");
        QProcess service;
        QVERIFY(StartMovingService(service, folder));
        QByteArray log;
        QVERIFY(WaitWhileRunning(service, [&] { return HasEntry(HistoryEntries(folder), HistoryOutcome::Moved, "c.mp4"); }));
        QVERIFY(WaitWhileRunning(service, [&] { return (log += service.readAllStandardError()).count("Task 1 (") >= 3; }));

        const QStringList aside = QDir(folder.Path()).entryList({u"History.sqlite.corrupt-*"_qs});
        QCOMPARE(aside.size(), 1);
        QCOMPARE(ReadBytes(folder.FilePath(aside[0])), damaged);
        QCOMPARE(log.count("The history was damaged"), 1);
        QVERIFY2(log.contains(QFile::encodeName(aside[0])), log.constData());
        QVERIFY(EndWith(service, SIGTERM) >= 0);
    }

    // Help needs no display; an unknown option is refused. Both programs
    // take --settings-home; the window-free one takes no option of a window.
    void commandLine_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("output");
        const QString service = ServicePath();
        const QString window = WindowProgramPath();
        QTest::newRow("help") << window << QStringList{u"--help"_qs} << 0 << QByteArray("--settings-home");
        QTest::newRow("version") << window << QStringList{u"--version"_qs} << 0 << QByteArray("1.0.0.0");
        QTest::newRow("unknown") << window << QStringList{u"--no-window"_qs, u"--no-such-option"_qs} << 1
                                 << QByteArray("no-such-option");
        QTest::newRow("activity of no task") << window << QStringList{u"--no-window"_qs, u"--activity"_qs, u"-1"_qs} << 2
                                             << QByteArray("--activity wants the number of a task, 0 or more: -1");
        QTest::newRow("service help") << service << QStringList{u"--help"_qs} << 0 << QByteArray("--settings-home");
        QTest::newRow("service version") << service << QStringList{u"--version"_qs} << 0 << QByteArray("1.0.0.0");
        QTest::newRow("service unknown") << service << QStringList{u"--no-such-option"_qs} << 1
                                         << QByteArray("no-such-option");
        QTest::newRow("service, window option") << service << QStringList{u"--in-tray"_qs} << 1 << QByteArray("in-tray");
        QTest::newRow("history") << window << QStringList{u"history"_qs, u"--limit"_qs, u"0"_qs} << 2
                                 << QByteArray("tovrane history: --limit must be a whole number above 0");
        QTest::newRow("service history") << service << QStringList{u"history"_qs, u"--limit"_qs, u"0"_qs} << 2
                                         << QByteArray("tovrane-service history: --limit must be a whole number above 0");
    }

    void commandLine()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QByteArray, output);
        QProcess started;
        started.setProcessEnvironment(WithoutDisplay());
        started.start(program, arguments);
        QVERIFY(started.waitForFinished(10000));
        QCOMPARE(started.exitCode(), status);
        const QByteArray said = started.readAllStandardOutput() + started.readAllStandardError();
        QVERIFY2(said.contains(output), qPrintable(arguments.join(u' ')));
    }

    // tovrane --no-window, as users and older units start the service, hands
    // the process over to the window-free program: it moves files where no
    // display exists, with the settings home it was asked for, and ends on
    // SIGTERM like the service it now is.
    void windowProgramHandsOverToTheService()
    {
        TemporaryWorkingFolder folder;
        QVERIFY(QDir(folder.Path()).mkpath(u"in"_qs) && QDir(folder.Path()).mkpath(u"out"_qs));
        WriteBytes(folder.FilePath(u"in/a.mp4"_qs), "a");
        QProcessEnvironment environment = WithoutDisplay();
        environment.insert(u"XDG_CONFIG_HOME"_qs, folder.FilePath(u"config"_qs));
        const QString home = folder.FilePath(u"config/tovrane"_qs);
        QVERIFY(QDir().mkpath(home));
        WriteBytes(home + u"/Config.ini"_qs, "[Interval]\nHour=00\nMinute=00\nSecond=01\n" +
                                                 TaskSlot(1, "*.mp4", QFile::encodeName(folder.FilePath(u"in"_qs)),
                                                          QFile::encodeName(folder.FilePath(u"out"_qs))));
        QProcess service;
        service.setProcessEnvironment(environment);
        service.setWorkingDirectory(folder.Path());
        service.start(WindowProgramPath(), {u"--no-window"_qs, u"--settings-home"_qs});
        QVERIFY(service.waitForStarted());
        QVERIFY(WaitWhileRunning(service, [&] { return QFile::exists(folder.FilePath(u"out/a.mp4"_qs)); }));
        const QString image = QFile::symLinkTarget(u"/proc/"_qs + QString::number(service.processId()) + u"/exe"_qs);
        QCOMPARE(image, QFileInfo(ServicePath()).canonicalFilePath());
        QVERIFY(EndWith(service, SIGTERM) >= 0);
        QCOMPARE(service.exitCode(), 0);
        const QByteArray log = service.readAllStandardError();
        QVERIFY2(log.contains(QByteArray("Running the schedule of " + QFile::encodeName(home) + "/Config.ini")),
                 log.constData());
    }

    // Without the service program beside it, tovrane --no-window says what
    // it cannot start and fails.
    void handOverWithoutTheServiceFails()
    {
        TemporaryWorkingFolder folder;
        const QString alone = folder.FilePath(u"tovrane"_qs);
        QVERIFY(QFile::copy(WindowProgramPath(), alone));
        QProcess program;
        program.setProcessEnvironment(WithoutDisplay());
        program.start(alone, {u"--no-window"_qs});
        QVERIFY(program.waitForFinished(10000));
        QCOMPARE(program.exitCode(), 1);
        const QByteArray said = program.readAllStandardError();
        QVERIFY2(said.contains(QByteArray("cannot start " + QFile::encodeName(folder.FilePath(u"tovrane-service"_qs)) +
                                          ": No such file or directory")),
                 said.constData());
    }

    // SIGTERM in the middle of a copy across file systems ends the service,
    // its mover killed mid-copy, and leaves the file whole where it was. The
    // mover is held still (SIGSTOP) once it has its copy open in the target,
    // so that the copy is in flight whatever the machine's speed.
    void stopDuringAMoveLeavesTheFileWhole()
    {
        TemporaryWorkingFolder folder;
        QTemporaryDir target(u"/dev/shm/tovrane-test-XXXXXX"_qs);
        if (!target.isValid())
            QSKIP("needs /dev/shm as a second file system");
        QVERIFY(QDir(folder.Path()).mkpath(u"in"_qs));
        const QString big = folder.FilePath(u"in/big.dat"_qs);
        // Data without holes, so that the copy takes some time.
        QByteArray block(1 << 20, 'x');
        constexpr int blocks = 64;
        {
            QFile file(big);
            QVERIFY(file.open(QIODevice::WriteOnly));
            for (int written = 0; written < blocks; ++written) {
                block[0] = char(written);
                QCOMPARE(file.write(block), block.size());
            }
        }
        const QByteArray content = ReadBytes(big);
        WriteBytes(ConfigFilePath(),
                   "[Interval]\nHour=00\nMinute=00\nSecond=01\n" +
                       TaskSlot(1, "*.dat", QFile::encodeName(folder.FilePath(u"in"_qs)), QFile::encodeName(target.path())));
        QProcess service;
        service.setProcessEnvironment(WithoutDisplay());
        service.setWorkingDirectory(folder.Path());
        service.start(ServicePath());
        QVERIFY(service.waitForStarted());
        pid_t mover = 0;
        QVERIFY(WaitWhileRunning(
            service, [&] { return (mover = ChildOf(service.processId())) != 0; }, 30000, 1));
        QVERIFY(WaitWhileRunning(
            service, [&] { return WritesInto(mover, target.path()) || ::kill(mover, 0) != 0; }, 30000, 1));
        // A mover can end before it is seen writing (the wait above ends then too):
        // it has nothing to hold, and must have moved the file.
        const bool held = ::kill(mover, SIGSTOP) == 0;
        const auto resume = qScopeGuard([mover] { ::kill(mover, SIGCONT); });
        QVERIFY2(held || WaitWhileRunning(
                             service, [&] { return Files(target.path()).contains(u"big.dat"_qs); }, 10000, 1),
                 "the mover ended without moving the file");
        if (Files(target.path()).contains(u"big.dat"_qs))
            QSKIP("the copy ended before the mover was held");

        QVERIFY(EndWith(service, SIGTERM) >= 0);
        QCOMPARE(service.exitCode(), 0);
        QCOMPARE(ReadBytes(big), content);
        QVERIFY2(!Files(target.path()).contains(u"big.dat"_qs), qPrintable(Files(target.path()).join(u' ')));
        QVERIFY2(QString::fromUtf8(service.readAllStandardError()).contains(u"the mover was stopped before it ended"_qs),
                 "the stopped mover is logged");
    }
};

QTEST_GUILESS_MAIN(ServiceTest)
#include "tst_Service.moc"
