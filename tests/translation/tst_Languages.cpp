/*
 * Tests language files from the .ini in the program folder to the words in the windows. Tests of
 * the windows build a Windows fixture from pairs of file name and bytes, call Start(), trigger an
 * entry of the Language menu, and read the result back from the main window, the Add Task dialog
 * or the About window. Others call the lookup functions directly, with no window started. The
 * helpers find widgets through the global FrmMain, so they may only be used once the fixture has
 * created it.
 */
#include "core/translation/LangHelper.h"
#include "core/translation/LanguageSelection.h"
#include "gui/widgets/MenuCaption.h"

#include "Recorders.h"
#include "WindowsFixture.h"

#include <QDesktopServices>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStringEncoder>
#include <QTest>
#include <QUrl>

namespace {

using LanguageFiles = QList<std::pair<QString, QByteArray>>;

// Reads the menu afresh on each call, so captions changed by a language switch are seen. The found
// menu is dereferenced at once, so the main window must already exist.
QList<QAction *> LanguageEntries()
{
    return FrmMain->findChild<QMenu *>(u"Language"_qs)->actions();
}

// Compares through MenuCaption, because an entry's raw text doubles its ampersands. When several
// entries share a caption the first one wins. Callers trigger the result directly, so the caption
// must be one that is listed at that moment.
QAction *LanguageEntry(const QString &caption)
{
    for (QAction *entry : LanguageEntries())
        if (MenuCaption(entry) == caption)
            return entry;
    return nullptr;
}

// Finds a component by object name and picks the way to read it by its type. A qobject_cast of
// null gives null, so an unknown name falls through all the casts and gives an empty string, the
// same as a blank caption.
QString Text(const char *name)
{
    auto *component = FrmMain->findChild<QObject *>(QString::fromLatin1(name));
    if (auto *label = qobject_cast<QLabel *>(component))
        return label->text();
    if (auto *button = qobject_cast<QPushButton *>(component))
        return button->text();
    // A menu's caption belongs to the action that stands for it in its parent, not to the menu
    // itself.
    if (auto *menu = qobject_cast<QMenu *>(component))
        return MenuCaption(menu->menuAction());
    if (auto *action = qobject_cast<QAction *>(component))
        return MenuCaption(action);
    return {};
}

// The encoder writes no byte order mark by default, so the bytes FF FE are put in front by hand to
// mark the content as little-endian UTF-16.
QByteArray Utf16LE(const QString &text)
{
    QStringEncoder encoder(QStringConverter::Utf16LE);
    const QByteArray body = encoder.encode(text);
    return QByteArray("\xFF\xFE", 2) + body;
}

} // namespace

// Qt Test runs each private slot as a test. A slot ending in _data fills the table for the slot of
// the same name, which then runs once per row and gets its values with QFETCH.
class LanguagesTest : public QObject {
    Q_OBJECT

private slots:
    void listsEveryIniEntrySortedWithoutCase()
    {
        Windows windows({{u"English.ini"_qs, {}},
                         {u"b.INI"_qs, {}},
                         {u"a.b.ini"_qs, {}},
                         {u".ini"_qs, {}},
                         {u"Config.ini"_qs, {}},
                         {u"notes.txt"_qs, {}},
                         {u"z.ini.bak"_qs, {}}});
        // A folder whose name ends in .ini is listed like a file.
        QVERIFY(QDir(windows.ProgramFolder()).mkdir(u"x.ini"_qs));
        // The empty name comes from ".ini" and sorts first. A case-sensitive sort would put
        // "Config" and "English" before "a.b". "notes.txt" and "z.ini.bak" are absent because
        // their names do not end in .ini.
        QCOMPARE(GetLanguageList(), (QStringList{QString(), u"a.b"_qs, u"b"_qs, u"Config"_qs, u"English"_qs, u"x"_qs}));
        // Each name leads back to its file.
        QCOMPARE(LanguageFilePath(QString()), windows.ProgramFolder() + u"/.ini"_qs);
        // Only the last extension is dropped from a name, so "a.b" must get .ini added and not
        // lose its ".b".
        QCOMPARE(LanguageFilePath(u"a.b"_qs), windows.ProgramFolder() + u"/a.b.ini"_qs);
    }

