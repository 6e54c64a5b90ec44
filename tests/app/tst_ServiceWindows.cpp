// The service program on Windows, run under Wine: it ends in order on the
// console's break events, and one schedule runs per settings folder, with
// the guard's lock in the user's folder and its answer on a named pipe.
#include "history/HistoryDatabase.h"

#include "TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include <windows.h>

#include <tlhelp32.h>

namespace {

QString ProgramPath(const QString &name)
{
    return QCoreApplication::applicationDirPath() + u"/../bin/"_qs + name;
}

// Starts program in folder with the arguments, on a console of its own, as
// from a console window of its own.
void Start(QProcess &program, const QString &path, const QString &folder, const QStringList &arguments = {})
{
    program.setWorkingDirectory(folder);
    program.setCreateProcessArgumentsModifier([](QProcess::CreateProcessArguments *start) {
        start->flags &= ~static_cast<DWORD>(CREATE_NO_WINDOW);
        start->flags |= CREATE_NEW_CONSOLE;
    });
    program.start(path, arguments);
}

// Sends the event (Ctrl+C or Ctrl+Break) to every process on the console of
// the process, as a key press in its window does.
bool SendConsoleEvent(qint64 process, DWORD event)
{
    ::FreeConsole();
    if (!::AttachConsole(static_cast<DWORD>(process)))
        return false;
    // This process is on the console now too: it lets the event pass. The
    // processes it starts later must not inherit that.
    ::SetConsoleCtrlHandler(nullptr, TRUE);
    const bool sent = ::GenerateConsoleCtrlEvent(event, 0) != 0;
    ::FreeConsole();
    ::SetConsoleCtrlHandler(nullptr, FALSE);
    return sent;
}

// The process of the program file name that parent started; 0 when there is
// none. A parent started on a console of its own has the console's host among
// its children too.
qint64 ChildOf(qint64 parent, const QString &name)
{
    HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    qint64 child = 0;
    for (BOOL more = ::Process32FirstW(snapshot, &entry); more && child == 0; more = ::Process32NextW(snapshot, &entry))
        if (entry.th32ParentProcessID == static_cast<DWORD>(parent) &&
            name.compare(QString::fromWCharArray(entry.szExeFile), Qt::CaseInsensitive) == 0)
            child = entry.th32ProcessID;
    ::CloseHandle(snapshot);
    return child;
}

// Ends a program that a failed test left running.
struct EndsWithTheTest {
    QProcess &Program;
    ~EndsWithTheTest()
    {
        if (Program.state() != QProcess::NotRunning) {
            Program.kill();
            Program.waitForFinished(10000);
        }
    }
};

// Ends a process that the test did not start itself, when a failed test
// leaves it running. The handle, taken at once, keeps its id from being given
// to another process meanwhile.
class EndsProcessWithTheTest {
public:
    explicit EndsProcessWithTheTest(qint64 processId)
        : m_process(::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, static_cast<DWORD>(processId)))
    {
    }
    ~EndsProcessWithTheTest()
    {
        if (!m_process)
            return;
        if (::WaitForSingleObject(m_process, 0) == WAIT_TIMEOUT && ::TerminateProcess(m_process, 1))
            ::WaitForSingleObject(m_process, 10000);
        ::CloseHandle(m_process);
    }
    EndsProcessWithTheTest(const EndsProcessWithTheTest &) = delete;
    EndsProcessWithTheTest &operator=(const EndsProcessWithTheTest &) = delete;

private:
    HANDLE m_process;
};

// Waits, with a time-out, until the log of the running program holds text.
bool Logged(QProcess &program, QByteArray &log, const QByteArray &text)
{
    const QDeadlineTimer deadline(30000);
    while (!(log += program.readAllStandardError()).contains(text) && !deadline.hasExpired() &&
           program.state() == QProcess::Running)
        program.waitForReadyRead(100);
    return log.contains(text);
}

// Counts the runs of the history in folder, and those of them still open.
struct RunCount {
    qint64 All = -1;
    qint64 Open = -1;
};

RunCount HistoryRuns(const QString &folder)
{
    std::string problem;
    const auto db = HistoryDatabase::Open(QDir::toNativeSeparators(folder + u"/History.sqlite"_qs).toStdString(), problem);
    if (!db)
        return {};
    HistoryStatement count(db->Handle(), "SELECT count(*), count(*) - count(ended) FROM runs");
    return count.Step() ? RunCount{count.Integer(0), count.Integer(1)} : RunCount{};
}

// A settings folder with task 1, which moves *.mp4 from in to out every second.
void WriteMovingTask(const TemporaryWorkingFolder &folder)
{
    QDir root(folder.Path());
    if (!root.mkpath(u"in"_qs) || !root.mkpath(u"out"_qs))
        qFatal("cannot make the task's folders");
    WriteBytes(folder.FilePath(u"in/a.mp4"_qs), "a");
    WriteBytes(folder.FilePath(u"Config.ini"_qs),
               "[Interval]\r\nHour=00\r\nMinute=00\r\nSecond=01\r\n" +
                   TaskSlot(1, "*.mp4", folder.FilePath(u"in"_qs).toUtf8(), folder.FilePath(u"out"_qs).toUtf8()));
}

