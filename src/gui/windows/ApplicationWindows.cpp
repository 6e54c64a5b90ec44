#include "gui/windows/ApplicationWindows.h"

#include "core/history/DesktopNotices.h"
#include "core/history/HistoryRecorder.h"
#include "core/scheduling/Scheduler.h"
#include "core/settings/BackgroundSettings.h"
#include "core/translation/ChosenLanguage.h"
#include "gui/windows/AboutFrm.h"
#include "gui/windows/ActivityFrm.h"
#include "gui/windows/AddTaskFrm.h"
#include "gui/windows/IntervalFrm.h"
#include "gui/windows/MainFrm.h"

ApplicationWindows::ApplicationWindows(RemoteSchedule *remote) : m_schedule(remote)
{
    Scheduler &scheduler = m_schedule.TaskScheduler();
    ChosenLanguage &language = m_schedule.Language();
    HistoryRecorder &history = m_schedule.History();
    if (!remote)
        scheduler.SetPaused(StoredPaused());
    m_main = std::make_unique<TFrmMain>(scheduler, language);
    FrmMain = m_main.get();
    m_main->ShowLastResults(history);
    // The dialogs belong to the main window: no taskbar entries of their own, kept above it.
    m_about = std::make_unique<TFrmAbout>(language, FrmMain);
    FrmAbout = m_about.get();
    m_interval = std::make_unique<TFrmInterval>(language, FrmMain);
    FrmInterval = m_interval.get();
    m_addTask = std::make_unique<TFrmAddTask>(language, FrmMain);
    FrmAddTask = m_addTask.get();
    // What the dialogs store waits for Refresh Task or the countdown's reset: the main window says so.
    QObject::connect(FrmAddTask, &TFrmAddTask::TasksStored, FrmMain, &TFrmMain::ShowWaitingChanges);
    QObject::connect(FrmInterval, &TFrmInterval::IntervalSaved, FrmMain, &TFrmMain::ShowWaitingChanges);
    m_activity = std::make_unique<TFrmActivity>(history.Store(), history.Reader());
    FrmActivity = m_activity.get();
    DesktopNotices &notices = m_schedule.Notices();
    // A view leaves telling of the settings to the service, whose schedule they are.
    if (!remote)
        QObject::connect(&scheduler.SettingsCheck(), &SettingsReadCheck::Changed, &notices,
                         &DesktopNotices::NotifySettingsProblem);
    QObject::connect(&notices, &DesktopNotices::Clicked, FrmActivity, [&language](qint64 task, const UserProblem &problem) {
        FrmActivity->ShowProblemsOf(language.Name(), task, problem, FrmMain);
    });
    scheduler.Start();
}

ApplicationWindows::~ApplicationWindows()
{
    FrmActivity = nullptr;
    FrmAddTask = nullptr;
    FrmInterval = nullptr;
    FrmAbout = nullptr;
    FrmMain = nullptr;
}
