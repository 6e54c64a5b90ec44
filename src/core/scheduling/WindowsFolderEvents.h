#pragma once

#include "core/scheduling/FolderEvents.h"

#include <QSet>
#include <QStringList>
#include <QTimer>
#include <QWinEventNotifier>

#include <array>
#include <functional>
#include <memory>
#include <string>

#include <windows.h>

// What one completed read of a folder's changes told.
struct FolderNews {
    bool Overflowed = false; // more changed than the system kept: anything may have arrived
    bool Lost = false;       // the read failed: the folder is gone or out of reach
    QStringList Changed;     // names added, written or renamed in, in order, each once
    QStringList Gone;        // names removed or renamed away
};

// Reads what ReadDirectoryChangesW left: its error (0 when it succeeded) and
// the first length bytes of its buffer, a chain of FILE_NOTIFY_INFORMATION.
FolderNews ReadFolderNews(DWORD error, const char *buffer, DWORD length);

// True for a folder that other machines' changes reach over the network: a
// UNC path, or a drive the system calls remote.
bool IsNetworkFolder(const QString &folder);

// Why a folder is not watched whose first read of its changes failed with
// this error: one whose file system cannot tell of changes is polled, as a
// network folder is.
WatchFailure FailureOfFirstRead(DWORD error);

// One folder handle with a read of its changes always waiting; the read's
// end sets an event that Qt watches in this thread, and the handler gets
// what it told.
class ChangeReader {
public:
    using Handler = std::function<void(const FolderNews &)>;

    // Takes the folder's handle, opened for overlapped reads.
    ChangeReader(HANDLE folder, DWORD filter, Handler handler);
    ~ChangeReader();
    ChangeReader(const ChangeReader &) = delete;
    ChangeReader &operator=(const ChangeReader &) = delete;

    // Starts the next read; the system's error when it cannot be.
    DWORD Read();
    // Whether the event is set: a read has ended whose news is not yet handled.
    bool Signalled() const;

private:
    void Completed();

    HANDLE m_folder;
    DWORD m_filter;
    Handler m_handler;
    HANDLE m_event;
    QWinEventNotifier m_notifier;
    OVERLAPPED m_overlapped{};
    bool m_pending = false;
    // 64 KiB, the most a read over the network takes; DWORD-aligned as the call wants.
    std::array<DWORD, std::size_t{16} * 1024> m_buffer{};
};

// Watches one folder through ReadDirectoryChangesW. Windows tells of each
// write but not of the writer's close, so a changed file counts as finished
// only once it can be opened with writers denied (only the names the owner's
// filter wants are opened at all); one a writer still holds
// is looked at again four times a second until it can, or is gone: a file
// closed arrives within a quarter of a second even where the close sends no
// news. The folder's parent is watched as well: the read of a folder renamed
// away (and under Wine of one removed) goes on waiting, and its parent tells
// of it, and then of a folder of its name made or renamed in again.
class WindowsFolderEvents final : public FolderEvents {
    Q_OBJECT
public:
    static constexpr int RecheckMilliseconds = 250;

    // Takes the folder's handle, opened for overlapped reads of its changes,
    // and the folder's name (FolderIdentity's form) taken from it.
    WindowsFolderEvents(const QString &folder, HANDLE handle, QString identity, QObject *parent = nullptr);
    ~WindowsFolderEvents() override;
    WindowsFolderEvents(const WindowsFolderEvents &) = delete;
    WindowsFolderEvents &operator=(const WindowsFolderEvents &) = delete;

    // Starts the reads; the system's error when the folder's cannot be started.
    DWORD Start();
    // The names changed that a writer still held at the last look.
    const QSet<QString> &Held() const { return m_held; }
    bool Rechecking() const { return m_recheck.isActive(); }
    // Looks again at each held name: the recheck timer's end, which tests call in its place.
    void RecheckHeld();

private:
    void OnFolderNews(const FolderNews &news);
    void OnParentNews(const FolderNews &news);
    // Tells of the file when its writers are done, keeps it to look at again while one holds it.
    void Look(const QString &name);
    void Lose();

    QString m_folder;    // the folder's absolute path
    QString m_name;      // its own name in its parent
    QString m_identity;  // the name of the folder watched
    std::wstring m_path; // the folder's full path, as \\?\ takes it, with a backslash at the end
    std::unique_ptr<ChangeReader> m_changes, m_parentChanges;
    QSet<QString> m_held;
    QTimer m_recheck;
    bool m_lost = false;
};
