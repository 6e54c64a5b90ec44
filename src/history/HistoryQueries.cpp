#include "history/HistoryQueries.h"

#include "history/NameIndex.h"

#include <algorithm>
#include <limits>
#include <map>
#include <set>
#include <tuple>

namespace {

constexpr int ProblemsShown = 5;
constexpr int UserProblemsRead = 500;
// A block with more matching names than this is read as a range, not name by name.
constexpr std::size_t PointLookups = 32;

int NumberOf(HistoryOutcome outcome)
{
    return static_cast<int>(outcome);
}

// The columns EntryAt reads, of an entry e and its task t.
constexpr const char *EntryFields = "e.id, e.time, e.outcome, e.name, e.size, e.reason, t.source, t.pattern, t.target, "
                                    "e.reason_code ";
constexpr const char *EntryTables = "FROM events e JOIN tasks t ON t.id = e.task ";

EntryRecord EntryAt(const HistoryStatement &row)
{
    EntryRecord entry;
    entry.Id = row.Integer(0);
    entry.Time = row.Integer(1);
    entry.Outcome = static_cast<HistoryOutcome>(row.Integer(2));
    entry.Name = row.Bytes(3);
    entry.Size = row.IsNull(4) ? -1 : row.Integer(4);
    entry.Reason = row.Bytes(5);
    entry.Source = row.Bytes(6);
    entry.Pattern = row.Bytes(7);
    entry.Target = row.Bytes(8);
    entry.ReasonCode = row.Bytes(9);
    return entry;
}

// Binds the filter's task, outcomes and name part as ?2, ?3 and ?4.
void BindFilter(HistoryStatement &statement, const EntryFilter &filter)
{
    statement.Bind(2, filter.Task).Bind(3, filter.Outcomes);
    if (filter.NamePart.empty())
        statement.BindNull(4);
    else
        statement.BindBytes(4, filter.NamePart);
}

// A read transaction of its own, unless one is open already: what is read
// within it is of one moment.
class ReadTransaction {
public:
    explicit ReadTransaction(HistoryDatabase &db) : m_db(db), m_own(db.Exec("BEGIN")) {}
    ~ReadTransaction()
    {
        if (m_own)
            m_db.Exec("COMMIT");
    }
    ReadTransaction(const ReadTransaction &) = delete;
    ReadTransaction &operator=(const ReadTransaction &) = delete;

private:
    HistoryDatabase &m_db;
    bool m_own;
};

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

} // namespace

std::vector<EntryRecord> HistoryQueries::Entries(const EntryFilter &filter, std::int64_t beforeId, std::int64_t limit,
                                                 std::string &problem) const
{
    std::vector<EntryRecord> entries;
    problem.clear();
    if (limit <= 0)
        return entries;
    // Walks the entries newest first by their key between two ids and stops
    // at the limit, so a page costs the same however long the history is.
    HistoryStatement select(m_db.Handle(), std::string("SELECT ") + EntryFields + EntryTables +
                                               "WHERE e.id < ?1 AND e.id > ?6 AND (?2 = 0 OR e.task = ?2) "
                                               "AND (?3 = 0 OR (?3 >> e.outcome) & 1) "
                                               "AND (?4 IS NULL OR name_contains(e.name, ?4)) "
                                               "ORDER BY e.id DESC LIMIT ?5");
    BindFilter(select, filter);
    const auto collect = [&](std::int64_t above, std::int64_t below) {
        select.Bind(1, below).Bind(6, above).Bind(5, limit - std::ssize(entries));
        while (select.Step())
            entries.push_back(EntryAt(select));
        if (select.Failed()) {
            problem = m_db.LastError();
            return false;
        }
        select.Reset();
        return std::ssize(entries) < limit;
    };
    const std::int64_t before = beforeId > 0 ? beforeId : std::numeric_limits<std::int64_t>::max();
    if (filter.NamePart.empty()) {
        collect(0, before);
        return entries;
    }
    // A search reads the entries the name blocks do not cover yet, then the
    // blocks, and looks only at the entries whose name matched there: the
    // few one by one, the many as their block's range. One read
    // transaction keeps the blocks and the entries in step.
    const ReadTransaction transaction(m_db);
    const std::int64_t indexed = NameIndex::IndexedUpTo(m_db.Handle());
    if (collect(indexed, before)) {
        NameIndex::ForEachMatchingBlock(m_db.Handle(), filter.NamePart, std::min(before, indexed + 1),
                                        [&](std::int64_t first, std::int64_t last, const std::vector<std::int64_t> &ids) {
                                            if (ids.size() > PointLookups)
                                                return collect(first - 1, std::min(before, last + 1));
                                            return std::all_of(ids.begin(), ids.end(),
                                                               [&](std::int64_t id) { return collect(id - 1, id + 1); });
                                        });
    }
    return entries;
}