// The programs copied into a folder of their own, with a runtime folder
// (LOCALAPPDATA) of their own: what asks every Tovrane of the user to end
// meets only the programs of the test, never those of a test beside it.
class PrivateInstall {
public:
    PrivateInstall()
    {
        if (!m_folder.isValid() || !QDir(m_folder.path()).mkpath(u"programs"_qs) ||
            !QDir(m_folder.path()).mkpath(u"local"_qs))
            qFatal("cannot make a private install");
        for (const QString &name : {u"tovrane.exe"_qs, u"tovrane-service.exe"_qs, u"tovrane-move.exe"_qs})
            if (!QFile::copy(ProgramPath(name), Program(name)))
                qFatal("cannot copy %s", qPrintable(name));
        m_environment.insert(u"LOCALAPPDATA"_qs, QDir::toNativeSeparators(m_folder.filePath(u"local"_qs)));
    }

    QString Program(const QString &name) const { return m_folder.filePath(u"programs/"_qs + name); }
    // Starts the program as Start does, in this install's environment.
    void Start(QProcess &program, const QString &name, const QString &folder, const QStringList &arguments = {}) const
    {
        program.setProcessEnvironment(m_environment);
        ::Start(program, Program(name), folder, arguments);
    }

private:
    QTemporaryDir m_folder;
    QProcessEnvironment m_environment = QProcessEnvironment::systemEnvironment();
};

} // namespace

class ServiceWindowsTest : public QObject {
    Q_OBJECT

private slots:
    // Ctrl+C on the console asks the service to end while a mover is at
    // work: the mover stops, the run is closed in the history, no file is
    // lost and the service exits with 0. (Wine delivers no other console
    // event; Ctrl+Break takes the same way in the service.)
    void ctrlCEndsTheServiceInOrder()
    {
        TemporaryWorkingFolder folder;
        WriteMovingTask(folder);
        constexpr int files = 3000;
        for (int i = 0; i < files; ++i)
            WriteBytes(folder.FilePath(u"in/"_qs + QString::number(i) + u".mp4"_qs), "b");
        QProcess service;
        const EndsWithTheTest ending{service};
        Start(service, ProgramPath(u"tovrane-service.exe"_qs), folder.Path());
        QVERIFY2(service.waitForStarted(), qPrintable(service.errorString()));
        const QDir in(folder.FilePath(u"in"_qs));
        const QDir out(folder.FilePath(u"out"_qs));
        QVERIFY(QTest::qWaitFor([&] { return !out.isEmpty(); }, 30000));
        QVERIFY2(!in.isEmpty(), "the mover was done before it could be stopped");

        QVERIFY(SendConsoleEvent(service.processId(), CTRL_C_EVENT));
        QVERIFY(service.waitForFinished(30000));
        const QByteArray log = service.readAllStandardError();
        QCOMPARE(service.exitStatus(), QProcess::NormalExit);
        QCOMPARE(service.exitCode(), 0);
        QVERIFY2(log.contains("Stopping"), log.constData());
        const RunCount runs = HistoryRuns(folder.Path());
        QVERIFY(runs.All >= 1);
        QCOMPARE(runs.Open, 0);
        QCOMPARE(in.entryList(QDir::Files).size() + out.entryList(QDir::Files).size(), files + 1);
    }

    // A second service on the same settings folder, reached by another
    // spelling too, does not start; the first one goes on.
    void oneScheduleRunsPerSettingsFolder()
    {
        TemporaryWorkingFolder folder;
        WriteMovingTask(folder);
        QProcess first;
        const EndsWithTheTest ending{first};
        Start(first, ProgramPath(u"tovrane-service.exe"_qs), folder.Path());
        QVERIFY(first.waitForStarted());
        QByteArray log;
        QVERIFY2(Logged(first, log, "Running the schedule"), log.constData());

        for (const QString &spelling : {folder.Path(), folder.Path().toUpper()}) {
            QProcess second;
            const EndsWithTheTest secondEnding{second};
            Start(second, ProgramPath(u"tovrane-service.exe"_qs), spelling);
            QVERIFY(second.waitForFinished(30000));
            QCOMPARE(second.exitCode(), 3);
            const QByteArray refusal = second.readAllStandardError();
            const QByteArray expected = "Not started: another Tovrane (process " + QByteArray::number(first.processId());
            QVERIFY2(refusal.contains(expected), refusal.constData());
        }
        QCOMPARE(first.state(), QProcess::Running);
        QVERIFY(SendConsoleEvent(first.processId(), CTRL_C_EVENT));
        QVERIFY(first.waitForFinished(30000));
        QCOMPARE(first.exitCode(), 0);
    }

