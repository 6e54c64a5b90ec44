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
#include <condition_variable>
#include <cstddef>
#include <ctime>
#include <mutex>
#include <optional>
#include <ostream>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace {

FailureReason AttributesUnread(int error)
{
    return StepFailed("attributes", "cannot read its attributes", error);
}

// What a look at a file of the source folder found.
struct FileLook {
    enum class Found {
        Nothing, // not to be moved, and nothing to tell: a folder, a special file, gone
        Failure, // not to be moved, for the reason
        Left,    // left for a later run, for the reason
        Free,    // free to move
        Again    // no descriptor was free: to be looked at again where waiting copies can be flushed
    };
    Found What = Found::Nothing;
    SourceFile File;
    EntryType Type{};
    FailureReason Why;
    MoveReport::LeftBecause Because{};
};

// Decides for each file of the source folder whether and how it moves.
class Mover {
public:
    Mover(int sourceDir, const FileStatus &sourceDirStat, int targetDir, bool sameFileSystem, bool foldersHeld,
          const MoveOptions &options, MoveReport &report);

    void RemoveStaleTemps(bool targetLocked) const { m_across.RemoveStaleTemps(targetLocked); }
    void Move(const char *name, EntryType type) { Settle(LookAt(name, type, true)); }
    // Whether files may be looked at on another thread ahead of their moves.
    bool LooksAhead() const { return m_sameFileSystem && !m_options.DryRun && LookAheadPays(); }
    // Looks at a file: whether it is to move now, and why not. It touches
    // nothing the moves use and reports nothing, so it may run on another
    // thread; only with mayFlush may it flush waiting copies to free descriptors.
    FileLook LookAt(std::string name, EntryType type, bool mayFlush);
    // Reports what the look found, or moves the file, in the order of the listing.
    void Settle(FileLook &&look);
    // Gives back the files that a run which ended early left held.
    std::vector<std::string> GiveBack(const std::string &leftName) { return m_source.GiveBack(leftName); }
    void Finish() { m_across.Flush(); }
    // Files looked at on another thread are moved, and asked about, on this one.
    void MovesOnThisThread() { m_source.AskedOn(InUse::ThisThread()); }

private:
    bool Open(SourceFile &file, bool mayFlush, FileLook &look);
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

// Looks at the files of one batch on a thread of its own while the run moves
// those of the batch before: within one file system the look (open,
// attributes, lease) is a fifth of a file's time, which the renames need not
// wait for. A batch holds many files, so that the handing over stays rare.
class LookAhead {
public:
    explicit LookAhead(Mover &mover) : m_mover(mover), m_thread([this] { Work(); }) {}
    ~LookAhead();
    LookAhead(const LookAhead &) = delete;
    LookAhead &operator=(const LookAhead &) = delete;

    // Begins looking at the files of batch, which is not to be touched until Wait returns.
    void Begin(std::vector<FileLook> &batch);
    void Wait();

private:
    void Work();

    Mover &m_mover;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::vector<FileLook> *m_batch = nullptr; // being looked at
    bool m_ending = false;
    std::thread m_thread;
};

LookAhead::~LookAhead()
{
    {
        const std::lock_guard lock(m_mutex);
        m_ending = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void LookAhead::Begin(std::vector<FileLook> &batch)
{
    {
        const std::lock_guard lock(m_mutex);
        m_batch = &batch;
    }
    m_wake.notify_all();
}

void LookAhead::Wait()
{
    std::unique_lock lock(m_mutex);
    m_wake.wait(lock, [this] { return m_batch == nullptr; });
}

void LookAhead::Work()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_batch != nullptr || m_ending; });
        if (m_batch == nullptr)
            return;
        std::vector<FileLook> &batch = *m_batch;
        lock.unlock();
        for (FileLook &look : batch)
            look = m_mover.LookAt(std::move(look.File.Name), look.Type, false);
        lock.lock();
        m_batch = nullptr;
        m_wake.notify_all();
    }
}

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

// Opens a regular file for its lease and a look at it; false when it is not
// to be moved now, with what was found in look.
bool Mover::Open(SourceFile &file, bool mayFlush, FileLook &look)
{
    file.Fd = OpenToRead(m_source.Fd(), file.Name.c_str());
    if (!file.Fd.Valid() && (errno == EMFILE || errno == ENFILE)) {
        if (!mayFlush) {
            look.What = FileLook::Found::Again;
            return false;
        }
        if (m_across.Waiting()) {
            m_across.Flush();
            file.Fd = OpenToRead(m_source.Fd(), file.Name.c_str());
        }
    }
    if (!file.Fd.Valid()) {
        if (errno == EWOULDBLOCK) {
            look.What = FileLook::Found::Left;
            look.Because = MoveReport::LeftBecause::InUse;
        } else if (errno != ENOENT && errno != ELOOP) { // gone, or replaced by a link meanwhile
            look.What = FileLook::Found::Failure;
            look.Why = StepFailed("open", "cannot open it", errno);
        }
        return false;
    }
    if (!StatOpen(file.Fd.Get(), file.Stat)) {
        look.What = FileLook::Found::Failure;
        look.Why = AttributesUnread(errno);
        return false;
    }
    return S_ISREG(file.Stat.st_mode);
}

