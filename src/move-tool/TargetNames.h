#pragma once

#include "move-tool/FailureReason.h"
#include "move-tool/FileDescriptor.h"
#include "move-tool/FileMover.h"
#include "move-tool/FileStatus.h"

#include <climits>
#include <cstddef>
#include <functional>
#include <string>

class MoveReport;
class SourceFolder;
struct SourceFile;

// Why a file's clash could not be looked at: the system's error.
FailureReason TargetFileUnread(int error);

// The name a file gets in the target folder. A name free there is the file's
// own; a name that holds the file or a copy of it already settles the move
// (while the folders are not held, the file stays, told as identical); a
// different file keeps its name, and the arriving file stays in the source
// folder or, where the task keeps both, goes under the first free numbered name.
class TargetNames {
public:
    // foldersHeld: no other mover of this machine works in either folder, so a
    // copy in the target cannot be one that another mover is about to remove.
    TargetNames(int targetDir, SourceFolder &source, bool foldersHeld, const MoveOptions &options, MoveReport &report);

    // Where a file was to go in the target folder.
    enum class Placed {
        Yes,     // it is there under the name given
        Settled, // the name holds it or a copy already (the move is done), or it stays: reported
        No,      // the attempt failed; errno says why
    };
    // What the target's file of the file's name is to it.
    enum class Clash { Settled, Different, Gone };

    // Puts a file at name, failing with EEXIST where the name is taken; 0 or -1 and errno.
    using Place = std::function<int(const char *name)>;

    // Gives the file its name in the target folder by place; targetName is the name it got.
    Placed PlaceInTarget(SourceFile &file, std::string &targetName, const Place &place);
    // The target folder has a file called targetName. When it is the same
    // file or a copy of it (a move that was cut short after publishing), the
    // source is removed and the move is done.
    Clash SettleIfSame(SourceFile &file, const std::string &targetName);
    // A different file of the same name: the arriving file goes under a numbered name rather than stay.
    bool KeepsBoth() const { return m_options.KeepBoth; }

private:
    bool SameAsTarget(const SourceFile &file, const std::string &targetName, const FileStatus &targetStat,
                      FileDescriptor &targetFd) const;

    int m_targetDir;
    SourceFolder &m_source;
    bool m_foldersHeld;
    const MoveOptions &m_options;
    MoveReport &m_report;
    std::size_t m_nameMax = NAME_MAX;
};