    // What a setup program asks before it touches a file: a service and a
    // window, each on settings of its own, end in order with status 0, and
    // the request ends with 0 once none of the programs runs.
    void quitRunningEndsTheSchedulesOfTheUser()
    {
        const PrivateInstall install;
        const TemporaryWorkingFolder serviceFolder;
        WriteMovingTask(serviceFolder);
        const TemporaryWorkingFolder windowFolder;
        WriteMovingTask(windowFolder);
        QProcess service;
        const EndsWithTheTest serviceEnding{service};
        install.Start(service, u"tovrane-service.exe"_qs, serviceFolder.Path());
        QProcess window;
        const EndsWithTheTest windowEnding{window};
        install.Start(window, u"tovrane.exe"_qs, windowFolder.Path());
        QByteArray log;
        QVERIFY2(Logged(service, log, "Running the schedule"), log.constData());
        QVERIFY(QTest::qWaitFor([&] { return QFile::exists(windowFolder.FilePath(u"out/a.mp4"_qs)); }, 30000));

        QProcess quit;
        install.Start(quit, u"tovrane-service.exe"_qs, serviceFolder.Path(), {u"--quit-running"_qs});
        QVERIFY(quit.waitForFinished(60000));
        QVERIFY2(quit.exitCode() == 0, quit.readAllStandardError().constData());
        // Ended already: these only let QProcess see it.
        QVERIFY(service.waitForFinished(5000));
        QVERIFY(window.waitForFinished(5000));
        log += service.readAllStandardError();
        QVERIFY2(log.contains("Stopping: another program asked this one to end"), log.constData());
        QCOMPARE(service.exitCode(), 0);
        QCOMPARE(window.exitCode(), 0);
        QCOMPARE(HistoryRuns(serviceFolder.Path()).Open, 0);
        QCOMPARE(HistoryRuns(windowFolder.Path()).Open, 0);
    }

    // A program of the folder that runs no schedule (an Activity window) is
    // not asked and does not end: the request names it and ends with 4.
    void quitRunningNamesAProgramThatStillRuns()
    {
        const PrivateInstall install;
        const TemporaryWorkingFolder folder;
        WriteMovingTask(folder);
        QProcess mover;
        install.Start(mover, u"tovrane-move.exe"_qs, folder.Path(),
                      {u"--history"_qs, QDir::toNativeSeparators(folder.FilePath(u"History.sqlite"_qs)),
                       QDir::toNativeSeparators(folder.FilePath(u"in"_qs)), u"*.mp4"_qs,
                       QDir::toNativeSeparators(folder.FilePath(u"out"_qs))});
        QVERIFY(mover.waitForFinished(30000));
        QCOMPARE(mover.exitCode(), 0);
        QProcess activity;
        const EndsWithTheTest ending{activity};
        install.Start(activity, u"tovrane.exe"_qs, folder.Path(), {u"--activity"_qs, u"0"_qs});
        QVERIFY(activity.waitForStarted());

        QProcess quit;
        install.Start(quit, u"tovrane-service.exe"_qs, folder.Path(), {u"--quit-running"_qs});
        QVERIFY(quit.waitForFinished(60000));
        const QByteArray told = quit.readAllStandardError();
        QCOMPARE(quit.exitCode(), 4);
        const QByteArray named = "still runs as process " + QByteArray::number(activity.processId());
        QVERIFY2(told.contains(named), told.constData());
        QCOMPARE(activity.state(), QProcess::Running);
    }

    // tovrane --no-window starts the service, waits for it and exits with its
    // status; the service holds the settings folder meanwhile.
    void noWindowHandsOverToTheService()
    {
        TemporaryWorkingFolder folder;
        WriteMovingTask(folder);
        QProcess program;
        const EndsWithTheTest ending{program};
        Start(program, ProgramPath(u"tovrane.exe"_qs), folder.Path(), {u"--no-window"_qs});
        QVERIFY(program.waitForStarted());
        QVERIFY(QTest::qWaitFor([&] { return QFile::exists(folder.FilePath(u"out/a.mp4"_qs)); }, 30000));
        const qint64 service = ChildOf(program.processId(), u"tovrane-service.exe"_qs);
        QVERIFY(service != 0);
        const EndsProcessWithTheTest serviceEnding(service);

        QProcess second;
        const EndsWithTheTest secondEnding{second};
        Start(second, ProgramPath(u"tovrane-service.exe"_qs), folder.Path());
        QVERIFY(second.waitForFinished(30000));
        QCOMPARE(second.exitCode(), 3);
        QCOMPARE(program.state(), QProcess::Running);

        QVERIFY(SendConsoleEvent(service, CTRL_C_EVENT));
        QVERIFY(program.waitForFinished(30000));
        QCOMPARE(program.exitCode(), 0);
        QCOMPARE(HistoryRuns(folder.Path()).Open, 0);
    }
};

QTEST_GUILESS_MAIN(ServiceWindowsTest)
#include "tst_ServiceWindows.moc"
