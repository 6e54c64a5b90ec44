#include "move-tool/HistoryRecords.h"

#include "history/RunHistoryWriter.h"
#include "move-tool/FileDescriptor.h"
#include "move-tool/MoveReport.h"
#include "move-tool/SystemCalls.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <ostream>
#include <streambuf>
#include <system_error>

namespace {

// Turns the mover's records into history entries.
class HistorySink final : public RecordSink {
public:
    explicit HistorySink(RunHistoryWriter &writer) : m_writer(writer) {}

    void Record(std::initializer_list<std::string_view> fields) override
    {
        const std::string_view *field = fields.begin();
        const std::string_view kind = field[0];
        if (kind == "moved" || kind == "moved-as") {
            long long size = 0;
            std::from_chars(field[2].data(), field[2].data() + field[2].size(), size);
            // A file kept beside a different one of its name: the name it has in the target folder.
            m_writer.Add(HistoryOutcome::Moved, field[1], size, kind == "moved-as" ? field[3] : std::string_view());
        } else if (kind == "left") {
            const std::string_view why = field[2] == "future" ? "its change time is in the future" : std::string_view();
            m_writer.Add(field[2] == "in-use" ? HistoryOutcome::InUse : HistoryOutcome::TooNew, field[1], 0, why);
        } else if (kind == "clash") {
            m_writer.Add(HistoryOutcome::Clash, field[1], 0, {});
        } else if (kind == "failed") {
            m_writer.Add(HistoryOutcome::Failed, field[1], 0, field[2]);
        } else if (kind == "notice") {
            m_writer.Add(HistoryOutcome::Notice, {}, 0, field[1]);
        }
    }
    // A rename is on disk once its folders are: each batch of entries waits
    // for one flush of both, however many files it tells of.
    void MovingBetween(int sourceDir, int targetDir) override
    {
        const auto folders = std::make_shared<std::array<FileDescriptor, 2>>(
            std::array{Duplicate(sourceDir), Duplicate(targetDir)});
        m_writer.SetBeforeCommit([folders](std::string &problem) {
            for (const FileDescriptor &folder : *folders)
                if (!FlushToDisk(folder.Get())) {
                    problem = std::string("cannot write the folders of the moved files to disk: ") + std::strerror(errno);
                    return false;
                }
            return true;
        });
    }
    // The writer commits on its own within a second: a commit for every
    // flush of the mover would cost more than the files it records.
    void Flush() override {}

private:
    RunHistoryWriter &m_writer;
};

// Passes everything on to another stream and keeps the start of it: the
// reason of a run that moved nothing.
class KeepingBuffer final : public std::streambuf {
public:
    explicit KeepingBuffer(std::ostream &next) : m_next(next) {}
    std::string Kept() const { return m_kept; }

protected:
    int_type overflow(int_type c) override
    {
        if (c != traits_type::eof()) {
            const char ch = traits_type::to_char_type(c);
            xsputn(&ch, 1);
        }
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char *text, std::streamsize count) override
    {
        m_next.write(text, count);
        const std::size_t room = m_kept.size() < KeptBytes ? KeptBytes - m_kept.size() : 0;
        m_kept.append(text, std::min(room, static_cast<std::size_t>(count)));
        return count;
    }

private:
    static constexpr std::size_t KeptBytes = 4096;
    std::ostream &m_next;
    std::string m_kept;
};

// The mover's lines without their "tovrane-move: " prefix and last line end.
std::string ProblemText(std::string lines)
{
    constexpr std::string_view prefix = "tovrane-move: ";
    for (std::size_t at = 0; (at = lines.find(prefix, at)) != std::string::npos;)
        if (at == 0 || lines[at - 1] == '\n')
            lines.erase(at, prefix.size());
        else
            at += prefix.size();
    while (!lines.empty() && lines.back() == '\n')
        lines.pop_back();
    return lines;
}

// The folder as the history keeps it: absolute, so that it can be opened from anywhere.
std::string AbsoluteFolder(const std::string &folder)
{
    if (folder.starts_with('/'))
        return folder;
    std::error_code error;
    const std::filesystem::path cwd = std::filesystem::current_path(error);
    return error ? folder : cwd.string() + '/' + folder;
}

} // namespace

int MoveWithHistory(const std::string &historyPath, long long runId, const std::string &source, const std::string &pattern,
                    const std::string &target, std::ostream &out, std::ostream &err, MoveOptions options)
{
    RunHistoryWriter writer(historyPath, runId, AbsoluteFolder(source), pattern, AbsoluteFolder(target));
    HistorySink sink(writer);
    options.History = &sink;
    KeepingBuffer keeping(err);
    std::ostream keptErr(&keeping);
    const int status = MoveMatchingFiles(source, pattern, target, out, keptErr, options);
    const std::string runProblem = status == MoverBadArguments ? ProblemText(keeping.Kept()) : std::string();
    // What the history could not take is said here; the run then stays
    // running in the history, for the program to end with this exit status.
    const std::string unrecorded = writer.Finish(status, runProblem);
    if (unrecorded.empty())
        return status;
    err << "tovrane-move: " << unrecorded << '\n';
    return status == MoverAllMoved ? MoverSomeFailed : status;
}
