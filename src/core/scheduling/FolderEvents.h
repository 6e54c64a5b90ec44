#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

// The system's news of one folder: a file in it closed after writing or moved
// into it, a file made or linked in, events lost, the folder gone. Each system has its own
// source of it, chosen by CMake.
class FolderEvents : public QObject {
    Q_OBJECT
public:
    // Whether news of a file of this name is wanted. Names are the system's
    // bytes, on Windows the UTF-8 of its names, as the mover takes them.
    using NameFilter = std::function<bool(const QByteArray &name)>;

    using QObject::QObject;

    // Names the files worth telling of: a source that must look at a file
    // before it tells of it leaves the others untouched. All are told of
    // until it is set.
    void SetNameFilter(NameFilter wanted) { m_wanted = std::move(wanted); }

signals:
    // A file of this name (the system's bytes) finished a write or was moved
    // in; never a folder.
    void Arrived(const QByteArray &name);
    // A file of this name was made or linked in, and no close told yet that
    // its writer finished: it may still be written. Never a folder.
    void Made(const QByteArray &name);
    // The system lost events: anything may have arrived meanwhile.
    void Overflowed();
    // The folder was removed, renamed or unmounted: no more news of its files comes.
    void Lost();
    // After Lost: a folder is at the folder's path again (made, renamed or
    // moved there), as its parent told. Only a source that could watch the
    // parent tells it.
    void Returned();

protected:
    bool Wanted(const QByteArray &name) const { return !m_wanted || m_wanted(name); }

private:
    NameFilter m_wanted;
};

// Why a folder is not watched through events.
enum class WatchFailure {
    None,
    NetworkFileSystem, // its file system sends no events of other machines' writes
    NoWatchesLeft,     // the user's watches are all taken
    FolderMissing,     // no such folder now
    Other,             // any other refusal; Problem says it
};

struct WatchStart {
    std::unique_ptr<FolderEvents> Events; // set when the folder is watched
    WatchFailure Failure = WatchFailure::None;
    QString Problem;
    QString Remedy; // a command line that removes the cause, where there is one
    // The name of the folder watched (FolderIdentity's form), taken from what
    // the watch itself examined, no later than the watch began: a folder put
    // in its place meanwhile then differs at the next look. Empty when none
    // was taken.
    QString Identity = {};
};

// Starts the news of the folder through the system's own events.
WatchStart WatchFolderEvents(const QString &folder);

// The change time, in nanoseconds since the epoch, of the entry of this name
// (as the news names it, whether it is valid UTF-8 or not) in the folder, a
// link's own and not its target's, taken as the mover takes it; none when
// there is no such entry.
std::optional<qint64> FileChangeTime(const QString &folder, const QByteArray &name);

// Makes the news of a folder; tests put their own in place.
using FolderEventsSource = std::function<WatchStart(const QString &folder)>;

// Names the folder now at this path, as WatchStart's Identity does, the same
// however it is reached: a folder put in its place or mounted over it has
// another name. Empty when it cannot be examined. Tests put their own in place.
using FolderIdentitySource = std::function<QString(const QString &folder)>;
