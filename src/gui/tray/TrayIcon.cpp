/*
 * Runs the tray icon, its menu, its tooltip and its messages. Menu actions go through handlers to
 * the scheduler, the window or the stored settings, while signals from the scheduler, the history
 * and the language bring the display up to date. Retranslate looks up the words and refreshes the
 * ticks; ShowToolTip then combines those words with the countdown and the last run of each listed
 * task. Last runs are held by slot, both as data and as finished lines, so that a change of
 * language can rebuild the lines.
 */
#include "gui/tray/TrayIcon.h"

#include "core/history/HistoryRecorder.h"
#include "core/history/NoticeChannel.h"
#include "core/history/NoticeText.h"
#include "core/history/TaskResult.h"
#include "core/history/TrayToolTip.h"
#include "core/platform/Autostart.h"
#include "core/scheduling/PauseSchedule.h"
#include "core/scheduling/Scheduler.h"
#include "core/settings/BackgroundSettings.h"
#include "core/translation/ChosenLanguage.h"
#include "core/translation/LangHelper.h"
#include "core/translation/SettingsProblemText.h"
#include "gui/widgets/ErrorHandler.h"
#include "gui/widgets/Form.h"

#include <QApplication>
#include <QPainter>

#include <tuple>
#include <utility>

namespace {
// The program's icon in grey with a pause mark.
QIcon PausedIcon(const QIcon &running)
{
    constexpr int size = 48;
    // The disabled mode gives the grey picture that the mark is painted on.
    QPixmap picture = running.pixmap(size, size, QIcon::Disabled);
    QPainter painter(&picture);
    painter.setPen(QPen(Qt::black, 2));
    painter.setBrush(Qt::white);
    // The bars start at x 22 and 34 and y 24, each 8 wide and 20 high, which puts the mark mostly
    // in the lower right quarter of the 48 pixels.
    for (const int left : {size / 2 - 2, size / 2 + 10})
        painter.drawRect(left, size / 2, 8, size / 2 - 4);
    // Painting has to end before the pixmap is handed to the icon.
    painter.end();
    return {picture};
}
} // namespace

// The paused icon is made from m_runningIcon, so the class has to declare m_runningIcon before
// m_pausedIcon: members are initialised in the order of their declaration.
TrayIcon::TrayIcon(Scheduler &scheduler, HistoryRecorder &history, const ChosenLanguage &language, QWidget &window,
                   QObject *parent)
    : QObject(parent), m_scheduler(scheduler), m_language(language), m_window(window),
      m_runningIcon(QStringLiteral(":/tovrane/icon.png")), m_pausedIcon(PausedIcon(m_runningIcon))
{
    // The order of these calls is the order of the menu. The actions start without text and get it
    // from Retranslate below.
    m_showWindow = AddAction("TrayShowWindow", [this](bool) { ShowWindow(); });
    m_runNow = AddAction("TrayRunNow", [this](bool) { m_scheduler.RunNow(); });
    m_pause = AddAction(
        "TrayPause", [this](bool paused) { Pause(paused); }, true);
    m_menu.addSeparator();
    m_keepInTray = AddAction(
        "TrayKeepInTray", [this](bool keep) { KeepInTrayChanged(keep); }, true);
    m_startAtLogin = AddAction(
        "TrayStartAtLogin", [this](bool start) { StartAtLoginChanged(start); }, true);
    m_menu.addSeparator();
    m_quit = AddAction("TrayQuit", [](bool) { QApplication::quit(); });

    // Texts follow the language; ticks are brought up to date each time the
    // menu opens, as the settings file may have been edited.
    connect(&m_language, &ChosenLanguage::Changed, this, &TrayIcon::Retranslate);
    connect(&m_menu, &QMenu::aboutToShow, this, &TrayIcon::Retranslate);
    connect(&m_scheduler, &Scheduler::CountdownChanged, this, &TrayIcon::ShowToolTip);
    // The pause may also change elsewhere than in this menu, so the tick follows the scheduler.
    // setChecked does not emit triggered, so this does not call Pause again.
    connect(&m_scheduler, &Scheduler::PausedChanged, this, [this](bool paused) {
        m_pause->setChecked(paused);
        ShowToolTip();
    });
    connect(&history, &HistoryRecorder::RunRecorded, this, &TrayIcon::RecordRun);
    connect(&m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // A plain click only; a click through the menu's action takes the same guarded way as
        // choosing it.
        if (reason == QSystemTrayIcon::Trigger)
            m_showWindow->trigger();
    });
    connect(&m_icon, &QSystemTrayIcon::messageClicked, this, &TrayIcon::MessageClicked);
    // Before the icon is shown, as this also gives it its picture, tooltip and menu texts.
    Retranslate();
    m_icon.setContextMenu(&m_menu);
    m_icon.show();
}

