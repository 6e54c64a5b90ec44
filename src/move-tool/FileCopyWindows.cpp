// Copying on Windows: the bytes by reads and writes at offsets (holes are
// not looked for); the file's attributes are those SetMode and SetTimes give.
#include "move-tool/FileCopy.h"

#include "move-tool/WindowsFiles.h"

#include <algorithm>
#include <cerrno>

namespace {

bool WriteAt(HANDLE out, const char *data, std::size_t length, off_t offset)
{
    while (length > 0) {
        OVERLAPPED at = OverlappedAt(offset);
        DWORD written = 0;
        if (!::WriteFile(out, data, static_cast<DWORD>(length), &written, &at)) {
            SetErrnoFromWindows();
            return false;
        }
        if (written == 0) {
            errno = EIO;
            return false;
        }
        data += written;
        offset += written;
        length -= written;
    }
    return true;
}

} // namespace

bool CopyFileData(int in, int out, off_t size, std::vector<char> &buffer, bool &useCopyRange,
                  const std::function<bool()> &keepGoing)
{
    useCopyRange = false;
    for (off_t offset = 0; offset < size;) {
        if (!keepGoing()) {
            errno = ECANCELED;
            return false;
        }
        const auto want = static_cast<std::size_t>(std::min<off_t>(size - offset, static_cast<off_t>(buffer.size())));
        const long long got = ReadAt(HandleOf(in), buffer.data(), want, offset);
        if (got == 0)
            errno = ESTALE; // the source shrank meanwhile
        if (got <= 0 || !WriteAt(HandleOf(out), buffer.data(), static_cast<std::size_t>(got), offset))
            return false;
        offset += got;
    }
    return true;
}

AttributesCopied CopyExtendedAttributes(int, int)
{
    return AttributesCopied::All; // Windows keeps none that this copy carries
}
