#include "core/platform/Autostart.h"
#include "core/scheduling/Scheduler.h"
#include "core/settings/BackgroundSettings.h"
#include "core/settings/IniHelper.h"
#include "gui/tray/TrayIcon.h"
#include "gui/widgets/MenuCaption.h"
#include "gui/widgets/StringGrid.h"
#include "gui/windows/TaskResultMarks.h"

#include "FakeMoverLauncher.h"
#include "Recorders.h"
#include "WindowsFixture.h"

#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

namespace {

QAction *MenuAction(TrayIcon &tray, const char *name)
{
    for (QAction *action : tray.Menu().actions())
        if (action->objectName() == QLatin1String(name))
            return action;
    return nullptr;
}

QByteArray LanguageFile(const QString &name)
{
    return ReadBytes(QStringLiteral(TOVRANE_LANGUAGES_DIR) + u'/' + name);
}

} // namespace

class BackgroundTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_configHome;

private slots:
    void initTestCase()
    {
        QVERIFY(m_configHome.isValid());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_configHome.path()));
    }

    // Pause stops the countdown where it stands and greys it; it is stored,
    // and a new start is paused again. Resume goes on from there.
    void pauseHoldsTheCountdownAndSurvivesARestart()
    {
        ErrorRecorder errors;
        Windows windows;
        WriteBytes(ConfigFilePath(), "[Interval]\nHour=00\nMinute=00\nSecond=02\n" + TaskSlot(1, "*.a"));
        windows.Start();
        {
            TrayIcon tray(FrmMain->TaskScheduler(), windows.Application().History(), FrmMain->Language(), *FrmMain);
            FakeMoverLauncher *launcher = InstallFakeLauncher(FrmMain->TaskScheduler());
            auto *countdown = windows.MainChild<QLabel>("lblInterval");
            FrmMain->Timer1Timer();
            MenuAction(tray, "TrayPause")->trigger();
            QVERIFY(FrmMain->TaskScheduler().IsPaused());
            QVERIFY(!countdown->isEnabled());
            QVERIFY2(tray.ToolTip().contains(u"Paused at 00:00:01"_qs), qPrintable(tray.ToolTip()));
            for (int tick = 0; tick < 5; ++tick)
                FrmMain->Timer1Timer();
            QCOMPARE(countdown->text(), u"00:00:01"_qs);
            QVERIFY(launcher->Started.isEmpty());
            QVERIFY(StoredPaused());
        }

        windows.Start(); // a new start on the same settings
        Scheduler &scheduler = FrmMain->TaskScheduler();
        QVERIFY(scheduler.IsPaused());
        auto *countdown = windows.MainChild<QLabel>("lblInterval");
        QVERIFY(!countdown->isEnabled());
        TrayIcon tray(scheduler, windows.Application().History(), FrmMain->Language(), *FrmMain);
        FakeMoverLauncher *launcher = InstallFakeLauncher(scheduler);
        QVERIFY(MenuAction(tray, "TrayPause")->isChecked());
        MenuAction(tray, "TrayPause")->trigger();
        QVERIFY(countdown->isEnabled());
        QVERIFY(!StoredPaused());
        FrmMain->Timer1Timer();
        FrmMain->Timer1Timer();
        QCOMPARE(launcher->Started.size(), 1);
        QVERIFY2(tray.ToolTip().contains(u"Next run in 00:00:02"_qs), qPrintable(tray.ToolTip()));
        QTRY_VERIFY2(tray.ToolTip().contains(u"\nTask 1: Last run "_qs), qPrintable(tray.ToolTip()));
        QVERIFY(errors.Messages.isEmpty());
    }

    // The icon shows a paused schedule; the tooltip has a line for the last
    // run of each listed task, not of the last task alone, in the words of
    // the grid row's tooltip: the history's, in the chosen language.
    void trayShowsPauseAndEveryTask()
    {
        Windows windows;
        WriteBytes(ConfigFilePath(), TaskSlot(1, "*.a") + TaskSlot(3, "*.c"));
        windows.Start();
        Scheduler &scheduler = FrmMain->TaskScheduler();
        InstallFakeLauncher(scheduler);
        TrayIcon tray(scheduler, windows.Application().History(), FrmMain->Language(), *FrmMain);
        const QImage running = tray.Icon().pixmap(32).toImage();
        QVERIFY(!running.isNull());
        MenuAction(tray, "TrayPause")->trigger();
        QVERIFY(tray.Icon().pixmap(32).toImage() != running);
        MenuAction(tray, "TrayPause")->trigger();
        QCOMPARE(tray.Icon().pixmap(32).toImage(), running);
        MenuAction(tray, "TrayRunNow")->trigger();
        const TaskResultMarks *marks = FrmMain->LastResults();
        const auto rowWords = [marks](int row) { return marks->ToolTipOf(row).section(u'\n', 0, 0); };
        QTRY_VERIFY(rowWords(1).startsWith(u"Last run 2"_qs) && rowWords(2).startsWith(u"Last run 2"_qs));
        QTRY_COMPARE(tray.ToolTip().section(u'\n', 2), u"Task 1: "_qs + rowWords(1) + u"\nTask 3: "_qs + rowWords(2));
    }

    // Run All Tasks Now starts the cycle at once and leaves the countdown.
    void runNowStartsEveryTask()
    {
        Windows windows;
        WriteBytes(ConfigFilePath(), TaskSlot(1, "*.a") + TaskSlot(3, "*.c"));
        windows.Start();
        Scheduler &scheduler = FrmMain->TaskScheduler();
        FakeMoverLauncher *launcher = InstallFakeLauncher(scheduler);
        TrayIcon tray(scheduler, windows.Application().History(), FrmMain->Language(), *FrmMain);
        MenuAction(tray, "TrayRunNow")->trigger();
        QCOMPARE(launcher->Started.size(), 2);
        QCOMPARE(scheduler.CountdownText(), u"00:10:00"_qs);
    }

    // With the setting on, closing the window hides it and the schedule goes
    // on; shown again it has the same grid. Off (the default), closing ends.
    void keepInTrayHidesTheWindowOnClose()
    {
        Windows windows;
        WriteBytes(ConfigFilePath(), TaskSlot(1, "*.a"));
        windows.Start();
        TrayIcon tray(FrmMain->TaskScheduler(), windows.Application().History(), FrmMain->Language(), *FrmMain);
        bool trayShown = true;
        FrmMain->SetCloseHidesWindow([&] { return trayShown && KeepInTray(); });
        QVERIFY(!KeepInTray());
        MenuAction(tray, "TrayKeepInTray")->trigger();
        QVERIFY(KeepInTray());
        QCOMPARE(ReadConfigValue(u"Background"_qs, u"KeepInTray"_qs, QString()), u"1"_qs);

        QSignalSpy lastWindowClosed(qApp, &QGuiApplication::lastWindowClosed);
        QVERIFY(!FrmMain->close());
        QVERIFY(!FrmMain->isVisible());
        QCOMPARE(lastWindowClosed.size(), 0);
        MenuAction(tray, "TrayShowWindow")->trigger();
        QVERIFY(FrmMain->isVisible());
        QCOMPARE(windows.MainChild<StringGrid>("sgTask")->RowCount(), 3);

        trayShown = false; // no tray: closing must end the program, or it could not be reached
        QVERIFY(FrmMain->close());
        MenuAction(tray, "TrayKeepInTray")->trigger();
        QVERIFY(!KeepInTray());
    }

    // Start at Login writes an autostart entry that starts the program in the
    // settings home and in the tray, and removes it again.
    void startAtLoginWritesTheAutostartEntry()
    {
        Windows windows;
        windows.Start();
        TrayIcon tray(FrmMain->TaskScheduler(), windows.Application().History(), FrmMain->Language(), *FrmMain);
        QAction *startAtLogin = MenuAction(tray, "TrayStartAtLogin");
        QCOMPARE(AutostartEntryPath(), m_configHome.filePath(u"autostart/tovrane.desktop"_qs));
        startAtLogin->trigger();
        QVERIFY(StartsAtLogin());
        const QByteArray entry = ReadBytes(AutostartEntryPath());
        QVERIFY2(
            entry.contains(QByteArray("\nExec=" + AutostartCommand(QCoreApplication::applicationFilePath()).toUtf8() + "\n")),
            entry.constData());
        // Once the program is removed, the desktop passes the entry over.
        QVERIFY2(entry.contains(QByteArray("\nTryExec=" + QCoreApplication::applicationFilePath().toUtf8() + "\n")),
                 entry.constData());
        startAtLogin->trigger();
        QVERIFY(!StartsAtLogin());
        QVERIFY(!startAtLogin->isChecked());
    }

    // The entry's command quotes the program path as a desktop entry's Exec key reads it.
    void autostartCommandQuoting_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("quoted");
        QTest::newRow("plain") << "/usr/lib/tovrane/tovrane"
                               << "\"/usr/lib/tovrane/tovrane\"";
        QTest::newRow("blank") << "/opt/my apps/tovrane"
                               << "\"/opt/my apps/tovrane\"";
        // NOLINTBEGIN(modernize-raw-string-literal): moc misreads raw strings that hold quotes
        QTest::newRow("reserved") << "/a\"b`c$d\\e%f"
                                  << "\"/a\\\\\"b\\\\`c\\\\$d\\\\\\\\e%%f\"";
        // NOLINTEND(modernize-raw-string-literal)
    }

    void autostartCommandQuoting()
    {
        QFETCH(QString, path);
        QFETCH(QString, quoted);
        QCOMPARE(AutostartCommand(path), quoted + u" --settings-home --in-tray"_qs);
    }

    void menuFollowsTheLanguage_data()
    {
        QTest::addColumn<QStringList>("chosen"); // in the Language menu, one after the other
        QTest::addColumn<QString>("runNow");
        QTest::addColumn<QString>("nextRun");
        QTest::newRow("简体中文") << QStringList{u"简体中文"_qs} << u"立即运行所有任务"_qs << u"下次运行：00:09:59"_qs;
        QTest::newRow("繁体中文") << QStringList{u"繁体中文"_qs} << u"立即執行所有任務"_qs << u"下次執行：00:09:59"_qs;
        QTest::newRow("and back to English")
            << QStringList{u"简体中文"_qs, u"English"_qs} << u"Run All Tasks Now"_qs << u"Next run in 00:09:59"_qs;
    }

    // The menu and the tooltip speak the language chosen in the main window,
    // from the moment it is chosen.
    void menuFollowsTheLanguage()
    {
        QFETCH(QStringList, chosen);
        QFETCH(QString, runNow);
        QFETCH(QString, nextRun);
        Windows windows({{u"English.ini"_qs, LanguageFile(u"English.ini"_qs)},
                         {u"简体中文.ini"_qs, LanguageFile(u"简体中文.ini"_qs)},
                         {u"繁体中文.ini"_qs, LanguageFile(u"繁体中文.ini"_qs)}});
        windows.Start();
        TrayIcon tray(FrmMain->TaskScheduler(), windows.Application().History(), FrmMain->Language(), *FrmMain);
        QCOMPARE(MenuAction(tray, "TrayRunNow")->text(), u"Run All Tasks Now"_qs);
        for (const QString &language : chosen)
            for (QAction *entry : windows.MainChild<QMenu>("Language")->actions())
                if (MenuCaption(entry) == language)
                    entry->trigger();
        QCOMPARE(FrmMain->CurrentLanguage(), chosen.last());
        QCOMPARE(MenuAction(tray, "TrayRunNow")->text(), runNow);
        FrmMain->Timer1Timer();
        QVERIFY2(tray.ToolTip().contains(nextRun), qPrintable(tray.ToolTip()));
    }
};

QTEST_MAIN(BackgroundTest)
#include "tst_Background.moc"
