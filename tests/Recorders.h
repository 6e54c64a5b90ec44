#pragma once

#include "gui/widgets/ErrorHandler.h"

#include <QDesktopServices>
#include <QDir>
#include <QObject>
#include <QStringList>
#include <QUrl>

// Stands in for the error message box while it lives: records the messages.
class ErrorRecorder {
public:
    ErrorRecorder()
    {
        SetErrorHandler([this](const QString &message) { Messages.append(message); });
    }
    ~ErrorRecorder() { SetErrorHandler({}); }
    ErrorRecorder(const ErrorRecorder &) = delete;
    ErrorRecorder &operator=(const ErrorRecorder &) = delete;
    QStringList Messages;
};

// Stands in for the web browser while it lives: records the addresses opened.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    UrlRecorder()
    {
        QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "Open");
        QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "Open");
    }
    ~UrlRecorder() override
    {
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    }
    QStringList Opened;
public slots:
    void Open(const QUrl &url) { Opened.append(url.toString()); }
};

// Stands in for the file manager while it lives: records the folders opened,
// in the system's own form.
class FolderRecorder : public QObject {
    Q_OBJECT
public:
    FolderRecorder() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "Open"); }
    ~FolderRecorder() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    QStringList Opened;
public slots:
    void Open(const QUrl &url) { Opened.append(QDir::toNativeSeparators(url.toLocalFile())); }
};
