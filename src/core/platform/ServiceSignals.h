#pragma once

#include <QObject>

class QSocketNotifier;

// Turns the operating system's requests to a service into signals on the
// event loop, where the program can act on them in an orderly way: SIGTERM
// and SIGINT ask it to end, SIGHUP to read its settings again. One object
// per program.
class ServiceSignals : public QObject {
    Q_OBJECT
public:
    explicit ServiceSignals(QObject *parent = nullptr);
    ~ServiceSignals() override;
    ServiceSignals(const ServiceSignals &) = delete;
    ServiceSignals &operator=(const ServiceSignals &) = delete;

signals:
    void StopRequested();
    void ReloadRequested();

private:
    QSocketNotifier *m_notifier = nullptr;
};
