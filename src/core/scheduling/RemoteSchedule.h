#pragma once

#include "core/scheduling/ScheduleRequests.h"

#include <QLocalSocket>
#include <QObject>
#include <QTimer>

#include <chrono>

// The link of a view to the program that runs the schedule of its settings
// folder, over that program's local socket: it asks for the state twice a
// second and passes on what the view asks for (see ScheduleRequests).
class RemoteSchedule : public QObject {
    Q_OBJECT
public:
    // holderProcessId: the process that holds the settings' lock, the only one to answer.
    RemoteSchedule(QString socketPath, qint64 holderProcessId, QObject *parent = nullptr);
    ~RemoteSchedule() override;
    RemoteSchedule(const RemoteSchedule &) = delete;
    RemoteSchedule &operator=(const RemoteSchedule &) = delete;

    // Connects and asks for the first state; false when nobody answers in
    // time, or another process than the holder answers.
    bool Connect(std::chrono::milliseconds timeout);
    // Sends one request, a line without its end.
    void Send(const QByteArray &request);

signals:
    void StateReceived(const ScheduleState &state);
    // The program refused a request, and why.
    void Refused(const QString &error);
    // The program that runs the schedule went away.
    void Lost();

private:
    void AskState();
    void ReadAnswers();

    QString m_socketPath;
    qint64 m_holderProcessId;
    QLocalSocket m_socket;
    QTimer m_poll;
    bool m_stateAsked = false;
};
