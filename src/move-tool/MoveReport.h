#pragma once

#include "move-tool/FailureReason.h"

#include <cstddef>
#include <initializer_list>
#include <iosfwd>
#include <string>
#include <string_view>
#include <sys/types.h>

class RecordSink;
enum class MoverRecordKind;

// What became of each file, told to people and, when asked, to programs.
//
// People read one line per file that could not be moved on the error stream
// and last "N file(s) moved." on the output stream. Programs read records on
// a file descriptor of their choice: each record is a kind and its fields,
// every field ended by a NUL byte, so that any name a file system allows
// reads back exactly (see docs/mover-records.md).
class MoveReport {
public:
    enum class LeftBecause {
        InUse,
        TooNew,
        ChangedInFuture // its change time lies ahead of the clock by less than the minimum age
    };

    // A dry run's report tells what would become of each file: "would-move"
    // records and a line for every file, the ones that would move included.
    MoveReport(std::ostream &out, std::ostream &err, int recordsFd, bool countLine, bool dryRun = false);
    ~MoveReport();
    void SetSink(RecordSink *sink) { m_sink = sink; }
    MoveReport(const MoveReport &) = delete;
    MoveReport &operator=(const MoveReport &) = delete;

    void Started(std::string_view source, std::string_view pattern, std::string_view target);
    // A move to targetName, the name the file has in the target folder now.
    void Moved(std::string_view name, off_t size, std::string_view targetName);
    void Left(std::string_view name, LeftBecause why);
    void Clash(std::string_view name);
    void Failed(std::string_view name, const FailureReason &reason);
    // A note about the run rather than one file, told once.
    void Notice(const FailureReason &note);
    // A note about the run that makes it a failed one: not every file was looked at.
    void RunFailed(const FailureReason &note);
    // A file that could neither leave the source folder nor be taken back from
    // the target folder, where it has targetName.
    void InBoth(std::string_view name, std::string_view targetName);
    void Finished();
    // Hands the records written so far to their reader.
    void Flush();

    std::size_t MovedCount() const { return m_moved; }
    bool AnyFailed() const { return m_failed + m_clashes + m_runFailures != 0; }

private:
    void Record(MoverRecordKind kind, std::initializer_list<std::string_view> fields);

    std::ostream &m_out;
    std::ostream &m_err;
    int m_recordsFd;
    RecordSink *m_sink = nullptr;
    bool m_countLine;
    bool m_dryRun;
    std::string m_records;
    std::string m_sourceFolder, m_targetFolder;
    std::size_t m_moved = 0, m_left = 0, m_clashes = 0, m_failed = 0, m_runFailures = 0;
};

// Takes what became of each file of a run, as it happens, besides the
// records: the history. A dry run tells it nothing.
class RecordSink {
public:
    virtual ~RecordSink() = default;
    // The file is now targetName in the target folder: its own name, or
    // the numbered one it moved under beside a different file.
    virtual void Moved(std::string_view name, off_t size, std::string_view targetName) = 0;
    // Left for a later run.
    virtual void Left(std::string_view name, MoveReport::LeftBecause why) = 0;
    virtual void Clash(std::string_view name) = 0;
    virtual void Failed(std::string_view name, const FailureReason &reason) = 0;
    // A note about the run rather than one file.
    virtual void Notice(const FailureReason &note) = 0;
    // The run cannot begin, for this reason (one of several, each told).
    virtual void RunRefused(const FailureReason &why) = 0;
    // The run moves files between these open folders: a record that a file
    // moved may be kept only once the folders' new entries are on disk.
    virtual void MovingBetween(int sourceDir, int targetDir) = 0;
    // The records so far are to be kept now.
    virtual void Flush() = 0;
};

// A name as a line of text can show it: control characters are written as
// escapes (\xHH), so a name cannot begin a line of its own.
std::string PrintableName(std::string_view name);
