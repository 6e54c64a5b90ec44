#pragma once

#include "move-tool/FailureReason.h"
#include "move-tool/FileDescriptor.h"
#include "move-tool/FileStatus.h"

#include <cstddef>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// What the mover asks of the operating system, as one thin layer: the moving
// logic calls these and nothing below them, so that another system needs
// another SystemCalls.cpp and no change above it. (Copying a file's bytes and
// attributes, FileCopy, and telling whether a file is being written, InUse,
// are whole mechanisms of their own behind their own headers.)
//
// Errors: a call that fails returns false, -1, an invalid descriptor or an
// empty value, and leaves the reason in errno, so that callers can tell
// "gone" (ENOENT) from "taken" (EEXIST) from a real failure and name it with
// StepFailed (FailureReason.h), which ErrorWords below gives the system's text.

// True when error says that the file system has no locks, rather than that a lock is held.
bool LocksUnsupported(int error);

// Why a file of this name is not to be moved on this system; none when it may be.
std::optional<FailureReason> WhyNameRefused(std::string_view name);

// --- Opening ---------------------------------------------------------------

// A folder given by its path; a link to a folder is followed.
FileDescriptor OpenFolder(const std::string &path);
// The folder name in dir; a link is not followed.
FileDescriptor OpenFolderIn(int dir, const char *name);
// The file or link name in dir, for reading: a link is not followed, and a
// writer's lease does not hold the call up (EWOULDBLOCK instead).
FileDescriptor OpenToRead(int dir, const char *name);
// A new file name in dir, readable and writable by the user alone; EEXIST when the name is taken.
FileDescriptor CreateNewFile(int dir, const char *name);
// A new file in dir that has no name yet, readable and writable by the user
// alone: it is gone when it is closed unnamed. EOPNOTSUPP, EISDIR or EINVAL
// (see UnnamedFilesUnsupported) where the file system or the system makes none.
FileDescriptor CreateUnnamedFile(int dir);
bool UnnamedFilesUnsupported(int error);
// Gives the file of CreateUnnamedFile its name in dir; EEXIST when the name
// is taken, which it never replaces.
bool NameUnnamedFile(int fd, int dir, const char *name);
// The name in dir, made readable and writable by the user alone if it is missing; a link is not followed.
FileDescriptor OpenOrCreateFile(int dir, const char *name);
// The user's private runtime folder, where the movers keep their lock files
// and the program its socket: a folder of the user's that no one else may
// enter, in a place where no one else can make it first where the user's
// home can hold it, the same for every process of the user whatever its
// environment says.
struct RuntimeFolder {
    FileDescriptor Fd;      // invalid when the folder cannot be had
    std::string Path;       // the folder, or the one on the way to it that stood in the way
    std::string OtherOwner; // the user who owns that folder, when it is not this user
    std::string Problem;    // else what is wrong with it
};
RuntimeFolder OpenRuntimeFolder();
// Another descriptor of the same open file or folder.
FileDescriptor Duplicate(int fd);
// True when fd is an open descriptor of this process.
bool IsOpenDescriptor(int fd);
// How many descriptors the process may hold open, raised first as far as it
// may be raised; nothing when there is no limit.
std::optional<std::size_t> RaisedDescriptorLimit();
// Makes room in the process's table of descriptors for count of them at
// once, so that it need not grow later. A table shared by several threads
// grows only after every thread has left the old one, which takes the kernel
// tens of milliseconds each time it doubles: grown before a second thread
// starts, it costs nothing then.
void ReserveDescriptors(std::size_t count);
// Whether the files of a move within one file system are looked at (opened,
// leased) on a second thread ahead of their renames: where that was measured
// to pay. Elsewhere each file is looked at just before it moves.
bool LookAheadPays();

// --- Looking ---------------------------------------------------------------

// The attributes of the name in dir itself (a link is not followed).
bool StatAt(int dir, const char *name, FileStatus &status);
bool StatOpen(int fd, FileStatus &status);
// True when dir has an entry of that name (a dangling link counts).
bool NameExists(int dir, const char *name);
// True when the mover's user may add and remove names in the open folder.
bool MayChangeFolder(int dir);
// The longest name the folder's file system takes.
std::optional<std::size_t> LongestName(int dir);
// The text of the symbolic link name in dir; empty when it cannot be read.
std::string ReadLink(int dir, const char *name);
// True when the open file or folder may not be changed or only be added to.
bool ImmutableOrAppendOnly(int fd);
// True when both open files hold the same bytes.
bool SameContent(int a, int b);
uid_t MoverUser();
gid_t MoverGroup();
timespec WallClock();

// --- Listing ---------------------------------------------------------------

enum class EntryType { File, Link, Folder, Other, Unknown };

// The names of an open folder, read on a descriptor of its own.
class FolderListing {
public:
    explicit FolderListing(int folder);
    ~FolderListing();
    FolderListing(const FolderListing &) = delete;
    FolderListing &operator=(const FolderListing &) = delete;

    // False, with errno, when the listing could not be begun.
    bool Valid() const { return m_reading != nullptr; }
    // The next entry; false at the end, or on an error, which leaves errno other than 0.
    bool Next(const char *&name, EntryType &type);

private:
    struct Reading;
    std::unique_ptr<Reading> m_reading;
};

// --- Changing --------------------------------------------------------------

// A rename that never replaces. File systems without the flag get a hard
// link, which never replaces either, and the removal of the old name; when
// that removal fails the link is taken back. Where that fails too, the file
// has both names and *bothNames, when given, is set.
int RenameNoReplace(int fromDir, const char *from, int toDir, const char *to, bool *bothNames = nullptr);
// Renames from in fromDir to to in toDir, on one file system, to being a new
// name of the mover's own that no one else makes: it never replaces a file
// there, and where the file system has no rename that refuses to, renames
// once a look found it free. Unlike RenameNoReplace, it never removes from by
// name on its own, so a file renamed over from meanwhile stays.
int RenameToOwnName(int fromDir, const char *from, int toDir, const char *to);
bool RemoveName(int dir, const char *name);
// A new folder name in dir that the user alone may enter; EEXIST when the name is taken.
bool MakeFolder(int dir, const char *name);
// Removes the empty folder name in dir.
bool RemoveFolder(int dir, const char *name);
// A new symbolic link name in dir holding text; EEXIST when the name is taken.
bool MakeSymbolicLink(const std::string &text, int dir, const char *name);
bool SetOwner(int fd, uid_t user, gid_t group);
bool SetMode(int fd, mode_t mode);
// Gives an open file, or a link itself, the access and modification times of like.
bool SetTimes(int fd, const FileStatus &like);
bool SetLinkTimes(int dir, const char *name, const FileStatus &like);

// --- Flushing --------------------------------------------------------------

// The file's bytes, or the folder's names, on disk.
bool FlushToDisk(int fd);
// All that was written to the file system that holds fd on disk.
bool FlushFileSystem(int fd);

// --- Locks -----------------------------------------------------------------

// An exclusive lock of the open file or folder, without waiting: EWOULDBLOCK
// when another holds it, see LocksUnsupported for a file system without locks.
bool TryLock(int fd);
void Unlock(int fd);

// The process that holds the lock of the open file; Pid 0 when it cannot be told.
struct LockOwner {
    pid_t Pid = 0;
    std::string Program;
};
LockOwner LockHolder(int fd);

// --- The process -----------------------------------------------------------

// A reader that has gone makes writes fail with EPIPE instead of ending the process.
void IgnoreBrokenPipes();
// Writes all of data to fd; false, with errno, when it could not.
bool WriteAll(int fd, std::string_view data);
