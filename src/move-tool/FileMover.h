#pragma once

#include "move-tool/MoverStatus.h"

#include <iosfwd>
#include <string>

class RecordSink;

struct MoveOptions {
    // Files changed less than this many seconds ago are left for a later run.
    long long MinAgeSeconds = 0;
    // Files whose change time is at or after this many nanoseconds since the
    // epoch are left for a later run, whatever their age; none when 0.
    long long ChangedBeforeNanoseconds = 0;
    // Where per-file records go (docs/mover-records.md); -1 for nowhere.
    int RecordsFd = -1;
    // The closing "N file(s) moved." line and the notes on files left for later.
    bool CountLine = true;
    // Takes each record as well: the history; none when null.
    RecordSink *History = nullptr;
    // Decides each file as a run would, and reports what would become of it, touching nothing.
    bool DryRun = false;
    // A file whose name a different file has in the target folder moves under
    // the first free numbered name ("name (2).ext") instead of staying.
    bool KeepBoth = false;
    // How long to wait for a folder that another mover holds before the run is given up.
    long long FolderWaitSeconds = 60;
};

// Moves the files of source that match pattern into target, never replacing a
// file there. Regular files and symbolic links move; folders and special files
// stay, as do files that another program holds open for writing. Within one
// file system a file moves by an atomic rename; across file systems it is
// copied to a hidden temporary name in target, flushed, checked against
// changes to the source, published under its name, and only then is the
// source removed. A file whose name a different file has in target stays in
// source, or, with KeepBoth, moves under a free numbered name. Reports each
// file it could not move on err and the count on out.
int MoveMatchingFiles(const std::string &source, const std::string &pattern, const std::string &target, std::ostream &out,
                      std::ostream &err, const MoveOptions &options = {});
