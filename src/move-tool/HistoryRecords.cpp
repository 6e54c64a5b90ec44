#include "move-tool/HistoryRecords.h"

#include "history/HistorySystem.h"
#include "history/ReasonCode.h"
#include "history/RunHistoryWriter.h"
#include "move-tool/CrossFileSystemMove.h"
#include "move-tool/FileDescriptor.h"
#include "move-tool/MoveReport.h"
#include "move-tool/SystemCalls.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <ostream>
#include <vector>

namespace {

// Turns the mover's records into history entries.
class HistorySink final : public RecordSink {
public:
    explicit HistorySink(RunHistoryWriter &writer) : m_writer(writer) {}

    void Moved(std::string_view name, off_t size, std::string_view targetName) override
    {
        // A file kept beside a different one of its name: the name it has in the target folder.
        m_writer.Add(HistoryOutcome::Moved, name, size, targetName == name ? std::string_view() : targetName);
    }
    void Left(std::string_view name, MoveReport::LeftBecause why) override
    {
        // Only a change time in the future is a reason the history tells in words.
        const bool future = why == MoveReport::LeftBecause::ChangedInFuture;
        m_writer.Add(why == MoveReport::LeftBecause::InUse ? HistoryOutcome::InUse : HistoryOutcome::TooNew, name, 0,
                     future ? "its change time is in the future" : std::string_view(),
                     future ? EncodeReasons({Coded("future")}) : std::string());
    }
    void Clash(std::string_view name) override { m_writer.Add(HistoryOutcome::Clash, name, 0, {}); }
    void Failed(std::string_view name, const FailureReason &reason) override
    {
        m_writer.Add(HistoryOutcome::Failed, name, 0, reason.Words, EncodeReasons({reason.Code}));
    }
    void Notice(const FailureReason &note) override
    {
        m_writer.Add(HistoryOutcome::Notice, {}, 0, note.Words, EncodeReasons({note.Code}));
    }
    void RunRefused(const FailureReason &why) override { m_refused.push_back(why); }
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

    // Why the run could not begin, a line for each reason; none where it began.
    HistoryDatabase::Reason RunProblem() const
    {
        HistoryDatabase::Reason problem;
        std::vector<CodedReason> codes;
        for (const FailureReason &why : m_refused) {
            problem.Words += (problem.Words.empty() ? "" : "\n") + why.Words;
            codes.push_back(why.Code);
        }
        if (!codes.empty())
            problem.Code = EncodeReasons(codes);
        return problem;
    }

private:
    RunHistoryWriter &m_writer;
    std::vector<FailureReason> m_refused;
};

} // namespace

int MoveWithHistory(const std::string &historyPath, HistoryRun run, const std::string &source, const std::string &pattern,
                    const std::string &target, std::ostream &out, std::ostream &err, MoveOptions options)
{
    // The history's thread shares the table of descriptors, which a move
    // across file systems fills with its batch: grown while one thread has
    // it, the table never grows while two do.
    ReserveDescriptors(CrossFileSystemMove::MostDescriptors());
    RunHistoryWriter writer(historyPath, run, TaskFolderForm(source), pattern, TaskFolderForm(target));
    HistorySink sink(writer);
    options.History = &sink;
    const int status = MoveMatchingFiles(source, pattern, target, out, err, options);
    // What the history could not take is said here; the run then stays
    // running in the history, for the program to end with this exit status.
    const std::string unrecorded = writer.Finish(status, sink.RunProblem());
    if (unrecorded.empty())
        return status;
    err << "tovrane-move: " << unrecorded << '\n';
    return status == MoverAllMoved ? MoverSomeFailed : status;
}