FileLook Mover::LookAt(std::string name, EntryType type, bool mayFlush)
{
    FileLook look;
    look.Type = type;
    look.File.Name = std::move(name);
    SourceFile &file = look.File;
    // The folder entry's type spares a look at the file on the common path.
    if (type != EntryType::File && type != EntryType::Link && type != EntryType::Unknown)
        return look; // folders and special files are never moved
    if (std::optional<FailureReason> why = WhyNameRefused(file.Name)) {
        look.What = FileLook::Found::Failure;
        look.Why = std::move(*why);
        return look;
    }
    if (type != EntryType::File) {
        if (!StatAt(m_source.Fd(), file.Name.c_str(), file.Stat)) {
            if (errno != ENOENT) { // gone: another run moved it meanwhile
                look.What = FileLook::Found::Failure;
                look.Why = AttributesUnread(errno);
            }
            return look;
        }
        if (!S_ISREG(file.Stat.st_mode) && !S_ISLNK(file.Stat.st_mode))
            return look;
    }
    if (!S_ISLNK(file.Stat.st_mode) && !Open(file, mayFlush, look))
        return look;
    if (const std::optional<MoveReport::LeftBecause> waits = WaitsForAge(file.Stat)) {
        look.What = FileLook::Found::Left;
        look.Because = *waits;
        return look;
    }
    if (file.Fd.Valid() && !m_source.Claim(file)) {
        look.What = FileLook::Found::Left;
        look.Because = MoveReport::LeftBecause::InUse;
        return look;
    }
    look.What = FileLook::Found::Free;
    return look;
}

void Mover::Settle(FileLook &&look)
{
    if (look.What == FileLook::Found::Again)
        look = LookAt(std::move(look.File.Name), look.Type, true);
    SourceFile &file = look.File;
    switch (look.What) {
    case FileLook::Found::Nothing:
    case FileLook::Found::Again: // never after a look that may flush
        return;
    case FileLook::Found::Failure:
        m_report.Failed(file.Name, look.Why);
        return;
    case FileLook::Found::Left:
        m_report.Left(file.Name, look.Because);
        return;
    case FileLook::Found::Free:
        break;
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

// Files looked at in one go: two batches hold a descriptor for each of their
// files, within what the process may open beside the copies across file
// systems; and a writer that opens a file looked at waits, for its lease, no
// longer than until two batches have moved.
std::size_t FilesPerLook()
{
    constexpr std::size_t most = 1024;
    const std::optional<std::size_t> limit = RaisedDescriptorLimit();
    return limit ? std::clamp<std::size_t>(*limit / 8, 1, most) : most;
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
    std::vector<std::string> held; // by runs that ended early, given back once the listing is read
    bool listed = false;
    int listingError = 0;
    const std::size_t batchFiles = FilesPerLook();
    // The next files to look at, up to a batch of them, in the listing's order.
    const auto readBatch = [&](std::vector<FileLook> &batch) {
        batch.clear();
        const char *name = nullptr;
        EntryType type{};
        while (batch.size() < batchFiles && !listed) {
            if (!listing.Next(name, type)) {
                listed = true;
                listingError = errno;
                break;
            }
            if (IsHoldFolderName(name) || (type != EntryType::Folder && !IsTempName(name) && HeldName(name))) {
                if (!options.DryRun)
                    held.emplace_back(name);
            } else if (type != EntryType::Folder && !IsTempName(name) && matcher.Matches(name)) {
                batch.emplace_back();
                batch.back().File.Name = name;
                batch.back().Type = type;
            }
        }
    };
    std::vector<FileLook> batch, next;
    std::optional<LookAhead> ahead;
    readBatch(batch);
    if (mover.LooksAhead() && !listed) { // fewer files than a batch are not worth a second thread
        // Grown now, the table of descriptors need not grow while two threads share it.
        ReserveDescriptors(CrossFileSystemMove::MostDescriptors());
        mover.MovesOnThisThread();
        try {
            ahead.emplace(mover);
        } catch (const std::system_error &) {
            // No thread to be had: each file is looked at on this one, as without the look-ahead.
        }
    }
    if (ahead) {
        ahead->Begin(batch);
        ahead->Wait();
        while (!batch.empty()) {
            readBatch(next);
            ahead->Begin(next);
            for (FileLook &look : batch)
                mover.Settle(std::move(look));
            ahead->Wait();
            std::swap(batch, next);
        }
    } else {
        for (; !batch.empty(); readBatch(batch))
            for (FileLook &look : batch)
                mover.Settle(mover.LookAt(std::move(look.File.Name), look.Type, true));
    }
    if (listingError != 0)
        report.RunFailed(StepFailed("source-unread", "cannot read the whole source folder", listingError));
    for (const std::string &leftName : held)
        for (const std::string &givenBack : mover.GiveBack(leftName))
            if (matcher.Matches(givenBack))
                mover.Move(givenBack.c_str(), EntryType::Unknown);
    mover.Finish();
    report.Finished();
    return report.AnyFailed() ? MoverSomeFailed : MoverAllMoved;
}
