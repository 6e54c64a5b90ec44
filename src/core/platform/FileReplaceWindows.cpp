#include "core/platform/FileReplace.h"

#include <QDir>
#include <QFileInfo>

#include <windows.h>

namespace {

std::wstring NativePath(const QString &path)
{
    return QDir::toNativeSeparators(path).toStdWString();
}

bool WriteAll(HANDLE file, const QByteArray &bytes)
{
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const DWORD chunk = static_cast<DWORD>(std::min<qsizetype>(left, 1 << 30));
        DWORD written = 0;
        if (!::WriteFile(file, data, chunk, &written, nullptr) || written == 0)
            return false;
        data += written;
        left -= written;
    }
    return true;
}

// A reader that holds the file open without letting it be deleted (as
// every reader through Qt does) makes the replacing rename fail until it
// closes the file; readers hold it for moments, so the rename is tried again
// for a while before the write counts as failed.
constexpr int RenameTries = 200;
constexpr DWORD RenamePauseMilliseconds = 10;

bool RenameOver(const std::wstring &from, const std::wstring &to)
{
    for (int attempt = 1;; ++attempt) {
        // One rename that replaces, as a whole, written through to the disk.
        if (::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return true;
        const DWORD error = ::GetLastError();
        if ((error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED) || attempt == RenameTries)
            return false;
        ::Sleep(RenamePauseMilliseconds);
    }
}

} // namespace

bool ReplaceFileContents(const QString &path, const QByteArray &bytes)
{
    const QFileInfo info(path);
    std::wstring temporary;
    HANDLE file = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 16 && file == INVALID_HANDLE_VALUE; ++attempt) {
        temporary = NativePath(info.absolutePath() + u'/' + NewTemporaryNameFor(info.fileName()));
        // Nobody else may open the file while it is written.
        file = ::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_FILE_EXISTS)
            return false;
    }
    if (file == INVALID_HANDLE_VALUE)
        return false;
    const bool written = WriteAll(file, bytes) && ::FlushFileBuffers(file);
    const bool closed = ::CloseHandle(file) != 0;
    if (!written || !closed || !RenameOver(temporary, NativePath(info.absoluteFilePath()))) {
        ::DeleteFileW(temporary.c_str());
        return false;
    }
    return true;
}
