#pragma once

#include "platform/ProgramFolder.h"
#include "windows/AboutFrm.h"
#include "windows/AddTaskFrm.h"
#include "windows/IntervalFrm.h"
#include "windows/MainFrm.h"

#include "TestSupport.h"

#include <QTemporaryDir>

#include <memory>

// The four windows made as start-up makes them, with a temporary working
// folder and a temporary program folder that holds the given language files.
class Windows {
public:
    explicit Windows(const QList<std::pair<QString, QByteArray>> &languageFiles = {})
    {
        for (const auto &[name, content] : languageFiles)
            WriteBytes(m_programFolder.filePath(name), content);
        SetProgramFolder(m_programFolder.path());
    }
    ~Windows()
    {
        FrmAddTask = nullptr;
        FrmInterval = nullptr;
        FrmAbout = nullptr;
        FrmMain = nullptr;
        SetProgramFolder(QString());
    }
    Windows(const Windows &) = delete;
    Windows &operator=(const Windows &) = delete;

    // Makes the windows; settings written before this are what they start from.
    void create()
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
    // Creates the windows and shows the main window, as the message loop does.
    void start()
    {
        create();
        m_main->show();
    }

    const TemporaryWorkingFolder &workingFolder() const { return m_working; }
    QString programFolder() const { return m_programFolder.path(); }

    template <typename T> T *mainChild(const char *name) const { return m_main->findChild<T *>(QString::fromLatin1(name)); }

private:
    TemporaryWorkingFolder m_working;
    QTemporaryDir m_programFolder;
    std::unique_ptr<TFrmMain> m_main;
    std::unique_ptr<TFrmAbout> m_about;
    std::unique_ptr<TFrmInterval> m_interval;
    std::unique_ptr<TFrmAddTask> m_addTask;
};

inline QByteArray TaskSlot(int slot, const QByteArray &fileType, const QByteArray &from = "/from",
                           const QByteArray &to = "/to")
{
    return "[Task" + QByteArray::number(slot) + "]\nFileType=" + fileType + "\nFrom=" + from + "\nTo=" + to + "\n";
}
