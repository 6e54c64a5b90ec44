#pragma once

#include "core/scheduling/FolderEvents.h"

#include <QSocketNotifier>

#include <functional>

#include <sys/inotify.h>

// True for the file systems whose files other machines write (NFS, SMB/CIFS,
// AFS, ...) and for FUSE ones (sshfs and the like): their changes send no
// inotify events here, so a folder on them is polled instead.
bool IsPolledFileSystemType(long type);

// The call that adds the folder's watch: inotify_add_watch's form; tests put
// a failing one in place.
using AddWatchCall = std::function<int(int fd, const char *path, unsigned mask)>;
// The call that makes the inotify instance: inotify_init1's form.
using InitCall = std::function<int(int flags)>;

// Watches one folder through inotify of its own, read when the descriptor
// has news; once the folder is removed or renamed away, its parent, which
// tells of its return.
class InotifyFolderEvents final : public FolderEvents {
    Q_OBJECT
public:
    // Takes the inotify instance fd, whose watch folderWatch is of the
    // folder at this path (the system's bytes, absolute).
    InotifyFolderEvents(int fd, QByteArray folder, int folderWatch, QObject *parent = nullptr);
    ~InotifyFolderEvents() override;
    InotifyFolderEvents(const InotifyFolderEvents &) = delete;
    InotifyFolderEvents &operator=(const InotifyFolderEvents &) = delete;

    // Reads and reports each event waiting now.
    void ReadPending();

private:
    // Watches the parent for a folder of the lost folder's name, and tells
    // at once when one is there already.
    void WatchParent();

    int m_fd;
    QByteArray m_folder, m_name;
    int m_folderWatch, m_parentWatch = -1;
    QSocketNotifier m_notifier;
    bool m_lost = false;
};

// WatchFolderEvents with the given calls for adding the watch and making the instance.
WatchStart WatchFolderEventsWith(
    const QString &folder, const AddWatchCall &addWatch,
    const InitCall &init = [](int flags) { return ::inotify_init1(flags); });
