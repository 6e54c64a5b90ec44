#include "move-tool/SourceFolder.h"

#include "move-tool/MoveReport.h"
#include "move-tool/NumberedName.h"
#include "move-tool/SystemCalls.h"
#include "move-tool/TempName.h"

#include <cerrno>
#include <climits>

namespace {

constexpr ReasonName RemoveSource = "remove-source";
constexpr std::string_view RemoveSourceWords = "it cannot be removed from the source folder";
// Hold names and numbered names tried for one file before it is left where it is.
constexpr unsigned MaxAttempts = 100;

FailureReason KeptAs(const std::string &name, const std::string &keptAs)
{
    std::string words = PrintableName(name);
    words.insert(0, 1, '\'');
    words.append("' changed in the source folder as it was moved; the version that was not moved is kept as '")
        .append(PrintableName(keptAs))
        .append("'");
    return {std::move(words), Coded("source-kept-as", {name, keptAs})};
}

} // namespace

FailureReason NotRemovedFromSource(int error)
{
    return StepFailed(RemoveSource, RemoveSourceWords, error);
}

SourceFolder::SourceFolder(int dir, const FileStatus &dirStat, MoveReport &report)
    : m_dir(dir), m_dirStat(dirStat), m_report(report), m_nameMax(LongestName(dir).value_or(NAME_MAX)),
      m_random(std::random_device{}())
{
}

SourceFolder::~SourceFolder()
{
    // What is still in one stays for the next run, which gives it back.
    for (const std::string &folder : m_foldersLeft)
        RemoveFolder(m_dir, folder.c_str());
}

bool SourceFolder::Claim(SourceFile &file)
{
    file.BreaksBeforeLease = InUse::BreaksSoFar();
    switch (InUse::TakeReadLease(file.Fd.Get())) {
    case InUse::Lease::Held:
        file.Leased = true;
        if (m_askingThread)
            InUse::SendBreaksTo(file.Fd.Get(), *m_askingThread);
        return true;
    case InUse::Lease::InUse:
        return false;
    case InUse::Lease::Unavailable:
        break;
    }
    const std::lock_guard lock(m_writersLock);
    if (!m_writers.Done())
        m_writers.Refresh(file.Stat.st_dev);
    return !m_writers.IsWritten(file.Stat.st_ino);
}

bool SourceFolder::StillFree(const SourceFile &file) const
{
    if (!file.Fd.Valid())
        return true; // a symbolic link
    if (file.Leased)
        return !InUse::LeaseBroken(file.Fd.Get(), file.BreaksBeforeLease);
    const std::lock_guard lock(m_writersLock);
    return !m_writers.IsWritten(file.Stat.st_ino);
}

void SourceFolder::RefreshWriters()
{
    const std::lock_guard lock(m_writersLock);
    m_writers.Refresh(m_dirStat.st_dev);
}

bool SourceFolder::Unchanged(const SourceFile &file) const
{
    FileStatus now{};
    if (!StatAt(m_dir, file.Name.c_str(), now) || !SameInode(now, file.Stat))
        return false;
    // Writing in place keeps the inode, so size and modification time must match too.
    return now.st_size == file.Stat.st_size && SameTimestamp(now.st_mtim, file.Stat.st_mtim);
}

std::optional<FailureReason> SourceFolder::WhyNotRemovable(const SourceFile &file)
{
    // The folder is examined once for all files. An empty m_folderProblem also means that nothing
    // is wrong, hence the separate flag.
    if (!m_askedFolder) {
        m_askedFolder = true;
        if (!MayChangeFolder(m_dir))
            m_folderProblem = NotRemovedFromSource(errno);
        else if (ImmutableOrAppendOnly(m_dir))
            m_folderProblem = StepFailed(RemoveSource, RemoveSourceWords, "folder-immutable",
                                         "the folder is immutable or append-only");
    }
    if (m_folderProblem)
        return m_folderProblem;
    if (file.Fd.Valid() && ImmutableOrAppendOnly(file.Fd.Get()))
        return StepFailed(RemoveSource, RemoveSourceWords, "file-immutable", "the file is immutable or append-only");
    const uid_t user = MoverUser();
    // In a sticky folder, user 1000 cannot remove a file of user 1001 unless the folder is user
    // 1000's own; user 0 can.
    if ((m_dirStat.st_mode & S_ISVTX) != 0 && user != 0 && user != file.Stat.st_uid && user != m_dirStat.st_uid)
        return StepFailed(RemoveSource, RemoveSourceWords, "folder-owner-only",
                          "the folder lets only a file's owner remove it");
    return std::nullopt;
}

