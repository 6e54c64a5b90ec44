#pragma once

#include <QObject>

// Turns the operating system's requests to a service into signals on the
// event loop, where the program can act on them in an orderly way: SIGTERM
// and SIGINT ask it to end, SIGHUP to read its settings again. One object
// per program.
//
// On Windows the console's events ask it to end: Ctrl+C, Ctrl+Break, and the
// closing of the console window, logging off and shutting down. Windows ends
// the process as soon as its handler of the last three returns, so the
// handler waits (up to a few seconds) until this object is destroyed: make
// it the first object of the service, so it goes last, after the history
// is written and the movers have stopped. There is no reload on Windows.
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
    // What hears the system's requests, where that takes an object.
    QObject *m_listener = nullptr;
};