    void lookups()
    {
        Windows windows({{u"L.ini"_qs, "[Messages]\nEmpty=\nSaved=Stored!\n[Translations]\nlong=" + QByteArray(3000, 'x') +
                                           "\nFrmMain.Caption=Name\n"}});
        // For messages, an empty value, an absent key and an absent file all give the caller's
        // default.
        QCOMPARE(GetLangMessage(u"L"_qs, u"Empty"_qs, u"default"_qs), u"default"_qs);
        QCOMPARE(GetLangMessage(u"L"_qs, u"Absent"_qs, u"default"_qs), u"default"_qs);
        QCOMPARE(GetLangMessage(u"L"_qs, u"Saved"_qs, u"default"_qs), u"Stored!"_qs);
        QCOMPARE(GetLangMessage(u"Missing"_qs, u"Saved"_qs, u"default"_qs), u"default"_qs);
        QCOMPARE(GetLangText(u"L"_qs, u"FrmMain.Caption"_qs), u"Name"_qs);
        // The 3000-character value comes back cut to 2047 characters. The key on the line after it
        // is still found, as the check above shows.
        QCOMPARE(GetLangText(u"L"_qs, u"long"_qs), QString(2047, u'x'));
        QCOMPARE(GetLangText(u"Missing"_qs, u"FrmMain.Caption"_qs), QString());
    }

