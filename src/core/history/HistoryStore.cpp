#include "core/history/HistoryStore.h"

#include "core/platform/PathBytes.h"
#include "history/HistorySystem.h"
#include "history/NameIndex.h"

#include <QDir>

#include <algorithm>
#include <map>
#include <set>
#include <tuple>

namespace {

constexpr int ProblemsShown = 5;
constexpr int UserProblemsRead = 500;
// A block with more matching names than this is read as a range, not name by name.
constexpr std::size_t PointLookups = 32;

std::string Bytes(const QString &text)
{
    return PathBytes(text).toStdString();
}

QByteArray Bytes(std::string_view bytes)
{
    return {bytes.data(), qsizetype(bytes.size())};
}

QDateTime TimeOf(std::int64_t milliseconds)
{
    return QDateTime::fromMSecsSinceEpoch(milliseconds);
}

// The columns EntryAt reads, of an entry e and its task t.
constexpr const char *EntryFields = "e.id, e.time, e.outcome, e.name, e.size, e.reason, t.source, t.pattern, t.target, "
                                    "e.reason_code ";
constexpr const char *EntryTables = "FROM events e JOIN tasks t ON t.id = e.task ";

// What makes entries one group: their task, outcome, name and reason (none
// apart from an empty one).
struct GroupKey {
    std::int64_t Task, Outcome;
    std::string Name;
    bool HasReason;
    std::string Reason;
    bool operator<(const GroupKey &other) const
    {
        return std::tie(Task, Outcome, Name, HasReason, Reason) <
               std::tie(other.Task, other.Outcome, other.Name, other.HasReason, other.Reason);
    }
};

HistoryEntry EntryAt(const HistoryStatement &row)
{
    HistoryEntry entry;
    entry.Id = row.Integer(0);
    entry.Time = TimeOf(row.Integer(1));
    entry.Outcome = static_cast<HistoryOutcome>(row.Integer(2));
    entry.Name = Bytes(row.Bytes(3));
    entry.Size = row.IsNull(4) ? -1 : row.Integer(4);
    entry.Reason = Bytes(row.Bytes(5));
    entry.Source = Bytes(row.Bytes(6));
    entry.Pattern = Bytes(row.Bytes(7));
    entry.Target = Bytes(row.Bytes(8));
    entry.ReasonCode = Bytes(row.Bytes(9));
    return entry;
}

// Only the page's groups are counted, so a page costs about the same
// however long the history is: the matching entries are walked newest first
// until the page's groups are known (a group's first entry met is its
// newest; one newer than beforeId keeps its group off the page), then the
// entries of those groups' names alone are counted.
QList<HistoryGroup> PageOfGroups(const HistoryDatabase &db, const HistoryQuery &query, qint64 beforeId, int limit)
{
    QList<HistoryGroup> groups;
    const std::string part = query.NamePart.toStdString();
    const auto bindQuery = [&](HistoryStatement &statement) {
        statement.Bind(2, query.Task).Bind(3, query.Outcomes);
        if (part.empty())
            statement.BindNull(4);
        else
            statement.BindBytes(4, part);
    };
    const std::int64_t before = beforeId > 0 ? beforeId : std::numeric_limits<std::int64_t>::max();
    std::set<GroupKey> seen;
    std::map<GroupKey, qsizetype> onPage;
    std::vector<std::string> names;
    std::vector<std::int64_t> newest;
    HistoryStatement walk(db.Handle(), "SELECT id, task, outcome, name, reason FROM events "
                                       "WHERE (?2 = 0 OR task = ?2) AND (?3 = 0 OR (?3 >> outcome) & 1) "
                                       "AND (?4 IS NULL OR name_contains(name, ?4)) ORDER BY id DESC");
    bindQuery(walk);
    while (std::ssize(newest) < limit && walk.Step()) {
        GroupKey key{walk.Integer(1), walk.Integer(2), std::string(walk.Bytes(3)), !walk.IsNull(4),
                     std::string(walk.Bytes(4))};
        if (!seen.insert(key).second || walk.Integer(0) >= before)
            continue;
        if (std::find(names.begin(), names.end(), key.Name) == names.end())
            names.push_back(key.Name);
        onPage.emplace(std::move(key), qsizetype(newest.size()));
        newest.push_back(walk.Integer(0));
    }
    if (newest.empty())
        return groups;
    HistoryStatement latest(db.Handle(), std::string("SELECT ") + EntryFields + ", r.slot " + EntryTables +
                                             "LEFT JOIN runs r ON r.id = e.run WHERE e.id = ?1");
    for (const std::int64_t id : newest) {
        latest.Bind(1, id);
        if (latest.Step())
            groups.append({EntryAt(latest), 0, {}, latest.IsNull(10) ? 0 : int(latest.Integer(10))});
        latest.Reset();
    }
    if (groups.size() != std::ssize(newest))
        return {}; // a history that cannot be read to its end
    std::string counting = "SELECT task, outcome, name, reason, count(*), min(time) FROM events "
                           "WHERE (?1 = 0 OR task = ?1) AND (?2 = 0 OR (?2 >> outcome) & 1) AND name IN (";
    for (std::size_t i = 0; i < names.size(); ++i)
        counting += (i == 0 ? "?" : ", ?") + std::to_string(i + 3);
    HistoryStatement count(db.Handle(), counting + ") GROUP BY task, outcome, name, reason");
    count.Bind(1, query.Task).Bind(2, query.Outcomes);
    for (std::size_t i = 0; i < names.size(); ++i)
        count.BindBytes(int(i + 3), names[i]);
    while (count.Step()) {
        const auto group = onPage.find(
            {count.Integer(0), count.Integer(1), std::string(count.Bytes(2)), !count.IsNull(3), std::string(count.Bytes(3))});
        if (group == onPage.end())
            continue;
        groups[group->second].Count = count.Integer(4);
        groups[group->second].First = TimeOf(count.Integer(5));
    }
    return groups;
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
    m_path = path;
    m_db = HistoryDatabase::Open(Bytes(path), why);
    if (!m_db) {
        problem = QString::fromStdString(why);
        return false;
    }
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
    if (m_db && m_db->IsFileAt(Bytes(m_path)))
        return;
    QString problem;
    OpenForReading(m_path, problem);
}

QList<HistoryEntry> HistoryStore::Entries(const HistoryQuery &query, qint64 beforeId, int limit) const
{
    QList<HistoryEntry> entries;
    m_entriesProblem.clear();
    if (!m_db || limit <= 0)
        return entries;
    const std::string part = query.NamePart.toStdString();
    // Walks the entries newest first by their key between two ids and stops
    // at the limit, so a page costs the same however long the history is.
    HistoryStatement select(m_db->Handle(), std::string("SELECT ") + EntryFields + EntryTables +
                                                "WHERE e.id < ?1 AND e.id > ?6 AND (?2 = 0 OR e.task = ?2) "
                                                "AND (?3 = 0 OR (?3 >> e.outcome) & 1) "
                                                "AND (?4 IS NULL OR name_contains(e.name, ?4)) "
                                                "ORDER BY e.id DESC LIMIT ?5");
    select.Bind(2, query.Task).Bind(3, query.Outcomes);
    if (part.empty())
        select.BindNull(4);
    else
        select.BindBytes(4, part);
    const auto collect = [&](std::int64_t above, std::int64_t below) {
        select.Bind(1, below).Bind(6, above).Bind(5, limit - entries.size());
        while (select.Step())
            entries.append(EntryAt(select));
        if (select.Failed()) {
            m_entriesProblem = QString::fromStdString(m_db->LastError());
            return false;
        }
        select.Reset();
        return entries.size() < limit;
    };
    const std::int64_t before = beforeId > 0 ? beforeId : std::numeric_limits<std::int64_t>::max();
    if (part.empty()) {
        collect(0, before);
        return entries;
    }
    // A search reads the entries the name blocks do not cover yet, then the
    // blocks, and looks only at the entries whose name matched there: the
    // few one by one, the many as their block's range. One read
    // transaction keeps the blocks and the entries in step.
    const bool ownTransaction = m_db->Exec("BEGIN");
    const std::int64_t indexed = NameIndex::IndexedUpTo(m_db->Handle());
    if (collect(indexed, before)) {
        NameIndex::ForEachMatchingBlock(m_db->Handle(), part, std::min(before, indexed + 1),
                                        [&](std::int64_t first, std::int64_t last, const std::vector<std::int64_t> &ids) {
                                            if (ids.size() > PointLookups)
                                                return collect(first - 1, std::min(before, last + 1));
                                            return std::all_of(ids.begin(), ids.end(),
                                                               [&](std::int64_t id) { return collect(id - 1, id + 1); });
                                        });
    }
    if (ownTransaction)
        m_db->Exec("COMMIT");
    return entries;
}

QList<HistoryGroup> HistoryStore::Groups(const HistoryQuery &query, qint64 beforeId, int limit) const
{
    if (!m_db || limit <= 0)
        return {};
    // One read transaction keeps the walk and the counts in step.
    const bool ownTransaction = m_db->Exec("BEGIN");
    QList<HistoryGroup> groups = PageOfGroups(*m_db, query, beforeId, limit);
    if (ownTransaction)
        m_db->Exec("COMMIT");
    return groups;
}

std::optional<RunSummary> HistoryStore::Run(qint64 run) const
{
    return m_db ? ReadRunSummary(*m_db, run) : std::nullopt;
}

std::optional<RunSummary> ReadRunSummary(const HistoryDatabase &db, qint64 run)
{
    HistoryStatement select(db.Handle(),
                            "SELECT state, started, ended, moved, left, clashes, failed, task FROM runs WHERE id = ?1");
    select.Bind(1, run);
    if (!select.Step())
        return std::nullopt;
    RunSummary summary;
    summary.Run = run;
    summary.State = static_cast<RunState>(select.Integer(0));
    summary.Started = TimeOf(select.Integer(1));
    if (!select.IsNull(2))
        summary.Ended = TimeOf(select.Integer(2));
    summary.Moved = int(select.Integer(3));
    summary.Left = int(select.Integer(4));
    summary.Clashes = int(select.Integer(5));
    summary.Failed = int(select.Integer(6));
    summary.Task = select.Integer(7);
    HistoryStatement problems(db.Handle(), std::string("SELECT ") + EntryFields + EntryTables +
                                               "WHERE e.run = ?1 AND e.outcome != 0 ORDER BY e.id LIMIT ?2");
    problems.Bind(1, run).Bind(2, ProblemsShown);
    while (problems.Step())
        summary.Problems.append(EntryAt(problems));
    // Moves left unrecorded count once, whatever their number and reason.
    HistoryStatement kinds(db.Handle(),
                           "SELECT outcome, CASE outcome WHEN 9 THEN x'' ELSE ifnull(reason, x'') END AS why, name, "
                           "max(reason_code) FROM events WHERE run = ?1 AND outcome IN (3, 4, 6, 9) "
                           "GROUP BY 1, 2, 3 ORDER BY 1, 2, 3 LIMIT ?2");
    kinds.Bind(1, run).Bind(2, UserProblemsRead);
    while (kinds.Step())
        summary.UserProblems.append({static_cast<HistoryOutcome>(kinds.Integer(0)), Bytes(kinds.Bytes(1)),
                                     Bytes(kinds.Bytes(2)), Bytes(kinds.Bytes(3))});
    return summary;
}

HistoryTaskTexts HistoryTextsOf(const TaskRecord &task)
{
    return {TaskFolderForm(Bytes(task.From)), Bytes(task.FileType), TaskFolderForm(Bytes(task.To))};
}

qint64 HistoryStore::TaskIdOf(const TaskRecord &task) const
{
    if (!m_db)
        return 0;
    const HistoryTaskTexts texts = HistoryTextsOf(task);
    HistoryStatement select(m_db->Handle(), "SELECT id FROM tasks WHERE source = ?1 AND pattern = ?2 AND target = ?3");
    select.BindBytes(1, texts.Source).BindBytes(2, texts.Pattern).BindBytes(3, texts.Target);
    return select.Step() ? select.Integer(0) : 0;
}

QList<UserProblem> HistoryStore::AnnouncedProblems(qint64 task) const
{
    QList<UserProblem> problems;
    if (!m_db)
        return problems;
    // A history of an earlier version has no such table: nothing was told then.
    HistoryStatement select(m_db->Handle(), "SELECT outcome, reason, name FROM announced WHERE task = ?1");
    if (!select.Valid())
        return problems;
    select.Bind(1, task);
    while (select.Step())
        problems.append({static_cast<HistoryOutcome>(select.Integer(0)), Bytes(select.Bytes(1)), Bytes(select.Bytes(2)), {}});
    return problems;
}

std::optional<RunSummary> HistoryStore::LastRun(const TaskRecord &task) const
{
    const qint64 id = TaskIdOf(task);
    if (id == 0)
        return std::nullopt;
    HistoryStatement select(m_db->Handle(), "SELECT max(id) FROM runs WHERE task = ?1");
    select.Bind(1, id);
    return select.Step() && !select.IsNull(0) ? Run(select.Integer(0)) : std::nullopt;
}

QList<HistoryTask> HistoryStore::Tasks() const
{
    QList<HistoryTask> tasks;
    if (!m_db)
        return tasks;
    HistoryStatement select(m_db->Handle(), "SELECT id, source, pattern, target FROM tasks ORDER BY id");
    while (select.Step())
        tasks.append({select.Integer(0), Bytes(select.Bytes(1)), Bytes(select.Bytes(2)), Bytes(select.Bytes(3))});
    return tasks;
}
