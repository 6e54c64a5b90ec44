#include "move-tool/HistoryRecords.h"

#include "history/ReasonCode.h"
#include "history/RunHistoryWriter.h"
#include "move-tool/FileDescriptor.h"
#include "move-tool/MoveReport.h"
#include "move-tool/SystemCalls.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <ostream>
#include <streambuf>

namespace {

// The system's error whose text this is (strerror, in the locale the mover
// runs in); 0 where none is.
int ErrorOfText(std::string_view text)
{
    for (int error = 1; error < 256; ++error)
        if (text == std::strerror(error))
            return error;
    return 0;
}

// The name of an error the mover words itself, in place of the system's.
std::string NameOfOwnError(std::string_view error)
{
    if (error == "the file is immutable or append-only")
        return "file-immutable";
    if (error == "the folder is immutable or append-only")
        return "folder-immutable";
    return {};
}

// A coded reason that ends in an error: its name and its words.
CodedReason WithError(std::string code, std::string_view error, std::vector<std::string> values = {})
{
    std::string name = NameOfOwnError(error);
    if (name.empty())
        name = ErrorName(ErrorOfText(error));
    values.insert(values.begin(), {std::move(name), std::string(error)});
    return {std::move(code), std::move(values)};
}

// The code of a reason the mover gives for a file or in a note, said as
// "<step>" or "<step>: <the system's error>"; empty for words not listed here,
// which the program then shows as they are.
std::string CodeOfStep(std::string_view words)
{
    struct Step {
        std::string_view Words, Code;
    };
    static constexpr Step steps[] = {
        {"cannot open it", "open"},
        {"cannot read its attributes", "attributes"},
        {"cannot read the file of that name in the target folder", "read-target-file"},
        {"it cannot be removed from the source folder", "remove-source"},
        {"cannot rename it into the target folder", "rename"},
        {"no free numbered name is left for it in the target folder", "no-numbered-name"},
        {"cannot read the link", "read-link"},
        {"cannot create a temporary file in the target folder", "temp-file"},
        {"cannot copy it into the target folder", "copy"},
        {"it changed while it was being copied; it stays in the source folder", "changed-while-copied"},
        {"cannot write it to the target folder's disk", "flush-file"},
        {"cannot write the target folder to its disk", "flush-target"},
        {"cannot give it its name in the target folder", "publish"},
        {"cannot read the whole source folder", "source-unread"},
    };
    for (const Step &step : steps) {
        if (words == step.Words)
            return EncodeReasons({{std::string(step.Code), {}}});
        if (words.starts_with(step.Words) && words.substr(step.Words.size()).starts_with(": "))
            return EncodeReasons({WithError(std::string(step.Code), words.substr(step.Words.size() + 2))});
    }
    return {};
}

std::string Quoted(const std::string &text)
{
    std::string quoted(1, '\'');
    quoted += PrintableName(text);
    quoted += '\'';
    return quoted;
}

// "gave up waiting for folder '<folder>', held by <holder>, after <seconds> s", of the source or the target.
std::optional<CodedReason> BusyFolder(std::string_view line, const std::string &source, const std::string &target)
{
    constexpr std::string_view after = ", after ", seconds = " s";
    for (const std::string *folder : {&source, &target}) {
        const std::string start = "gave up waiting for folder " + Quoted(*folder) + ", held by ";
        if (!line.starts_with(start) || !line.ends_with(seconds))
            continue;
        const std::string_view rest = line.substr(start.size(), line.size() - start.size() - seconds.size());
        const std::size_t at = rest.rfind(after);
        if (at != std::string_view::npos)
            return CodedReason{"folder-busy",
                               {*folder, std::string(rest.substr(0, at)), std::string(rest.substr(at + after.size()))}};
    }
    return std::nullopt;
}

// The code of the reasons of a run that moved nothing, a line each, as the
// mover says them for its folders and pattern; empty where a line is not one
// of these.
std::string CodeOfRunProblem(std::string_view lines, const std::string &source, const std::string &pattern,
                             const std::string &target)
{
    std::vector<CodedReason> coded;
    while (!lines.empty()) {
        const std::size_t end = std::min(lines.find('\n'), lines.size());
        const std::string_view line = lines.substr(0, end);
        lines.remove_prefix(std::min(end + 1, lines.size()));
        const std::string sourcePrefix = "source folder " + Quoted(source) + ": ";
        const std::string targetPrefix = "target folder " + Quoted(target) + ": ";
        if (line.starts_with(sourcePrefix))
            coded.push_back(WithError("source-folder", line.substr(sourcePrefix.size()), {source}));
        else if (line.starts_with(targetPrefix))
            coded.push_back(WithError("target-folder", line.substr(targetPrefix.size()), {target}));
        else if (line == "source and target are the same folder: " + Quoted(source))
            coded.push_back({"same-folder", {source}});
        else if (line == "the pattern must be a file name or wildcard, not empty and without a folder: " + Quoted(pattern))
            coded.push_back({"bad-pattern", {pattern}});
        else if (const std::optional<CodedReason> busy = BusyFolder(line, source, target))
            coded.push_back(*busy);
        else
            return {};
    }
    return EncodeReasons(coded);
}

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
            const bool future = field[2] == "future";
            m_writer.Add(field[2] == "in-use" ? HistoryOutcome::InUse : HistoryOutcome::TooNew, field[1], 0,
                         future ? "its change time is in the future" : std::string_view(),
                         future ? EncodeReasons({{"future", {}}}) : std::string());
        } else if (kind == "clash") {
            m_writer.Add(HistoryOutcome::Clash, field[1], 0, {});
        } else if (kind == "failed") {
            m_writer.Add(HistoryOutcome::Failed, field[1], 0, field[2], CodeOfStep(field[2]));
        } else if (kind == "notice") {
            m_writer.Add(HistoryOutcome::Notice, {}, 0, field[1], CodeOfStep(field[1]));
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

} // namespace

int MoveWithHistory(const std::string &historyPath, long long runId, const std::string &source, const std::string &pattern,
                    const std::string &target, std::ostream &out, std::ostream &err, MoveOptions options)
{
    RunHistoryWriter writer(historyPath, runId, AbsolutePath(source), pattern, AbsolutePath(target));
    HistorySink sink(writer);
    options.History = &sink;
    KeepingBuffer keeping(err);
    std::ostream keptErr(&keeping);
    const int status = MoveMatchingFiles(source, pattern, target, out, keptErr, options);
    const std::string runProblem = status == MoverBadArguments ? ProblemText(keeping.Kept()) : std::string();
    // What the history could not take is said here; the run then stays
    // running in the history, for the program to end with this exit status.
    const std::string unrecorded = writer.Finish(status, {runProblem, CodeOfRunProblem(runProblem, source, pattern, target)});
    if (unrecorded.empty())
        return status;
    err << "tovrane-move: " << unrecorded << '\n';
    return status == MoverAllMoved ? MoverSomeFailed : status;
}
