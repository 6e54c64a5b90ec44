#include "core/scheduling/MoverRecords.h"
#include "core/scheduling/RunReport.h"
#include "core/scheduling/Scheduler.h"
#include "core/settings/TaskRings.h"
#include "core/settings/TaskSlots.h"
#include "core/settings/TaskWarnings.h"

#include "TestSupport.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

// The folder however the task spells it.
QString Folder(const QString &path)
{
    return QFileInfo(path).canonicalFilePath();
}

// A mover for tasks whose folders the test keeps as sets of names: a run
// takes every matching name of its source into its target and tells the
// target's watch of each, while it runs or a moment after its end.
class NameMover final : public MoverLauncher {
public:
    QHash<QString, QSet<QByteArray>> Folders; // by Folder()
    QHash<QString, QPointer<FolderEvents>> News;
    bool NewsAfterEnd = false;
    qsizetype KeptOutput = -1;       // bytes of standard output kept, as the launcher's limit; -1: all
    bool Hang = false;               // a run moves its files and does not end
    std::function<void()> DuringRun; // once, in the next run
    int Runs = 0;
    QStringList LastArguments;

    bool Start(quint64 id, const QStringList &arguments, QString &) override
    {
        ++Runs;
        LastArguments = arguments;
        const QString from = Folder(arguments[arguments.size() - 3]), to = Folder(arguments[arguments.size() - 1]);
        const QSet<QByteArray> moved = std::exchange(Folders[from], {});
        Folders[to] += moved;
        QByteArray output;
        if (arguments.contains(QStringLiteral("--records"))) {
            for (const QByteArray &name : moved)
                output += "moved" + QByteArray(1, '\0') + name + '\0' + "1" + '\0';
            output += "done" + QByteArray(1, '\0') + QByteArray::number(moved.size()) + '\0' + "0" + '\0' + "0" + '\0' + "0" +
                      '\0';
        } else {
            output = QByteArray::number(moved.size()) + " file(s) moved.\n";
        }
        if (!NewsAfterEnd)
            Tell(to, moved);
        if (DuringRun)
            std::exchange(DuringRun, {})();
        if (Hang) {
            m_hung.insert(id);
            return true;
        }
        MoverExit exit{0, false, output, {}, 0};
        if (KeptOutput >= 0 && output.size() > KeptOutput) {
            exit.Output = output.first(KeptOutput);
            exit.DiscardedBytes = output.size() - KeptOutput;
            exit.OutputEnd = output.last(std::min<qsizetype>(output.size(), ProcessMoverLauncher::OutputEndBytes));
        }
        emit Ended(id, exit);
        if (NewsAfterEnd)
            Tell(to, moved);
        return true;
    }
    void StopAll(std::chrono::milliseconds) override {}
    qint64 ProcessIdOf(quint64 id) const override { return m_hung.contains(id) ? qint64(id) + 1000 : 0; }

    // made: told of by their making alone, as a writer that has not closed them yet.
    void Tell(const QString &folder, const QSet<QByteArray> &names, bool made = false) const
    {
        if (FolderEvents *news = News.value(folder))
            for (const QByteArray &name : names) {
                if (made)
                    emit news->Made(name);
                else
                    emit news->Arrived(name);
            }
    }

private:
    QSet<quint64> m_hung;
};

} // namespace

class WatchRingsTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_folder = std::make_unique<TemporaryWorkingFolder>();
        for (const char *name : {"a", "b", "c"})
            QVERIFY(QDir().mkdir(QString::fromLatin1(name)));
        m_scheduler = std::make_unique<Scheduler>();
        auto mover = std::make_unique<NameMover>();
        m_mover = mover.get();
        m_scheduler->SetLauncher(std::move(mover));
        m_now = 0;
        m_scheduler->Watches().SetClock([this] { return m_now; });
        m_scheduler->Watches().SetSource([this](const QString &folder) {
            auto events = std::make_unique<FolderEvents>();
            m_mover->News.insert(Folder(folder), events.get());
            return WatchStart{std::move(events), WatchFailure::None, {}, {}, TaskWatch::SystemFolderIdentity(folder)};
        });
    }
    void cleanup()
    {
        m_scheduler.reset();
        m_folder.reset();
    }

    // Watching tasks that pass files round a ring of folders, however each
    // spells them, move what arrives from elsewhere once and leave what the
    // ring's watches bring back for the countdown: the folders settle. The
    // countdown's cycle runs every task as before.
    void ringSettles_data()
    {
        QTest::addColumn<QStringList>("froms");
        QTest::addColumn<QStringList>("tos");
        QTest::addColumn<bool>("newsAfterEnd");
        QTest::addColumn<qsizetype>("keptOutput");
        const QStringList crossing{QStringLiteral("a"), QStringLiteral("b")};
        const QStringList back{QStringLiteral("b"), QStringLiteral("a")};
        for (const bool late : {false, true}) {
            const char *when = late ? ", news after the run" : "";
            QTest::addRow("crossing%s", when) << crossing << back << late << qsizetype(-1);
            QTest::addRow("crossing, other spellings%s", when)
                << QStringList{QStringLiteral("a"), QStringLiteral("b/")}
                << QStringList{QStringLiteral("./b/../b"), QStringLiteral("a/.")} << late << qsizetype(-1);
            QTest::addRow("three folders%s", when)
                << QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}
                << QStringList{QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("a")} << late << qsizetype(-1);
            // Records past what the launcher keeps do not name every file published.
            QTest::addRow("crossing, records cut%s", when) << crossing << back << late << qsizetype(100);
        }
    }
    void ringSettles()
    {
        QFETCH(QStringList, froms);
        QFETCH(QStringList, tos);
        QFETCH(bool, newsAfterEnd);
        QFETCH(qsizetype, keptOutput);
        m_mover->NewsAfterEnd = newsAfterEnd;
        m_mover->KeptOutput = keptOutput;
        for (int i = 0; i < froms.size(); ++i)
            QVERIFY(SaveTask(watchingTask(i + 1, froms[i], tos[i])));
        m_scheduler->ReloadTasks();
        arrive(QStringLiteral("a"), 50);
        settle();
        QCOMPARE(m_mover->Runs, 1);
        QCOMPARE(files(QStringLiteral("b")), 50);

        // The countdown runs each task; what its runs bring is watched as before.
        m_scheduler->RunNow();
        const int afterCycle = m_mover->Runs;
        QCOMPARE(afterCycle, 1 + froms.size());
        settle();
        const int settled = m_mover->Runs;
        settle();
        QCOMPARE(m_mover->Runs, settled);
        QCOMPARE(files(QStringLiteral("a")) + files(QStringLiteral("b")) + files(QStringLiteral("c")), 50);
    }

    // A watched run of a ring task that hangs (a target that does not answer)
    // holds its partner's news no longer than until it is found stuck: a file
    // put into the partner's folder afterwards moves at its quiet time.
    void stuckRingRunLetsPartnerHear()
    {
        QVERIFY(SaveTask(watchingTask(1, QStringLiteral("a"), QStringLiteral("b"))));
        QVERIFY(SaveTask(watchingTask(2, QStringLiteral("b"), QStringLiteral("a"))));
        m_scheduler->ReloadTasks();
        m_scheduler->Stuck().SetClock([this] { return m_now; });
        m_scheduler->Stuck().SetProbe([](qint64) { return std::optional<quint64>(1); });
        QSignalSpy stuck(m_scheduler.get(), &Scheduler::RunStuck);
        m_mover->Hang = true;
        arrive(QStringLiteral("a"), QByteArrayList{"brought.dat"});
        settle();
        QCOMPARE(m_mover->Runs, 1);
        m_mover->Hang = false;
        arrive(QStringLiteral("b"), QByteArrayList{"held.dat"});
        for (int second = 0; second < 120; ++second) {
            m_now += 1000;
            m_scheduler->Tick();
        }
        QCOMPARE(stuck.size(), 1);
        QCOMPARE(m_mover->Runs, 1); // neither what came while it held, nor what it brought, goes back
        arrive(QStringLiteral("b"), QByteArrayList{"later.dat"});
        settle();
        QCOMPARE(m_mover->Runs, 2);
        QVERIFY(m_mover->Folders.value(Folder(QStringLiteral("a"))).contains("later.dat"));
    }

    // A chain that does not lead back flows at the watches' speed: what the
    // first task's watch moves on, the second's moves at its quiet time's end.
    void chainFlows()
    {
        QVERIFY(SaveTask(watchingTask(1, QStringLiteral("a"), QStringLiteral("b"))));
        QVERIFY(SaveTask(watchingTask(2, QStringLiteral("b"), QStringLiteral("c"))));
        m_scheduler->ReloadTasks();
        QVERIFY(!m_scheduler->InRing(1) && !m_scheduler->InRing(2));
        arrive(QStringLiteral("a"), 3);
        m_now += 1000;
        m_scheduler->Watches().Watch(1)->QuietTimeElapsed();
        QCOMPARE(files(QStringLiteral("b")), 3);
        TaskWatch *second = m_scheduler->Watches().Watch(2);
        QVERIFY(second->QuietPending());
        m_now += 1000;
        second->QuietTimeElapsed();
        QCOMPARE(files(QStringLiteral("c")), 3);
        QCOMPARE(m_mover->Runs, 2);
    }

    // What arrives from elsewhere while a ring's watched run fills the folder
    // keeps its quiet time and moves at its end, with what the folder holds.
    // One told of only by its making keeps that too: the run leaves it when
    // it changed within its quiet time, as its writer may still write it.
    void arrivalDuringRingRunMoves_data()
    {
        QTest::addColumn<bool>("made");
        QTest::addColumn<QString>("minAge");
        QTest::newRow("closed") << false << QString();
        QTest::newRow("made, not closed yet") << true << QStringLiteral("1");
    }
    void arrivalDuringRingRunMoves()
    {
        QFETCH(bool, made);
        QFETCH(QString, minAge);
        QVERIFY(SaveTask(watchingTask(1, QStringLiteral("a"), QStringLiteral("b"))));
        QVERIFY(SaveTask(watchingTask(2, QStringLiteral("b"), QStringLiteral("a"))));
        m_scheduler->ReloadTasks();
        TaskWatch *intoB = m_scheduler->Watches().Watch(2);
        m_mover->DuringRun = [this, made] { arrive(QStringLiteral("b"), QByteArrayList{"writer.dat"}, made); };
        arrive(QStringLiteral("a"), QByteArrayList{"moved.dat"});
        m_now += 1000;
        m_scheduler->Watches().Watch(1)->QuietTimeElapsed();
        QVERIFY(intoB->QuietPending());
        m_now += 999;
        intoB->QuietTimeElapsed();
        QCOMPARE(m_mover->Runs, 1);
        m_now += 1;
        intoB->QuietTimeElapsed();
        QCOMPARE(m_mover->Runs, 2);
        const qsizetype option = m_mover->LastArguments.indexOf(QStringLiteral("--min-age"));
        QCOMPARE(option < 0 ? QString() : m_mover->LastArguments.value(option + 1), minAge);
        QCOMPARE(m_mover->Folders.value(Folder(QStringLiteral("a"))), (QSet<QByteArray>{"moved.dat", "writer.dat"}));
    }

    // Rings are found among the switched-on tasks by the folders themselves,
    // with a watching task and patterns that can share a name.
    void ringsFound_data()
    {
        QTest::addColumn<QList<TaskRecord>>("tasks");
        QTest::addColumn<QList<int>>("ringed");
        QTest::addColumn<int>("partnerOfFirst");
        const TaskRecord ab = watchingTask(1, QStringLiteral("a"), QStringLiteral("b"));
        const TaskRecord ba = watchingTask(2, QStringLiteral("b"), QStringLiteral("a"));
        TaskRecord countdownOnly = ba, switchedOff = ba, otherFiles = ba, sameFiles = ba;
        countdownOnly.Watch = false;
        switchedOff.Enabled = false;
        otherFiles.FileType = QStringLiteral("*.txt");
        sameFiles.FileType = QStringLiteral("F?.DAT");
        TaskRecord unwatched = ab;
        unwatched.Watch = false;
        QTest::newRow("crossing") << QList{ab, ba} << QList{1, 2} << 2;
        QTest::newRow("one of them watches") << QList{ab, countdownOnly} << QList{1, 2} << 2;
        QTest::newRow("none watches") << QList{unwatched, countdownOnly} << QList<int>() << 0;
        QTest::newRow("switched off") << QList{ab, switchedOff} << QList<int>() << 0;
        QTest::newRow("no name both match") << QList{ab, otherFiles} << QList<int>() << 0;
        QTest::newRow("a name both match") << QList{ab, sameFiles} << QList{1, 2} << 2;
        QTest::newRow("ring and a branch") << QList{ab, watchingTask(3, QStringLiteral("b"), QStringLiteral("c")),
                                                    watchingTask(4, QStringLiteral("c"), QStringLiteral("a")),
                                                    watchingTask(5, QStringLiteral("b"), QStringLiteral("d"))}
                                           << QList{1, 3, 4} << 3;
    }
    void ringsFound()
    {
        QFETCH(QList<TaskRecord>, tasks);
        QFETCH(QList<int>, ringed);
        QFETCH(int, partnerOfFirst);
        QVERIFY(QDir().mkdir(QStringLiteral("d")));
        const TaskRings rings(tasks);
        QList<int> found;
        for (const TaskRecord &task : tasks)
            if (rings.InRing(task.Slot))
                found.append(task.Slot);
        QCOMPARE(found, ringed);
        QCOMPARE(rings.Partner(tasks[0].Slot), partnerOfFirst);
    }

    // Add and Edit are told of the ring a task would make with the stored
    // ones, by another task of it; a task edited in its own slot replaces itself.
    void ringWarned_data()
    {
        QTest::addColumn<int>("slot");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("partner");
        QTest::newRow("new, crossing") << 0 << "b"
                                       << "a/"
                                       << "1";
        QTest::newRow("new, closing a longer ring") << 0 << "c"
                                                    << "a"
                                                    << "1";
        QTest::newRow("new, a chain") << 0 << "b"
                                      << "c" << QString();
        QTest::newRow("edited into a ring") << 2 << "b"
                                            << "a"
                                            << "1";
        QTest::newRow("its own slot") << 1 << "b"
                                      << "a" << QString();
    }
    void ringWarned()
    {
        QFETCH(int, slot);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, partner);
        QVERIFY(SaveTask(watchingTask(1, QStringLiteral("a"), QStringLiteral("b"))));
        QVERIFY(SaveTask(watchingTask(2, QStringLiteral("b"), QStringLiteral("c"))));
        const QList<TaskProblem> warnings = TaskWarnings(watchingTask(slot, from, to));
        const auto ring = std::find_if(warnings.cbegin(), warnings.cend(),
                                       [](const TaskProblem &problem) { return problem.Key == u"TaskRingProblem"; });
        QCOMPARE(ring == warnings.cend() ? QString() : ring->Argument, partner);
    }

    // A folder reached through a link is the folder itself.
    void ringThroughLink()
    {
        if (!QFile::link(QDir::current().filePath(QStringLiteral("b")), QStringLiteral("to-b")) ||
            !QFileInfo(QStringLiteral("to-b")).isDir())
            QSKIP("no links to folders here");
        const TaskRings rings({watchingTask(1, QStringLiteral("a"), QStringLiteral("to-b")),
                               watchingTask(2, QStringLiteral("b"), QStringLiteral("a"))});
        QVERIFY(rings.InRing(1) && rings.InRing(2));
        QCOMPARE(rings.FedBy(1), QList{2});
    }

    void patternsShareName_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<bool>("shared");
        QTest::newRow("same") << "*.mp4"
                              << "*.mp4" << true;
        QTest::newRow("case") << "*.MP4"
                              << "clip*.mp4" << true;
        QTest::newRow("other extension") << "*.mp4"
                                         << "*.txt" << false;
        QTest::newRow("every name") << "*.*"
                                    << "notes" << true;
        QTest::newRow("prefix and suffix") << "a*"
                                           << "*b" << true;
        QTest::newRow("middle") << "a*c"
                                << "*b*" << true;
        QTest::newRow("question marks") << "f?.dat"
                                        << "f10.dat" << false;
        QTest::newRow("no extension") << "notes."
                                      << "notes" << true;
        QTest::newRow("other names") << "a.dat"
                                     << "b.dat" << false;
    }
    void patternsShareName()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(bool, shared);
        QCOMPARE(PatternsShareName(first, second), shared);
        QCOMPARE(PatternsShareName(second, first), shared); // NOLINT(readability-suspicious-call-argument): both orders
    }

    // A ring task's watched run has its records on the output: its log line
    // still tells how many files it moved.
    void reportOfRecordedRun()
    {
        const TaskRecord task = watchingTask(1, QStringLiteral("a"), QStringLiteral("b"));
        const QByteArray records = QByteArrayLiteral("run\0a\0*.dat\0b\0moved\0x.dat\0003\0done\0001\0000\0000\0000\0");
        const RunResult result{task, RunResult::Outcome::Ended, {0, false, records, {}, 0}, {}, {}, {}};
        QVERIFY(RunReportLines(result).first().endsWith(QStringLiteral(": 1 file(s) moved.")));
        // Cut short before its last record: no count.
        QVERIFY(!RecordedMovedCount(records.first(records.size() - 13)).has_value());
        // More records than the launcher keeps: the count comes from the last bytes kept.
        const RunResult cut{
            task, RunResult::Outcome::Ended, {0, false, records.first(9), {}, records.size() - 9, records.last(22)}, {}, {},
            {}};
        QVERIFY2(RunReportLines(cut).first().endsWith(QStringLiteral(": 1 file(s) moved.")),
                 qPrintable(RunReportLines(cut).first()));
    }

