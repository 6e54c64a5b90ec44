/*
 * Drives the dialogs and the main window with simulated clicks and keys, then checks status lines,
 * hints, geometry and what Config.ini holds. A case builds a Windows fixture, writes the settings
 * that the start is to read, calls Start, acts on a window through the helpers below and compares
 * the outcome. The windows are reached through shared globals such as FrmMain and FrmAddTask and
 * their parts by object name, so those names are part of what is tested. Around each case an
 * ErrorRecorder gathers reported errors, and any message the case leaves in it fails the case.
 */
#include "Version.h"
#include "core/scheduling/MoverPreview.h"
#include "core/scheduling/Scheduler.h"
#include "core/settings/IniHelper.h"
#include "core/settings/TaskSlots.h"
#include "core/translation/LanguageSelection.h"
#include "gui/widgets/ErrorHandler.h"
#include "gui/widgets/FolderPicker.h"
#include "gui/widgets/MenuCaption.h"
#include "gui/widgets/StringGrid.h"
#include "gui/windows/ActivityFrm.h"
#include "gui/windows/EditTaskFrm.h"
#include "gui/windows/PreviewFrm.h"

#include "Recorders.h"
#include "WindowsFixture.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QWindow>

namespace {

// The search goes through all levels of children and matches both the name and T, so a component
// that exists under that name with another class counts as missing too.
template <typename T> T *Child(QWidget *window, const char *name)
{
    T *child = window->findChild<T *>(QString::fromLatin1(name));
    // qFatal ends the whole test program, not just the case, which is why callers use the result
    // without a null check. Where a missing part should fail one case alone, use findChild and
    // QVERIFY2, as addTaskNamesEveryProblem does for lblProblems.
    if (!child)
        qFatal("no component %s", name);
    return child;
}

QString Status(QWidget *dialog)
{
    // The text is given with its time stamp. Compare it directly where the whole line must stay
    // unchanged across a showing, or where a language file's text without a stamp has replaced it;
    // elsewhere Message is the one to use.
    return Child<QLabel>(dialog, "lblMsg")->text();
}

// The status text after the time stamp, which must lead it.
QString Message(QWidget *dialog)
{
    // The stamp is eight characters long, so "12:34:56  Task 1" yields "  Task 1". The blanks
    // after the stamp stay in the result, which is why the expected messages start with one or two
    // of them.
    static const QRegularExpression stamp(u"^\\d\\d:\\d\\d:\\d\\d"_qs);
    const QString status = Status(dialog);
    // A line without a stamp gets a marker in front instead of passing as a message, so the
    // comparison fails and still shows the text that was there.
    return stamp.match(status).hasMatch() ? status.mid(8) : u"<no stamp> "_qs + status;
}

// Chooses a language in the main window's menu; false when it is not there.
bool ChooseLanguage(const QString &name)
{
    for (QAction *entry : FrmMain->findChild<QMenu *>(u"Language"_qs)->actions())
        if (MenuCaption(entry) == name)
            entry->trigger();
    // The answer comes from the window's current language and not from whether an entry matched.
    // An entry that is there but does not switch the language therefore gives false as well.
    return FrmMain->CurrentLanguage() == name;
}

// Dialogs take up a switched language when they are shown, not while they stay open, so cases call
// this between ChooseLanguage and their checks. It relies on close only hiding the dialog, since
// the same object is shown again.
void Reshow(QWidget *dialog)
{
    dialog->close();
    dialog->show();
}

// Sets the texts directly, without key events, so nothing here passes through the file type box's
// completion; fileTypeBoxKeepsWhatIsTyped sends real keys for that. Nothing is checked or stored
// until PressAdd.
void FillAddTask(const QString &fileType, const QString &from, const QString &to)
{
    Child<QComboBox>(FrmAddTask, "cbFileType")->setEditText(fileType);
    Child<QLineEdit>(FrmAddTask, "edFrom")->setText(from);
    Child<QLineEdit>(FrmAddTask, "edTo")->setText(to);
}

// A folder in the current working folder, made; its full path.
QString MadeFolder(const QString &name)
{
    // mkpath makes missing parents too and accepts a folder that is already there, so "in/sub"
    // gives both in and in/sub in one call.
    QDir().mkpath(name);
    return QDir::current().absoluteFilePath(name);
}

void PressAdd()
{
    // The press and release are handled before mouseClick returns, so the status line and
    // Config.ini can be compared straight after this call.
    QTest::mouseClick(Child<QPushButton>(FrmAddTask, "btnAddTask"), Qt::LeftButton);
}

// The hint under the main window's grid, empty when it is hidden.
QString WaitingHint()
{
    // isVisibleTo asks whether the label would show if the main window did, so the answer does not
    // depend on the window itself being on screen. A hidden label may still hold an old text,
    // hence the empty string for it.
    auto *hint = Child<QLabel>(FrmMain, "lblWaiting");
    return hint->isVisibleTo(FrmMain) ? hint->text() : QString();
}

QStringList Selection()
{
    // The order is hour, minute, second, as in the rows of intervalListsFromSettings_data. A list
    // with nothing selected gives an empty text, as happens for a stored minute of 75, which the
    // list does not hold.
    return {Child<QComboBox>(FrmInterval, "cbHour")->currentText(), Child<QComboBox>(FrmInterval, "cbMinute")->currentText(),
            Child<QComboBox>(FrmInterval, "cbSecond")->currentText()};
}

// The three language files that come with the program.
QList<std::pair<QString, QByteArray>> ShippedLanguageFiles()
{
    // The folder is a string literal set by the build, so the cases run against the real
    // translations and not copies of them. Each pair is a file name and its bytes, the form the
    // Windows fixture takes.
    const QString shipped = QStringLiteral(TOVRANE_LANGUAGES_DIR);
    QList<std::pair<QString, QByteArray>> files;
    for (const QString &name : {u"English.ini"_qs, u"简体中文.ini"_qs, u"繁体中文.ini"_qs})
        files.append({name, ReadBytes(shipped + u'/' + name)});
    return files;
}

// What of a shown window does not fit: controls reaching out of it, texts
// wider than their controls, a window below its minimum size.
QStringList Misfits(QWidget *window)
{
    QStringList misfits;
    const QRect inside = window->rect();
    for (QWidget *control : window->findChildren<QWidget *>()) {
        // The dialogs are children of the main window, so findChildren on FrmMain returns their
        // controls as well. Those belong to another window and are left to that window's own row,
        // and hidden controls take no place.
        if (control->window() != window || !control->isVisible())
            continue;
        // A control's own position is relative to its parent, which may itself be nested, so it is
        // mapped to the window before it is compared with the window's rectangle.
        const QRect place(control->mapTo(window, QPoint(0, 0)), control->size());
        const QString name = control->objectName().isEmpty() ? QString::fromLatin1(control->metaObject()->className())
                                                             : control->objectName();
        // The banners are cut at the window's edges by design.
        const auto *label = qobject_cast<QLabel *>(control);
        // About's window is 354 wide while its banners are 360, so a label that holds a picture
        // may reach out. A label with text, or any other control, may not.
        if (!inside.contains(place) && !(label && !label->pixmap().isNull()))
            misfits << name + u" reaches out of the window"_qs;
        const auto *button = qobject_cast<QPushButton *>(control);
        // Four pixels of the width are kept for the button's edges: a button 75 wide passes with a
        // text of up to 71 pixels.
        if (button && button->fontMetrics().horizontalAdvance(button->text()) > button->width() - 4)
            misfits << name + u" is narrower than its text"_qs;
        // A label cuts a text longer than itself unless it wraps it.
        if (label && label->pixmap().isNull() && !label->wordWrap() && label->sizeHint().width() > label->width())
            misfits << name + u" is narrower than its text"_qs;
        // The size hint covers the check mark and the gap beside it, which the width of the text
        // alone would leave out.
        const auto *checkBox = qobject_cast<QCheckBox *>(control);
        if (checkBox && checkBox->sizeHint().width() > checkBox->width())
            misfits << name + u" is narrower than its text"_qs;
    }
    // A window without a layout or a minimum of its own returns an invalid size here, and then
    // there is nothing to compare with.
    const QSize minimum = window->minimumSizeHint();
    if (minimum.isValid() && (window->width() < minimum.width() || window->height() < minimum.height()))
        misfits << u"the window is smaller than its minimum size"_qs;
    return misfits;
}

// Starts the windows from the settings written so far and opens Add Task.
void OpenAddTask(Windows &windows)
{
    windows.Start();
    FrmAddTask->show();
}

// Add Task with a task of *.MP4 from folder in to folder out, made now, and
// its options popup shown; the popup.
QWidget *OpenAddTaskOptions(Windows &windows, QString &from, QString &to)
{
    // Both paths are handed back in full form through the references, ready for comparison with
    // the stored bytes. The popup is still open on return; the callers close it with Escape before
    // they press Add, so the click reaches the dialog.
    OpenAddTask(windows);
    from = MadeFolder(u"in"_qs);
    to = MadeFolder(u"out"_qs);
    FillAddTask(u"*.MP4"_qs, from, to);
    QTest::mouseClick(Child<QPushButton>(FrmAddTask, "btnOptions"), Qt::LeftButton);
    return Child<QWidget>(FrmAddTask, "AddTaskOptions");
}

} // namespace

