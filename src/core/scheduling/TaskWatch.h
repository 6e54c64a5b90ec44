#pragma once

#include "core/scheduling/ArrivalHold.h"
#include "core/scheduling/FolderEvents.h"
#include "core/settings/TaskSlots.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class WildcardPattern;

// How a watching task learns of arrivals.
enum class WatchMode {
    Events,         // the system tells of each file finished
    PollingNetwork, // its folder lies on a file system that sends no events: polled
    PollingNoWatch, // the user's watches are all taken: polled
    Waiting,        // its folder is not there (or refused a watch): tried again
};

// Something about a task's watch that the user is to know of.
enum class WatchTrouble {
    Overflowed,    // events were lost; the folder is looked through at once
    NoWatchesLeft, // the task polls instead; Remedy raises the limit
};

// One watching task: news of its source folder, or polling where none comes,
// and the quiet time that a file must stay untouched after its last close
// before the task is run.
class TaskWatch : public QObject {
    Q_OBJECT
public:
    // The quiet time when the task asks for no longer minimum age.
    static constexpr int DefaultQuietMilliseconds = 1000;
    static constexpr int PollMilliseconds = 30'000;
    // A polled file moves only at this age, and unchanged across two polls.
    static constexpr int PolledMinAgeSeconds = 60;
    static constexpr int RetryMilliseconds = 30'000;

    // Milliseconds on a clock that never goes back; tests put their own in place.
    using Clock = std::function<qint64()>;
    static qint64 SteadyMilliseconds();
    // The system's name of the folder: its device and inode, on Windows its
    // volume and file index.
    static QString SystemFolderIdentity(const QString &folder);

    TaskWatch(const TaskRecord &task, FolderEventsSource source, Clock clock = SteadyMilliseconds,
              FolderIdentitySource identity = SystemFolderIdentity, QObject *parent = nullptr);
    ~TaskWatch() override;

    // Watches the folder, or polls it, or waits for it to come.
    void Start();
    // Takes the files that wait in the other watch's quiet time and that
    // this task's pattern matches, with the time of their last event: a task
    // changed while it watches the same folder runs for them at the end of
    // their quiet time (this task's), not at the next countdown.
    void TakeWaitingFiles(const TaskWatch &other);

    const TaskRecord &Task() const { return m_task; }
    WatchMode Mode() const { return m_mode; }
    int QuietMilliseconds() const;
    bool QuietPending() const { return m_quiet.isActive(); }
    // The earliest change time, in nanoseconds since the epoch, of the files
    // still in their quiet time; none when no file waits. A run leaves every
    // file changed since then: one its writer held open without writing
    // closes long after its last change, and its age alone would let it go.
    std::optional<qint64> EarliestWaitingChange() const;

    // A run of a task of this task's ring, which puts files into its folder,
    // starts or ends: what that run published starts no quiet time here and
    // is left to the countdown, or the files would go round the ring for ever.
    void HoldArrivals() { m_hold.Begin(); }
    void ReleaseArrivals(const std::optional<QSet<QByteArray>> &published);

    // The timers' ends, which tests call in their place. The quiet time's
    // end runs the task when a file has been quiet for the whole quiet time
    // (or when none waits: a run of its own), after waiting for the files
    // whose quiet times end a moment later; the files that have not been
    // quiet so long stay for a run at the end of theirs.
    void QuietTimeElapsed();
    void PollNow();
    // Who looks for the folder: the watch (its retry, its parent's news), or
    // the countdown, whose run of the task follows at once.
    enum class Looker { Watch, Countdown };
    // Watches the folder again when it is back, or when the folder at its
    // path is another than the one watched (made anew, mounted over), which
    // sends no news of its own; nothing while the folder watched is there.
    // A watch that starts again runs the task for what the folder holds,
    // which sent it no news, at the end of a quiet time; the countdown's
    // run does that itself.
    void Retry(Looker looker = Looker::Watch);

signals:
    // The task's files are to be moved now; files younger than this stay.
    void RunWanted(int minAgeSeconds);
    void Trouble(WatchTrouble trouble, const QString &remedy);

private:
    // A polled file's size and times, and whether a run was asked for it as it stands.
    struct Seen {
        qint64 Size = -1;
        QDateTime Modified, Changed;
        bool RunAsked = false;
        bool SameLook(const Seen &other) const
        {
            return Size == other.Size && Modified == other.Modified && Changed == other.Changed;
        }
    };
    void StartPolling(WatchMode mode);
    bool Matches(const QByteArray &name) const;
    // The end of the earliest quiet time of the files waiting; some must wait.
    qint64 FirstQuietEnd() const;
    // Takes the files whose quiet time ended out of those waiting, and true,
    // once the ones that end close after the first have ended too; else
    // false, with the timer set to then.
    // madeOnly tells whether a file taken was told of only by its making.
    bool TakeQuietGroup(bool &madeOnly);
    // Sets the quiet timer to the first end of the files waiting, some of which must.
    void TimeFirstQuietEnd();
    // madeOnly: the news is of the file's making, with no close yet.
    void OnArrived(const QByteArray &name, bool madeOnly);
    void OnOverflowed();
    void OnLost();

    TaskRecord m_task;
    FolderEventsSource m_source;
    FolderIdentitySource m_identity;
    // The name of the folder that the events are of.
    QString m_watchedIdentity;
    std::unique_ptr<WildcardPattern> m_pattern;
    std::unique_ptr<FolderEvents> m_events;
    WatchMode m_mode = WatchMode::Waiting;
    QTimer m_quiet, m_poll, m_retry;
    Clock m_clock;
    // The matching names told of (closed, made, linked or moved in) and not
    // yet run for, with the time of their last event: each has its own quiet time.
    QHash<QByteArray, qint64> m_arrived;
    // The names, waiting or held, whose last news was their making: the
    // writer may still write them, unseen by the in-use check when it is
    // another user.
    QSet<QByteArray> m_madeOnly;
    ArrivalHold m_hold;
    // What the last poll saw of each matching file.
    QHash<QString, Seen> m_seen;
};
