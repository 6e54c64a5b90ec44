/*
 * Leads exceptions from events and wrapped handlers to one replaceable error handler. RunHandler
 * turns an exception into a message and HandleError passes it to the handler set, or to a message
 * box when there is none.
 */
#include "gui/widgets/ErrorHandler.h"

#include <QMessageBox>

namespace {
ErrorHandler &CurrentHandler()
{
    // Created on first use, so it can be set or read at any time, even during static
    // initialisation.
    static ErrorHandler handler;
    return handler;
}
} // namespace

void SetErrorHandler(ErrorHandler handler)
{
    CurrentHandler() = std::move(handler);
}

void HandleError(const QString &message)
{
    if (CurrentHandler())
        CurrentHandler()(message);
    else
        QMessageBox::critical(nullptr, QCoreApplication::applicationName(), message);
}

void RunHandler(const std::function<void()> &handler)
{
    try {
        handler();
    } catch (const std::exception &error) {
        HandleError(QString::fromUtf8(error.what()));
    } catch (...) {
        HandleError(QStringLiteral("Unknown error"));
    }
}

bool Application::notify(QObject *receiver, QEvent *event)
{
    // Stays false when the handler throws, so such an event counts as not handled.
    bool handled = false;
    RunHandler([&] { handled = QApplication::notify(receiver, event); });
    return handled;
}
