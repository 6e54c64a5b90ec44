#include "move-tool/FileMover.h"

#include "move-tool/CrossFileSystemMove.h"
#include "move-tool/FileDescriptor.h"
#include "move-tool/FolderLocks.h"
#include "move-tool/MoveReport.h"
#include "move-tool/SourceFolder.h"
#include "move-tool/SystemCalls.h"
#include "move-tool/TargetNames.h"
#include "move-tool/TempName.h"
#include "move-tool/WildcardPattern.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <optional>
#include <ostream>
#include <utility>
#include <vector>

namespace {

FailureReason AttributesUnread(int error)
{
    return StepFailed("attributes", "cannot read its attributes", error);
}

// Decides for each file of the source folder whether and how it moves.
class Mover {
public:
    Mover(int sourceDir, const FileStatus &sourceDirStat, int targetDir, bool sameFileSystem, bool foldersHeld,
          const MoveOptions &options, MoveReport &report);

    void RemoveStaleTemps(bool targetLocked) const { m_across.RemoveStaleTemps(targetLocked); }
    void Move(const char *name, EntryType type);
    // Gives back the files that a run which ended early left held.
    std::vector<std::string> GiveBack(const std::string &leftName) { return m_source.GiveBack(leftName); }
    void Finish() { m_across.Flush(); }

private:
    bool Open(SourceFile &file);
    std::optional<MoveReport::LeftBecause> WaitsForAge(const FileStatus &stat) const;
    void Preview(SourceFile &file);
    bool RenameWithin(SourceFile &file);

