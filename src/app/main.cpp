// Start-up: the application object, the four windows in their order, the message loop.
#include "platform/ErrorHandler.h"
#include "platform/Form.h"
#include "windows/AboutFrm.h"
#include "windows/AddTaskFrm.h"
#include "windows/IntervalFrm.h"
#include "windows/MainFrm.h"

#include <memory>

int main(int argc, char *argv[])
{
    Application app(argc, argv);
    Application::setApplicationName(QStringLiteral("Tovrane"));
    Application::setApplicationVersion(QStringLiteral("1.0.0.0"));
    Application::setDesktopFileName(QStringLiteral("tovrane"));

    // The main window is created first; closing it ends the program, also while a dialog is open.
    const auto mainWindow = std::make_unique<TFrmMain>();
    FrmMain = mainWindow.get();
    const auto about = std::make_unique<TFrmAbout>();
    FrmAbout = about.get();
    const auto interval = std::make_unique<TFrmInterval>();
    FrmInterval = interval.get();
    const auto addTask = std::make_unique<TFrmAddTask>();
    FrmAddTask = addTask.get();

    CentreOnScreen(FrmMain);
    FrmMain->show();
    const int status = Application::exec();
    FrmAddTask = nullptr;
    FrmInterval = nullptr;
    FrmAbout = nullptr;
    FrmMain = nullptr;
    return status;
}
