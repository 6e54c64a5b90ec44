/*
 * Checks the countdown that starts move cycles, the launching of a cycle's tasks and the starting
 * of the real mover program. The countdown tests feed each tick's caption into the next tick and
 * read intervals from a settings file in a temporary working folder, so that file must be written
 * before the tick that needs it. The cycle test passes in a launcher that only records arguments,
 * so no process starts there. The last two tests do start the mover, and judge it by the files
 * found afterwards.
 */
#include "moving/Countdown.h"
#include "moving/MoveCycle.h"
#include "moving/ShellHelper.h"
#include "platform/ProgramFolder.h"
#include "settings/IniHelper.h"
#include "settings/TaskSlots.h"

#include "TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QTest>

namespace {

// Runs ticks until a cycle is due; the number of ticks it took.
int TicksUntilCycle(QString &caption, int limit)
{
    // The limit is inclusive: with limit 600, a cycle on tick 600 still counts, and one on tick
    // 601 gives -1.
    for (int tick = 1; tick <= limit; ++tick) {
        const CountdownStep step = AdvanceCountdown(caption);
        // The caption is taken over before the cycle is looked at, so after a return the caller
        // already holds the reset interval and can go on counting from it.
        caption = step.Caption;
        if (step.RunCycle)
            return tick;
    }
    return -1;
}

} // namespace

class MovingTest : public QObject {
    Q_OBJECT

private slots:
    void firstTick_data()
    {
        QTest::addColumn<QByteArray>("config");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("afterTick");
        QTest::addColumn<bool>("cycle");
        QTest::newRow("default") << QByteArray() << "00:10:00" << "00:09:59" << false;
        // The only second runs out, so the cycle is due and the caption is already reset to the
        // stored interval. That is why it looks the same before and after.
        QTest::newRow("one second") << QByteArray("[Interval]\nHour=00\nMinute=00\nSecond=01\n") << "00:00:01" << "00:00:01" << true;
        // Zero at the start of a tick is not a cycle: the caption goes round to the last second of
        // a day.
        QTest::newRow("zero wraps") << QByteArray() << "00:00:00" << "23:59:59" << false;
        QTest::newRow("one-digit hour") << QByteArray() << "5:10:00" << "05:09:59" << false;
        QTest::newRow("48 hours") << QByteArray() << "48:00:00" << "47:59:59" << false;
        QTest::newRow("24 hours") << QByteArray() << "24:00:00" << "23:59:59" << false;
        // An unreadable caption is replaced by the stored interval and the tick takes no second
        // off: 00:10:00, not 00:09:59.
        QTest::newRow("empty hour recovers") << QByteArray("[Interval]\nHour=\n") << ":10:00" << "00:10:00" << false;
        // Each stored part falls back by itself: hour "ab" and second 75 become 00, while minute
        // 05 is kept.
        QTest::newRow("word hour recovers") << QByteArray("[Interval]\nHour=ab\nMinute=05\nSecond=75\n") << "ab:05:75" << "00:05:00" << false;
        QTest::newRow("minute 60 unreadable") << QByteArray("[Interval]\nMinute=60\n") << "00:60:00" << "00:10:00" << false;
    }

    void firstTick()
    {
        QFETCH(QByteArray, config);
        QFETCH(QString, caption);
        QFETCH(QString, afterTick);
        QFETCH(bool, cycle);
        TemporaryWorkingFolder folder;
        // A row without config leaves the file out, so the built-in ten minutes apply.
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
        QTest::newRow("ten minutes") << QByteArray() << 600;
        QTest::newRow("one second") << QByteArray("[Interval]\nHour=00\nMinute=00\nSecond=01\n") << 1;
        // The first tick goes from 00:00:00 to 23:59:59, and the 86399 seconds left take as many
        // ticks: 1 + 86399 = 86400.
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
        // The period is also the limit, so a late cycle shows as -1 and an early one as a smaller
        // number.
        QCOMPARE(TicksUntilCycle(caption, period), period);
        // The second count below starts from this caption, so it has to be the full interval
        // again.
        QCOMPARE(caption, LoadIntervalText());
        QCOMPARE(TicksUntilCycle(caption, period), period);
    }

    void newIntervalShowsAtTheNextReset()
    {
        TemporaryWorkingFolder folder;
        QString caption = u"00:00:03"_qs;
        // This tick comes before the new interval is stored, so the countdown from 3 is already
        // under way.
        caption = AdvanceCountdown(caption).Caption;
        WriteBytes(ConfigFilePath(), "[Interval]\nHour=00\nMinute=00\nSecond=30\n");
        QCOMPARE(caption, u"00:00:02"_qs);
        // The old countdown runs out first: one tick to 00:00:01, one more to the cycle. Only that
        // reset picks up the 30 seconds.
        QCOMPARE(TicksUntilCycle(caption, 5), 2);
        QCOMPARE(caption, u"00:00:30"_qs);
    }