    int m_targetDir;
    bool m_sameFileSystem;
    MoveOptions m_options;
    MoveReport &m_report;
    SourceFolder m_source;
    TargetNames m_names;
    CrossFileSystemMove m_across;
    timespec m_startTime;
};

Mover::Mover(int sourceDir, const FileStatus &sourceDirStat, int targetDir, bool sameFileSystem, bool foldersHeld,
             const MoveOptions &options, MoveReport &report)
    : m_targetDir(targetDir), m_sameFileSystem(sameFileSystem), m_options(options), m_report(report),
      m_source(sourceDir, sourceDirStat, report), m_names(targetDir, m_source, foldersHeld, m_options, report),
      m_across(targetDir, m_source, m_names, report), m_startTime(WallClock())
{
}

// Why the file waits for a later run by its age, if it does. The age is
// that of the change time, which programs cannot set back as they can the
// modification time.
std::optional<MoveReport::LeftBecause> Mover::WaitsForAge(const FileStatus &stat) const
{
    // In nanoseconds: a file changed a moment before a second began is not a
    // second old. Seconds beyond a century of them are as good as a century.
    constexpr long long nanoseconds = 1'000'000'000;
    static constexpr long long century = 100LL * 366 * 24 * 60 * 60;
    const auto clamped = [](long long seconds) { return std::clamp(seconds, -century, century); };
    // A file changed since the oldest one still in its quiet time waits too,
    // however long ago that was: one held open without writing may close
    // long after its last change.
    if (m_options.ChangedBeforeNanoseconds > 0 &&
        clamped(static_cast<long long>(stat.st_ctim.tv_sec)) * nanoseconds + stat.st_ctim.tv_nsec >=
            m_options.ChangedBeforeNanoseconds)
        return MoveReport::LeftBecause::TooNew;
    const long long minAge = clamped(m_options.MinAgeSeconds) * nanoseconds;
    const long long age = clamped(static_cast<long long>(m_startTime.tv_sec) - static_cast<long long>(stat.st_ctim.tv_sec)) *
                              nanoseconds +
                          (static_cast<long long>(m_startTime.tv_nsec) - static_cast<long long>(stat.st_ctim.tv_nsec));
    if (minAge <= 0 || age >= minAge)
        return std::nullopt;
    if (age >= 0)
        return MoveReport::LeftBecause::TooNew;
    // A change time ahead of the clock by less than the minimum age may be a
    // change just now by a clock a little ahead (a file server's). Further
    // ahead it is no recent change: the clock here was set back since, or
    // the file comes from a machine whose clock was ahead. Its age cannot be
    // told, and it moves rather than wait for as long as the clocks differ.
    if (-age < minAge)
        return MoveReport::LeftBecause::ChangedInFuture;
    return std::nullopt;
}

// Opens a regular file for its lease and a look at it; false when it is not to be moved now.
bool Mover::Open(SourceFile &file)
{
    file.Fd = OpenToRead(m_source.Fd(), file.Name.c_str());
    if (!file.Fd.Valid() && (errno == EMFILE || errno == ENFILE) && m_across.Waiting()) {
        m_across.Flush();
        file.Fd = OpenToRead(m_source.Fd(), file.Name.c_str());
    }
    if (!file.Fd.Valid()) {
        if (errno == EWOULDBLOCK)
            m_report.Left(file.Name, MoveReport::LeftBecause::InUse);
        else if (errno != ENOENT && errno != ELOOP) // gone, or replaced by a link meanwhile
            m_report.Failed(file.Name, StepFailed("open", "cannot open it", errno));
        return false;
    }
    if (!StatOpen(file.Fd.Get(), file.Stat)) {
        m_report.Failed(file.Name, AttributesUnread(errno));
        return false;
    }
    return S_ISREG(file.Stat.st_mode);
}

void Mover::Move(const char *name, EntryType type)
{
    // The folder entry's type spares a look at the file on the common path.
    if (type != EntryType::File && type != EntryType::Link && type != EntryType::Unknown)
        return; // folders and special files are never moved
    if (const std::optional<FailureReason> why = WhyNameRefused(name)) {
        m_report.Failed(name, *why);
        return;
    }
    SourceFile file;
    file.Name = name;
    if (type != EntryType::File) {
        if (!StatAt(m_source.Fd(), name, file.Stat)) {
            if (errno != ENOENT) // gone: another run moved it meanwhile
                m_report.Failed(name, AttributesUnread(errno));
            return;
        }
        if (!S_ISREG(file.Stat.st_mode) && !S_ISLNK(file.Stat.st_mode))
            return;
    }
    if (!S_ISLNK(file.Stat.st_mode) && !Open(file))
        return;
    if (const std::optional<MoveReport::LeftBecause> waits = WaitsForAge(file.Stat)) {
        m_report.Left(name, *waits);
        return;
    }
    if (file.Fd.Valid() && !m_source.Claim(file)) {
        m_report.Left(name, MoveReport::LeftBecause::InUse);
        return;
    }
    if (m_options.DryRun) {
        Preview(file);
        return;
    }
    if (m_sameFileSystem && RenameWithin(file))
        return;
    m_across.Move(std::move(file));
}

// What a run would do with a file that is free to go: the clash and
// removal checks a move makes, without the move.
void Mover::Preview(SourceFile &file)
{
    if (file.Leased)
        InUse::ReleaseLease(file.Fd.Get()); // a writer opening it now need not wait for the preview
    const char *name = file.Name.c_str();
    std::string targetName;
    const auto free = [this](const char *candidate) {
        FileStatus targetStat{};
        if (!StatAt(m_targetDir, candidate, targetStat))
            return errno == ENOENT ? 0 : -1;
        errno = EEXIST;
        return -1;
    };
    switch (m_names.PlaceInTarget(file, targetName, free)) {
    case TargetNames::Placed::Settled:
        return;
    case TargetNames::Placed::No:
        m_report.Failed(name, TargetFileUnread(errno));
        return;
    case TargetNames::Placed::Yes:
        break;
    }
    if (const std::optional<FailureReason> problem = m_source.WhyNotRemovable(file))
        m_report.Failed(name, *problem);
    else
        m_report.Moved(name, file.Stat.st_size, targetName);
}

// Moves the file by a rename; false when it must be copied instead.
bool Mover::RenameWithin(SourceFile &file)
{
    const char *name = file.Name.c_str();
    std::string targetName;
    bool bothNames = false;
    const auto rename = [&](const char *to) { return RenameNoReplace(m_source.Fd(), name, m_targetDir, to, &bothNames); };
    switch (m_names.PlaceInTarget(file, targetName, rename)) {
    case TargetNames::Placed::Yes:
        // A writer that opened it meanwhile gets it back where it was; its bytes are kept either way.
        if (!m_source.StillFree(file) && RenameNoReplace(m_targetDir, targetName.c_str(), m_source.Fd(), name) == 0)
            m_report.Left(name, MoveReport::LeftBecause::InUse);
        else
            m_report.Moved(name, file.Stat.st_size, targetName);
        return true;
    case TargetNames::Placed::Settled:
        return true;
    case TargetNames::Placed::No:
        break;
    }
    if (bothNames) {
        m_report.Failed(name, NotRemovedFromSource(errno));
        m_report.InBoth(name, targetName);
        return true;
    }
    if (errno == EXDEV || errno == EPERM) {
        // Another file system mounted within the folder, or no links there. A
        // link made and taken back has changed the file's change time: its
        // removal once copied looks for the time after that.
        FileStatus now{};
        if (file.Fd.Valid() && StatOpen(file.Fd.Get(), now) && SameInode(now, file.Stat))
            file.Stat.st_ctim = now.st_ctim;
        return false;
    }
    if (errno != ENOENT)
        m_report.Failed(name, StepFailed("rename", "cannot rename it into the target folder", errno));
    return true;
}

// Tells a reason the run cannot begin, on the error stream and to the history.
void Refuse(const FailureReason &why, std::ostream &err, RecordSink *history)
{
    err << "tovrane-move: " << why.Words << '\n';
    if (history)
        history->RunRefused(why);
}

// "<role> folder '<path>': <the system's text>", role being source or target.
FailureReason FolderUnusable(std::string_view role, const std::string &path, int error)
{
    std::string words = ErrorWords(error);
    std::string told = std::string(role) + " folder '" + PrintableName(path) + "': " + words;
    std::vector<std::string> values{ErrorName(error), std::move(words), path};
    return {std::move(told),
            role == "source" ? Coded("source-folder", std::move(values)) : Coded("target-folder", std::move(values))};
}

FileDescriptor OpenFolderOrTell(const std::string &path, std::string_view role, std::ostream &err, RecordSink *history)
{
    FileDescriptor fd = OpenFolder(path);
    if (!fd.Valid())
        Refuse(FolderUnusable(role, path, errno), err, history);
    return fd;
}

FailureReason FolderBusy(const std::string &folder, const FolderLocks::Holder &holder, long long seconds)
{
    const std::string heldBy = holder.Pid > 0
                                   ? "process " + std::to_string(holder.Pid) + " (" + PrintableName(holder.Program) + ')'
                                   : std::string("another process");
    std::string told = "gave up waiting for folder '" + PrintableName(folder) + "', held by " + heldBy + ", after " +
                       std::to_string(seconds) + " s";
    return {std::move(told), Coded("folder-busy", {folder, heldBy, std::to_string(seconds)})};
}

} // namespace

