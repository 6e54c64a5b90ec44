#include "move-tool/FileCopy.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

bool WriteAll(int out, const char *data, size_t length, off_t offset)
{
    while (length > 0) {
        const ssize_t written = ::pwrite(out, data, length, offset);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        offset += written;
        length -= static_cast<size_t>(written);
    }
    return true;
}

// A large copy is sent to the disk while it is made, a window at a time,
// and each window leaves the memory once it is there: the flush before
// publishing has little left to write, and a move of many gigabytes neither
// holds their memory nor pushes other programs' data out of it. It promises
// nothing about durability; that stays with the flush.
class WriteBehind {
public:
    explicit WriteBehind(int out) : m_out(out) {}

    // Everything before end has been written to the copy.
    bool Written(off_t end)
    {
        if (!m_working || end - m_unstarted < Window)
            return true;
        if (!Sync(m_unstarted, end, SYNC_FILE_RANGE_WRITE))
            return false;
        m_unstarted = end;
        // The disk is given a few windows to write while the copy goes on:
        // waiting for each window as the next one is started kept it idle
        // between them. What lies further back is waited for, so that a
        // write error of it is reported here, once; a later flush of the file
        // would not repeat it.
        const off_t waitTo = end - Window * WindowsInFlight;
        if (waitTo <= m_waited)
            return true;
        if (!Sync(m_waited, waitTo, SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER))
            return false;
        ::posix_fadvise(m_out, m_waited, waitTo - m_waited, POSIX_FADV_DONTNEED);
        m_waited = waitTo;
        return true;
    }

private:
    static constexpr off_t Window = off_t{8} << 20;
    static constexpr off_t WindowsInFlight = 4;

    // False with errno for a write error; a file system that cannot do this
    // gets the copy written at the flush, as without it.
    bool Sync(off_t from, off_t to, unsigned int flags)
    {
        if (::sync_file_range(m_out, from, to - from, flags) == 0)
            return true;
        if (errno != EINVAL && errno != ESPIPE && errno != ENOSYS && errno != EOPNOTSUPP)
            return false;
        m_working = false;
        return true;
    }

    int m_out;
    bool m_working = true;
    off_t m_waited = 0;    // end of what is known to be on the disk
    off_t m_unstarted = 0; // start of what is not sent to the disk yet
};

// Copies [from, to) of in to the same place in out.
bool CopyRegion(int in, int out, off_t from, off_t to, std::vector<char> &buffer, bool &useCopyRange,
                const std::function<bool()> &keepGoing, WriteBehind &writeBehind)
{
    while (from < to) {
        if (!keepGoing()) {
            errno = ECANCELED;
            return false;
        }
        const auto want = static_cast<size_t>(std::min<off_t>(to - from, static_cast<off_t>(buffer.size())));
        ssize_t copied = -1;
        if (useCopyRange) {
            off_t inOffset = from, outOffset = from;
            copied = ::copy_file_range(in, &inOffset, out, &outOffset, want, 0);
            if (copied < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
                useCopyRange = false;
                continue;
            }
        } else {
            copied = ::pread(in, buffer.data(), want, from);
            if (copied > 0 && !WriteAll(out, buffer.data(), static_cast<size_t>(copied), from))
                return false;
        }
        if (copied < 0 && errno == EINTR)
            continue;
        if (copied == 0)
            errno = ESTALE; // the source shrank meanwhile
        if (copied <= 0)
            return false;
        from += copied;
        if (!writeBehind.Written(from))
            return false;
    }
    return true;
}

} // namespace

bool CopyFileData(int in, int out, off_t size, std::vector<char> &buffer, bool &useCopyRange,
                  const std::function<bool()> &keepGoing)
{
    off_t offset = 0;
    WriteBehind writeBehind(out);
    while (offset < size) {
        off_t data = ::lseek(in, offset, SEEK_DATA);
        if (data < 0 && errno == ENXIO)
            break; // only a hole is left
        off_t hole = data < 0 ? size : ::lseek(in, data, SEEK_HOLE);
        if (data < 0) // no hole lookup on this file system: all of it is data
            data = offset;
        if (hole < 0)
            hole = size;
        hole = std::min(hole, size);
        if (data >= size)
            break;
        if (!CopyRegion(in, out, data, hole, buffer, useCopyRange, keepGoing, writeBehind))
            return false;
        offset = hole;
    }
    // A copy whose data runs to the end has its size already; one that ends in a hole is given it.
    return offset == size || ::ftruncate(out, size) == 0;
}

AttributesCopied CopyExtendedAttributes(int in, int out)
{
    std::string names(1024, '\0');
    ssize_t length = 0;
    while ((length = ::flistxattr(in, names.data(), names.size())) < 0 && errno == ERANGE)
        names.resize(names.size() * 4);
    if (length < 0)
        return errno == ENOTSUP ? AttributesCopied::All : AttributesCopied::Failed;
    AttributesCopied result = AttributesCopied::All;
    std::string value(256, '\0');
    for (size_t at = 0; at < static_cast<size_t>(length);) {
        const std::string name(names.c_str() + at);
        at += name.size() + 1;
        ssize_t size = 0;
        while ((size = ::fgetxattr(in, name.c_str(), value.data(), value.size())) < 0 && errno == ERANGE)
            value.resize(value.size() * 4);
        if (size < 0 && errno == ENODATA)
            continue; // removed since the listing: no longer the file's
        if (size < 0)
            return AttributesCopied::Failed;
        if (::fsetxattr(out, name.c_str(), value.data(), static_cast<size_t>(size), 0) == 0)
            continue;
        const bool optional = std::string_view(name).starts_with("security.") ||
                              std::string_view(name).starts_with("trusted.");
        if (optional && (errno == EPERM || errno == EACCES || errno == ENOTSUP))
            continue;
        if (errno != ENOTSUP)
            return AttributesCopied::Failed;
        result = AttributesCopied::NotHeld;
    }
    return result;
}
