// Start-up: the application object, the four windows in their order, the message loop.
#include "platform/ErrorHandler.h"
#include "platform/Form.h"
#include "windows/ApplicationWindows.h"
#include "windows/MainFrm.h"

int main(int argc, char *argv[])
{
    Application app(argc, argv);
    Application::setApplicationName(QStringLiteral("Tovrane"));
    Application::setApplicationVersion(QStringLiteral("1.0.0.0"));
    Application::setDesktopFileName(QStringLiteral("tovrane"));

    // Only the main window shows; closing it ends the program, also while a dialog is open.
    const ApplicationWindows windows;
    CentreOnScreen(FrmMain);
    FrmMain->show();
    return Application::exec();
}