int MoveMatchingFiles(const std::string &source, const std::string &pattern, const std::string &target, std::ostream &out,
                      std::ostream &err, const MoveOptions &options)
{
    RecordSink *history = options.History;
    if (!WildcardPattern::IsValid(pattern)) {
        Refuse(
            {"the pattern must be a file name or wildcard, not empty and without a folder: '" + PrintableName(pattern) + "'",
             Coded("bad-pattern", {pattern})},
            err, history);
        return MoverBadArguments;
    }
    const FileDescriptor sourceDir = OpenFolderOrTell(source, "source", err, history);
    const FileDescriptor targetDir = OpenFolderOrTell(target, "target", err, history);
    if (!sourceDir.Valid() || !targetDir.Valid())
        return MoverBadArguments;
    FileStatus sourceStat{}, targetStat{};
    if (!StatOpen(sourceDir.Get(), sourceStat) || !StatOpen(targetDir.Get(), targetStat))
        return MoverBadArguments;
    if (SameInode(sourceStat, targetStat)) {
        Refuse({"source and target are the same folder: '" + PrintableName(source) + "'", Coded("same-folder", {source})},
               err, history);
        return MoverBadArguments;
    }

    // Held until the folders are closed, at the end of the run.
    const FolderLocks locks(sourceDir.Get(), sourceStat, targetDir.Get(), targetStat, options.FolderWaitSeconds);
    if (const std::optional<FolderLocks::Holder> &holder = locks.Busy()) {
        Refuse(FolderBusy(holder->Source ? source : target, *holder, options.FolderWaitSeconds), err, history);
        return MoverBadArguments;
    }
    if (const std::optional<FailureReason> &unlockable = locks.Unlockable()) {
        Refuse(*unlockable, err, history);
        return MoverBadArguments;
    }
    MoveReport report(out, err, options.RecordsFd, options.CountLine, options.DryRun);
    if (history)
        history->MovingBetween(sourceDir.Get(), targetDir.Get());
    report.SetSink(history);
    report.Started(source, pattern, target);
    if (const std::optional<FailureReason> &unlocked = locks.Unlocked())
        report.Notice(*unlocked);
    Mover mover(sourceDir.Get(), sourceStat, targetDir.Get(), sourceStat.st_dev == targetStat.st_dev, locks.BothHeld(),
                options, report);
    if (!options.DryRun)
        mover.RemoveStaleTemps(locks.TargetHeld());
    const WildcardPattern matcher(pattern);
    FolderListing listing(sourceDir.Get());
    if (!listing.Valid()) {
        Refuse(FolderUnusable("source", source, errno), err, history);
        return MoverBadArguments;
    }
    const char *name = nullptr;
    EntryType type{};
    std::vector<std::string> held; // by runs that ended early, given back once the listing is read
    while (listing.Next(name, type)) {
        if (IsHoldFolderName(name)) {
            if (!options.DryRun)
                held.emplace_back(name);
            continue;
        }
        if (type == EntryType::Folder || IsTempName(name))
            continue;
        if (HeldName(name)) {
            if (!options.DryRun)
                held.emplace_back(name);
        } else if (matcher.Matches(name)) {
            mover.Move(name, type);
        }
    }
    if (errno != 0)
        report.RunFailed(StepFailed("source-unread", "cannot read the whole source folder", errno));
    for (const std::string &leftName : held)
        for (const std::string &givenBack : mover.GiveBack(leftName))
            if (matcher.Matches(givenBack))
                mover.Move(givenBack.c_str(), EntryType::Unknown);
    mover.Finish();
    report.Finished();
    return report.AnyFailed() ? MoverSomeFailed : MoverAllMoved;
}
