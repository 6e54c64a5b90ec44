/*
 * Answers the history's questions about processes, files and folders through the Win32 API. Paths
 * come in as UTF-8 and are widened for the calls that take them; a full path is turned back into
 * UTF-8. TaskFolderForm ends in RecordedFolderForm on both of its ways out, so a folder looked up
 * now has the same form as one recorded with a long-path prefix.
 */
#include "history/HistorySystem.h"

#include <cctype>
#include <string_view>
#include <windows.h>

namespace {

std::wstring Wide(const std::string &utf8)
{
    // The call without a buffer only measures. As the size is passed, no terminator is counted,
    // and empty text stays empty.
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), length);
    return wide;
}

std::string Utf8(const std::wstring &wide)
{
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr,
                                             nullptr);
    std::string utf8(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), length, nullptr, nullptr);
    return utf8;
}

} // namespace

bool ProcessAlive(std::int64_t pid)
{
    if (pid <= 0)
        return false;
    HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    if (!process) // another user's process is there all the same
        return ::GetLastError() == ERROR_ACCESS_DENIED;
    DWORD code = 0;
    // An ended process can still be opened while someone holds a handle to it, so its exit code
    // decides.
    const bool running = ::GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
    ::CloseHandle(process);
    return running;
}

std::int64_t CurrentProcess()
{
    return ::GetCurrentProcessId();
}

bool CanHoldFile(const std::string &path)
{
    const DWORD attributes = ::GetFileAttributesW(Wide(path).c_str());
    return attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::optional<FileIdentity> IdentityOf(const std::string &path)
{
    // Backup semantics let a folder be opened too; asking for attributes alone and sharing
    // everything keeps out of the way of other users of the file.
    HANDLE file = ::CreateFileW(Wide(path).c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return std::nullopt;
    BY_HANDLE_FILE_INFORMATION information{};
    const bool known = ::GetFileInformationByHandle(file, &information);
    ::CloseHandle(file);
    if (!known)
        return std::nullopt;
    // Widened before the shift, which would overflow 32 bits: halves 1 and 2 give 0x100000002.
    return FileIdentity{information.dwVolumeSerialNumber,
                        (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow};
}

std::string TaskFolderForm(const std::string &path)
{
    const std::wstring wide = Wide(path);
    // Measuring counts the terminator, writing does not: C:\a gives 5, then 4. A written count of
    // length or more means the path no longer fitted.
    const DWORD length = wide.empty() ? 0 : ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    std::wstring full(length, L'\0');
    const DWORD written = length ? ::GetFullPathNameW(wide.c_str(), length, full.data(), nullptr) : 0;
    if (written == 0 || written >= length)
        return RecordedFolderForm(path);
    full.resize(written);
    return RecordedFolderForm(Utf8(full));
}

std::string RecordedFolderForm(const std::string &recorded)
{
    // Only the prefixes of a drive's path and of a share: a volume's own name has no other form.
    constexpr std::string_view longPath = R"(\\?\)", longShare = R"(\\?\UNC\)";
    if (recorded.starts_with(longShare))
        return R"(\\)" + recorded.substr(longShare.size());
    // \\?\C:\in becomes C:\in. The size check keeps the letter and the two characters after it
    // within the string.
    const bool drive = recorded.size() >= longPath.size() + 3 && recorded.starts_with(longPath) &&
                       std::isalpha(static_cast<unsigned char>(recorded[longPath.size()])) &&
                       recorded.compare(longPath.size() + 1, 2, R"(:\)") == 0;
    return drive ? recorded.substr(longPath.size()) : recorded;
}
