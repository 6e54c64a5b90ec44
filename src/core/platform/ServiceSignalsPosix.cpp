/*
 * Carries signals from the asynchronous handler to the event loop through a pipe. The handler
 * writes one byte per signal, the notifier wakes the loop, and the lambda drains the pipe and
 * emits at most one Qt signal for the batch. The pipe is shared by the whole process, so two
 * objects must not exist at once.
 */
#include "core/platform/ServiceSignals.h"

#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The handler may only write to a pipe; the event loop reads the other end.
int SignalPipe[2] = {-1, -1};
constexpr char StopByte = 's';
constexpr char ReloadByte = 'r';

extern "C" void OnServiceSignal(int number)
{
    const char byte = number == SIGHUP ? ReloadByte : StopByte;
    [[maybe_unused]] const ssize_t written = ::write(SignalPipe[1], &byte, 1);
}

} // namespace

ServiceSignals::ServiceSignals(QObject *parent) : QObject(parent)
{
    // Non-blocking, so the read loop below ends once the pipe is empty instead of stalling the
    // event loop; O_CLOEXEC keeps both ends out of programs this process executes.
    if (::pipe2(SignalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        qFatal("cannot create the pipe for service signals");
    auto *notifier = new QSocketNotifier(SignalPipe[0], QSocketNotifier::Read, this);
    m_listener = notifier;
    connect(notifier, &QSocketNotifier::activated, this, [this] {
        // Requests are merged before emitting: the bytes "rrs" give a single StopRequested.
        bool stop = false;
        bool reload = false;
        char bytes[16];
        ssize_t count = 0;
        while ((count = ::read(SignalPipe[0], bytes, sizeof bytes)) > 0) {
            for (ssize_t i = 0; i < count; ++i) {
                stop = stop || bytes[i] == StopByte;
                reload = reload || bytes[i] == ReloadByte;
            }
        }
        // Ending wins: a reload asked for together with it is moot.
        if (stop)
            emit StopRequested();
        else if (reload)
            emit ReloadRequested();
    });
    // Installed last, since a handler run before the pipe exists would write to descriptor -1.
    struct sigaction action {};
    action.sa_handler = OnServiceSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGHUP, &action, nullptr);
}

ServiceSignals::~ServiceSignals()
{
    ::signal(SIGTERM, SIG_DFL);
    ::signal(SIGINT, SIG_DFL);
    ::signal(SIGHUP, SIG_DFL);
    // The default actions are back by now, so no new signal starts the handler; the notifier must
    // go before its descriptor is closed.
    delete m_listener;
    ::close(SignalPipe[0]);
    ::close(SignalPipe[1]);
    SignalPipe[0] = SignalPipe[1] = -1;
}