// Only the page's groups are counted, so a page costs about the same
// however long the history is: the matching entries are walked newest first
// until the page's groups are known (a group's first entry met is its
// newest; one newer than beforeId keeps its group off the page), then the
// entries of those groups' names alone are counted.
std::vector<GroupRecord> HistoryQueries::Groups(const EntryFilter &filter, std::int64_t beforeId, std::int64_t limit) const
{
    std::vector<GroupRecord> groups;
    if (limit <= 0)
        return groups;
    // One read transaction keeps the walk and the counts in step.
    const ReadTransaction transaction(m_db);
    const std::int64_t before = beforeId > 0 ? beforeId : std::numeric_limits<std::int64_t>::max();
    std::set<GroupKey> seen;
    std::map<GroupKey, std::size_t> onPage;
    std::vector<std::string> names;
    std::vector<std::int64_t> newest;
    HistoryStatement walk(m_db.Handle(), "SELECT id, task, outcome, name, reason FROM events "
                                         "WHERE (?2 = 0 OR task = ?2) AND (?3 = 0 OR (?3 >> outcome) & 1) "
                                         "AND (?4 IS NULL OR name_contains(name, ?4)) ORDER BY id DESC");
    BindFilter(walk, filter);
    while (std::ssize(newest) < limit && walk.Step()) {
        GroupKey key{walk.Integer(1), walk.Integer(2), std::string(walk.Bytes(3)), !walk.IsNull(4),
                     std::string(walk.Bytes(4))};
        if (!seen.insert(key).second || walk.Integer(0) >= before)
            continue;
        if (std::find(names.begin(), names.end(), key.Name) == names.end())
            names.push_back(key.Name);
        onPage.emplace(std::move(key), newest.size());
        newest.push_back(walk.Integer(0));
    }
    if (newest.empty())
        return groups;
    HistoryStatement latest(m_db.Handle(), std::string("SELECT ") + EntryFields + ", r.slot " + EntryTables +
                                               "LEFT JOIN runs r ON r.id = e.run WHERE e.id = ?1");
    for (const std::int64_t id : newest) {
        latest.Bind(1, id);
        if (latest.Step())
            groups.push_back({EntryAt(latest), 0, 0, latest.IsNull(10) ? 0 : latest.Integer(10)});
        latest.Reset();
    }
    if (groups.size() != newest.size())
        return {}; // a history that cannot be read to its end
    std::string counting = "SELECT task, outcome, name, reason, count(*), min(time) FROM events "
                           "WHERE (?1 = 0 OR task = ?1) AND (?2 = 0 OR (?2 >> outcome) & 1) AND name IN (";
    for (std::size_t i = 0; i < names.size(); ++i)
        counting += (i == 0 ? "?" : ", ?") + std::to_string(i + 3);
    HistoryStatement count(m_db.Handle(), counting + ") GROUP BY task, outcome, name, reason");
    count.Bind(1, filter.Task).Bind(2, filter.Outcomes);
    for (std::size_t i = 0; i < names.size(); ++i)
        count.BindBytes(int(i + 3), names[i]);
    while (count.Step()) {
        const auto group = onPage.find(
            {count.Integer(0), count.Integer(1), std::string(count.Bytes(2)), !count.IsNull(3), std::string(count.Bytes(3))});
        if (group == onPage.end())
            continue;
        groups[group->second].Count = count.Integer(4);
        groups[group->second].First = count.Integer(5);
    }
    return groups;
}

