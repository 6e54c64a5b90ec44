/*
 * Decides whether a source file is free of writers and whether it can leave the folder, and
 * removes it. Claim settles which evidence counts for a file, its lease or the shared writer scan,
 * and StillFree later asks the same one. Unchanged and Remove look the name up again and compare
 * it with the status kept in the SourceFile.
 */
#include "move-tool/SourceFolder.h"

#include "move-tool/MoveReport.h"
#include "move-tool/SystemCalls.h"

#include <cerrno>

namespace {

constexpr ReasonName RemoveSource = "remove-source";
constexpr std::string_view RemoveSourceWords = "it cannot be removed from the source folder";

} // namespace

FailureReason NotRemovedFromSource(int error)
{
    return StepFailed(RemoveSource, RemoveSourceWords, error);
}

bool SourceFolder::Claim(SourceFile &file)
{
    switch (InUse::TakeReadLease(file.Fd.Get())) {
    case InUse::Lease::Held:
        file.Leased = true;
        return true;
    case InUse::Lease::InUse:
        return false;
    case InUse::Lease::Unavailable:
        break;
    }
    // IsWritten is given an inode number alone, so the scan has to cover this file's device.
    if (!m_writers.Done())
        m_writers.Refresh(file.Stat.st_dev);
    return !m_writers.IsWritten(file.Stat.st_ino);
}

bool SourceFolder::StillFree(const SourceFile &file) const
{
    if (!file.Fd.Valid())
        return true; // a symbolic link
    return file.Leased ? !InUse::LeaseBroken(file.Fd.Get()) : !m_writers.IsWritten(file.Stat.st_ino);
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

SourceFolder::Removal SourceFolder::Remove(const SourceFile &file)
{
    FileStatus now{};
    if (!StatAt(m_dir, file.Name.c_str(), now) || !SameInode(now, file.Stat))
        return Removal::Taken;
    if (RemoveName(m_dir, file.Name.c_str()))
        return Removal::Removed;
    // The name can vanish between the look and the removal; that counts as taken and is not
    // reported.
    if (errno == ENOENT)
        return Removal::Taken;
    m_report.Failed(file.Name, NotRemovedFromSource(errno));
    return Removal::Failed;
}