private:
    static TaskRecord watchingTask(int slot, const QString &from, const QString &to)
    {
        TaskRecord task{QStringLiteral("*.dat"), QDir::current().filePath(from), QDir::current().filePath(to), slot};
        task.Watch = true;
        return task;
    }
    // Names arrive in the folder from elsewhere, as a writer's closes (or,
    // made, as its making of them).
    void arrive(const QString &folder, const QByteArrayList &names, bool made = false)
    {
        const QSet<QByteArray> arriving(names.cbegin(), names.cend());
        m_mover->Folders[Folder(folder)] += arriving;
        m_mover->Tell(Folder(folder), arriving, made);
    }
    void arrive(const QString &folder, int count)
    {
        QByteArrayList names;
        for (int i = 0; i < count; ++i)
            names.append("f" + QByteArray::number(i) + ".dat");
        arrive(folder, names);
    }
    int files(const QString &folder) const { return int(m_mover->Folders.value(Folder(folder)).size()); }
    // Thirty seconds of quiet times ending, each watch's as it comes.
    void settle()
    {
        for (int second = 0; second < 30; ++second) {
            m_now += 1000;
            QCoreApplication::processEvents();
            for (const TaskRecord &task : m_scheduler->RunList())
                if (TaskWatch *watch = m_scheduler->Watches().Watch(task.Slot); watch && watch->QuietPending())
                    watch->QuietTimeElapsed();
        }
    }

    std::unique_ptr<TemporaryWorkingFolder> m_folder;
    std::unique_ptr<Scheduler> m_scheduler;
    NameMover *m_mover = nullptr;
    qint64 m_now = 0;
};

QTEST_GUILESS_MAIN(WatchRingsTest)
#include "tst_WatchRings.moc"
