#pragma once

#include "move-tool/FailureReason.h"
#include "move-tool/FileDescriptor.h"
#include "move-tool/FileStatus.h"
#include "move-tool/InUseCheck.h"

#include <cstddef>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <vector>

class MoveReport;

// Why a file cannot leave the source folder: the system's error.
FailureReason NotRemovedFromSource(int error);

// A file of the source folder on its way, from the look at it to its removal.
struct SourceFile {
    std::string Name;
    FileStatus Stat{};
    FileDescriptor Fd;   // read-only, carrying the lease; not for symbolic links
    bool Leased = false; // otherwise WriterScan vouches for it
    InUse::BreakCount BreaksBeforeLease = 0;
};

// The source folder's side of a move: whether a file is free of writers, and
// whether and how it leaves the folder once it is in the target.
class SourceFolder {
public:
    SourceFolder(int dir, const FileStatus &dirStat, MoveReport &report);
    ~SourceFolder();
    SourceFolder(const SourceFolder &) = delete;
    SourceFolder &operator=(const SourceFolder &) = delete;

    int Fd() const { return m_dir; }
    const FileStatus &Stat() const { return m_dirStat; }

    // Makes sure no writer has the file open, and that any later writer will be noticed.
    bool Claim(SourceFile &file);
    // Files claimed from now on are asked about by StillFree on this thread, whichever claims them.
    void AskedOn(InUse::Thread thread) { m_askingThread = thread; }
    // True while no writer has opened a claimed file.
    bool StillFree(const SourceFile &file) const;
    // Looks again for writers of the files that no lease guards.
    void RefreshWriters();
    // True when the folder's entry is still the file looked at, of the same size and modification time.
    bool Unchanged(const SourceFile &file) const;
    // Why removing the file will fail, asked before copying it, so a file that
    // cannot leave the source folder is not copied again every run; none when it will not.
    std::optional<FailureReason> WhyNotRemovable(const SourceFile &file);

    enum class Removal {
        Removed,
        Taken,    // another run has taken it meanwhile
        Replaced, // a file saved over its name meanwhile took its place, and stays, which the run tells
        Changed,  // it is no longer as it was looked at, and stays
        InUse,    // a writer has opened it since it was claimed, and it stays
        Failed    // reported
    };
    // Removes the very file that was looked at, as it was then; a new file
    // of that name stays, and so does the file when it has changed since or
    // a writer has opened it.
    Removal Remove(const SourceFile &file);
    // Gives the files that a run which ended early left under a hold name or
    // in a hold folder (TempName.h) their names back, and removes the folder;
    // the names given back.
    std::vector<std::string> GiveBack(const std::string &leftName);

private:
    // Where a file whose name was taken is held: under a hold name in the
    // source folder, or under its own name in a hold folder there.
    struct Held {
        FileDescriptor Folder; // of a hold folder
        std::string FolderName;
        std::string Name;
        int Dir(int source) const { return Folder.Valid() ? Folder.Get() : source; }
    };
    bool TakeName(const std::string &name, Held &held);
    bool TakeIntoFolder(const std::string &name, Held &held);
    std::optional<std::string> PutBack(const std::string &name, const Held &held);
    void Release(const Held &held);

    int m_dir;
    FileStatus m_dirStat;
    MoveReport &m_report;
    WriterScan m_writers;
    // Files are claimed on one thread while others are moved on another.
    mutable std::mutex m_writersLock;
    std::optional<InUse::Thread> m_askingThread;  // where not the claiming one
    std::optional<FailureReason> m_folderProblem; // why nothing can leave the folder, once asked
    bool m_askedFolder = false;
    std::size_t m_nameMax;
    std::mt19937 m_random;
    // Hold folders that still held a removed file while a descriptor of it
    // was open (on Windows its name goes with the last handle): removed at the end.
    std::vector<std::string> m_foldersLeft;
};