std::optional<RunRecord> HistoryQueries::Run(std::int64_t run) const
{
    HistoryStatement select(m_db.Handle(),
                            "SELECT state, started, ended, moved, left, clashes, failed, task FROM runs WHERE id = ?1");
    select.Bind(1, run);
    if (!select.Step())
        return std::nullopt;
    RunRecord record;
    record.State = static_cast<RunState>(select.Integer(0));
    record.Started = select.Integer(1);
    if (!select.IsNull(2))
        record.Ended = select.Integer(2);
    record.Moved = select.Integer(3);
    record.Left = select.Integer(4);
    record.Clashes = select.Integer(5);
    record.Failed = select.Integer(6);
    record.Task = select.Integer(7);
    HistoryStatement problems(m_db.Handle(), std::string("SELECT ") + EntryFields + EntryTables +
                                                 "WHERE e.run = ?1 AND e.outcome != ?3 ORDER BY e.id LIMIT ?2");
    problems.Bind(1, run).Bind(2, ProblemsShown).Bind(3, NumberOf(HistoryOutcome::Moved));
    while (problems.Step())
        record.Problems.push_back(EntryAt(problems));
    // Moves left unrecorded count once, whatever their number and reason.
    HistoryStatement kinds(m_db.Handle(),
                           "SELECT outcome, CASE outcome WHEN ?3 THEN x'' ELSE ifnull(reason, x'') END AS why, name, "
                           "max(reason_code) FROM events WHERE run = ?1 AND outcome IN (?3, ?4, ?5, ?6) "
                           "GROUP BY 1, 2, 3 ORDER BY 1, 2, 3 LIMIT ?2");
    kinds.Bind(1, run).Bind(2, UserProblemsRead).Bind(3, NumberOf(HistoryOutcome::Unrecorded));
    kinds.Bind(4, NumberOf(HistoryOutcome::Clash))
        .Bind(5, NumberOf(HistoryOutcome::Failed))
        .Bind(6, NumberOf(HistoryOutcome::RunFailed));
    while (kinds.Step())
        record.UserProblems.push_back({static_cast<HistoryOutcome>(kinds.Integer(0)), std::string(kinds.Bytes(1)),
                                       std::string(kinds.Bytes(2)), std::string(kinds.Bytes(3))});
    return record;
}

std::int64_t HistoryQueries::LastRunOf(std::int64_t task) const
{
    HistoryStatement select(m_db.Handle(), "SELECT max(id) FROM runs WHERE task = ?1");
    select.Bind(1, task);
    return select.Step() && !select.IsNull(0) ? select.Integer(0) : 0;
}

std::int64_t HistoryQueries::TaskOf(const std::string &source, const std::string &pattern, const std::string &target) const
{
    HistoryStatement select(m_db.Handle(), "SELECT id FROM tasks WHERE source = ?1 AND pattern = ?2 AND target = ?3");
    select.BindBytes(1, source).BindBytes(2, pattern).BindBytes(3, target);
    return select.Step() ? select.Integer(0) : 0;
}

std::vector<TaskTexts> HistoryQueries::Tasks() const
{
    std::vector<TaskTexts> tasks;
    HistoryStatement select(m_db.Handle(), "SELECT id, source, pattern, target FROM tasks ORDER BY id");
    while (select.Step())
        tasks.push_back(
            {select.Integer(0), std::string(select.Bytes(1)), std::string(select.Bytes(2)), std::string(select.Bytes(3))});
    return tasks;
}

std::vector<ProblemRecord> HistoryQueries::Announced(std::int64_t task) const
{
    std::vector<ProblemRecord> problems;
    // A history of an earlier version has no such table: nothing was told then.
    HistoryStatement select(m_db.Handle(), "SELECT outcome, reason, name FROM announced WHERE task = ?1");
    if (!select.Valid())
        return problems;
    select.Bind(1, task);
    while (select.Step())
        problems.push_back(
            {static_cast<HistoryOutcome>(select.Integer(0)), std::string(select.Bytes(1)), std::string(select.Bytes(2)), {}});
    return problems;
}