// Qt Test runs the private slots in the order they are declared, and a slot with a _data sibling
// once per row of it. init and cleanup run around each row, so the recorder in m_errors is new
// every time. It is an optional so that it can be made and destroyed per row and not with the test
// object.
class DialogsTest : public QObject {
    Q_OBJECT

    std::optional<ErrorRecorder> m_errors;

private slots:
    void init() { m_errors.emplace(); }
    void cleanup()
    {
        // A case's picker captures that case's local variables by reference, so it must not stay
        // set after the case has ended. With none set, a click opens the real dialog, which
        // realFolderPickerOpensAtTheBoxsFolder depends on.
        SetFolderPicker({});
        // A case that expects errors compares them and then clears Messages; whatever is still
        // there was not expected. The message text is printed so the failure can be understood
        // without running the case again.
        QVERIFY2(m_errors->Messages.isEmpty(), qPrintable(m_errors->Messages.join(u'\n')));
        m_errors.reset();
    }

    void addTaskStoresInTheFirstFreeSlot_data()
    {
        QTest::addColumn<QByteArray>("config");
        QTest::addColumn<QString>("message");
        // Slot 0 stands for a refused task. The other rows give the slot in which the task must
        // land: with 1 and 3 taken the gap at 2 is filled before 4 is considered.
        QTest::addColumn<int>("slot");
        QTest::newRow("slots 1 and 2 taken") << TaskSlot(1, "a") + TaskSlot(2, "b") << "  Task 3   Save successfully!" << 3;
        QTest::newRow("slots 1 and 3 taken") << TaskSlot(1, "a") + TaskSlot(3, "c") << "  Task 2   Save successfully!" << 2;
        QTest::newRow("no settings") << QByteArray() << "  Task 1   Save successfully!" << 1;
        QByteArray all;
        // The settings are filled up to TaskSlotCount, while the expected message has the number
        // 20 written out. A change of the constant needs a change of that text too.
        for (int slot = 1; slot <= TaskSlotCount; ++slot)
            all += TaskSlot(slot, "x");
        QTest::newRow("all twenty taken") << all << " Most can only add 20 tasks!" << 0;
    }

    void addTaskStoresInTheFirstFreeSlot()
    {
        QFETCH(QByteArray, config);
        QFETCH(QString, message);
        QFETCH(int, slot);
        Windows windows;
        WriteBytes(ConfigFilePath(), config);
        OpenAddTask(windows);
        // Read after the start, so the comparison below covers what pressing Add does to the file
        // and nothing that the start may have done.
        const QByteArray before = ReadBytes(ConfigFilePath());
        const QString videos = MadeFolder(u"videos"_qs);
        const QString archive = MadeFolder(u"archive"_qs);
        FillAddTask(u"*.MP4"_qs, videos, archive);
        PressAdd();
        QCOMPARE(Message(FrmAddTask), message);
        // With every slot taken the file must stay the same byte for byte. No section was stored,
        // so the checks after this do not apply.
        if (slot == 0) {
            QCOMPARE(ReadBytes(ConfigFilePath()), before);
            return;
        }
        const QString section = u"Task"_qs + QString::number(slot);
        QCOMPARE(ReadConfigValue(section, u"FileType"_qs, QString()), u"*.MP4"_qs);
        QCOMPARE(ReadConfigValue(section, u"From"_qs, QString()), videos);
        QCOMPARE(ReadConfigValue(section, u"To"_qs, QString()), archive);
        // The grid, and the cycle, follow only after Refresh Task; the main window says so.
        auto *grid = windows.MainChild<StringGrid>("sgTask");
        auto *refresh = windows.MainChild<QPushButton>("btnRefreshTask");
        // The row count is noted after the first store and before any refresh. It must still be
        // the same after the second store, which shows that saving alone does not touch the grid.
        const int rows = grid->RowCount();
        QVERIFY(WaitingHint().contains(u"Saved tasks are not in the list yet"_qs));
        const QColor marked = refresh->palette().color(QPalette::ButtonText);
        // While saved tasks wait, the refresh button's text takes the highlight colour; the last
        // check of this case expects the normal button colour back after the click.
        QCOMPARE(marked, FrmMain->palette().color(QPalette::Highlight));
        // The same task again is stored only when Add is pressed once more after the warning.
        PressAdd();
        QCOMPARE(Message(FrmAddTask), u" Same as task %1: Add again stores it twice."_qs.arg(slot));
        // With slots 1 and 2 taken at the start, the first Add makes three tasks. The second press
        // only warns, so there are still three here, and the third press stores the copy as the
        // fourth.
        QCOMPARE(LoadTasks().size(), config.count("[Task") + 1);
        PressAdd();
        QCOMPARE(LoadTasks().size(), config.count("[Task") + 2);
        QCOMPARE(grid->RowCount(), rows);
        QTest::mouseClick(refresh, Qt::LeftButton);
        // The grid has one row for the column titles above the tasks, so four stored tasks give
        // five rows.
        QCOMPARE(grid->RowCount(), LoadTasks().size() + 1);
        QCOMPARE(WaitingHint(), QString());
        QCOMPARE(refresh->palette().color(QPalette::ButtonText), FrmMain->palette().color(QPalette::ButtonText));
    }

