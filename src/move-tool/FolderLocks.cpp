#include "move-tool/FolderLocks.h"

#include "move-tool/SystemCalls.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/file.h>
#include <sys/sysmacros.h>
#include <thread>
#include <tuple>
#include <unistd.h>

namespace {

// True when dir is a real folder of this user that no one else may enter.
bool PrivateFolder(int dir)
{
    struct stat status {};
    return ::fstat(dir, &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == ::geteuid() &&
           (status.st_mode & 077) == 0;
}

// The user's private runtime folder, the one the program keeps its own locks
// in: /run/user/<uid> where the login manager made it, else /tmp/tovrane-<uid>.
FileDescriptor OpenRuntimeFolder()
{
    const std::string uid = std::to_string(::geteuid());
    for (const std::string &path : {"/run/user/" + uid, "/tmp/tovrane-" + uid}) {
        if (path.starts_with("/tmp/") && ::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
            continue;
        FileDescriptor folder(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (folder.Valid() && PrivateFolder(folder.Get()))
            return folder;
    }
    return {};
}

// Who holds a lock on the file, from the kernel's list of locks.
FolderLocks::Holder HolderOf(int lockFile)
{
    FolderLocks::Holder holder;
    struct stat file {};
    if (::fstat(lockFile, &file) != 0)
        return holder;
    char wanted[64];
    std::snprintf(wanted, sizeof wanted, "%02x:%02x:%" PRIuMAX, ::major(file.st_dev), ::minor(file.st_dev),
                  static_cast<uintmax_t>(file.st_ino));
    std::ifstream locks("/proc/locks");
    for (std::string line; std::getline(locks, line);) {
        std::istringstream fields(line);
        std::string number, kind, mode, access, pid, id;
        fields >> number >> kind >> mode >> access >> pid >> id;
        if (kind == "FLOCK" && id == wanted) {
            std::from_chars(pid.data(), pid.data() + pid.size(), holder.Pid);
            break;
        }
    }
    if (holder.Pid > 0)
        std::getline(std::ifstream("/proc/" + std::to_string(holder.Pid) + "/comm"), holder.Program);
    return holder;
}

} // namespace

FolderLocks::FolderLocks(int source, const struct stat &sourceStat, int target, const struct stat &targetStat,
                         long long waitSeconds)
    : m_runtimeFolder(OpenRuntimeFolder())
{
    m_source.Folder = source;
    m_target.Folder = target;
    const bool sourceFirst = std::tie(sourceStat.st_dev, sourceStat.st_ino) < std::tie(targetStat.st_dev, targetStat.st_ino);
    if (sourceFirst ? Take(m_source, sourceStat, waitSeconds, true) && Take(m_target, targetStat, waitSeconds, false)
                    : Take(m_target, targetStat, waitSeconds, false) && Take(m_source, sourceStat, waitSeconds, true))
        return;
    Release(m_source);
    Release(m_target);
}

FolderLocks::~FolderLocks()
{
    // The folders' own locks go first: a mover that takes the lock files next finds them free.
    Release(m_source);
    Release(m_target);
}

// Locks the folder's lock file, waiting at most waitSeconds for another
// mover; false when it gave up. A folder whose lock file cannot be had is
// used unlocked.
bool FolderLocks::Take(Lock &lock, const struct stat &folderStat, long long waitSeconds, bool isSource)
{
    if (m_runtimeFolder.Valid()) {
        char name[96];
        std::snprintf(name, sizeof name, "tovrane-move-%jx-%jx.lock", static_cast<uintmax_t>(folderStat.st_dev),
                      static_cast<uintmax_t>(folderStat.st_ino));
        lock.Name = name;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(waitSeconds);
        auto pause = std::chrono::milliseconds(1);
        for (;;) {
            FileDescriptor file(::openat(m_runtimeFolder.Get(), name, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
            if (!file.Valid())
                break;
            int locked = 0;
            while ((locked = ::flock(file.Get(), LOCK_EX | LOCK_NB)) != 0 && errno == EWOULDBLOCK) {
                if (std::chrono::steady_clock::now() >= deadline) {
                    m_busy = HolderOf(file.Get());
                    m_busy->Source = isSource;
                    return false;
                }
                std::this_thread::sleep_for(pause);
                pause = std::min(pause * 2, std::chrono::milliseconds(100));
            }
            if (locked != 0)
                break;
            // A holder removes its lock file before it lets go: a lock on a removed file is taken again.
            struct stat opened {
            }, named{};
            if (::fstat(file.Get(), &opened) == 0 &&
                ::fstatat(m_runtimeFolder.Get(), name, &named, AT_SYMLINK_NOFOLLOW) == 0 && SameInode(opened, named)) {
                lock.File = std::move(file);
                break;
            }
        }
    }
    if (::flock(lock.Folder, LOCK_EX | LOCK_NB) == 0)
        lock.OwnLock = true;
    else
        lock.OwnLockHeldElsewhere = errno == EWOULDBLOCK;
    return true;
}

void FolderLocks::Release(Lock &lock)
{
    if (lock.OwnLock)
        ::flock(lock.Folder, LOCK_UN);
    lock.OwnLock = false;
    if (lock.File.Valid())
        ::unlinkat(m_runtimeFolder.Get(), lock.Name.c_str(), 0);
    lock.File = FileDescriptor();
}
