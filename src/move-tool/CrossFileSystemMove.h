#pragma once

#include "move-tool/FileDescriptor.h"
#include "move-tool/FileStatus.h"
#include "move-tool/SourceFolder.h"

#include <cstddef>
#include <random>
#include <string>
#include <vector>

class MoveReport;
class TargetNames;

// A file's move to another file system: it is copied to a file in the target
// folder that has no name yet (or, where the file system cannot make one, a
// hidden temporary name), flushed, checked against changes to the source,
// published under its name, and only then is the source removed. Copies wait
// in a batch that shares one flush of the target file system; the sources of
// a batch go once the next flush has put the names it was published under on
// disk too.
class CrossFileSystemMove {
public:
    CrossFileSystemMove(int targetDir, SourceFolder &source, TargetNames &names, MoveReport &report);
    CrossFileSystemMove(const CrossFileSystemMove &) = delete;
    // The most descriptors a run may hold open at once, its batch's and the others together.
    static std::size_t MostDescriptors();
    CrossFileSystemMove &operator=(const CrossFileSystemMove &) = delete;

    // Removes the temporary files that runs which ended early left behind.
    // targetLocked: no other mover is at work in the target folder.
    void RemoveStaleTemps(bool targetLocked) const;
    // Copies a file that is free to go, or settles it where the target has its name already.
    void Move(SourceFile &&file);
    // Publishes the waiting copies and removes the sources of all published ones.
    void Flush();
    bool Waiting() const { return !m_batch.empty() || !m_published.empty(); }

private:
    // One file copied to a temporary name and waiting for the batch's flush.
    struct PendingCopy {
        SourceFile Source;
        std::string TempName; // empty for an unnamed copy and a symbolic link, which is made at publishing
        std::string LinkText;
        FileDescriptor Temp;
        std::string TargetName; // its name in the target folder: its own, or a numbered one
        FileStatus Published{}; // the file under that name, once published
    };

    bool CopyInto(PendingCopy &copy);
    bool CreateTemp(PendingCopy &copy);
    FileDescriptor CreateNamedTemp(PendingCopy &copy);
    void DiscardTemp(PendingCopy &copy) const;
    void AddToBatch(PendingCopy &&copy, off_t bytes);
    void PublishBatch();
    void FinishPublished();
    void WithdrawPublished(int error);
    bool Publish(PendingCopy &copy);
    void Withdraw(const PendingCopy &copy) const;
    void FinishMove(PendingCopy &copy);

    int m_targetDir;
    SourceFolder &m_source;
    TargetNames &m_names;
    MoveReport &m_report;
    std::mt19937 m_random;
    std::size_t m_batchFiles;
    std::vector<PendingCopy> m_batch;
    std::vector<PendingCopy> m_published; // named in the target, names not yet known to be on disk
    off_t m_batchBytes = 0;
    bool m_useCopyRange = true;
    bool m_unnamedCopies = true; // until the target's file system turns them down
    bool m_toldAttributesNotHeld = false;
    bool m_toldLinkTimesNotKept = false;
    std::vector<char> m_buffer;
};
