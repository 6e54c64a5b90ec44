#include "gui/windows/ApplicationWindows.h"

#include "core/history/DesktopNotices.h"
#include "core/history/HistoryRecorder.h"
#include "core/scheduling/RunReport.h"
#include "core/scheduling/Scheduler.h"
#include "core/settings/BackgroundSettings.h"
#include "core/translation/ChosenLanguage.h"
#include "gui/windows/AboutFrm.h"
#include "gui/windows/ActivityFrm.h"
#include "gui/windows/AddTaskFrm.h"
#include "gui/windows/IntervalFrm.h"
#include "gui/windows/MainFrm.h"

#include <cstdio>

ApplicationWindows::ApplicationWindows(RemoteSchedule *remote)
{
    m_scheduler = std::make_unique<Scheduler>();
    if (remote)
        m_scheduler->ViewRemote(*remote);
    else
        m_scheduler->SetPaused(StoredPaused());
    m_history = std::make_unique<HistoryRecorder>(*m_scheduler, HistoryFilePath());
    if (!m_history->Problem().isEmpty())
        std::fprintf(stderr, "%s\n", qPrintable(EscapeControlCharacters(m_history->Problem())));
    QObject::connect(m_history.get(), &HistoryRecorder::HistoryProblem, [](HistoryTrouble, const QString &detail) {
        std::fprintf(stderr, "%s\n", qPrintable(EscapeControlCharacters(detail)));
    });
    m_language = std::make_unique<ChosenLanguage>();
    m_main = std::make_unique<TFrmMain>(*m_scheduler, *m_language);
    FrmMain = m_main.get();
    m_main->ShowLastResults(*m_history);
    // The dialogs belong to the main window: no taskbar entries of their own, kept above it.
    m_about = std::make_unique<TFrmAbout>(*m_language, FrmMain);
    FrmAbout = m_about.get();
    m_interval = std::make_unique<TFrmInterval>(*m_language, FrmMain);
    FrmInterval = m_interval.get();
    m_addTask = std::make_unique<TFrmAddTask>(*m_language, FrmMain);
    FrmAddTask = m_addTask.get();
    // What the dialogs store waits for Refresh Task or the countdown's reset: the main window says so.
    QObject::connect(FrmAddTask, &TFrmAddTask::TasksStored, FrmMain, &TFrmMain::ShowWaitingChanges);
    QObject::connect(FrmInterval, &TFrmInterval::IntervalSaved, FrmMain, &TFrmMain::ShowWaitingChanges);
    m_activity = std::make_unique<TFrmActivity>(m_history->Store(), m_history->Reader());
    FrmActivity = m_activity.get();
    m_notices = std::make_unique<DesktopNotices>(*m_history, *m_language);
    QObject::connect(m_scheduler.get(), &Scheduler::RunStuck, m_notices.get(), &DesktopNotices::TellStuckRun);
    // A view leaves telling of the settings to the service, whose schedule they are.
    if (!remote)
        QObject::connect(&m_scheduler->SettingsCheck(), &SettingsReadCheck::Changed, m_notices.get(),
                         &DesktopNotices::NotifySettingsProblem);
    QObject::connect(m_notices.get(), &DesktopNotices::Clicked, FrmActivity, [this](qint64 task, const UserProblem &problem) {
        FrmActivity->ShowProblemsOf(m_language->Name(), task, problem, FrmMain);
    });
    m_scheduler->Start();
}

ApplicationWindows::~ApplicationWindows()
{
    m_notices.reset();
    FrmActivity = nullptr;
    FrmAddTask = nullptr;
    FrmInterval = nullptr;
    FrmAbout = nullptr;
    FrmMain = nullptr;
}