    // Likely mistakes are told before anything is stored; Add again stores the
    // task as it stands, and a changed box is looked at anew.
    void addTaskWarnsBeforeStoring_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("message");
        QTest::newRow("relative source") << "in"
                                         << "out"
                                         << " From is not a full path: Add again stores it.";
        QTest::newRow("relative target") << "/in"
                                         << "out"
                                         << " To is not a full path: Add again stores it.";
        QTest::newRow("missing source") << "/nonexistent-in"
                                        << "/nonexistent-out"
                                        << " From is no folder (yet): Add again stores it.";
        // A leading dot is resolved against the working folder when the case runs, because that
        // folder is not known while the rows are made. "." is thus an existing full path, which
        // leaves the target as the only problem.
        QTest::newRow("missing target") << "."
                                        << "/nonexistent-out"
                                        << " To is no folder (yet): Add again stores it.";
        // The two texts differ but lead to the same folder, so comparing them as strings would
        // miss it. The case makes the folder sub first, so that "./sub/.." can be followed.
        QTest::newRow("same folder") << "."
                                     << "./sub/.."
                                     << " From and To are one folder: Add again stores it.";
    }

    void addTaskWarnsBeforeStoring()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, message);
        Windows windows;
        OpenAddTask(windows);
        MadeFolder(u"sub"_qs);
        // Only paths that start with a dot are made full. "in" and "out" stay relative because
        // that is the mistake their rows are about, and paths from the root are already full.
        const auto full = [](const QString &path) {
            return path.startsWith(u'.') ? QDir::current().absoluteFilePath(path) : path;
        };
        FillAddTask(u"*.x"_qs, full(from), full(to));
        PressAdd();
        QCOMPARE(Message(FrmAddTask), message);
        QVERIFY(LoadTasks().isEmpty());
        // Changing a box takes back the confirmation that the first press prepared. The next press
        // therefore warns again instead of storing, and only the one after it, with nothing
        // changed between, stores the task.
        Child<QComboBox>(FrmAddTask, "cbFileType")->setEditText(u"*.y"_qs);
        PressAdd();
        QCOMPARE(Message(FrmAddTask), message);
        QVERIFY(LoadTasks().isEmpty());
        PressAdd();
        QCOMPARE(Message(FrmAddTask), u"  Task 1   Save successfully!"_qs);
        // The target is stored as it was given, so the "sub/.." of the last row stays in the path;
        // resolving it serves the comparison of the folders and not the stored text.
        QCOMPARE(LoadTasks().value(0).To, full(to));
        QCOMPARE(Child<QLineEdit>(FrmAddTask, "edFrom")->placeholderText(),
                 u"Click to choose a folder, or type a full path"_qs);
    }

    // Every problem of a task is named at once under the buttons, while the
    // status line keeps the message of the first; warnings alone let Add
    // again store the task.
    void addTaskNamesEveryProblem_data()
    {
        QTest::addColumn<QString>("fileType");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("message");
        // An empty list of problems means that the task has a single one, which the status line
        // already tells, so the list must stay hidden. Two or more are listed, one to a line.
        QTest::addColumn<QStringList>("problems");
        QTest::newRow("both folders missing") << "*.x"
                                              << "/nonexistent-in"
                                              << "/nonexistent-out"
                                              << " From is no folder (yet): Add again stores it."
                                              << QStringList{u"From is no folder (yet)"_qs, u"To is no folder (yet)"_qs};
        QTest::newRow("target inside the source") << "*.x"
                                                  << "./in"
                                                  << "./in/sub"
                                                  << " To is inside From: Add again stores it." << QStringList();
        QTest::newRow("pattern ..") << ".."
                                    << "./in"
                                    << "./out"
                                    << " File Type names no file: Add again stores it." << QStringList();
        QTest::newRow("pattern with a folder") << "in/*.x"
                                               << "./in"
                                               << "./out"
                                               << " File Type names no file: Add again stores it." << QStringList();
        // The refusals alone while there are any: a warning's "Add again stores it" would not be true.
        QTest::newRow("type and from empty, to not a full path")
            << ""
            << ""
            << "out"
            << " Please input file type or file name!"
            << QStringList{u"Please input file type or file name!"_qs, u"Please select the source directory!"_qs};
    }

    void addTaskNamesEveryProblem()
    {
        QFETCH(QString, fileType);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, message);
        QFETCH(QStringList, problems);
        Windows windows;
        OpenAddTask(windows);
        // Making in/sub also makes in, so in the rows with "./in" both folders exist and no
        // missing folder adds a second problem to the one being tested.
        MadeFolder(u"in/sub"_qs);
        MadeFolder(u"out"_qs);
        const auto full = [](const QString &path) {
            return path.startsWith(u'.') ? QDir::current().absoluteFilePath(path) : path;
        };
        FillAddTask(fileType, full(from), full(to));
        PressAdd();
        QCOMPARE(Message(FrmAddTask), message);
        // findChild is used here so that a missing label fails this case with a message of its own
        // and lets the other cases run.
        auto *list = FrmAddTask->findChild<QLabel *>(u"lblProblems"_qs);
        QVERIFY2(list, "no list of the task's problems");
        QCOMPARE(list->isVisibleTo(FrmAddTask), !problems.isEmpty());
        if (!problems.isEmpty()) {
            QCOMPARE(list->text(), u"• "_qs + problems.join(u"\n• "_qs));
            // The list appears below the buttons, so the dialog has to grow by its height, or the
            // last problems would be cut off.
            QVERIFY(FrmAddTask->height() >= list->geometry().bottom());
        }
        QVERIFY(LoadTasks().isEmpty());
        PressAdd();
        // Warnings give way to the second press, so those rows now hold one task. A refusal does
        // not: with an empty file type the count stays 0 however often Add is pressed.
        QCOMPARE(LoadTasks().size(), fileType.isEmpty() ? 0 : 1);
        if (!fileType.isEmpty())
            QVERIFY(!list->isVisibleTo(FrmAddTask));
    }

    // What is typed into the file type box is what is stored: the box
    // completes nothing from its list, neither while typing nor on Enter.
    void fileTypeBoxKeepsWhatIsTyped_data()
    {
        // The typed texts are chosen so that a completing box would alter them: two are the start
        // of longer entries, and "*.mov" differs from a listed type only in its letter case.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("enter");
        QTest::newRow("star") << "*" << false;
        QTest::newRow("start of a listed type") << "*.M" << false;
        QTest::newRow("listed type in small letters, Enter") << "*.mov" << true;
    }

    void fileTypeBoxKeepsWhatIsTyped()
    {
        QFETCH(QString, typed);
        QFETCH(bool, enter);
        Windows windows;
        OpenAddTask(windows);
        // The file type is left empty so that the keys below produce the whole text, and the
        // folders exist so that no warning comes between the first Add and the store.
        FillAddTask(QString(), MadeFolder(u"in"_qs), MadeFolder(u"out"_qs));
        auto *box = Child<QComboBox>(FrmAddTask, "cbFileType");
        // The box completes only what is typed into it while it has the focus.
        FrmAddTask->activateWindow();
        // A window may become active only some time after it is asked to, and the box cannot take
        // the focus before that, so the case waits here.
        QVERIFY(QTest::qWaitForWindowActive(FrmAddTask));
        box->setFocus();
        QTest::keyClicks(box->lineEdit(), typed);
        if (enter)
            QTest::keyClick(box->lineEdit(), Qt::Key_Return);
        else
            PressAdd();
        QCOMPARE(Message(FrmAddTask), u"  Task 1   Save successfully!"_qs);
        QCOMPARE(LoadTasks().value(0).FileType, typed);
    }

    // The keyboard alone: Tab leaves the grid, F10 opens the menu bar, Enter
    // presses a dialog's default button and Esc closes a dialog.
    // Home and the About banner say so when no program can open the home page.
    void openingSaysWhenNoProgramCan()
    {
        Windows windows;
        windows.Start();
        // PATH is pointed at a new, empty folder so that no program for opening links is found
        // through it. The old value is kept to be put back.
        const QByteArray path = qgetenv("PATH");
        const QTemporaryDir noPrograms;
        qputenv("PATH", QFile::encodeName(noPrograms.path()));
        windows.MainChild<QAction>("Home")->trigger();
        FrmAbout->show();
        QTest::mouseClick(Child<QLabel>(FrmAbout, "imgLogo"), Qt::LeftButton);
        // Put back before the comparison, because a failing QCOMPARE leaves the function at once
        // and later cases would then run with the empty folder as their PATH.
        qputenv("PATH", path);
        const QString message = u"No program could open "_qs + HomePageUrl() + u'.';
        QCOMPARE(m_errors->Messages, (QStringList{message, message}));
        // These two messages were expected, one from the menu and one from the banner; left in the
        // recorder they would make cleanup fail the case.
        m_errors->Messages.clear();
    }

    // Add Task stores the options that Edit offers, chosen in the popup under Options.
    void addTaskStoresItsOptions_data()
    {
        QTest::addColumn<int>("minAge");
        QTest::addColumn<bool>("keepBoth");
        QTest::addColumn<QByteArray>("stored");
        // Options at their defaults write no key, so a plain task keeps its four lines. When both
        // are set, MinAge comes before OnClash; the bytes are compared, so the order counts.
        QTest::newRow("none") << 0 << false << QByteArray();
        QTest::newRow("keep both") << 0 << true << QByteArray("OnClash=KeepBoth\n");
        QTest::newRow("minimum age") << 90 << false << QByteArray("MinAge=90\n");
        // The age is stored in seconds: 604800 is 7 days of 86400 seconds.
        QTest::newRow("both") << 604800 << true << QByteArray("MinAge=604800\nOnClash=KeepBoth\n");
    }

    void addTaskStoresItsOptions()
    {
        QFETCH(int, minAge);
        QFETCH(bool, keepBoth);
        QFETCH(QByteArray, stored);
        Windows windows;
        QString from, to;
        QWidget *options = OpenAddTaskOptions(windows, from, to);
        QVERIFY(options->isVisible());
        Child<QSpinBox>(options, "seMinAge")->setValue(minAge);
        if (keepBoth)
            QTest::keyClick(Child<QCheckBox>(options, "cbKeepBoth"), Qt::Key_Space);
        // Escape closes the popup without dropping what was chosen in it; the stored bytes below
        // show that the choices still reach the task.
        QTest::keyClick(options, Qt::Key_Escape);
        QVERIFY(!options->isVisible());
        PressAdd();
        QCOMPARE(Message(FrmAddTask), u"  Task 1   Save successfully!"_qs);
        QCOMPARE(ReadBytes(ConfigFilePath()), TaskSlot(1, "*.MP4", from.toUtf8(), to.toUtf8()) + stored);
        QCOMPARE(LoadTasks().first().MinAgeSeconds, minAge);
        QCOMPARE(LoadTasks().first().KeepBoth, keepBoth);
    }

    // Add Task's options also switch the watch of the folder on.
    void addTaskStoresTheWatch()
    {
        Windows windows;
        QString from, to;
        QWidget *options = OpenAddTaskOptions(windows, from, to);
        QTest::keyClick(Child<QCheckBox>(options, "cbWatch"), Qt::Key_Space);
        QTest::keyClick(options, Qt::Key_Escape);
        PressAdd();
        // The whole file is compared, so this also shows that switching the watch on writes its
        // one line and no MinAge or OnClash beside it.
        QCOMPARE(ReadBytes(ConfigFilePath()), TaskSlot(1, "*.MP4", from.toUtf8(), to.toUtf8()) + "Trigger=Watch\n");
        QVERIFY(LoadTasks().first().Watch);
    }

    // A task that would pass files round a ring of folders with a stored
    // watching one is told of; Add again stores it.
    void addTaskWarnsOfARing()
    {
        Windows windows;
        QString from, to;
        QWidget *options = OpenAddTaskOptions(windows, from, to);
        QTest::keyClick(options, Qt::Key_Escape);
        // The stored task moves from out back to in, while the new one moves from in to out, so a
        // file matching both would go round. The pattern in small letters and the slash at the end
        // of the folder show that the ring is found although the texts differ.
        TaskRecord back{u"*.mp4"_qs, to + u"/"_qs, from, 3};
        back.Watch = true;
        // Saved after the windows were started and without a refresh, so the warning can only come
        // if Add looks at the settings as they are when it is pressed.
        QVERIFY(SaveTask(back));
        PressAdd();
        QCOMPARE(Message(FrmAddTask), u" Makes a ring of folders with task 3: Add again stores it."_qs);
        PressAdd();
        // Slot 3 holds the other task, so the first free slot is 1.
        QCOMPARE(Message(FrmAddTask), u"  Task 1   Save successfully!"_qs);
    }

    void keyboardReachesTheWindows()
    {
        Windows windows;
        windows.Start();
        // Keyboard focus belongs to the active window, so focusWidget below would say nothing
        // useful before the main window has become active.
        QVERIFY(QTest::qWaitForWindowActive(FrmMain));
        auto *grid = windows.MainChild<StringGrid>("sgTask");
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), windows.MainChild<QWidget>("btnCleanTask"));

        QTest::keyClick(FrmMain, Qt::Key_F10);
        auto *menuBar = windows.MainChild<QMenuBar>("MainMenu1");
        QCOMPARE(menuBar->activeAction(), menuBar->actions().value(0));
        // Two Escapes are needed: the first closes the opened menu, the second takes the menu bar
        // out of keyboard use, so that it does not hold on to the keys that follow.
        QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
        QTest::keyClick(menuBar, Qt::Key_Escape);

        QTest::keyClick(windows.MainChild<QPushButton>("btnAddTask"), Qt::Key_Space);
        QVERIFY(FrmAddTask->isVisible());
        FrmAddTask->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(FrmAddTask));
        auto *from = Child<QLineEdit>(FrmAddTask, "edFrom");
        FillAddTask(u"*.MP4"_qs, MadeFolder(u"in"_qs), MadeFolder(u"out"_qs));
        // The focus is given by code and not by a click, because a click on this box opens the
        // folder picker.
        from->setFocus();
        QTest::keyClick(from, Qt::Key_Return);
        QCOMPARE(Message(FrmAddTask), u"  Task 1   Save successfully!"_qs);
        QTest::keyClick(from, Qt::Key_Escape);
        QVERIFY(!FrmAddTask->isVisible());

        FrmInterval->show();
        FrmInterval->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(FrmInterval));
        // Key_Enter is the key of the number pad, while Add Task above was sent Key_Return. Both
        // must press the default button.
        QTest::keyClick(Child<QComboBox>(FrmInterval, "cbSecond"), Qt::Key_Enter);
        QVERIFY(Message(FrmInterval).endsWith(u"Save successfully!"_qs));
        QTest::keyClick(FrmInterval, Qt::Key_Escape);
        QVERIFY(!FrmInterval->isVisible());

        FrmActivity->show();
        QTest::keyClick(FrmActivity, Qt::Key_Escape);
        QVERIFY(!FrmActivity->isVisible());
    }

    // Every window in every shipped language: each control inside its window,
    // each caption inside its control, the window at least its minimum size.
    void windowsFitInEveryLanguage_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("language");
        // Three languages and eight windows give 24 rows. The window names are matched again by
        // the branches in the case below, where an unknown one would fall through to Activity.
        for (const QString &language : {u"English"_qs, u"简体中文"_qs, u"繁体中文"_qs})
            for (const QString &window : {u"Main"_qs, u"Add Task"_qs, u"Add Task options"_qs, u"Interval"_qs, u"About"_qs,
                                          u"Edit"_qs, u"Preview"_qs, u"Activity"_qs})
                QTest::newRow(qPrintable(window + u' ' + language)) << window << language;
    }

    void windowsFitInEveryLanguage()
    {
        QFETCH(QString, window);
        QFETCH(QString, language);
        Windows windows(ShippedLanguageFiles());
        // Folders of a removable drive that is not there: long names in the messages.
        WriteBytes(ConfigFilePath(), TaskSlot(1, "*.MP4", "/media/usb-drive/videos", "/media/usb-drive/archive"));
        windows.Start();
        // The language is chosen before the dialogs are shown, because they take their texts at
        // the showing; the other way round would measure the texts of the earlier language.
        QVERIFY(ChooseLanguage(language));
        QWidget *shown = nullptr;
        if (window == u"Main"_qs) {
            // With the line under the grid showing.
            AddTaskToFreeSlot(u"*.MKV"_qs, u"/videos"_qs, u"/archive"_qs);
            // The task was stored past the dialog, so the main window has to be told to look for
            // waiting changes before its hint appears and can be measured.
            FrmMain->ShowWaitingChanges();
            shown = FrmMain;
        } else if (window == u"Add Task"_qs) {
            FrmAddTask->show();
            // Neither folder is a full path, which is two problems, so the dialog is measured with
            // both its status line and its problem list filled.
            FillAddTask(u"*.MP4"_qs, u"abc"_qs, u"xyz"_qs);
            PressAdd();
            QVERIFY(!Message(FrmAddTask).isEmpty());
            shown = FrmAddTask;
        } else if (window == u"Add Task options"_qs) {
            FrmAddTask->show();
            QTest::mouseClick(Child<QPushButton>(FrmAddTask, "btnOptions"), Qt::LeftButton);
            shown = Child<QWidget>(FrmAddTask, "AddTaskOptions");
        } else if (window == u"Interval"_qs) {
            FrmInterval->show();
            // Saving fills the status line, so the dialog is measured with a message in it.
            QTest::mouseClick(Child<QPushButton>(FrmInterval, "btnSave"), Qt::LeftButton);
            shown = FrmInterval;
        } else if (window == u"About"_qs) {
            FrmAbout->show();
            shown = FrmAbout;
        } else if (window == u"Edit"_qs) {
            auto *edit = FrmMain->findChild<TFrmEditTask *>();
            edit->Edit(LoadTasks().first(), OfferedFileTypes, language);
            shown = edit;
        } else if (window == u"Preview"_qs) {
            auto *preview = FrmMain->findChild<TFrmPreview *>();
            preview->Show(MoverPreview{}, LoadTasks().first(), language);
            shown = preview;
        } else {
            FrmActivity->ShowFor(language);
            shown = FrmActivity;
        }
        QVERIFY(shown->isVisible());
        // The misfits are gathered before the check, so one failing row names every control to
        // look at and not just the first.
        const QStringList misfits = Misfits(shown);
        QVERIFY2(misfits.isEmpty(), qPrintable(misfits.join(u", "_qs)));
    }

    void languageMenuMarksTheCurrentLanguage()
    {
        Windows windows({{u"English.ini"_qs, "[Translations]\n"}, {u"Other.ini"_qs, "[Translations]\n"}});
        windows.Start();
        // Returns the names of all checked entries and not the first one found, so a switch that
        // leaves the old mark beside the new one fails the comparison as well.
        const auto marked = [] {
            QStringList names;
            for (QAction *entry : FrmMain->findChild<QMenu *>(u"Language"_qs)->actions())
                if (entry->isChecked())
                    names << MenuCaption(entry);
            return names;
        };
        QCOMPARE(marked(), QStringList{u"English"_qs});
        QVERIFY(ChooseLanguage(u"Other"_qs));
        QCOMPARE(marked(), QStringList{u"Other"_qs});
    }

    // A saved interval waits for the countdown's reset: the main window shows it
    // and its Tasks menu starts it at once.
    void savedIntervalWaitsVisibly()
    {
        Windows windows;
        WriteBytes(ConfigFilePath(), "[Interval]\nHour=00\nMinute=05\nSecond=00\n");
        windows.Start();
        auto *startNow = windows.MainChild<QAction>("StartNewInterval");
        // The menu entry can be used only while a saved interval waits. It must be disabled before
        // the save, enabled after it, and disabled again once the interval has been started.
        QVERIFY(!startNow->isEnabled());
        FrmInterval->show();
        Child<QComboBox>(FrmInterval, "cbMinute")->setCurrentIndex(0);
        // The lists begin at 00 and go up by one, so index 0 is "00" and index 10 is "10". With
        // the hour left at 00 the new interval is 00:00:10.
        Child<QComboBox>(FrmInterval, "cbSecond")->setCurrentIndex(10);
        QTest::mouseClick(Child<QPushButton>(FrmInterval, "btnSave"), Qt::LeftButton);
        QCOMPARE(WaitingHint(), u"The saved interval 00:00:10 starts at the next reset."_qs);
        // The interval in use is still the old one. The save changes the file and the hint, and
        // the label follows when the new interval starts.
        QCOMPARE(windows.MainChild<QLabel>("lblInterval")->text(), u"00:05:00"_qs);
        QVERIFY(startNow->isEnabled());
        startNow->trigger();
        QCOMPARE(windows.MainChild<QLabel>("lblInterval")->text(), u"00:00:10"_qs);
        QCOMPARE(WaitingHint(), QString());
        QVERIFY(!startNow->isEnabled());
    }

    // A settings file that cannot be written: each dialog says so instead of claiming success.
    void failedWritesAreShown()
    {
        Windows windows;
        WriteBytes(ConfigFilePath(), TaskSlot(1, "*.a"));
        const QByteArray before = ReadBytes(ConfigFilePath());
        // The file can still be read, so the windows start with its task as usual and just the
        // attempts to write fail.
        QVERIFY(QFile::setPermissions(ConfigFilePath(), QFileDevice::ReadOwner));
        OpenAddTask(windows);
        FillAddTask(u"*.MP4"_qs, MadeFolder(u"videos"_qs), MadeFolder(u"archive"_qs));
        PressAdd();
        QCOMPARE(Message(FrmAddTask), u" Not saved: Config.ini cannot be written!"_qs);
        // Emptied so that the next check sees the answer of the clean button; the text left by Add
        // is the same and would pass in its place.
        Child<QLabel>(FrmAddTask, "lblMsg")->clear();
        QTest::mouseClick(Child<QPushButton>(FrmAddTask, "btnClean"), Qt::LeftButton);
        QCOMPARE(Message(FrmAddTask), u" Not saved: Config.ini cannot be written!"_qs);
        FrmInterval->show();
        QTest::mouseClick(Child<QPushButton>(FrmInterval, "btnSave"), Qt::LeftButton);
        QCOMPARE(Message(FrmInterval), u"  Not saved: Config.ini cannot be written!"_qs);
        // Three attempts to write have failed by now, and none may have left the file cut short or
        // partly changed.
        QCOMPARE(ReadBytes(ConfigFilePath()), before);
    }

    // Settings that cannot be read are told under the grid, and a change that
    // fails for it says "cannot be read" and why; mended, the hint goes.
    void unreadableSettingsAreTold_data()
    {
        QTest::addColumn<bool>("folder");
        // The number of tasks the scheduler holds after the start. A folder in place of the file
        // gives none, while with the NUL byte both tasks are read, including the one after the
        // damaged line.
        QTest::addColumn<int>("tasks");
        QTest::addColumn<QString>("hint");
        QTest::addColumn<QString>("message");
        QTest::newRow("a folder at its path")
            << true << 0 << u"Config.ini cannot be read: it is not a file. Until it can, no task of it is listed"_qs
            << u" Not saved: Config.ini cannot be read (it is not a file)!"_qs;
        QTest::newRow("a NUL byte") << false << 2
                                    << u"Config.ini cannot be read whole: line 5 holds a NUL byte, which no text holds. "
                                       "That line is read only up to the byte"_qs
                                    << u" Not saved: Config.ini cannot be read (line 5 holds a NUL byte, which no text "
                                       "holds)!"_qs;
    }

    void unreadableSettingsAreTold()
    {
        QFETCH(bool, folder);
        QFETCH(int, tasks);
        QFETCH(QString, hint);
        QFETCH(QString, message);
        Windows windows;
        const QByteArray damaged = TaskSlot(1, "*.a") + QByteArray(";\0\n", 3) + TaskSlot(2, "*.b");
        if (folder)
            QVERIFY(QDir().mkdir(ConfigFileName));
        else
            WriteBytes(ConfigFilePath(), damaged);
        OpenAddTask(windows);
        QVERIFY2(WaitingHint().contains(hint), qPrintable(WaitingHint()));
        QCOMPARE(FrmMain->TaskScheduler().RunList().size(), tasks);
        FillAddTask(u"*.MP4"_qs, MadeFolder(u"videos"_qs), MadeFolder(u"archive"_qs));
        PressAdd();
        QCOMPARE(Message(FrmAddTask), message);
        // The refused Add must not put a file in place of the folder, nor write the damaged file
        // anew and so lose what could not be read.
        QCOMPARE(QFileInfo(ConfigFilePath()).isDir(), folder);
        if (!folder)
            QCOMPARE(ReadBytes(ConfigFilePath()), damaged);

        // The folder has to go before a file can be written at the same path. The hint is then
        // taken back by the refresh, which reads the settings again.
        if (folder)
            QVERIFY(QDir().rmdir(ConfigFileName));
        WriteBytes(ConfigFilePath(), TaskSlot(1, "*.a"));
        QTest::mouseClick(windows.MainChild<QPushButton>("btnRefreshTask"), Qt::LeftButton);
        QCOMPARE(WaitingHint(), QString());
    }

    // Texts that could not be read back whole are refused before anything is written.
    void addTaskRefusesUnstorableTexts_data()
    {
        QTest::addColumn<QString>("fileType");
        QTest::addColumn<QString>("from");
        // Written as it stands, the part after the line break would be a line of its own in
        // Config.ini and begin another task's section.
        QTest::newRow("line break in the file type") << "*.x\n[Task2]"
                                                     << "/f";
        // The slash and 3000 letters make 3001 characters, above the limit of 2047 that the
        // message names.
        QTest::newRow("folder of 3001 characters") << "*.x" << QString(u'/' + QString(3000, u'f'));
    }

    void addTaskRefusesUnstorableTexts()
    {
        QFETCH(QString, fileType);
        QFETCH(QString, from);
        Windows windows;
        OpenAddTask(windows);
        FillAddTask(fileType, from, u"/t"_qs);
        PressAdd();
        QCOMPARE(Message(FrmAddTask), u" Not saved: a text is over 2047 characters long or holds a line break!"_qs);
        // No settings were written beforehand, so a missing file shows that the refusal came
        // before anything was opened for writing.
        QVERIFY(!QFile::exists(ConfigFilePath()));
    }

    void addTaskReportsTheFirstEmptyBox_data()
    {
        QTest::addColumn<QString>("fileType");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("message");
        // The boxes are looked at in the order file type, source, target, and the first empty one
        // decides the message. "/t" need not exist, since an empty box is refused before folders
        // are warned about.
        QTest::newRow("type and from empty") << ""
                                             << ""
                                             << "/t"
                                             << " Please input file type or file name!";
        QTest::newRow("from empty") << "*.x"
                                    << ""
                                    << "/t"
                                    << " Please select the source directory!";
        QTest::newRow("to empty") << "*.x"
                                  << "/f"
                                  << ""
                                  << " Please select a target directory!";
    }

    void addTaskReportsTheFirstEmptyBox()
    {
        QFETCH(QString, fileType);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, message);
        Windows windows;
        OpenAddTask(windows);
        FillAddTask(fileType, from, to);
        PressAdd();
        QCOMPARE(Message(FrmAddTask), message);
        QVERIFY(!QFile::exists(ConfigFilePath()));
    }

    void addTaskAcceptsBlanksAndKeepsItsBoxes()
    {
        Windows windows;
        OpenAddTask(windows);
        QCOMPARE(Child<QComboBox>(FrmAddTask, "cbFileType")->currentText(), u"*.*"_qs);
        QCOMPARE(Child<QComboBox>(FrmAddTask, "cbFileType")->count(), 13);
        // A single blank is not an empty box, so the task is not refused; it only draws the
        // warning that a folder is not a full path, and a second Add stores it.
        FillAddTask(u" "_qs, u" "_qs, u" "_qs);
        PressAdd();
        QCOMPARE(Message(FrmAddTask), u" From is not a full path: Add again stores it."_qs);
        PressAdd();
        // Stored as typed: the texts read back with their blanks.
        QCOMPARE(LoadTasks().value(0).FileType, u" "_qs);
        QCOMPARE(LoadTasks().value(0).From, u" "_qs);
        const QString status = Status(FrmAddTask);
        Reshow(FrmAddTask);
        // The comparison includes the time stamp, so it shows that closing and showing the dialog
        // neither clears the line nor writes the message anew.
        QCOMPARE(Status(FrmAddTask), status);
        QCOMPARE(Child<QLineEdit>(FrmAddTask, "edFrom")->text(), u" "_qs);
    }

    void cleanAllTaskKeepsTheGridRunning()
    {
        Windows windows;
        WriteBytes(ConfigFilePath(), TaskSlot(1, "*.a"));
        OpenAddTask(windows);
        QTest::mouseClick(Child<QPushButton>(FrmAddTask, "btnClean"), Qt::LeftButton);
        QCOMPARE(Message(FrmAddTask), u" Clean All Task successfully!"_qs);
        QVERIFY(LoadTasks().isEmpty());
        // Cells takes the column first and then the row, and row 0 holds the titles, so this is
        // the file type of the first task. The file holds no task any more, but the grid keeps its
        // row.
        QCOMPARE(windows.MainChild<StringGrid>("sgTask")->Cells(0, 1), u"*.a"_qs);
    }

    // Each click opens the picker at the folder the box holds (a relative one
    // in the working folder; the home folder where the box names none), and
    // the folder chosen replaces the box's text; cancelling keeps it.
    void folderPicker()
    {
        Windows windows;
        OpenAddTask(windows);
        QVERIFY(QDir().mkpath(u"videos"_qs));
        QStringList instructions, starts;
        std::optional<QString> answer = u"/"_qs;
        // Stands in for the folder dialog: it notes what it was asked and returns the current
        // answer, so the case can change the answer between clicks. An empty optional is a
        // cancelled dialog.
        SetFolderPicker([&](QWidget *, const QString &instruction, const QString &startFolder) {
            instructions.append(instruction);
            starts.append(startFolder);
            return answer;
        });
        auto *from = Child<QLineEdit>(FrmAddTask, "edFrom");
        auto *to = Child<QLineEdit>(FrmAddTask, "edTo");
        // This folder is taken not to exist, so the first click starts at the home folder, while
        // "videos" below was made and is found in the working folder.
        from->setText(u"/old"_qs);
        QTest::mouseClick(from, Qt::LeftButton);
        QCOMPARE(from->text(), u"/"_qs);
        answer = u"/media/target"_qs;
        to->setText(u"videos"_qs);
        QTest::mouseClick(to, Qt::LeftButton);
        QCOMPARE(to->text(), u"/media/target"_qs);
        answer.reset();
        QTest::mouseClick(from, Qt::LeftButton);
        QCOMPARE(from->text(), u"/"_qs);
        QCOMPARE(instructions, (QStringList{u"选择源文件目录"_qs, u"选择目标目录"_qs, u"选择源文件目录"_qs}));
        // One start for each click: home, because /old names no folder; the full path of videos;
        // and "/", the answer that the first click had put into the box.
        QCOMPARE(starts, (QStringList{QDir::homePath(), QDir::current().absoluteFilePath(u"videos"_qs), u"/"_qs}));
    }

    // The texts drawn outside the components' captions follow the shipped
    // language files too: the folder pickers' titles of Add Task and Edit, the
    // grid's column titles and the Chinese banner's subtitle.
    void textsFollowTheShippedLanguages_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("subtitle");
        QTest::newRow("English") << u"English"_qs << QString();
        QTest::newRow("Simplified Chinese") << u"简体中文"_qs << u"按时安全地移动您的文件"_qs;
        QTest::newRow("Traditional Chinese") << u"繁体中文"_qs << u"按時安全地移動您的檔案"_qs;
    }

    // The About subtitle follows the language; the pickers' instructions and the
    // grid's column titles stay the same in every language.
    void textsFollowTheShippedLanguages()
    {
        QFETCH(QString, language);
        QFETCH(QString, subtitle);
        const QStringList pickerTitles{u"选择源文件目录"_qs, u"选择目标目录"_qs};
        const QStringList columnTitles{u"File Type"_qs, u"From"_qs, u"To"_qs};
        Windows windows(ShippedLanguageFiles());
        WriteBytes(ConfigFilePath(), TaskSlot(1, "*.MP4", "/videos", "/archive"));
        windows.Start();
        QVERIFY(ChooseLanguage(language));
        QStringList titles;
        // Collects the titles and cancels each time, so the boxes keep their texts and the clicks
        // do not influence one another.
        SetFolderPicker([&](QWidget *, const QString &title, const QString &) {
            titles.append(title);
            return std::nullopt;
        });
        FrmAddTask->show();
        QTest::mouseClick(Child<QLineEdit>(FrmAddTask, "edFrom"), Qt::LeftButton);
        QTest::mouseClick(Child<QLineEdit>(FrmAddTask, "edTo"), Qt::LeftButton);
        auto *edit = FrmMain->findChild<TFrmEditTask *>();
        edit->Edit(LoadTasks().first(), {}, language);
        QTest::mouseClick(Child<QLineEdit>(edit, "edEditFrom"), Qt::LeftButton);
        QTest::mouseClick(Child<QLineEdit>(edit, "edEditTo"), Qt::LeftButton);
        // Four clicks give four titles, source and target from Add Task and then the same from
        // Edit, so the expected list is the pair twice.
        QCOMPARE(titles, pickerTitles + pickerTitles);

        auto *grid = windows.MainChild<StringGrid>("sgTask");
        QCOMPARE((QStringList{grid->Cells(0, 0), grid->Cells(1, 0), grid->Cells(2, 0)}), columnTitles);

        FrmAbout->show();
        auto *subtitleLabel = Child<QLabel>(FrmAbout, "lblSubtitle");
        // The English row has no subtitle, and there the label must be hidden and not merely
        // empty.
        QCOMPARE(subtitleLabel->isVisible(), !subtitle.isEmpty());
        if (!subtitle.isEmpty())
            QCOMPARE(subtitleLabel->text(), subtitle);
    }

    void dialogsTakeTheLanguageAtEachShowing()
    {
        Windows windows({{u"A.ini"_qs, "[Translations]\nFrmAddTask.Caption=A-add\nbtnSave.Caption=A-save\n[Messages]"
                                       "\nEmptyFile=A-empty\n"},
                         {u"M.ini"_qs, "[Translations]\nlblMsg.Caption=ready\n"}});
        OpenAddTask(windows);
        FrmInterval->show();
        QVERIFY(ChooseLanguage(u"A"_qs));
        FillAddTask(QString(), QString(), QString());
        PressAdd();
        // The language was switched while the dialog was open, so its message and title are still
        // the built-in ones; both change after the showing below.
        QCOMPARE(Message(FrmAddTask), u" Please input file type or file name!"_qs);
        QCOMPARE(FrmAddTask->windowTitle(), u"Add Task"_qs);
        Reshow(FrmAddTask);
        Reshow(FrmInterval);
        QCOMPARE(FrmAddTask->windowTitle(), u"A-add"_qs);
        QCOMPARE(Child<QPushButton>(FrmInterval, "btnSave")->text(), u"A-save"_qs);
        PressAdd();
        // The language file's text has no blank in front. The dialog puts it between the stamp and
        // the message.
        QCOMPARE(Message(FrmAddTask), u" A-empty"_qs);
        // A status-line text in the language file replaces both status lines at every showing.
        QVERIFY(ChooseLanguage(u"M"_qs));
        Reshow(FrmAddTask);
        Reshow(FrmInterval);
        // The replaced line carries no time stamp, so Status is compared and not Message. Both
        // dialogs name their status line lblMsg, which is why one entry in the language file sets
        // both.
        QCOMPARE(Status(FrmAddTask), u"ready"_qs);
        QCOMPARE(Status(FrmInterval), u"ready"_qs);
        QCOMPARE(FrmAddTask->windowTitle(), u"Add Task"_qs); // M has no title: the built-in one, not A's
    }

    void intervalListsFromSettings_data()
    {
        QTest::addColumn<QByteArray>("config");
        QTest::addColumn<QStringList>("selection");
        // The status line's message when the dialog is first shown: of a stored part that is no number.
        QTest::addColumn<QString>("told");
        // A null string marks a row that expects no message; the case tests it with isNull.
        const QString none;
        // Parts that are not stored count as hour 00, minute 10 and second 00, and the next rows
        // change one part at a time against that.
        QTest::newRow("no file") << QByteArray() << QStringList{u"00"_qs, u"10"_qs, u"00"_qs} << none;
        QTest::newRow("hour 7") << QByteArray("[Interval]\nHour=7\n") << QStringList{u"07"_qs, u"10"_qs, u"00"_qs} << none;
        // 75 is a number, so nothing is told, but the list ends at 59 and no entry is selected;
        // the other two lists are not affected.
        QTest::newRow("minute 75") << QByteArray("[Interval]\nMinute=75\n") << QStringList{u"00"_qs, QString(), u"00"_qs}
                                   << none;
        QTest::newRow("48 hours") << QByteArray("[Interval]\nHour=48\nMinute=0\nSecond=59\n")
                                  << QStringList{u"48"_qs, u"00"_qs, u"59"_qs} << none;
        const QString notANumber =
            u"  The saved interval holds '%1', not a whole number: choose the interval and save it."_qs;
        // One part that is no number leaves all three lists without a selection. The message
        // quotes the first such part, here 'ab' and not the 'x' of the second.
        QTest::newRow("hour a word") << QByteArray("[Interval]\nHour=ab\nSecond=x\n")
                                     << QStringList{QString(), QString(), QString()} << notANumber.arg(u"ab"_qs);
        QTest::newRow("hour empty") << QByteArray("[Interval]\nHour=\n") << QStringList{QString(), QString(), QString()}
                                    << notANumber.arg(QString());
        QTest::newRow("second a word") << QByteArray("[Interval]\nSecond=x\n") << QStringList{QString(), QString(), QString()}
                                       << notANumber.arg(u"x"_qs);
    }

    void intervalListsFromSettings()
    {
        QFETCH(QByteArray, config);
        QFETCH(QStringList, selection);
        QFETCH(QString, told);
        Windows windows;
        WriteBytes(ConfigFilePath(), config);
        windows.Start();
        // A value that is no number is told once at start, and again in the dialog.
        QCOMPARE(m_errors->Messages.size(), told.isNull() ? 0 : 1);
        // The message at the start was expected and has been counted, so it is cleared before
        // cleanup looks for leftovers.
        m_errors->Messages.clear();
        QCOMPARE(Selection(), selection);
        // The hours run from 0 to 48 and the seconds from 0 to 59, which makes 49 and 60 entries.
        QCOMPARE(Child<QComboBox>(FrmInterval, "cbHour")->count(), 49);
        QCOMPARE(Child<QComboBox>(FrmInterval, "cbSecond")->count(), 60);
        FrmInterval->show();
        if (told.isNull())
            QVERIFY(!Status(FrmInterval).contains(u"whole number"_qs));
        else
            QCOMPARE(Message(FrmInterval), told);
        QTest::mouseClick(Child<QPushButton>(FrmInterval, "btnSave"), Qt::LeftButton);
        QCOMPARE(Message(FrmInterval), u"  Save successfully!"_qs);
        // The default "absent" tells a key that was never written from one written with an empty
        // value, which rows without a selection produce.
        QCOMPARE(ReadConfigValue(u"Interval"_qs, u"Hour"_qs, u"absent"_qs), selection[0]);
        QCOMPARE(ReadConfigValue(u"Interval"_qs, u"Minute"_qs, u"absent"_qs), selection[1]);
        QCOMPARE(ReadConfigValue(u"Interval"_qs, u"Second"_qs, u"absent"_qs), selection[2]);
    }

    void unsavedChoiceStaysAcrossShowings()
    {
        Windows windows;
        windows.Start();
        FrmInterval->show();
        Child<QComboBox>(FrmInterval, "cbHour")->setCurrentIndex(0);
        Child<QComboBox>(FrmInterval, "cbMinute")->setCurrentIndex(0);
        Reshow(FrmInterval);
        // Without a file the minute list starts at 10, so "00" here is the choice made above and
        // shows that the new showing did not load the settings again.
        QCOMPARE(Selection(), (QStringList{u"00"_qs, u"00"_qs, u"00"_qs}));
        QVERIFY(!QFile::exists(ConfigFilePath()));
        QTest::mouseClick(Child<QPushButton>(FrmInterval, "btnSave"), Qt::LeftButton);
        QCOMPARE(LoadIntervalText(), u"00:00:00"_qs);
    }

    void aboutFollowsTheLanguage()
    {
        // Takes the addresses that would otherwise open in a browser. It is declared before the
        // windows and so outlives them.
        UrlRecorder browser;
        Windows windows({{u"简体中文.ini"_qs,
                          "[Translations]\nlblSoftName.Caption=soft\nFrmMain.Caption=名称\nlblVersion.Caption=版本\n"},
                         {u"Plain.ini"_qs, "[Translations]\nlblSoftName.Caption=Plain name\n"}});
        windows.Start();
        FrmAbout->show();
        QVERIFY(Child<QLabel>(FrmAbout, "imgLogo")->isVisible());
        QVERIFY(!Child<QLabel>(FrmAbout, "imgLogoCN")->isVisible());
        QCOMPARE(Child<QLabel>(FrmAbout, "lblSoftName")->text(), u"Tovrane"_qs);
        QTest::mouseClick(Child<QLabel>(FrmAbout, "imgLogo"), Qt::LeftButton);

        // Switched while open: the click follows at once, the texts at the next showing.
        QVERIFY(ChooseLanguage(u"简体中文"_qs));
        // The old banner is still on screen, yet the click must already lead to the Chinese page;
        // the version text in the next line has not changed at this point.
        QTest::mouseClick(Child<QLabel>(FrmAbout, "imgLogo"), Qt::LeftButton);
        QCOMPARE(Child<QLabel>(FrmAbout, "lblVersion")->text(), u"Version: 1.0"_qs);
        Reshow(FrmAbout);
        QVERIFY(Child<QLabel>(FrmAbout, "imgLogoCN")->isVisible());
        QVERIFY(!Child<QLabel>(FrmAbout, "imgLogo")->isVisible());
        // This language file gives both lblSoftName.Caption and FrmMain.Caption, and the dialog
        // shows the latter. The file Plain has no FrmMain.Caption, and its lblSoftName.Caption is
        // shown.
        QCOMPARE(Child<QLabel>(FrmAbout, "lblSoftName")->text(), u"名称"_qs);
        QCOMPARE(Child<QLabel>(FrmAbout, "lblVersion")->text(), u"版本"_qs);
        QTest::mouseClick(Child<QLabel>(FrmAbout, "imgLogoCN"), Qt::LeftButton);

        QVERIFY(ChooseLanguage(u"Plain"_qs));
        Reshow(FrmAbout);
        QCOMPARE(Child<QLabel>(FrmAbout, "lblSoftName")->text(), u"Plain name"_qs);
        QCOMPARE(Child<QLabel>(FrmAbout, "lblVersion")->text(), u"Version: 1.0"_qs);
        // Three clicks in order: the home page under the built-in language, then /cn/ twice, once
        // from the old banner after the switch and once from the Chinese one.
        QCOMPARE(browser.Opened, (QStringList{HomePageUrl(), HomePageUrl() + u"/cn/"_qs, HomePageUrl() + u"/cn/"_qs}));
    }

    // The version line takes the program's version wherever its text, built in or
    // from a language, holds %1; a text without it is shown as written.
    void aboutNamesTheVersion()
    {
        Windows windows({{u"简体中文.ini"_qs, "[Translations]\nlblVersion.Caption=版本：%1\n"},
                         {u"Fixed.ini"_qs, "[Translations]\nlblVersion.Caption=Version 9\n"},
                         {u"Plain.ini"_qs, "[Translations]\n"}});
        windows.Start();
        const QString version = QString::fromLatin1(TovraneShortVersion);
        // The label is built from the same text, so an empty or unfilled version would match
        // itself in the comparisons below; it has to be ruled out here.
        QVERIFY(!version.isEmpty() && !version.contains(u'@'));
        FrmAbout->show();
        QCOMPARE(Child<QLabel>(FrmAbout, "lblVersion")->text(), u"Version: "_qs + version);
        QVERIFY(ChooseLanguage(u"简体中文"_qs));
        Reshow(FrmAbout);
        QCOMPARE(Child<QLabel>(FrmAbout, "lblVersion")->text(), u"版本："_qs + version);
        QVERIFY(ChooseLanguage(u"Fixed"_qs));
        Reshow(FrmAbout);
        QCOMPARE(Child<QLabel>(FrmAbout, "lblVersion")->text(), u"Version 9"_qs);
        QVERIFY(ChooseLanguage(u"Plain"_qs));
        Reshow(FrmAbout);
        // The language before this one had its own version text. A language without one must bring
        // back the built-in text and not keep the last one shown.
        QCOMPARE(Child<QLabel>(FrmAbout, "lblVersion")->text(), u"Version: "_qs + version);
    }

    void dialogsShowAtTheirSizes()
    {
        Windows windows;
        windows.Start();
        const QList<std::pair<QWidget *, QSize>> dialogs{
            {FrmAddTask, {374, 225}}, {FrmInterval, {223, 116}}, {FrmAbout, {354, 238}}};
        for (const auto &[dialog, size] : dialogs) {
            dialog->show();
            QCOMPARE(dialog->size(), size);
            QVERIFY(!(dialog->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
        }
        QCOMPARE(FrmInterval->windowTitle(), u"Set  the  interval"_qs);
        QCOMPARE(FrmAbout->windowTitle(), u"Version Information"_qs);
        const QPixmap banner = Child<QLabel>(FrmAbout, "imgLogo")->pixmap();
        // The banner is six pixels wider than the dialog's 354, so its edge is cut off.
        QCOMPARE(banner.size(), QSize(360, 90));
    }

    // Controls at their designed places (labels size themselves to their
    // texts), and the keyboard visits them in the designed order.
    void layoutAndTabOrder_data()
    {
        QTest::addColumn<QString>("dialog");
        // Controls are given with place and size, labels with their place alone, because a label's
        // size follows its text and font and is compared with its size hint instead.
        QTest::addColumn<QList<std::pair<QString, QRect>>>("controls");
        QTest::addColumn<QList<std::pair<QString, QPoint>>>("labels");
        QTest::addColumn<QStringList>("tabOrder");
        QTest::newRow("Add Task")
            << u"FrmAddTask"_qs
            << QList<std::pair<QString, QRect>>{{u"cbFileType"_qs, {79, 20, 280, 21}}, {u"edFrom"_qs, {79, 60, 280, 21}},
                                                {u"edTo"_qs, {79, 100, 280, 21}},      {u"btnAddTask"_qs, {188, 168, 75, 25}},
                                                {u"btnClean"_qs, {269, 168, 97, 25}},  {u"btnOptions"_qs, {16, 168, 97, 25}}}
            << QList<std::pair<QString, QPoint>>{{u"lblFileType"_qs, {16, 24}},
                                                 {u"lblFrom"_qs, {16, 64}},
                                                 {u"lblTo"_qs, {16, 104}},
                                                 {u"lblMsg"_qs, {16, 146}}}
            << QStringList{u"cbFileType"_qs, u"edFrom"_qs, u"edTo"_qs, u"btnAddTask"_qs, u"btnClean"_qs, u"btnOptions"_qs};
        QTest::newRow("Interval") << u"FrmInterval"_qs
                                  << QList<std::pair<QString, QRect>>{{u"btnSave"_qs, {129, 83, 75, 25}},
                                                                      {u"cbHour"_qs, {17, 23, 50, 21}},
                                                                      {u"cbMinute"_qs, {86, 23, 50, 21}},
                                                                      {u"cbSecond"_qs, {154, 23, 50, 21}}}
                                  << QList<std::pair<QString, QPoint>>{{u"Label1"_qs, {74, 27}},
                                                                       {u"Label2"_qs, {142, 27}},
                                                                       {u"lblMsg"_qs, {20, 60}}}
                                  << QStringList{u"btnSave"_qs, u"cbHour"_qs, u"cbMinute"_qs, u"cbSecond"_qs};
        QTest::newRow("About") << u"FrmAbout"_qs
                               << QList<std::pair<QString, QRect>>{{u"imgLogo"_qs, {0, 0, 360, 90}},
                                                                   {u"imgLogoCN"_qs, {-6, 0, 360, 90}}}
                               << QList<std::pair<QString, QPoint>>{{u"lblSoftName"_qs, {20, 118}},
                                                                    {u"lblVersion"_qs, {20, 149}},
                                                                    {u"lblLastUpdated"_qs, {20, 173}},
                                                                    {u"lblLicense"_qs, {20, 197}}}
                               << QStringList{};
    }

    void layoutAndTabOrder()
    {
        QFETCH(QString, dialog);
        using Controls = QList<std::pair<QString, QRect>>;
        using Labels = QList<std::pair<QString, QPoint>>;
        // The alias names are needed because QFETCH is a macro, and the comma inside the pair type
        // would split it into two arguments.
        QFETCH(Controls, controls);
        QFETCH(Labels, labels);
        QFETCH(QStringList, tabOrder);
        Windows windows;
        windows.Start();
        // The three globals point to different classes, so the conditional expression needs the
        // casts to have one common type.
        QWidget *window = dialog == u"FrmAddTask"_qs    ? static_cast<QWidget *>(FrmAddTask)
                          : dialog == u"FrmInterval"_qs ? static_cast<QWidget *>(FrmInterval)
                                                        : static_cast<QWidget *>(FrmAbout);
        window->show();
        for (const auto &[name, rect] : controls)
            QCOMPARE(window->findChild<QWidget *>(name)->geometry(), rect);
        for (const auto &[name, place] : labels) {
            const auto *label = window->findChild<QLabel *>(name);
            QCOMPARE(label->pos(), place);
            QCOMPARE(label->size(), label->sizeHint());
        }
        QStringList visited;
        if (!tabOrder.isEmpty()) {
            auto *control = window->findChild<QWidget *>(tabOrder.first());
            // The focus chain is a ring that also holds the dialog itself and the inner parts of
            // its controls, so only direct children that take Tab are noted. The walk ends back at
            // the start, or once it has one control more than expected: with six names it stops at
            // seven, and the comparison shows the extra one.
            do {
                if (control->parentWidget() == window && (control->focusPolicy() & Qt::TabFocus))
                    visited.append(control->objectName());
                control = control->nextInFocusChain();
            } while (control != window->findChild<QWidget *>(tabOrder.first()) && visited.size() <= tabOrder.size());
        }
        QCOMPARE(visited, tabOrder);
    }

    // The dialogs belong to the main window: no taskbar entries of their own,
    // kept above it and minimised with it; still not modal.
    void dialogsBelongToTheMainWindow()
    {
        Windows windows;
        windows.Start();
        for (QWidget *dialog :
             {static_cast<QWidget *>(FrmAddTask), static_cast<QWidget *>(FrmInterval), static_cast<QWidget *>(FrmAbout)}) {
            dialog->show();
            QCOMPARE(dialog->parentWidget(), FrmMain);
            QVERIFY(dialog->isWindow());
            QCOMPARE(dialog->windowModality(), Qt::NonModal);
            // A window handle exists only once the native window has been made, so the dialog is
            // shown first. The transient parent is what tells the window system which window a
            // dialog belongs to.
            QCOMPARE(dialog->windowHandle()->transientParent(), FrmMain->windowHandle());
        }
    }

    // Pressing a dialog's button brings the minimised dialog back, as it was.
    void minimisedDialogsComeBack()
    {
        Windows windows;
        windows.Start();
        // Each dialog is paired with the user's way of opening it, so that the loop can use the
        // same action to open the dialog and later to bring it back.
        const QList<std::pair<QWidget *, std::function<void()>>> dialogs{
            {FrmAddTask, [&] { QTest::mouseClick(windows.MainChild<QPushButton>("btnAddTask"), Qt::LeftButton); }},
            {FrmInterval, [&] { QTest::mouseClick(windows.MainChild<QPushButton>("btnInterval"), Qt::LeftButton); }},
            {FrmAbout, [&] { windows.MainChild<QAction>("About")->trigger(); }}};
        for (const auto &[dialog, press] : dialogs) {
            press();
            QVERIFY(dialog->isVisible());
            dialog->setWindowState(Qt::WindowMinimized);
            QVERIFY(dialog->isMinimized());
            press();
            QVERIFY(!dialog->isMinimized());
            QVERIFY(dialog->isVisible());
        }
        // Restored, not shown anew: the Add Task dialog keeps its language until it is shown again.
        FrmAddTask->DialogLanguage = u"marker"_qs;
        // Showing the dialog anew would put the current language over the marker, so finding the
        // marker afterwards proves that the dialog was merely restored.
        FrmAddTask->setWindowState(Qt::WindowMinimized);
        QTest::mouseClick(windows.MainChild<QPushButton>("btnAddTask"), Qt::LeftButton);
        QCOMPARE(FrmAddTask->DialogLanguage, u"marker"_qs);
    }

    // Each number list opens a popup of a few rows, not one as tall as the screen.
    void numberListsOpenShortPopups()
    {
        Windows windows;
        windows.Start();
        FrmInterval->show();
        for (const char *name : {"cbHour", "cbMinute", "cbSecond"}) {
            auto *list = Child<QComboBox>(FrmInterval, name);
            list->showPopup();
            const QWidget *popup = list->view()->window();
            QVERIFY(popup->isVisible());
            // One row more than the list shows at once is allowed, for the popup's frame. With 10
            // rows of 20 pixels the limit is 220, where 60 entries shown together would take 1200.
            QVERIFY2(popup->height() <= (list->maxVisibleItems() + 1) * list->view()->sizeHintForRow(0),
                     qPrintable(QString::number(popup->height())));
            list->hidePopup();
        }
    }

    // The real picker, Qt's folder dialog here, opens at the folder the box
    // holds, with the instruction as its title, folders only and no button
    // that makes a new folder; cancelled, the box keeps its text.
    void realFolderPickerOpensAtTheBoxsFolder()
    {
        Windows windows;
        OpenAddTask(windows);
        QVERIFY(QDir().mkpath(u"videos"_qs));
        auto *from = Child<QLineEdit>(FrmAddTask, "edFrom");
        from->setText(u"videos"_qs);
        QString shownAt, title;
        // Stays empty if no dialog was ever seen, so the comparison at the end fails instead of
        // passing on a default value.
        std::optional<QFileDialog::FileMode> mode;
        bool newFolderShown = false;
        QTimer look;
        // The click below does not return until the modal dialog is closed, so the dialog is
        // examined from a timer that runs in its event loop. Its values are copied out before it
        // is rejected, because it cannot be relied on afterwards.
        connect(&look, &QTimer::timeout, this, [&] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            // The timer may fire before the dialog is there; it then simply runs again. It is
            // stopped once the dialog has been found, so the dialog is examined once.
            if (!dialog)
                return;
            look.stop();
            shownAt = dialog->directory().absolutePath();
            title = dialog->windowTitle();
            mode = dialog->fileMode();
            for (const QToolButton *button : dialog->findChildren<QToolButton *>())
                newFolderShown = newFolderShown || (button->objectName() == u"newFolderButton"_qs && button->isVisible());
            dialog->reject();
        });
        // Must run before the click, since nothing after the click is reached while the dialog is
        // open.
        look.start(0);
        QTest::mouseClick(from, Qt::LeftButton);
        QCOMPARE(shownAt, QDir::current().absoluteFilePath(u"videos"_qs));
        QCOMPARE(title, u"选择源文件目录"_qs);
        QCOMPARE(mode, QFileDialog::Directory);
        QVERIFY2(!newFolderShown, "a new-folder button is shown");
        QCOMPARE(from->text(), u"videos"_qs);
    }
};

// Makes a full QApplication, which widgets need before they can be created. The moc file has to be
// included after it because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(DialogsTest)
#include "tst_Dialogs.moc"
