#pragma once

#include "core/history/HistoryStore.h"
#include "core/platform/ProgramFolder.h"
#include "core/scheduling/FolderEvents.h"

#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>

#include <fcntl.h>
#include <unistd.h>

// A task's source and target folders and its history, in a working folder of the test's own.
struct Folders {
    TemporaryWorkingFolder Working;
    QString Source = Working.FilePath(u"in"_qs), Target = Working.FilePath(u"out"_qs);
    QString History = Working.FilePath(u"History.sqlite"_qs);
    Folders()
    {
        QDir().mkpath(Source);
        QDir().mkpath(Target);
    }
};

// The history at path as the program reads it; a warning where it cannot be opened.
inline HistoryStore OpenStore(const QString &path)
{
    HistoryStore store;
    QString problem;
    if (!store.Open(path, problem))
        qWarning("%s", qPrintable(problem));
    return store;
}

inline QString BuiltProgramFolder()
{
    return QCoreApplication::applicationDirPath() + u"/../bin"_qs;
}

// Runs the real tovrane-move with these arguments; its exit status.
inline int RunMover(const QStringList &arguments, QByteArray *errors = nullptr)
{
    QProcess process;
    process.start(BuiltProgramFolder() + u"/tovrane-move"_qs, arguments);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit)
        return -1;
    if (errors)
        *errors = process.readAllStandardError();
    return process.exitCode();
}

// Names are bytes here: a name that is not UTF-8 must not pass through QString.
inline QByteArray PathOf(const QString &folder, const QByteArray &name)
{
    return QFile::encodeName(folder) + '/' + name;
}

inline void WriteNamed(const QString &folder, const QByteArray &name, const QByteArray &content)
{
    const int fd = ::open(PathOf(folder, name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    QVERIFY2(fd >= 0, name.constData());
    QCOMPARE(::write(fd, content.constData(), std::size_t(content.size())), ssize_t(content.size()));
    ::close(fd);
}

inline bool Exists(const QString &folder, const QByteArray &name)
{
    return ::access(PathOf(folder, name).constData(), F_OK) == 0;
}

// Every entry of the history, newest first.
inline QList<HistoryEntry> AllEntries(const HistoryStore &store, const HistoryQuery &query = {})
{
    return store.Entries(query, 0, 1 << 30);
}

// The command a watch out of folder watches gives to raise the limit.
inline const QString RaiseWatchLimit = u"sudo sysctl fs.inotify.max_user_watches=16384"_qs;

// News of folders where "/full" has no watches left and every other folder
// is watched; events is the news of the last folder watched.
inline FolderEventsSource WatchesFullAtFull(FolderEvents *&events)
{
    return [&events](const QString &folder) -> WatchStart {
        if (folder == u"/full"_qs)
            return {{}, WatchFailure::NoWatchesLeft, {}, RaiseWatchLimit};
        auto made = std::make_unique<FolderEvents>();
        events = made.get();
        return {std::move(made), WatchFailure::None, {}, {}};
    };
}
