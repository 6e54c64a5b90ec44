// Start-up: with --no-window the schedule alone, without any window or
// display; otherwise the application object, the four windows in their
// order and the message loop.
#include "app/Service.h"
#include "app/StartOptions.h"
#include "platform/ErrorHandler.h"
#include "platform/Form.h"
#include "windows/ApplicationWindows.h"
#include "windows/MainFrm.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

void DescribeApplication()
{
    QCoreApplication::setApplicationName(QStringLiteral("Tovrane"));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.0.0.0"));
}

// False, with the reason on standard error, when the settings folder cannot be used.
bool EnterSettingsFolder(const StartOptions &options)
{
    QString problem;
    if (!options.SettingsHome || EnterSettingsHome(problem))
        return true;
    std::fprintf(stderr, "%s\n", problem.toUtf8().constData());
    return false;
}

int RunWithoutWindows(int argc, char *argv[])
{
    const QCoreApplication app(argc, argv);
    DescribeApplication();
    if (!EnterSettingsFolder(ParseStartOptions(app)))
        return 1;
    return RunService();
}

int RunWithWindows(int argc, char *argv[])
{
    Application app(argc, argv);
    DescribeApplication();
    Application::setDesktopFileName(QStringLiteral("tovrane"));
    if (!EnterSettingsFolder(ParseStartOptions(app)))
        return 1;

    // Only the main window shows; closing it ends the program, also while a dialog is open.
    const ApplicationWindows windows;
    LogRuns(FrmMain->TaskScheduler());
    CentreOnScreen(FrmMain);
    FrmMain->show();
    return Application::exec();
}

} // namespace

int main(int argc, char *argv[])
{
    return AsksForNoWindow(argc, argv) ? RunWithoutWindows(argc, argv) : RunWithWindows(argc, argv);
}
