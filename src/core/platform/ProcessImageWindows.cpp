#include "core/platform/ProcessImage.h"

#include <QDir>
#include <QProcess>

#include <algorithm>
#include <array>

#include <windows.h>

namespace {

// The program's console is this one's too: a break from the keyboard is the
// program's to act on, and this process waits for it to end.
BOOL WINAPI LeaveBreaksToTheProgram(DWORD event)
{
    return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT ? TRUE : FALSE;
}

bool HasStandardHandles()
{
    const std::array<DWORD, 3> streams{STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    return std::ranges::all_of(streams, [](DWORD which) {
        HANDLE handle = ::GetStdHandle(which);
        return handle != nullptr && handle != INVALID_HANDLE_VALUE;
    });
}

} // namespace

int HandOverProcess(const QString &program, const QStringList &arguments, QString &problem)
{
    // A window program has no console of its own: it takes its starter's,
    // where there is one; otherwise the program gets a console window of its
    // own, which shows its log and whose closing ends it in an orderly way.
    const bool console = ::GetConsoleWindow() != nullptr || ::AttachConsole(ATTACH_PARENT_PROCESS);
    if (console)
        ::SetConsoleCtrlHandler(LeaveBreaksToTheProgram, TRUE);
    const bool redirected = HasStandardHandles();
    QProcess process;
    process.setProgram(QDir::toNativeSeparators(program + QStringLiteral(".exe")));
    process.setArguments(arguments);
    process.setWorkingDirectory(QDir::currentPath());
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.setInputChannelMode(QProcess::ForwardedInputChannel);
    process.setCreateProcessArgumentsModifier([console, redirected](QProcess::CreateProcessArguments *start) {
        start->flags &= ~static_cast<DWORD>(CREATE_NO_WINDOW);
        if (!console)
            start->flags |= CREATE_NEW_CONSOLE;
        // Streams this process was given (a file, a pipe) go to the program;
        // otherwise the program writes to its console.
        if (!redirected)
            start->startupInfo->dwFlags &= ~static_cast<DWORD>(STARTF_USESTDHANDLES);
    });
    process.start();
    if (!process.waitForStarted(-1)) {
        problem = QStringLiteral("cannot start %1: %2").arg(process.program(), process.errorString());
        return 1;
    }
    process.waitForFinished(-1);
    return process.exitCode();
}