bool TrayIcon::ShowMessage(const QString &title, const QString &text)
{
    // False tells the caller that nothing was shown. True means only that the message was handed
    // to the tray, not that the user saw it.
    if (!IsAvailable() || !QSystemTrayIcon::supportsMessages())
        return false;
    // Cut after a word where the tray would cut anywhere.
    const TrayMessageLimits limits = TrayMessageLimit();
    // A limit that is not set leaves its text whole.
    m_icon.showMessage(limits.Title ? CutAfterWord(title, *limits.Title) : title,
                       limits.Text ? CutAfterWord(text, *limits.Text) : text);
    return true;
}

bool TrayIcon::IsAvailable()
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void TrayIcon::ShowWindow()
{
    // Clears only the minimized flag, so a maximized window comes back maximized.
    m_window.setWindowState(m_window.windowState() & ~Qt::WindowMinimized);
    ShowForm(&m_window);
}

QAction *TrayIcon::AddAction(const char *name, std::function<void(bool)> handler, bool checkable)
{
    QAction *action = m_menu.addAction(QString());
    action->setObjectName(QString::fromLatin1(name));
    action->setCheckable(checkable);
    // Each handler runs inside RunHandler, so an action added here needs no wrapper of its own.
    // The argument is the tick after the click, and false for an action that has none.
    connect(action, &QAction::triggered, this, [handler](bool checked) { RunHandler([&] { handler(checked); }); });
    return action;
}

QString TrayIcon::Text(const QString &key, const QString &fallback) const
{
    return GetLangMessage(m_language.Name(), key, fallback);
}

void TrayIcon::Retranslate()
{
    m_showWindow->setText(Text(QStringLiteral("TrayShowWindow"), QStringLiteral("Show Window")));
    m_runNow->setText(Text(QStringLiteral("TrayRunNow"), QStringLiteral("Run All Tasks Now")));
    m_pause->setText(Text(QStringLiteral("TrayPause"), QStringLiteral("Pause")));
    m_keepInTray->setText(
        Text(QStringLiteral("TrayKeepInTray"), QStringLiteral("Keep Running in the Tray When the Window Is Closed")));
    m_startAtLogin->setText(Text(QStringLiteral("TrayStartAtLogin"), QStringLiteral("Start at Login")));
    m_quit->setText(Text(QStringLiteral("TrayQuit"), QStringLiteral("Quit")));
    // These three are kept as patterns, so that a change of the countdown needs no new lookup of
    // messages.
    m_nextRunText = Text(QStringLiteral("TrayNextRun"), QStringLiteral("Next run in %1"));
    m_pausedText = Text(QStringLiteral("TrayPaused"), QStringLiteral("Paused at %1"));
    m_lastRunText = Text(QStringLiteral("TrayTaskLastRun"), QStringLiteral("Task %1: %2"));
    const QString language = m_language.Name();
    // Looks up both forms of a counted message, with 1 standing for the singular and 2 for every
    // other count; the number itself is filled in later.
    const auto forms = [&language](const char *key, const char *one, const char *other) {
        return std::pair{
            GetLangCount(language, QString::fromLatin1(key), 1, QString::fromLatin1(one), QString::fromLatin1(other)),
            GetLangCount(language, QString::fromLatin1(key), 2, QString::fromLatin1(one), QString::fromLatin1(other))};
    };
    std::tie(m_toolTipWords.NoneNeedsOne, m_toolTipWords.NoneNeedsOther) = forms("TrayNoTaskNeedsYou", "No task needs you",
                                                                                 "None of the %1 tasks needs you");
    std::tie(m_toolTipWords.MoreOne, m_toolTipWords.MoreOther) = forms("TrayMoreTasks", "and %1 more task",
                                                                       "and %1 more tasks");
    m_toolTipWords.NeedYouOne = TasksNeedYouForm(1, language);
    m_toolTipWords.NeedYouOther = TasksNeedYouForm(2, language);
    m_toolTipWords.SlotSeparator = NoticeListSeparator(language);
    // The finished lines are still in the former language. They are rebuilt from the stored runs,
    // after m_lastRunText has been set, because LastRunLine reads it.
    for (auto run = m_lastRuns.cbegin(); run != m_lastRuns.cend(); ++run)
        m_lastRunLines.insert(run.key(), LastRunLine(run.key(), run.value()));
    // Setting a tick from here starts no handler, since those listen to triggered, so opening the
    // menu never writes a setting.
    m_pause->setChecked(m_scheduler.IsPaused());
    m_keepInTray->setChecked(KeepInTray());
    m_startAtLogin->setChecked(StartsAtLogin());
    ShowToolTip();
}