// The name is taken away first, under a hold name of the mover's own or into
// a hold folder, and what it held is removed only once it is found to be the
// file looked at, as it was then: a file saved over the name meanwhile
// (written beside it and renamed over it, as editors save) is the one taken,
// and gets its name back.
SourceFolder::Removal SourceFolder::Remove(const SourceFile &file)
{
    if (!StillFree(file))
        return Removal::InUse;
    // The change time is read before the name is taken, which changes it.
    FileStatus opened = file.Stat;
    if (file.Fd.Valid() && !StatOpen(file.Fd.Get(), opened)) {
        m_report.Failed(file.Name, NotRemovedFromSource(errno));
        return Removal::Failed;
    }
    Held held;
    if (!TakeName(file.Name, held)) {
        if (errno == ENOENT)
            return Removal::Taken;
        m_report.Failed(file.Name, NotRemovedFromSource(errno));
        return Removal::Failed;
    }
    const int dir = held.Dir(m_dir);
    Removal removal = Removal::Removed;
    FileStatus now{};
    if (!StatAt(dir, held.Name.c_str(), now) || !SameInode(now, file.Stat))
        removal = Removal::Replaced;
    // Its change time is the one read before the name was taken.
    else if (now.st_size != file.Stat.st_size || !SameTimestamp(now.st_mtim, file.Stat.st_mtim) ||
             !SameTimestamp(opened.st_ctim, file.Stat.st_ctim))
        removal = Removal::Changed;
    // A writer that opened the file by its name before the name was taken
    // writes to it once the lease is let go: removed now, what it writes
    // would be lost. Its open waits for the lease, which tells of it.
    else if (!StillFree(file))
        removal = Removal::InUse;
    else if (!RemoveName(dir, held.Name.c_str())) {
        m_report.Failed(file.Name, NotRemovedFromSource(errno));
        removal = Removal::Failed;
    }
    // A version put back under its own name is told too: the run moved the one before it.
    if (removal != Removal::Removed && PutBack(file.Name, held) == file.Name && removal == Removal::Replaced)
        m_report.Notice(KeptAs(file.Name, file.Name));
    Release(held);
    return removal;
}

std::vector<std::string> SourceFolder::GiveBack(const std::string &leftName)
{
    std::vector<std::string> given;
    if (const std::optional<std::string> name = HeldName(leftName)) {
        if (std::optional<std::string> back = PutBack(*name, Held{{}, {}, leftName}))
            given.push_back(std::move(*back));
        return given;
    }
    Held held{OpenFolderIn(m_dir, leftName.c_str()), leftName, {}};
    if (!held.Folder.Valid())
        return given;
    std::vector<std::string> names; // all read before any is renamed
    FolderListing listing(held.Folder.Get());
    const char *name = nullptr;
    EntryType type{};
    while (listing.Valid() && listing.Next(name, type))
        if (type != EntryType::Folder && std::string_view(name) != "." && std::string_view(name) != "..")
            names.emplace_back(name);
    for (std::string &heldName : names) {
        held.Name = std::move(heldName);
        if (std::optional<std::string> back = PutBack(held.Name, held))
            given.push_back(std::move(*back));
    }
    Release(held);
    return given;
}

// Renames the file of that name to a new hold name, or into a new hold
// folder where the folder takes no name that long.
bool SourceFolder::TakeName(const std::string &name, Held &held)
{
    for (unsigned attempt = 0; attempt < MaxAttempts; ++attempt) {
        const std::optional<std::string> hold = MakeHoldName(name, static_cast<std::uint32_t>(m_random()), m_nameMax);
        if (!hold)
            return TakeIntoFolder(name, held);
        if (RenameToOwnName(m_dir, name.c_str(), m_dir, hold->c_str()) == 0) {
            held.Name = *hold;
            return true;
        }
        if (errno == ENAMETOOLONG) // a limit the file system did not tell
            return TakeIntoFolder(name, held);
        if (errno != EEXIST)
            return false;
    }
    return false;
}

// Renames the file of that name, under that name, into a new hold folder.
bool SourceFolder::TakeIntoFolder(const std::string &name, Held &held)
{
    for (unsigned attempt = 0; attempt < MaxAttempts; ++attempt) {
        held.FolderName = MakeHoldFolderName(static_cast<std::uint32_t>(m_random()));
        if (MakeFolder(m_dir, held.FolderName.c_str()))
            break;
        if (errno != EEXIST || attempt + 1 == MaxAttempts)
            return false;
    }
    held.Folder = OpenFolderIn(m_dir, held.FolderName.c_str());
    held.Name = name;
    if (held.Folder.Valid() && RenameToOwnName(m_dir, name.c_str(), held.Folder.Get(), name.c_str()) == 0)
        return true;
    const int error = errno;
    Release(held);
    errno = error;
    return false;
}

// Gives what is held the name it had, or, where a file has that name again,
// the first free numbered one, and tells so; where neither can be had it
// stays held, which the run tells. The name it is given back; none where it
// stays held or has gone meanwhile.
std::optional<std::string> SourceFolder::PutBack(const std::string &name, const Held &held)
{
    const int dir = held.Dir(m_dir);
    std::string given = name;
    for (unsigned number = 2; RenameNoReplace(dir, held.Name.c_str(), m_dir, given.c_str()) != 0; ++number) {
        if (errno == ENOENT)
            return std::nullopt; // another run has given it back
        if (errno != EEXIST || number > MaxAttempts) {
            m_report.Notice(KeptAs(name, held.Folder.Valid() ? held.FolderName + '/' + held.Name : held.Name));
            return std::nullopt;
        }
        given = NumberedName(name, number, m_nameMax);
    }
    if (given != name)
        m_report.Notice(KeptAs(name, given));
    return given;
}

// Removes a hold folder once it holds nothing; one that still holds a file stays for the next run.
void SourceFolder::Release(const Held &held)
{
    if (!held.FolderName.empty() && !RemoveFolder(m_dir, held.FolderName.c_str()))
        m_foldersLeft.push_back(held.FolderName);
}
