/*
 * Turns the records of the history database into Qt values: raw bytes become QByteArray,
 * millisecond times become QDateTime. Opening sets the one connection that the queries share, and
 * each query runs through a HistoryQueries built on it for the call. With no connection the
 * queries answer with an empty list, nothing or 0, so callers need not check IsOpen first. A
 * failed open leaves the store in that state until a later open or Refresh succeeds.
 */
#include "core/history/HistoryStore.h"

#include "core/platform/PathBytes.h"
#include "history/HistoryQueries.h"
#include "history/HistorySystem.h"

#include <QDir>

namespace {

std::string Bytes(const QString &text)
{
    return PathBytes(text).toStdString();
}

QByteArray Bytes(const std::string &bytes)
{
    return QByteArray::fromStdString(bytes);
}

QDateTime TimeOf(std::int64_t milliseconds)
{
    return QDateTime::fromMSecsSinceEpoch(milliseconds);
}

HistoryEntry EntryOf(const EntryRecord &record)
{
    // Filled by position, so the order must follow the fields of HistoryEntry; most are
    // QByteArray, and two swapped ones would still compile.
    return {record.Id,
            TimeOf(record.Time),
            record.Outcome,
            Bytes(record.Name),
            Bytes(record.Reason),
            Bytes(record.Source),
            Bytes(record.Pattern),
            Bytes(record.Target),
            Bytes(record.ReasonCode),
            record.Size};
}

EntryFilter FilterOf(const HistoryQuery &query)
{
    return {query.Task, query.Outcomes, query.NamePart.toStdString()};
}

} // namespace

QString HistoryFilePath()
{
    // In the system's own form: the mover and the messages name it so.
    return QDir::toNativeSeparators(QDir::current().filePath(QStringLiteral("History.sqlite")));
}

bool HistoryStore::Open(const QString &path, QString &problem)
{
    std::string why;
    // Set before the open is tried, so that after a failure Refresh still knows which path to try
    // again.
    m_path = path;
    m_db = HistoryDatabase::Open(Bytes(path), why);
    if (!m_db) {
        problem = QString::fromStdString(why);
        return false;
    }
    // Marking runs as cut short changes the history, so OpenForReading leaves this step out.
    m_db->SweepCutShort();
    return true;
}

bool HistoryStore::OpenForReading(const QString &path, QString &problem)
{
    std::string why;
    m_path = path;
    m_db = HistoryDatabase::Open(Bytes(path), why, std::chrono::milliseconds(0));
    if (!m_db)
        problem = QString::fromStdString(why);
    return m_db != nullptr;
}

void HistoryStore::Refresh()
{
    // Without a connection this goes on to open, so each Refresh is also a new attempt after a
    // failed one.
    if (m_db && m_db->IsFileAt(Bytes(m_path)))
        return;
    // The reason is dropped here; a failure shows only in IsOpen and in empty answers.
    QString problem;
    OpenForReading(m_path, problem);
}

QList<HistoryEntry> HistoryStore::Entries(const HistoryQuery &query, qint64 beforeId, int limit) const
{
    QList<HistoryEntry> entries;
    // Cleared before the connection is checked, so a closed store doesn't repeat the problem of an
    // earlier call.
    m_entriesProblem.clear();
    if (!m_db)
        return entries;
    std::string problem;
    for (const EntryRecord &record : HistoryQueries(*m_db).Entries(FilterOf(query), beforeId, limit, problem))
        entries.append(EntryOf(record));
    m_entriesProblem = QString::fromStdString(problem);
    return entries;
}

QList<HistoryGroup> HistoryStore::Groups(const HistoryQuery &query, qint64 beforeId, int limit) const
{
    QList<HistoryGroup> groups;
    if (!m_db)
        return groups;
    for (const GroupRecord &group : HistoryQueries(*m_db).Groups(FilterOf(query), beforeId, limit))
        groups.append({EntryOf(group.Latest), group.Count, TimeOf(group.First), int(group.Slot)});
    return groups;
}

std::optional<RunSummary> HistoryStore::Run(qint64 run) const
{
    return m_db ? ReadRunSummary(*m_db, run) : std::nullopt;
}

// Takes a connection rather than a store, so HistoryRecorder can read a run on the worker's thread
// through the database it has just written to.
std::optional<RunSummary> ReadRunSummary(HistoryDatabase &db, qint64 run)
{
    const std::optional<RunRecord> record = HistoryQueries(db).Run(run);
    if (!record)
        return std::nullopt;
    RunSummary summary;
    summary.Run = run;
    summary.Task = record->Task;
    summary.State = record->State;
    summary.Started = TimeOf(record->Started);
    // A run with no recorded end leaves Ended a null QDateTime, which isValid() tells apart.
    if (record->Ended)
        summary.Ended = TimeOf(*record->Ended);
    summary.Moved = int(record->Moved);
    summary.Left = int(record->Left);
    summary.Clashes = int(record->Clashes);
    summary.Failed = int(record->Failed);
    for (const EntryRecord &problem : record->Problems)
        summary.Problems.append(EntryOf(problem));
    for (const ProblemRecord &problem : record->UserProblems)
        summary.UserProblems.append({problem.Outcome, Bytes(problem.Reason), Bytes(problem.Name), Bytes(problem.ReasonCode)});
    return summary;
}

// The recorder files runs under these texts and TaskIdOf looks them up by the same ones, so both
// must come from here. Only the folders are brought into the common form; the pattern goes in as
// it stands.
HistoryTaskTexts HistoryTextsOf(const TaskRecord &task)
{
    return {TaskFolderForm(Bytes(task.From)), Bytes(task.FileType), TaskFolderForm(Bytes(task.To))};
}

qint64 HistoryStore::TaskIdOf(const TaskRecord &task) const
{
    if (!m_db)
        return 0;
    const HistoryTaskTexts texts = HistoryTextsOf(task);
    return HistoryQueries(*m_db).TaskOf(texts.Source, texts.Pattern, texts.Target);
}

QList<UserProblem> HistoryStore::AnnouncedProblems(qint64 task) const
{
    QList<UserProblem> problems;
    if (!m_db)
        return problems;
    // The code stays empty, which does no harm to comparisons: UserProblem's equality and hash
    // leave it out.
    for (const ProblemRecord &problem : HistoryQueries(*m_db).Announced(task))
        problems.append({problem.Outcome, Bytes(problem.Reason), Bytes(problem.Name), {}});
    return problems;
}

std::optional<RunSummary> HistoryStore::LastRun(const TaskRecord &task) const
{
    const qint64 id = TaskIdOf(task);
    // TaskIdOf also gives 0 when the store is closed, so this test keeps a null m_db from being
    // dereferenced.
    const qint64 run = id == 0 ? 0 : HistoryQueries(*m_db).LastRunOf(id);
    return run == 0 ? std::nullopt : Run(run);
}

QList<HistoryTask> HistoryStore::Tasks() const
{
    QList<HistoryTask> tasks;
    if (!m_db)
        return tasks;
    for (const TaskTexts &task : HistoryQueries(*m_db).Tasks())
        tasks.append({task.Id, Bytes(task.Source), Bytes(task.Pattern), Bytes(task.Target)});
    return tasks;
}