void TrayIcon::ShowToolTip()
{
    const bool paused = m_scheduler.IsPaused();
    const QIcon &picture = paused ? m_pausedIcon : m_runningIcon;
    // The countdown calls this often; the icon is set only when it really changes between running
    // and paused.
    if (m_icon.icon().cacheKey() != picture.cacheKey())
        m_icon.setIcon(picture);
    const QString head = QStringLiteral("Tovrane\n") +
                         (paused ? m_pausedText : m_nextRunText).arg(m_scheduler.CountdownText());
    // One line for each listed task that has run, in the order of the list.
    QList<TrayTaskLine> tasks;
    // Goes by the scheduler's list, so a recorded run whose slot is no longer listed stays out of
    // the tooltip, as does a listed task that has not run yet.
    for (const TaskRecord &task : m_scheduler.RunList())
        if (const auto line = m_lastRunLines.constFind(task.Slot); line != m_lastRunLines.cend())
            tasks.append({task.Slot, *line, NeedsUser(m_lastRuns.value(task.Slot))});
    m_icon.setToolTip(TrayToolTip(head, tasks, m_toolTipWords, TrayToolTipLimit()));
}

void TrayIcon::RecordRun(const TaskRecord &task, const RunSummary &run)
{
    // Both maps get the same slot together; ShowToolTip finds the line in one and then reads the
    // run from the other. A later run of the slot replaces the earlier one.
    m_lastRuns.insert(task.Slot, run);
    m_lastRunLines.insert(task.Slot, LastRunLine(task.Slot, run));
    ShowToolTip();
}

QString TrayIcon::LastRunLine(int slot, const RunSummary &run) const
{
    // The first line of the words the grid row's tooltip gives the run.
    return FillIn(m_lastRunText, {QString::number(slot), LastRunText(run, m_language.Name()).section(u'\n', 0, 0)});
}

void TrayIcon::Pause(bool paused)
{
    // The tick is not put back on failure, unlike in the two handlers below: it shows the
    // scheduler's state, through PausedChanged and Retranslate.
    if (!PauseSchedule(m_scheduler, paused))
        HandleError(SaveFailedText(m_language.Name()));
}

void TrayIcon::KeepInTrayChanged(bool keep)
{
    if (!SetKeepInTray(keep)) {
        // The click has already moved the tick, so it is put back to match what is stored, and
        // before the error is told. This does not call the handler again.
        m_keepInTray->setChecked(!keep);
        HandleError(SaveFailedText(m_language.Name()));
    }
}

void TrayIcon::StartAtLoginChanged(bool start)
{
    // Passes the path of the running program, so the entry made is for this very executable.
    if (!SetStartAtLogin(start, QCoreApplication::applicationFilePath())) {
        m_startAtLogin->setChecked(!start);
        // The message names the autostart entry, not the settings file, as that is what could not
        // be written here.
        HandleError(Text(QStringLiteral("AutostartFailed"), QStringLiteral("Not changed: %1 cannot be written!"))
                        .arg(AutostartEntryPath()));
    }
}
