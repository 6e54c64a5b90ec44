#pragma once

#include <QApplication>
#include <QString>

#include <functional>
#include <stdexcept>

// An error that a window handler raises for the user to see.
class UserError : public std::runtime_error {
public:
    explicit UserError(const QString &message) : std::runtime_error(message.toStdString()) {}
};

// The application's default error handling: the error's text in a message box,
// after which the program goes on. Tests replace it with a recorder.
using ErrorHandler = std::function<void(const QString &message)>;
void SetErrorHandler(ErrorHandler handler); // empty restores the message box
void HandleError(const QString &message);

// Runs an event handler; an exception escaping it reaches the error handler.
void RunHandler(const std::function<void()> &handler);
// The handler wrapped for connecting to a signal: it runs through RunHandler.
template <typename Handler> auto Guarded(Handler handler)
{
    return [handler] { RunHandler(handler); };
}

// The application object: exceptions escaping any event handler reach the
// error handler instead of ending the program.
class Application : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject *receiver, QEvent *event) override;
};
