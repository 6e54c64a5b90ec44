#include "move-tool/CrossFileSystemMove.h"

#include "move-tool/FileCopy.h"
#include "move-tool/MoveReport.h"
#include "move-tool/SystemCalls.h"
#include "move-tool/TargetNames.h"
#include "move-tool/TempName.h"

#include <algorithm>
#include <cerrno>
#include <utility>

namespace {

// A batch of copies shares one flush of the target file system, which also
// puts the names of the batch before on disk: for small files the flushes
// are most of the cost, so a batch holds many.
constexpr std::size_t BatchFiles = 8192;
constexpr off_t BatchBytes = off_t{1} << 30;
// Descriptors kept free for the folders, the listing, the records and a clash check.
constexpr std::size_t ReservedDescriptors = 12;
constexpr std::size_t CopyBuffer = std::size_t{128} << 10;

FailureReason ChangedWhileCopied()
{
    return StepFailed("changed-while-copied", "it changed while it was being copied; it stays in the source folder");
}

// Each copy of a batch holds two descriptors, and one once published while
// the next batch fills: the batch is sized to what the process may open.
std::size_t FilesPerBatch()
{
    const std::optional<std::size_t> limit = RaisedDescriptorLimit();
    return limit ? std::clamp<std::size_t>((*limit - std::min(*limit, ReservedDescriptors)) / 3, 1, BatchFiles) : BatchFiles;
}

} // namespace

CrossFileSystemMove::CrossFileSystemMove(int targetDir, SourceFolder &source, TargetNames &names, MoveReport &report)
    : m_targetDir(targetDir), m_source(source), m_names(names), m_report(report), m_random(std::random_device{}()),
      m_batchFiles(FilesPerBatch()), m_buffer(CopyBuffer)
{
}

std::size_t CrossFileSystemMove::MostDescriptors()
{
    return ReservedDescriptors + 3 * FilesPerBatch();
}

void CrossFileSystemMove::RemoveStaleTemps(bool targetLocked) const
{
    FolderListing listing(m_targetDir);
    const char *name = nullptr;
    EntryType type{};
    while (listing.Next(name, type)) {
        if (!IsTempName(name))
            continue;
        // A copy in progress holds a lock on its temporary file; a dead run's
        // lock is gone. Where files cannot be locked, the folder's lock says
        // that no mover is at work there.
        const FileDescriptor fd = OpenToRead(m_targetDir, name);
        if (!fd.Valid())
            continue;
        const bool unused = TryLock(fd.Get()) || (LocksUnsupported(errno) && targetLocked);
        FileStatus opened{}, named{};
        if (unused && StatOpen(fd.Get(), opened) && StatAt(m_targetDir, name, named) && SameInode(opened, named))
            RemoveName(m_targetDir, name);
    }
}

void CrossFileSystemMove::Move(SourceFile &&file)
{
    // A clash is settled before copying where it can be; one that keeps
    // both is settled when the copy is published.
    if (NameExists(m_targetDir, file.Name.c_str())) {
        const TargetNames::Clash clash = m_names.SettleIfSame(file, file.Name);
        if (clash == TargetNames::Clash::Settled)
            return;
        if (clash == TargetNames::Clash::Different && !m_names.KeepsBoth()) {
            m_report.Clash(file.Name);
            return;
        }
    }
    if (const std::optional<FailureReason> problem = m_source.WhyNotRemovable(file)) {
        m_report.Failed(file.Name, *problem);
        return;
    }
    PendingCopy copy;
    copy.Source = std::move(file);
    const SourceFile &source = copy.Source;
    if (S_ISLNK(source.Stat.st_mode)) {
        copy.LinkText = ReadLink(m_source.Fd(), source.Name.c_str());
        if (copy.LinkText.empty())
            m_report.Failed(source.Name, StepFailed("read-link", "cannot read the link", errno));
        else
            AddToBatch(std::move(copy), 0);
        return;
    }
    if (!CreateTemp(copy)) {
        m_report.Failed(source.Name, StepFailed("temp-file", "cannot create a temporary file in the target folder", errno));
        return;
    }
    if (!CopyInto(copy)) {
        const int error = errno;
        DiscardTemp(copy);
        if (error == ECANCELED)
            m_report.Left(source.Name, MoveReport::LeftBecause::InUse);
        else if (error == ESTALE)
            m_report.Failed(source.Name, ChangedWhileCopied());
        else
            m_report.Failed(source.Name, StepFailed("copy", "cannot copy it into the target folder", error));
        return;
    }
    AddToBatch(std::move(copy), source.Stat.st_size);
}

