#include "core/platform/ServiceSignals.h"

#include <QMetaObject>

#include <mutex>

#include <windows.h>

namespace {

// Windows ends the process this long after a close, log-off or shutdown
// event at the latest; the handler gives the service a little less to end.
constexpr DWORD EndingMilliseconds = 4000;

// The console handler runs on a thread of its own that the system starts.
std::mutex InstanceMutex;
ServiceSignals *Instance = nullptr;
// Set when the service has ended; never closed, as a handler may still wait on it.
HANDLE Ended = nullptr;

void AskToStop()
{
    const std::lock_guard lock(InstanceMutex);
    if (Instance)
        QMetaObject::invokeMethod(Instance, "StopRequested", Qt::QueuedConnection);
}

BOOL WINAPI OnConsoleEvent(DWORD event)
{
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        AskToStop();
        return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        AskToStop();
        ::WaitForSingleObject(Ended, EndingMilliseconds);
        return TRUE;
    default:
        return FALSE;
    }
}

} // namespace

ServiceSignals::ServiceSignals(QObject *parent) : QObject(parent)
{
    if (!Ended)
        Ended = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ::ResetEvent(Ended);
    {
        const std::lock_guard lock(InstanceMutex);
        Instance = this;
    }
    // Ctrl+C too, even where the starter had this process ignore it (as a new
    // process group does by default).
    ::SetConsoleCtrlHandler(nullptr, FALSE);
    ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

ServiceSignals::~ServiceSignals()
{
    {
        const std::lock_guard lock(InstanceMutex);
        Instance = nullptr;
    }
    ::SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
    ::SetEvent(Ended);
}
