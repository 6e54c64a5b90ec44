#pragma once

#include "history/HistoryDatabase.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// One entry of the history with the texts of its task. Names, folders and
// reasons are the exact bytes the mover saw; times are HistoryNow's.
struct EntryRecord {
    std::int64_t Id = 0, Time = 0;
    HistoryOutcome Outcome = HistoryOutcome::Moved;
    std::string Name, Reason, Source, Pattern, Target;
    std::string ReasonCode; // empty in entries of earlier versions
    std::int64_t Size = -1; // moved files only
};

// Which entries a query reads. Outcomes is a set of bits, 1 << outcome, 0 for all.
struct EntryFilter {
    std::int64_t Task = 0; // 0 for every task
    std::uint32_t Outcomes = 0;
    std::string NamePart; // found anywhere in the name (NameContainsPart); empty for any name
};

// The entries of one task with the same outcome, name and reason, as one.
struct GroupRecord {
    EntryRecord Latest; // the newest entry
    std::int64_t Count = 0, First = 0;
    std::int64_t Slot = 0; // the task's slot at the newest entry; 0 where the history does not know it
};

// A problem of a run that needs the user; moves left unrecorded are one,
// with no reason, whatever their number.
struct ProblemRecord {
    HistoryOutcome Outcome = HistoryOutcome::Failed;
    std::string Reason, Name, ReasonCode;
};

struct RunRecord {
    std::int64_t Task = 0;
    RunState State = RunState::Running;
    std::int64_t Started = 0;
    std::optional<std::int64_t> Ended;
    std::int64_t Moved = 0, Left = 0, Clashes = 0, Failed = 0;
    std::vector<EntryRecord> Problems;       // entries that did not move a file, first ones first, a few
    std::vector<ProblemRecord> UserProblems; // distinct, in a fixed order, a first few hundred
};

struct TaskTexts {
    std::int64_t Id = 0;
    std::string Source, Pattern, Target;
};

// The queries the program reads the history with.
class HistoryQueries {
public:
    explicit HistoryQueries(HistoryDatabase &db) : m_db(db) {}

    // Newest first, entries older than beforeId (0: from the newest), at
    // most limit; those before a part that could not be read, whose reason
    // goes into problem (left empty when every matching entry was read).
    std::vector<EntryRecord> Entries(const EntryFilter &filter, std::int64_t beforeId, std::int64_t limit,
                                     std::string &problem) const;
    // The groups of the matching entries, the one seen last first; groups
    // whose newest entry is older than beforeId (0: from the newest). Every
    // entry of a group is counted.
    std::vector<GroupRecord> Groups(const EntryFilter &filter, std::int64_t beforeId, std::int64_t limit) const;
    std::optional<RunRecord> Run(std::int64_t run) const;
    // The task's newest run; 0 when it has none.
    std::int64_t LastRunOf(std::int64_t task) const;
    // The task of exactly these texts; 0 when the history has none.
    std::int64_t TaskOf(const std::string &source, const std::string &pattern, const std::string &target) const;
    std::vector<TaskTexts> Tasks() const;
    // The problems of the task that the user was last told of (no codes kept).
    std::vector<ProblemRecord> Announced(std::int64_t task) const;

private:
    HistoryDatabase &m_db;
};
