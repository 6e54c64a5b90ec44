/*
 * Tallies the outcome of each file in a run and passes it on in up to three forms: a call to the
 * sink, a NUL-separated record and a line of text. Each outcome method raises its counter first,
 * then tells the sink unless the run is dry, then queues the record and writes any text. Records
 * gather in one buffer that Flush hands to the descriptor, so text can reach its reader before the
 * matching record does. Started comes first, since later messages use the folders it keeps, and
 * Finished closes the run with the totals.
 */
#include "move-tool/MoveReport.h"

#include "move-tool/MoverRecordForms.h"
#include "move-tool/SystemCalls.h"

#include <cassert>
#include <cerrno>
#include <cstdio>
#include <ostream>

namespace {

// A threshold, not a limit: a record is appended whole before the size is compared, so the buffer
// can briefly exceed it.
constexpr std::size_t RecordBuffer = std::size_t{64} * 1024;

} // namespace

std::string PrintableName(std::string_view name)
{
    std::string text;
    text.reserve(name.size());
    for (const char c : name) {
        // Where char is signed, bytes from 0x80 up would compare as below 0x20, and the bytes of
        // UTF-8 names would be escaped.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) {
            // Room for a backslash, x, two digits and the closing NUL: a newline becomes \x0a.
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\x%02x", byte);
            text += escape;
        } else {
            text += c;
        }
    }
    return text;
}

MoveReport::MoveReport(std::ostream &out, std::ostream &err, int recordsFd, bool countLine, bool dryRun)
    : m_out(out), m_err(err), m_recordsFd(recordsFd), m_countLine(countLine), m_dryRun(dryRun)
{
}

// Sends what is still buffered when a run ends without Finished; the sink and both streams must
// therefore outlive the report.
MoveReport::~MoveReport()
{
    Flush();
}

void MoveReport::Record(MoverRecordKind kind, std::initializer_list<std::string_view> fields)
{
    // Looked up ahead of the descriptor test, so a wrong number of fields trips the assertion even
    // when no records are wanted.
    const MoverRecordForm &form = FormOf(kind);
    assert(fields.size() == form.FieldCount);
    if (m_recordsFd < 0)
        return;
    m_records += form.Word;
    m_records += '\0';
    for (const std::string_view field : fields) {
        m_records += field;
        m_records += '\0';
    }
    if (m_records.size() >= RecordBuffer)
        Flush();
}

void MoveReport::Flush()
{
    if (m_sink)
        m_sink->Flush();
    if (!m_records.empty() && !WriteAll(m_recordsFd, m_records)) {
        // The reader has gone or the disk is full: the moves made stand,
        // the run goes on without records and ends as failed.
        const FailureReason note = StepFailed("records-unwritten", "cannot write the records", errno);
        // From here Record returns early and the buffer stays empty, so the failure is told and
        // counted once.
        m_recordsFd = -1;
        ++m_runFailures;
        if (m_sink)
            m_sink->Notice(note);
        m_err << "tovrane-move: " << note.Words << '\n';
    }
    // Emptied after a failed write too; otherwise the next Flush would try to write it to
    // descriptor -1.
    m_records.clear();
}

void MoveReport::Started(std::string_view source, std::string_view pattern, std::string_view target)
{
    m_sourceFolder = source;
    m_targetFolder = target;
    Record(MoverRecordKind::Run, {source, pattern, target});
}

void MoveReport::Moved(std::string_view name, off_t size, std::string_view targetName)
{
    ++m_moved;
    if (m_sink && !m_dryRun)
        m_sink->Moved(name, size, targetName);
    if (targetName == name) {
        Record(m_dryRun ? MoverRecordKind::WouldMove : MoverRecordKind::Moved, {name, std::to_string(size)});
        if (m_dryRun && m_countLine)
            m_out << "tovrane-move: '" << PrintableName(name) << "' would be moved\n";
        return;
    }
    Record(m_dryRun ? MoverRecordKind::WouldMoveAs : MoverRecordKind::MovedAs, {name, std::to_string(size), targetName});
    if (m_countLine)
        m_out << "tovrane-move: '" << PrintableName(name) << (m_dryRun ? "' would be moved as '" : "' moved as '")
              << PrintableName(targetName) << "': a different file of that name is in the target folder\n";
}

void MoveReport::Left(std::string_view name, LeftBecause why)
{
    ++m_left;
    std::string_view reason = LeftInUseWord, text = "is in use";
    if (why == LeftBecause::TooNew) {
        reason = LeftTooNewWord;
        text = "was changed too recently";
    } else if (why == LeftBecause::ChangedInFuture) {
        reason = LeftInFutureWord;
        text = "has a change time in the future, less than the minimum age ahead of the clock";
    }
    if (m_sink && !m_dryRun)
        m_sink->Left(name, why);
    // Programs get the fixed word, people the sentence; a file left behind does not count towards
    // AnyFailed.
    Record(MoverRecordKind::Left, {name, reason});
    if (m_countLine)
        m_out << "tovrane-move: '" << PrintableName(name) << "' " << text
              << (m_dryRun ? "; it would stay\n" : "; tried again next time\n");
}

void MoveReport::Clash(std::string_view name)
{
    ++m_clashes;
    if (m_sink && !m_dryRun)
        m_sink->Clash(name);
    Record(MoverRecordKind::Clash, {name});
    m_err << "tovrane-move: '" << PrintableName(name) << (m_dryRun ? "' would stay" : "' not moved")
          << ": a different file of that name is in the target folder\n";
}

void MoveReport::Failed(std::string_view name, const FailureReason &reason)
{
    ++m_failed;
    if (m_sink && !m_dryRun)
        m_sink->Failed(name, reason);
    Record(MoverRecordKind::Failed, {name, reason.Words});
    m_err << "tovrane-move: '" << PrintableName(name) << (m_dryRun ? "' would not be moved: " : "' not moved: ")
          << reason.Words << '\n';
}

void MoveReport::Notice(const FailureReason &note)
{
    if (m_sink && !m_dryRun)
        m_sink->Notice(note);
    Record(MoverRecordKind::Notice, {note.Words});
    m_err << "tovrane-move: " << note.Words << '\n';
}

void MoveReport::RunFailed(const FailureReason &note)
{
    // Counts for AnyFailed only: the closing record has no field for it.
    ++m_runFailures;
    Notice(note);
}

void MoveReport::InBoth(std::string_view name, std::string_view targetName)
{
    // With folders /a and /b, name x and targetName "x (2)", the paths become /a/x and /b/x (2).
    // The text is escaped as a whole, while the code gets the raw paths.
    std::string inSource = m_sourceFolder, inTarget = m_targetFolder;
    inSource.append("/").append(name);
    inTarget.append("/").append(targetName);
    std::string text = "'";
    text.append(name).append("' is now in both folders: '").append(inSource).append("' and '").append(inTarget).append("'");
    RunFailed({PrintableName(text), Coded("in-both", {std::move(inSource), std::move(inTarget)})});
}

void MoveReport::Finished()
{
    // Queued before the flush so that it leaves with the last batch.
    Record(MoverRecordKind::Done,
           {std::to_string(m_moved), std::to_string(m_left), std::to_string(m_clashes), std::to_string(m_failed)});
    Flush();
    if (m_countLine)
        m_out << m_moved << (m_dryRun ? " file(s) would be moved.\n" : " file(s) moved.\n");
}