// Copies bytes, owner, mode, extended attributes and times to the temporary file.
bool CrossFileSystemMove::CopyInto(PendingCopy &copy)
{
    const SourceFile &source = copy.Source;
    const int temp = copy.Temp.Get();
    if (!CopyFileData(source.Fd.Get(), temp, source.Stat.st_size, m_buffer, m_useCopyRange,
                      [&] { return m_source.StillFree(source); }))
        return false;
    mode_t mode = source.Stat.st_mode & 07777;
    const bool foreignOwner = source.Stat.st_uid != MoverUser() || source.Stat.st_gid != MoverGroup();
    if (foreignOwner && !SetOwner(temp, source.Stat.st_uid, source.Stat.st_gid)) {
        if (errno != EPERM)
            return false;
        // The copy stays the mover's user's: set-ID bits would then act for that user.
        mode &= static_cast<mode_t>(~(S_ISUID | S_ISGID | S_ISVTX));
    }
    if (!SetMode(temp, mode))
        return false;
    // After the mode, which would otherwise change the ACL's mask.
    const AttributesCopied attributes = CopyExtendedAttributes(source.Fd.Get(), temp);
    if (attributes == AttributesCopied::Failed)
        return false;
    if (attributes == AttributesCopied::NotHeld && !m_toldAttributesNotHeld) {
        m_toldAttributesNotHeld = true;
        m_report.Notice(StepFailed("attributes-not-held", "the target folder cannot hold extended attributes or ACLs; files "
                                                          "are moved without them"));
    }
    return SetTimes(temp, source.Stat);
}

// An unnamed copy leaves nothing behind when the run ends early, and spares
// the target folder a name to make, rename and look up for every file.
bool CrossFileSystemMove::CreateTemp(PendingCopy &copy)
{
    for (;;) {
        copy.TempName.clear();
        copy.Temp = m_unnamedCopies ? CreateUnnamedFile(m_targetDir) : CreateNamedTemp(copy);
        if (copy.Temp.Valid())
            return true;
        if ((errno == EMFILE || errno == ENFILE) && Waiting())
            Flush();
        else if (m_unnamedCopies && UnnamedFilesUnsupported(errno))
            m_unnamedCopies = false;
        else
            return false;
    }
}

FileDescriptor CrossFileSystemMove::CreateNamedTemp(PendingCopy &copy)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        copy.TempName = MakeTempName(static_cast<std::uint32_t>(m_random()));
        FileDescriptor fd = CreateNewFile(m_targetDir, copy.TempName.c_str());
        if (!fd.Valid()) {
            if (errno == EEXIST)
                continue;
            return fd;
        }
        // Locked before use. A cleaner that removed it before the lock is
        // noticed and a new name taken; where locks are missing it goes unlocked.
        if (!TryLock(fd.Get())) {
            if (errno == EWOULDBLOCK)
                continue; // a cleaner has it and removes it
            if (!LocksUnsupported(errno)) {
                const int error = errno;
                RemoveName(m_targetDir, copy.TempName.c_str());
                errno = error;
                return {};
            }
        }
        FileStatus opened{}, named{};
        if (!StatOpen(fd.Get(), opened) || !StatAt(m_targetDir, copy.TempName.c_str(), named) || !SameInode(opened, named))
            continue;
        return fd;
    }
    errno = EEXIST;
    return {};
}

void CrossFileSystemMove::DiscardTemp(PendingCopy &copy) const
{
    if (!copy.Temp.Valid())
        return;
    if (!copy.TempName.empty())
        RemoveName(m_targetDir, copy.TempName.c_str());
    copy.Temp = FileDescriptor();
}

void CrossFileSystemMove::AddToBatch(PendingCopy &&copy, off_t bytes)
{
    m_batch.push_back(std::move(copy));
    m_batchBytes += bytes;
    if (m_batch.size() >= m_batchFiles || m_batchBytes >= BatchBytes)
        PublishBatch();
}

void CrossFileSystemMove::Flush()
{
    PublishBatch();
    if (m_published.empty())
        return;
    // The new names reach the disk before any source is removed.
    if (!FlushToDisk(m_targetDir))
        WithdrawPublished(errno);
    else
        FinishPublished();
}

void CrossFileSystemMove::PublishBatch()
{
    if (m_batch.empty())
        return;
    std::vector<PendingCopy> batch = std::exchange(m_batch, {});
    m_batchBytes = 0;
    // Writers that opened an unleased file since the run looked keep it.
    if (std::any_of(batch.begin(), batch.end(), [](const PendingCopy &c) { return c.Source.Fd.Valid() && !c.Source.Leased; }))
        m_source.RefreshWriters();
    // The copies reach the disk before any of them is published, and with
    // them the names of those published before; a failed flush publishes none
    // of them and takes those back.
    const bool alone = batch.size() == 1 && batch.front().Temp.Valid() && m_published.empty();
    if (!(alone ? FlushToDisk(batch.front().Temp.Get()) : FlushFileSystem(m_targetDir))) {
        const int error = errno;
        WithdrawPublished(error);
        const FailureReason reason = StepFailed("flush-file", "cannot write it to the target folder's disk", error);
        for (PendingCopy &copy : batch) {
            DiscardTemp(copy);
            m_report.Failed(copy.Source.Name, reason);
        }
        return;
    }
    FinishPublished();
    for (PendingCopy &copy : batch) {
        if (Publish(copy)) {
            copy.Temp = FileDescriptor(); // named now: its descriptor is done with
            m_published.push_back(std::move(copy));
        }
    }
}

