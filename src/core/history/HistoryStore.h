#pragma once

#include "core/settings/TaskSlots.h"
#include "history/HistoryDatabase.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

// The history database of the settings folder: History.sqlite beside Config.ini.
QString HistoryFilePath();

// One entry of the history with the task it belongs to. Names, folders and
// reasons are the exact bytes the mover saw.
struct HistoryEntry {
    qint64 Id = 0;
    QDateTime Time;
    HistoryOutcome Outcome = HistoryOutcome::Moved;
    QByteArray Name, Reason, Source, Pattern, Target;
    QByteArray ReasonCode; // the reason's code (ReasonCode); empty in entries of earlier versions
    qint64 Size = -1;      // moved files only
};

// The entries of one task with the same outcome, file and reason, as one:
// a clash that stays for a hundred runs is one group seen a hundred times.
struct HistoryGroup {
    HistoryEntry Latest; // the newest entry: its time is the last time seen
    qint64 Count = 0;
    QDateTime First;
    int Slot = 0; // the task's slot at the newest entry; 0 where the history does not know it
};

// Which entries to show. Outcomes is a set of HistoryOutcome bits, 0 for all.
struct HistoryQuery {
    qint64 Task = 0; // 0 for every task
    quint32 Outcomes = 0;
    QString NamePart; // found anywhere in the name (UTF-8), letters A to Z in either case
};

constexpr quint32 OutcomeBit(HistoryOutcome outcome)
{
    return 1u << static_cast<int>(outcome);
}

// A problem that needs the user: what happened, why, and to which file
// (empty for the run as a whole). Moves left unrecorded are one problem,
// whatever their number and reason.
struct UserProblem {
    HistoryOutcome Outcome = HistoryOutcome::Failed;
    QByteArray Reason, Name;
    // The reason's code, to tell it by; the same words give the same code, so
    // a problem is known by its words (the problems told before keep no code).
    QByteArray ReasonCode;
    bool operator==(const UserProblem &other) const
    {
        return Outcome == other.Outcome && Reason == other.Reason && Name == other.Name;
    }
};

// NOLINTNEXTLINE(readability-identifier-naming): QHash and QSet find it by this name
inline size_t qHash(const UserProblem &problem, size_t seed = 0)
{
    return qHashMulti(seed, static_cast<int>(problem.Outcome), problem.Reason, problem.Name);
}

// How a task's last run went.
struct RunSummary {
    qint64 Run = 0;
    qint64 Task = 0; // the history's task, as the mover named its folders
    RunState State = RunState::Running;
    QDateTime Started, Ended;
    int Moved = 0, Left = 0, Clashes = 0, Failed = 0;
    // The run's entries that did not move a file, first ones first (a few only).
    QList<HistoryEntry> Problems;
    // The distinct problems that need the user, in a fixed order (a first few hundred only).
    QList<UserProblem> UserProblems;
};

// How the run went, read from the history; none when it has no such run.
std::optional<RunSummary> ReadRunSummary(HistoryDatabase &db, qint64 run);

// A task's texts as the history keeps them: its folders in the form the
// mover records them in (TaskFolderForm), so that the task finds its runs.
struct HistoryTaskTexts {
    std::string Source, Pattern, Target;
};
HistoryTaskTexts HistoryTextsOf(const TaskRecord &task);

// A task that has runs in the history.
struct HistoryTask {
    qint64 Id = 0;
    QByteArray Source, Pattern, Target;
};

// The program's reading of the history: the queries of the windows and the
// command line. Lives on one thread.
class HistoryStore {
public:
    // Opens the history at path, made when missing; runs whose mover no
    // longer lives are marked cut short. False with the reason on failure.
    bool Open(const QString &path, QString &problem);
    // Opens the history at path for the queries only, never waiting for
    // another program that writes to it.
    bool OpenForReading(const QString &path, QString &problem);
    // Opens the history again when the file at its path is not the one
    // open: deleted, made anew, moved aside. Never waits.
    void Refresh();
    bool IsOpen() const { return m_db != nullptr; }
    QString Path() const { return m_path; }

    // Newest first, entries older than beforeId (0: from the newest); those
    // before a part that could not be read, whose reason EntriesProblem gives.
    QList<HistoryEntry> Entries(const HistoryQuery &query, qint64 beforeId, int limit) const;
    // Why the last Entries could not read every matching entry (a damaged
    // history); empty when it could.
    QString EntriesProblem() const { return m_entriesProblem; }
    // The groups of the matching entries, the one seen last first; groups
    // whose newest entry is older than beforeId (0: from the newest). Every
    // entry of the history is counted: none is left out or removed.
    QList<HistoryGroup> Groups(const HistoryQuery &query, qint64 beforeId, int limit) const;
    std::optional<RunSummary> Run(qint64 run) const;
    // The task's newest run; its texts must match exactly.
    std::optional<RunSummary> LastRun(const TaskRecord &task) const;
    QList<HistoryTask> Tasks() const;
    qint64 TaskIdOf(const TaskRecord &task) const;
    // The problems of the task that the user was last told of.
    QList<UserProblem> AnnouncedProblems(qint64 task) const;

private:
    std::unique_ptr<HistoryDatabase> m_db;
    QString m_path;
    mutable QString m_entriesProblem;
};
