#include "move-tool/SystemCalls.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <vector>

bool SameTimestamp(const timespec &a, const timespec &b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool SameInode(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool LocksUnsupported(int error)
{
    return error == ENOLCK || error == EOPNOTSUPP || error == EINVAL;
}

std::string ErrorText(std::string_view what, int error)
{
    return std::string(what) + ": " + std::strerror(error);
}

int RenameNoReplace(int fromDir, const char *from, int toDir, const char *to, bool *bothNames)
{
    if (::renameat2(fromDir, from, toDir, to, RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return -1;
    struct stat before {};
    if (::fstatat(fromDir, from, &before, AT_SYMLINK_NOFOLLOW) != 0 || ::linkat(fromDir, from, toDir, to, 0) != 0)
        return -1;
    if (::unlinkat(fromDir, from, 0) == 0)
        return 0;
    const int error = errno;
    struct stat linked {};
    if (::fstatat(toDir, to, &linked, AT_SYMLINK_NOFOLLOW) == 0 && SameInode(linked, before) &&
        ::unlinkat(toDir, to, 0) != 0 && bothNames)
        *bothNames = true;
    errno = error;
    return -1;
}

bool SameContent(int a, int b)
{
    struct stat sa {
    }, sb{};
    if (::fstat(a, &sa) != 0 || ::fstat(b, &sb) != 0 || sa.st_size != sb.st_size)
        return false;
    std::vector<char> bufferA(1 << 16), bufferB(1 << 16);
    for (off_t offset = 0; offset < sa.st_size;) {
        const ssize_t readA = ::pread(a, bufferA.data(), bufferA.size(), offset);
        if (readA <= 0 || ::pread(b, bufferB.data(), static_cast<size_t>(readA), offset) != readA ||
            std::memcmp(bufferA.data(), bufferB.data(), static_cast<size_t>(readA)) != 0)
            return false;
        offset += readA;
    }
    return true;
}

std::string ReadLink(int dir, const char *name)
{
    std::string text(256, '\0');
    for (;;) {
        const ssize_t length = ::readlinkat(dir, name, text.data(), text.size());
        if (length < 0)
            return {};
        if (static_cast<size_t>(length) < text.size()) {
            text.resize(static_cast<size_t>(length));
            return text;
        }
        text.resize(text.size() * 2);
    }
}

bool ImmutableOrAppendOnly(int fd)
{
    int flags = 0;
    return ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL)) != 0;
}

DIR *OpenListing(int folder)
{
    const int fd = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
    if (fd < 0)
        return nullptr;
    DIR *listing = ::fdopendir(fd);
    if (!listing) {
        const int error = errno;
        ::close(fd);
        errno = error;
    }
    return listing;
}