void CrossFileSystemMove::FinishPublished()
{
    for (PendingCopy &copy : std::exchange(m_published, {}))
        FinishMove(copy);
    m_report.Flush();
}

void CrossFileSystemMove::WithdrawPublished(int error)
{
    const FailureReason reason = StepFailed("flush-target", "cannot write the target folder to its disk", error);
    for (const PendingCopy &copy : std::exchange(m_published, {})) {
        Withdraw(copy);
        m_report.Failed(copy.Source.Name, reason);
    }
}

bool CrossFileSystemMove::Publish(PendingCopy &copy)
{
    SourceFile &source = copy.Source;
    const char *name = source.Name.c_str();
    if (!m_source.StillFree(source)) {
        DiscardTemp(copy);
        m_report.Left(name, MoveReport::LeftBecause::InUse);
        return false;
    }
    if (!m_source.Unchanged(source)) {
        DiscardTemp(copy);
        if (NameExists(m_source.Fd(), name))
            m_report.Failed(name, ChangedWhileCopied());
        return false;
    }
    const bool isLink = !copy.Temp.Valid();
    const auto place = [&](const char *to) {
        if (isLink)
            return MakeSymbolicLink(copy.LinkText, m_targetDir, to) ? 0 : -1;
        if (copy.TempName.empty())
            return NameUnnamedFile(copy.Temp.Get(), m_targetDir, to) ? 0 : -1;
        return RenameNoReplace(m_targetDir, copy.TempName.c_str(), m_targetDir, to);
    };
    const TargetNames::Placed placed = m_names.PlaceInTarget(source, copy.TargetName, place);
    if (placed == TargetNames::Placed::Yes) {
        const char *published = copy.TargetName.c_str();
        if (isLink) {
            if (!SetLinkTimes(m_targetDir, published, source.Stat) && !m_toldLinkTimesNotKept) {
                m_toldLinkTimesNotKept = true;
                FailureReason notice = StepFailed("link-times",
                                                  "cannot keep the times of symbolic links in the target folder", errno);
                notice.Words += "; links are moved without them";
                m_report.Notice(notice);
            }
        }
        return isLink ? StatAt(m_targetDir, published, copy.Published) : StatOpen(copy.Temp.Get(), copy.Published);
    }
    const int error = errno;
    DiscardTemp(copy);
    if (placed == TargetNames::Placed::No)
        m_report.Failed(name, StepFailed("publish", "cannot give it its name in the target folder", error));
    return false;
}

// Takes a published copy back, if the name still holds it; one that stays
// leaves the file in both folders, and the run says so.
void CrossFileSystemMove::Withdraw(const PendingCopy &copy) const
{
    FileStatus now{};
    if (StatAt(m_targetDir, copy.TargetName.c_str(), now) && SameInode(now, copy.Published) &&
        !RemoveName(m_targetDir, copy.TargetName.c_str()))
        m_report.InBoth(copy.Source.Name, copy.TargetName);
}

void CrossFileSystemMove::FinishMove(PendingCopy &copy)
{
    // A source that cannot be removed takes its published copy back, so the
    // file is not in both folders.
    switch (m_source.Remove(copy.Source)) {
    case SourceFolder::Removal::Removed:
    case SourceFolder::Removal::Replaced: // the copied version is gone from the source all the same
        break;
    case SourceFolder::Removal::Taken:
        return;
    case SourceFolder::Removal::Changed:
        Withdraw(copy);
        m_report.Failed(copy.Source.Name, ChangedWhileCopied());
        return;
    case SourceFolder::Removal::InUse:
        Withdraw(copy);
        m_report.Left(copy.Source.Name, MoveReport::LeftBecause::InUse);
        return;
    case SourceFolder::Removal::Failed:
        Withdraw(copy);
        return;
    }
    if (!m_source.StillFree(copy.Source)) {
        std::string text = PrintableName(copy.Source.Name);
        text.insert(0, 1, '\'');
        text.append("' was opened for writing just as it was moved; what was written then is only in the removed source");
        m_report.Notice({std::move(text), Coded("written-while-moved", {copy.Source.Name})});
    }
    m_report.Moved(copy.Source.Name, copy.Source.Stat.st_size, copy.TargetName);
}
