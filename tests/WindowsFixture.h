#pragma once

#include "core/platform/ProgramFolder.h"
#include "gui/windows/AboutFrm.h"
#include "gui/windows/AddTaskFrm.h"
#include "gui/windows/ApplicationWindows.h"
#include "gui/windows/IntervalFrm.h"
#include "gui/windows/MainFrm.h"

#include "TestSupport.h"

#include <QTemporaryDir>

#include <optional>

// The four windows made as start-up makes them, with a temporary working
// folder and a temporary program folder that holds the given language files.
class Windows {
public:
    explicit Windows(const QList<std::pair<QString, QByteArray>> &languageFiles = {})
    {
        for (const auto &[name, content] : languageFiles)
            WriteBytes(m_programFolder.filePath(name), content);
    }
    Windows(const Windows &) = delete;
    Windows &operator=(const Windows &) = delete;

    // Makes the windows (again); settings written before this are what they
    // start from. With remote, they view the schedule that another program runs.
    void Create(RemoteSchedule *remote = nullptr)
    {
        m_windows.reset();
        m_windows.emplace(remote);
    }
    // Creates the windows and shows the main window, as the message loop does.
    void Start(RemoteSchedule *remote = nullptr)
    {
        Create(remote);
        FrmMain->show();
    }

    QString ProgramFolder() const { return m_programFolder.path(); }
    const ApplicationWindows &Application() const { return *m_windows; }

    template <typename T> T *MainChild(const char *name) const { return FrmMain->findChild<T *>(QString::fromLatin1(name)); }

private:
    TemporaryWorkingFolder m_working;
    QTemporaryDir m_programFolder;
    ProgramFolderOverride m_programFolderOverride{m_programFolder.path()};
    std::optional<ApplicationWindows> m_windows;
};
