/*
 * Makes the four windows, the main window first, and publishes each through its global pointer;
 * the destructor nulls these pointers before the owning members destroy the windows, so none is
 * left dangling.
 */
#include "windows/ApplicationWindows.h"

#include "windows/AboutFrm.h"
#include "windows/AddTaskFrm.h"
#include "windows/IntervalFrm.h"
#include "windows/MainFrm.h"

ApplicationWindows::ApplicationWindows()
{
    m_main = std::make_unique<TFrmMain>();
    FrmMain = m_main.get();
    m_about = std::make_unique<TFrmAbout>();
    FrmAbout = m_about.get();
    m_interval = std::make_unique<TFrmInterval>();
    FrmInterval = m_interval.get();
    m_addTask = std::make_unique<TFrmAddTask>();
    FrmAddTask = m_addTask.get();
}

ApplicationWindows::~ApplicationWindows()
{
    FrmAddTask = nullptr;
    FrmInterval = nullptr;
    FrmAbout = nullptr;
    FrmMain = nullptr;
}
