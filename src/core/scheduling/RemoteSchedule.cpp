#include "core/scheduling/RemoteSchedule.h"

#include "core/platform/LocalPeer.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {
// Often enough that the countdown never shows a second late by more than half of one.
constexpr int PollMilliseconds = 500;
} // namespace

RemoteSchedule::RemoteSchedule(QString socketPath, qint64 holderProcessId, QObject *parent)
    : QObject(parent), m_socketPath(std::move(socketPath)), m_holderProcessId(holderProcessId)
{
    m_poll.setInterval(PollMilliseconds);
    connect(&m_poll, &QTimer::timeout, this, &RemoteSchedule::AskState);
    connect(&m_socket, &QLocalSocket::readyRead, this, &RemoteSchedule::ReadAnswers);
    connect(&m_socket, &QLocalSocket::disconnected, this, [this] {
        m_poll.stop();
        emit Lost();
    });
}

RemoteSchedule::~RemoteSchedule()
{
    // Closing the connection on the way out is no loss of the holder.
    m_socket.disconnect(this);
}

bool RemoteSchedule::Connect(std::chrono::milliseconds timeout)
{
    m_socket.connectToServer(m_socketPath);
    if (!m_socket.waitForConnected(static_cast<int>(timeout.count())))
        return false;
    if (!LocalPeerIsProcess(m_socket, m_holderProcessId)) {
        m_socket.disconnect(this);
        m_socket.abort();
        return false;
    }
    AskState();
    m_poll.start();
    return true;
}

void RemoteSchedule::Send(const QByteArray &request)
{
    m_socket.write(request + '\n');
    m_socket.flush();
}

void RemoteSchedule::AskState()
{
    // One question at a time: a busy holder is not flooded.
    if (m_stateAsked)
        return;
    m_stateAsked = true;
    Send(ScheduleVerb::State);
}

void RemoteSchedule::ReadAnswers()
{
    while (m_socket.canReadLine()) {
        const QByteArray answer = m_socket.readLine().trimmed();
        if (const std::optional<ScheduleState> state = ParseScheduleState(answer)) {
            m_stateAsked = false;
            emit StateReceived(*state);
            continue;
        }
        const QJsonObject object = QJsonDocument::fromJson(answer).object();
        if (!object.value(QStringLiteral("ok")).toBool())
            emit Refused(object.value(QStringLiteral("error")).toString());
    }
}
