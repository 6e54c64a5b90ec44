#include "move-tool/TargetNames.h"

#include "move-tool/MoveReport.h"
#include "move-tool/NumberedName.h"
#include "move-tool/SourceFolder.h"
#include "move-tool/SystemCalls.h"

#include <cerrno>

namespace {

// Numbered names tried for one file before it is left where it is.
constexpr unsigned MaxNumberedNames = 100000;

} // namespace

FailureReason TargetFileUnread(int error)
{
    return StepFailed("read-target-file", "cannot read the file of that name in the target folder", error);
}

TargetNames::TargetNames(int targetDir, SourceFolder &source, bool foldersHeld, const MoveOptions &options,
                         MoveReport &report)
    : m_targetDir(targetDir), m_source(source), m_foldersHeld(foldersHeld), m_options(options), m_report(report)
{
    if (const std::optional<std::size_t> nameMax = LongestName(targetDir))
        m_nameMax = *nameMax;
}

// True when the target's file called targetName is this very file (a hard
// link), or, owned by the file's owner, the same link or the same bytes;
// targetFd is then the file compared. A copy of another owner's is never the
// file's: that owner may change or remove it once the file has gone.
bool TargetNames::SameAsTarget(const SourceFile &file, const std::string &targetName, const FileStatus &targetStat,
                               FileDescriptor &targetFd) const
{
    if (SameInode(file.Stat, targetStat))
        return true;
    if (targetStat.st_uid != file.Stat.st_uid)
        return false;
    if (S_ISLNK(file.Stat.st_mode) && S_ISLNK(targetStat.st_mode))
        return ReadLink(m_source.Fd(), file.Name.c_str()) == ReadLink(m_targetDir, targetName.c_str());
    if (!S_ISREG(file.Stat.st_mode) || !S_ISREG(targetStat.st_mode) || !file.Fd.Valid())
        return false;
    targetFd = OpenToRead(m_targetDir, targetName.c_str());
    return targetFd.Valid() && SameContent(file.Fd.Get(), targetFd.Get());
}

TargetNames::Clash TargetNames::SettleIfSame(SourceFile &file, const std::string &targetName)
{
    const char *name = file.Name.c_str();
    FileStatus targetStat{};
    if (!StatAt(m_targetDir, targetName.c_str(), targetStat)) {
        if (errno == ENOENT)
            return Clash::Gone;
        m_report.Failed(name, TargetFileUnread(errno));
        return Clash::Settled;
    }
    FileDescriptor targetFd;
    if (!SameAsTarget(file, targetName, targetStat, targetFd))
        return Clash::Different;
    // While the folders are not held, a mover crossing this one could be
    // removing that copy for this very file: both stay, and no third is made.
    if (!m_foldersHeld) {
        m_report.Failed(name, StepFailed("identical-in-target",
                                         "an identical file of that name is in the target folder; it stays while "
                                         "another mover may be working in these folders"));
        return Clash::Settled;
    }
    if (m_options.DryRun) {
        m_report.Moved(name, file.Stat.st_size, targetName); // a run removes the source that is already there
        return Clash::Settled;
    }
    // A copy there must be on disk before the last other copy goes.
    if (targetFd.Valid() && (!FlushToDisk(targetFd.Get()) || !FlushToDisk(m_targetDir))) {
        m_report.Clash(name);
        return Clash::Settled;
    }
    // A version saved over the name meanwhile stays, which Remove tells; the one copied has left all the same.
    switch (m_source.Remove(file)) {
    case SourceFolder::Removal::Removed:
    case SourceFolder::Removal::Replaced:
        m_report.Moved(name, file.Stat.st_size, targetName);
        break;
    case SourceFolder::Removal::InUse:
        m_report.Left(name, MoveReport::LeftBecause::InUse);
        break;
    case SourceFolder::Removal::Taken:
    case SourceFolder::Removal::Changed:
    case SourceFolder::Removal::Failed:
        break;
    }
    return Clash::Settled;
}

TargetNames::Placed TargetNames::PlaceInTarget(SourceFile &file, std::string &targetName, const Place &place)
{
    targetName = file.Name;
    for (unsigned number = 1, attempt = 0; attempt < MaxNumberedNames; ++attempt) {
        if (place(targetName.c_str()) == 0)
            return Placed::Yes;
        if (errno != EEXIST)
            return Placed::No;
        switch (SettleIfSame(file, targetName)) {
        case Clash::Settled:
            return Placed::Settled;
        case Clash::Gone:
            continue; // freed meanwhile: the same name again
        case Clash::Different:
            break;
        }
        if (!m_options.KeepBoth) {
            m_report.Clash(file.Name);
            return Placed::Settled;
        }
        targetName = NumberedName(file.Name, ++number, m_nameMax);
    }
    m_report.Failed(file.Name, StepFailed("no-numbered-name", "no free numbered name is left for it in the target folder"));
    return Placed::Settled;
}