    void cycleLaunchesOnePerTaskInRowOrder()
    {
        QList<QStringList> launched;
        const MoveLauncher record = [&](const QStringList &arguments, int showMode) {
            launched.append(arguments);
            return showMode == 1;
        };
        // A row holds file type, source and target, but the launch arguments are source, file
        // type, target. Rows with an empty file type are skipped, a row with only its source empty
        // is still launched, and a repeated row is launched again.
        RunMoveCycle({{u"*.a"_qs, u"/f1"_qs, u"/t1"_qs}, {QString(), u"/x"_qs, u"/y"_qs}, {u"*.b"_qs, QString(), u"/t2"_qs},
                      {u"*.a"_qs, u"/f1"_qs, u"/t1"_qs}, {}},
                     record);
        QCOMPARE(launched, (QList<QStringList>{{u"/f1"_qs, u"*.a"_qs, u"/t1"_qs},
                                               {QString(), u"*.b"_qs, u"/t2"_qs},
                                               {u"/f1"_qs, u"*.a"_qs, u"/t1"_qs}}));
        launched.clear();
        RunMoveCycle({}, record);
        QVERIFY(launched.isEmpty());
    }

    // Task texts that a shell would run as commands reach the mover as plain
    // arguments: nothing runs and nothing is written outside the target.
    void injectedTextsRunNothing_data()
    {
        QTest::addColumn<QString>("fileType");
        QTest::addColumn<QString>("fromSuffix");
        QTest::addColumn<QString>("toSuffix");
        // The suffixes end up in the names of the source and target folders, so all three
        // arguments carry such texts.
        QTest::newRow("semicolons") << "\"; touch PWNED; \"" << "" << "";
        QTest::newRow("command substitution") << "$(touch PWNED)" << "$(touch PWNED)" << "";
        QTest::newRow("backticks") << "`touch PWNED`" << "" << "`touch PWNED`";
        QTest::newRow("ampersand") << "*.x & del *" << "\" & del \"" << "";
        QTest::newRow("quotes") << "\"*.x\"" << "'" << "\"";
        QTest::newRow("newline") << "*.x\ntouch PWNED" << "\ntouch PWNED" << "";
        QTest::newRow("leading dash") << "-rf" << "" << "";
        QTest::newRow("plain") << "*.x" << "" << "";
    }

    void injectedTextsRunNothing()
    {
        QFETCH(QString, fileType);
        QFETCH(QString, fromSuffix);
        QFETCH(QString, toSuffix);
        TemporaryWorkingFolder folder;
        QDir root(folder.path());
        const QString from = folder.filePath(u"src"_qs) + fromSuffix;
        const QString to = folder.filePath(u"dst"_qs) + toSuffix;
        QVERIFY(root.mkpath(from) && root.mkpath(to));
        WriteBytes(from + u"/a.x"_qs, "data");
        // Taken after the set-up, so that anything new at the top of the folder must come from the
        // mover's run.
        const QStringList before = root.entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

        QProcess mover;
        // A command such as "touch PWNED" names a relative path, so its file would appear in this
        // folder, where the checks below look.
        mover.setWorkingDirectory(folder.path());
        mover.start(QCoreApplication::applicationDirPath() + u"/../bin/tovrane-move"_qs,
                    MoveArguments({fileType, from, to}));
        QVERIFY(mover.waitForFinished(30000));
        QCOMPARE(root.entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
        QVERIFY(!QFile::exists(folder.filePath(u"PWNED"_qs)));
        const QStringList arrived = QDir(to).entryList(QDir::Files);
        // Whether the odd file type matches a.x is not the question here. Nothing may arrive, or
        // that one file under its own name.
        QVERIFY(arrived.isEmpty() || arrived == QStringList{u"a.x"_qs});
    }

    void runCmdStartsTheMoverDetached()
    {
        TemporaryWorkingFolder folder;
        QDir root(folder.path());
        QVERIFY(root.mkpath(u"src"_qs) && root.mkpath(u"dst"_qs));
        WriteBytes(folder.filePath(u"src/one.dat"_qs), "1");
        SetProgramFolder(QCoreApplication::applicationDirPath() + u"/../bin"_qs);
        QVERIFY(RunCmd({folder.filePath(u"src"_qs), u"*.dat"_qs, folder.filePath(u"dst"_qs)}, 1));
        // Polled with a time-out: the mover runs on by itself.
        QDeadlineTimer deadline(20000);
        // RunCmd reports only that the mover was started, so its result is awaited for up to 20
        // seconds, in turns of at most 50 ms of event handling.
        while (!QFile::exists(folder.filePath(u"dst/one.dat"_qs)) && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QVERIFY(QFile::exists(folder.filePath(u"dst/one.dat"_qs)));

        // With no program at that place the start itself must fail, and RunCmd must say so.
        SetProgramFolder(folder.filePath(u"no-such-folder"_qs));
        QVERIFY(!RunCmd({u"a"_qs, u"b"_qs, u"c"_qs}, 1));
        // The folder was set through a free function and outlasts this test, so it is put back to
        // empty.
        SetProgramFolder(QString());
    }
};

// A QCoreApplication is enough for processes and events, so the tests run without a display.
QTEST_GUILESS_MAIN(MovingTest)
#include "tst_Moving.moc"