    // Relabelling the main window from files that hold a key, an empty key, or none.
    void relabelsTheMainWindow_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("lblTask");
        QTest::addColumn<QString>("btnInterval");
        QTest::addColumn<QString>("btnIntervalHint");
        QTest::addColumn<QString>("title");
        // The expected values in this row are the window's built-in texts, which the later rows
        // repeat for whatever their file does not name.
        QTest::newRow("no keys") << QByteArray("[Translations]\n") << "Task:"
                                 << "Interval"
                                 << ""
                                 << "Tovrane";
        QTest::newRow("keys") << QByteArray("[Translations]\nlblTask.Caption=Jobs:\nbtnInterval.Caption=Every\n"
                                            "btnInterval.Hint=How often\nFrmMain.Caption=Mover\n")
                              << "Jobs:"
                              << "Every"
                              << "How often"
                              << "Mover";
        // A caption key with an empty value blanks the label, whereas an empty message falls back
        // to its default.
        QTest::newRow("empty value blanks") << QByteArray("[Translations]\nlblTask.Caption=\n") << ""
                                            << "Interval"
                                            << ""
                                            << "Tovrane";
        // lblInterval shows the running countdown, so a caption for it must be ignored. The test
        // checks for 00:10:00 in every row.
        QTest::newRow("countdown untouched") << QByteArray("[Translations]\nlblInterval.Caption=soon\n") << "Task:"
                                             << "Interval"
                                             << ""
                                             << "Tovrane";
        // An .ini without a [Translations] section can still be chosen as a language, and then
        // leaves the built-in texts in place.
        QTest::newRow("settings file") << QByteArray("[Interval]\nHour=01\n[Task1]\nFileType=*.x\n") << "Task:"
                                       << "Interval"
                                       << ""
                                       << "Tovrane";
    }

    void relabelsTheMainWindow()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, lblTask);
        QFETCH(QString, btnInterval);
        QFETCH(QString, btnIntervalHint);
        QFETCH(QString, title);
        Windows windows({{u"Other.ini"_qs, file}});
        windows.Start();
        LanguageEntry(u"Other"_qs)->trigger();
        QCOMPARE(FrmMain->CurrentLanguage(), u"Other"_qs);
        QCOMPARE(Text("lblTask"), lblTask);
        QCOMPARE(Text("btnInterval"), btnInterval);
        QCOMPARE(FrmMain->findChild<QPushButton *>(u"btnInterval"_qs)->toolTip(), btnIntervalHint);
        QCOMPARE(FrmMain->windowTitle(), title);
        QCOMPARE(Text("lblInterval"), u"00:10:00"_qs);
    }

    // With no files the menu is empty, yet the current language is still named English and the
    // texts are the built-in ones.
    void noEnglishFileKeepsDesignedTexts()
    {
        Windows windows;
        windows.Start();
        QCOMPARE(FrmMain->CurrentLanguage(), u"English"_qs);
        QVERIFY(LanguageEntries().isEmpty());
        QCOMPARE(Text("btnRefreshTask"), u"Refresh Task"_qs);
        QCOMPARE(Text("Language"), u"Language"_qs);
        QCOMPARE(Text("Home"), u"Home"_qs);
    }

    // A language without an entry shows the window's built-in text, never the previous language's.
    void missingKeyShowsTheBuiltInText()
    {
        Windows windows(
            {{u"A.ini"_qs, "[Translations]\nlblTask.Caption=A-task\nbtnAddTask.Caption=A-add\nAbout.Caption=A-about\n"
                           "btnInterval.Hint=A-hint\nFrmMain.Caption=A-title\n"},
             {u"B.ini"_qs, "[Translations]\nlblTask.Caption=B-task\n"}});
        windows.Start();
        LanguageEntry(u"A"_qs)->trigger();
        // Proves that A was really applied; otherwise the fallback checks after B would pass
        // without testing anything.
        QCOMPARE(Text("btnAddTask"), u"A-add"_qs);
        LanguageEntry(u"B"_qs)->trigger();
        QCOMPARE(Text("lblTask"), u"B-task"_qs);
        QCOMPARE(Text("btnAddTask"), u"Add Task"_qs);
        QCOMPARE(Text("About"), u"About"_qs);
        QCOMPARE(FrmMain->findChild<QPushButton *>(u"btnInterval"_qs)->toolTip(), QString());
        QCOMPARE(FrmMain->windowTitle(), u"Tovrane"_qs);
        QCOMPARE(FrmMain->CurrentLanguage(), u"B"_qs);
    }

    // Names listed from "Deutsch.INI" lead back to that file.
    void upperCaseExtensionLeadsToItsFile()
    {
        Windows windows(
            {{u"Deutsch.INI"_qs, "[Translations]\nlblTask.Caption=Aufgaben:\n[Messages]\nEmptyTo=Ziel fehlt!\n"}});
        windows.Start();
        LanguageEntry(u"Deutsch"_qs)->trigger();
        QCOMPARE(Text("lblTask"), u"Aufgaben:"_qs);
        QCOMPARE(GetLangMessage(u"Deutsch"_qs, u"EmptyTo"_qs, QString()), u"Ziel fehlt!"_qs);
        // The path must keep the extension as it is on disk. Where file names are case-sensitive,
        // a path rebuilt with ".ini" would miss the file.
        QCOMPARE(LanguageFilePath(u"Deutsch"_qs), windows.ProgramFolder() + u"/Deutsch.INI"_qs);
    }

    void captionKeyRenamesLanguageEntries()
    {
        // The key has nothing before the dot, and it applies to every language entry, not just the
        // one chosen.
        Windows windows({{u"A.ini"_qs, "[Translations]\n.Caption=Same & all\n"}, {u"B.ini"_qs, {}}});
        windows.Start();
        LanguageEntry(u"A"_qs)->trigger();
        for (QAction *entry : LanguageEntries())
            QCOMPARE(MenuCaption(entry), u"Same & all"_qs);
        // Both entries now read the same, so LanguageEntry would return the first; the last is
        // taken by position. The current language then becomes the caption shown, not the file
        // name "B".
        LanguageEntries().last()->trigger();
        QCOMPARE(FrmMain->CurrentLanguage(), u"Same & all"_qs);
    }

    void menuCaptionsShowAmpersands()
    {
        Windows windows({{u"R&D.ini"_qs, {}}});
        windows.Start();
        // value(0) gives null for an empty list, so a missing entry fails the check below instead
        // of reading past the end.
        QAction *entry = LanguageEntries().value(0);
        QVERIFY(entry);
        QCOMPARE(entry->text(), u"R&&D"_qs); // shown as "R&D", no access key
        entry->trigger();
        // The doubled ampersand must be undone again, or the name would not match R&D.ini.
        QCOMPARE(FrmMain->CurrentLanguage(), u"R&D"_qs);
    }

    void choosingAgainRereadsTheFile()
    {
        Windows windows({{u"A.ini"_qs, "[Translations]\nlblTask.Caption=one\n"}});
        windows.Start();
        LanguageEntry(u"A"_qs)->trigger();
        QCOMPARE(Text("lblTask"), u"one"_qs);
        // The file changes while A is already the current language. Choosing A again must neither
        // be skipped as no change nor be answered from texts read earlier.
        WriteBytes(windows.ProgramFolder() + u"/A.ini"_qs, "[Translations]\nlblTask.Caption=two\n");
        LanguageEntry(u"A"_qs)->trigger();
        QCOMPARE(Text("lblTask"), u"two"_qs);
    }

    void utf16FilesWithChinese()
    {
        // The lines end in CR LF, and the exact comparisons below would fail if a CR stayed on the
        // end of a value.
        Windows windows(
            {{u"简体中文.ini"_qs, Utf16LE(u"[Translations]\r\nlblTask.Caption=任务：\r\nFrmMain.Caption=移动\r\n"_qs)}});
        windows.Start();
        LanguageEntry(u"简体中文"_qs)->trigger();
        QCOMPARE(Text("lblTask"), u"任务："_qs);
        QCOMPARE(FrmMain->windowTitle(), u"移动"_qs);
    }

    // The shipped files: Chinese and back to English, in the main window and in
    // the Add Task dialog, whose Add button shares its key with Add Task.
    void shippedLanguagesSwitchBackAndForth()
    {
        const QString shipped = QStringLiteral(TOVRANE_LANGUAGES_DIR);
        // The fixture gets copies of the shipped files under the same names.
        Windows windows({{u"简体中文.ini"_qs, ReadBytes(shipped + u"/简体中文.ini"_qs)},
                         {u"English.ini"_qs, ReadBytes(shipped + u"/English.ini"_qs)}});
        windows.Start();
        auto *add = FrmAddTask->findChild<QPushButton *>(u"btnAddTask"_qs);
        LanguageEntry(u"简体中文"_qs)->trigger();
        QCOMPARE(Text("btnAddTask"), u"添加任务"_qs);
        QCOMPARE(Text("Language"), u"语言"_qs);
        QCOMPARE(FrmMain->findChild<QPushButton *>(u"btnCleanTask"_qs)->toolTip(), u"删除所有任务"_qs);
        FrmAddTask->show();
        QCOMPARE(add->text(), u"添加任务"_qs);
        LanguageEntry(u"English"_qs)->trigger();
        QCOMPARE(Text("btnAddTask"), u"Add Task"_qs);
        QCOMPARE(Text("btnRefreshTask"), u"Refresh Task"_qs);
        QCOMPARE(Text("lblTask"), u"Task:"_qs);
        // The dialog was open during the switch to English, so it is closed and shown again before
        // its texts are read. Nothing is checked about a dialog that stays open.
        FrmAddTask->close();
        FrmAddTask->show();
        // One value for the shared key could not give both "Add Task" in the main window and "Add"
        // here, so in English each button shows its own built-in text.
        QCOMPARE(add->text(), u"Add"_qs);
        QCOMPARE(FrmAddTask->windowTitle(), u"Add Task"_qs);
    }

    // Pictures are not relabelled: a caption would wipe the banner.
    void picturesAreNotLookedUp()
    {
        Windows windows({{u"P.ini"_qs, "[Translations]\nimgLogo.Caption=gone\nimgLogoCN.Caption=gone\n"}});
        windows.Start();
        LanguageEntry(u"P"_qs)->trigger();
        FrmAbout->show();
        for (const QString &name : {u"imgLogo"_qs, u"imgLogoCN"_qs}) {
            const auto *picture = FrmAbout->findChild<QLabel *>(name);
            QCOMPARE(picture->text(), QString());
            // A label that lost its picture would not report this size, so this catches a wiped
            // banner even when the text is empty.
            QCOMPARE(picture->pixmap().size(), QSize(360, 90));
        }
    }

    void countForms_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<qint64>("count");
        QTest::addColumn<QString>("form");
        // The form is returned with %1 still in it; putting the number in is a separate step.
        const QByteArray both = "[Messages]\nFiles.One=%1 file\nFiles.Other=%1 files\n";
        QTest::newRow("one") << both << qint64(1) << u"%1 file"_qs;
        QTest::newRow("none") << both << qint64(0) << u"%1 files"_qs;
        // Only a count of exactly 1 takes the One form, so 21 takes Other.
        QTest::newRow("many") << both << qint64(21) << u"%1 files"_qs;
        // A language without plural forms gives the other form alone.
        QTest::newRow("other alone, one") << QByteArray("[Messages]\nFiles.Other=%1 个文件\n") << qint64(1)
                                          << u"%1 个文件"_qs;
        // The built-in English forms are used only when the file has neither key, and are then
        // chosen by the count: 1 gives the first, 2 the second.
        QTest::newRow("neither, one") << QByteArray("[Messages]\n") << qint64(1) << u"english one"_qs;
        QTest::newRow("neither, two") << QByteArray("[Messages]\n") << qint64(2) << u"english other"_qs;
    }

    void countForms()
    {
        QFETCH(QByteArray, file);
        QFETCH(qint64, count);
        QFETCH(QString, form);
        Windows windows({{u"L.ini"_qs, file}});
        QCOMPARE(GetLangCount(u"L"_qs, u"Files"_qs, count, u"english one"_qs, u"english other"_qs), form);
    }

    // A language's text places the values where its words want them, or leaves one out.
    void fillInPlacesEachValue()
    {
        // Placeholders go by number, not by position: %3 gives "c", %1 gives "a", and the unused
        // "b" is dropped.
        QCOMPARE(FillIn(u"%3 of %1"_qs, {u"a"_qs, u"b"_qs, u"c"_qs}), u"c of a"_qs);
        // A value that itself contains "%2" must stay as it is. Replacing one placeholder after
        // another would turn this into "x and x".
        QCOMPARE(FillIn(u"%1 and %2"_qs, {u"%2"_qs, u"x"_qs}), u"%2 and x"_qs);
        // A percent sign without a number is plain text, and %4 stays because only one value was
        // given.
        QCOMPARE(FillIn(u"100% %4"_qs, {u"a"_qs}), u"100% %4"_qs);
    }

    // Every shipped language names every text of the windows, apart from the
    // keys that English leaves out on purpose.
    void shippedLanguagesAreComplete()
    {
        const QString shipped = QStringLiteral(TOVRANE_LANGUAGES_DIR);
        const QStringList keys{
            u"FrmMain.Caption"_qs,        u"lblTask.Caption"_qs,     u"cbKeepOnTop.Caption"_qs,  u"btnInterval.Caption"_qs,
            u"btnInterval.Hint"_qs,       u"btnAddTask.Hint"_qs,     u"btnCleanTask.Caption"_qs, u"btnCleanTask.Hint"_qs,
            u"btnRefreshTask.Caption"_qs, u"btnRefreshTask.Hint"_qs, u"Language.Caption"_qs,     u"About.Caption"_qs,
            u"Home.Caption"_qs,           u"FrmAddTask.Caption"_qs,  u"lblFileType.Caption"_qs,  u"lblFrom.Caption"_qs,
            u"lblTo.Caption"_qs,          u"btnClean.Caption"_qs,    u"btnClean.Hint"_qs,        u"FrmInterval.Caption"_qs,
            u"Label1.Caption"_qs,         u"Label2.Caption"_qs,      u"btnSave.Caption"_qs,      u"btnSave.Hint"_qs,
            u"FrmAbout.Caption"_qs,       u"lblSoftName.Caption"_qs, u"lblLicense.Caption"_qs,   u"lblVersion.Caption"_qs,
            u"lblLastUpdated.Caption"_qs, u"btnOptions.Caption"_qs,  u"btnOptions.Hint"_qs,      u"lblSubtitle.Caption"_qs};
        const QStringList messages{u"EmptyFile"_qs,   u"EmptyFrom"_qs,  u"EmptyTo"_qs,    u"AddTaskTip"_qs,
                                   u"CleanResult"_qs, u"SaveFailed"_qs, u"InvalidText"_qs};
        // Points the lookups at the shipped folder itself. No window is needed, since only the
        // files are read.
        const ProgramFolderOverride programFolder(shipped);
        for (const QString &language : {u"English"_qs, u"简体中文"_qs, u"繁体中文"_qs}) {
            for (const QString &key : keys)
                QVERIFY2(!GetLangText(language, key).isEmpty(), qPrintable(language + u' ' + key));
            // With an empty default, a missing message and a blank one both fail, and the failure
            // text names the language and key.
            for (const QString &key : messages)
                QVERIFY2(GetLangMessage(language, key, QString()) != QString(), qPrintable(language + u' ' + key));
            // A shipped file must not hold this key, because it would give every language entry
            // the same caption.
            QCOMPARE(GetLangText(language, u".Caption"_qs), QString());
            QCOMPARE(GetLangText(language, u"lblMsg.Caption"_qs), QString());
        }
        // These two keys are not in the lists above, which English must satisfy too, so each is
        // checked in a Chinese file instead.
        QVERIFY(!GetLangText(u"简体中文"_qs, u"btnAddTask.Caption"_qs).isEmpty());
        QVERIFY(!GetLangMessage(u"繁体中文"_qs, u"SaveResult"_qs, QString()).isEmpty());
    }

    void chineseNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("chinese");
        QTest::newRow("simplified") << "简体中文" << true;
        QTest::newRow("simplified reversed") << "中文简体" << true;
        QTest::newRow("traditional") << "繁体中文" << true;
        QTest::newRow("traditional reversed") << "中文繁体" << true;
        QTest::newRow("English") << "English" << false;
        // The name must match as a whole: blanks around it or extra characters after it make it an
        // ordinary language.
        QTest::newRow("blank before") << " 简体中文" << false;
        QTest::newRow("blank after") << "简体中文 " << false;
        QTest::newRow("inside a longer name") << "简体中文2" << false;
        // The same words written in traditional characters are not among the recognised names.
        QTest::newRow("traditional characters") << "繁體中文" << false;
    }

    void chineseNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, chinese);
        QCOMPARE(IsChineseLanguage(name), chinese);
        QCOMPARE(HomePageAddress(name), chinese ? HomePageUrl() + u"/cn/"_qs : HomePageUrl());
    }

    void homeOpensThePageForTheCurrentLanguage()
    {
        // Collects the addresses that Home opens, so it must be in place before the first trigger.
        UrlRecorder browser;
        Windows windows({{u"Deutsch.ini"_qs, {}}, {u"中文繁体.ini"_qs, {}}});
        windows.Start();
        auto *home = FrmMain->findChild<QAction *>(u"Home"_qs);
        QCOMPARE(home->toolTip(), HomePageUrl());
        // "/cn/" is appended to this address, so a slash at its end would give a double one.
        QVERIFY(!HomePageUrl().endsWith(u'/'));
        home->trigger();
        LanguageEntry(u"中文繁体"_qs)->trigger();
        home->trigger();
        LanguageEntry(u"Deutsch"_qs)->trigger();
        home->trigger();
        // One address per trigger, in order: the English start, the Chinese name, then Deutsch,
        // which goes back to the plain address.
        QCOMPARE(browser.Opened, (QStringList{HomePageUrl(), HomePageUrl() + u"/cn/"_qs, HomePageUrl()}));
    }

    void everyStartIsInEnglish()
    {
        Windows windows({{u"中文简体.ini"_qs, "[Translations]\nlblTask.Caption=任务\n"}});
        windows.Start();
        LanguageEntry(u"中文简体"_qs)->trigger();
        QCOMPARE(FrmMain->CurrentLanguage(), u"中文简体"_qs);
        // Creates the windows again after a Chinese choice. Both the language name and the label
        // must be back to English, so the choice is not carried over.
        windows.Create();
        QCOMPARE(FrmMain->CurrentLanguage(), u"English"_qs);
        QCOMPARE(Text("lblTask"), u"Task:"_qs);
    }
};

// Supplies main() and the application object that widgets need. The .moc include after it is
// required because a class with Q_OBJECT is defined in this .cpp and not in a header.
QTEST_MAIN(LanguagesTest)
#include "tst_Languages.moc"
