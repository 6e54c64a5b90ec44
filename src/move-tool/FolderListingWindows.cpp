// Listing a folder on Windows, one entry at a time.
#include "move-tool/SystemCalls.h"

#include "move-tool/WindowsFiles.h"

#include <cerrno>
#include <memory>
#include <windows.h>

// The search runs one entry ahead: while HasData is true, Data holds an entry that Next has not
// handed out yet.
struct FolderListing::Reading {
    HANDLE Find = INVALID_HANDLE_VALUE;
    WIN32_FIND_DATAW Data{};
    bool HasData = false;
    std::string Name;
    Reading() = default;
    ~Reading()
    {
        if (Find != INVALID_HANDLE_VALUE)
            ::FindClose(Find);
    }
    Reading(const Reading &) = delete;
    Reading &operator=(const Reading &) = delete;
};

FolderListing::FolderListing(int folder)
{
    std::wstring pattern;
    if (!PathInFolder(folder, "*", pattern))
        return;
    auto reading = std::make_unique<Reading>();
    reading->Find = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &reading->Data, FindExSearchNameMatch, nullptr,
                                       FIND_FIRST_EX_LARGE_FETCH);
    if (reading->Find == INVALID_HANDLE_VALUE) {
        if (::GetLastError() != ERROR_FILE_NOT_FOUND) { // a drive's empty root folder has no entry at all
            SetErrnoFromWindows();
            return;
        }
    } else {
        reading->HasData = true;
    }
    // An empty root folder gets here too, with HasData false, so Next returns false at once.
    m_reading = std::move(reading);
}

FolderListing::~FolderListing() = default;

bool FolderListing::Next(const char *&name, EntryType &type)
{
    errno = 0;
    if (!m_reading || !m_reading->HasData)
        return false;
    const WIN32_FIND_DATAW &data = m_reading->Data;
    // FindNextFileW below overwrites Data, so the name is copied and the type read before it runs.
    // The caller's pointer leads into Name and is good until Next is called again or the listing
    // ends.
    m_reading->Name = Utf8(data.cFileName);
    name = m_reading->Name.c_str();
    // Reparse points are sorted out first, as a link to a folder carries the directory attribute
    // too; dwReserved0 holds the tag only when the reparse attribute is set. A junction has
    // another tag and becomes Other.
    if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
        type = data.dwReserved0 == IO_REPARSE_TAG_SYMLINK ? EntryType::Link : EntryType::Other;
    else
        type = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? EntryType::Folder : EntryType::File;
    m_reading->HasData = ::FindNextFileW(m_reading->Find, &m_reading->Data);
    if (!m_reading->HasData && ::GetLastError() != ERROR_NO_MORE_FILES)
        SetErrnoFromWindows(); // this entry still counts; the next call ends with the error
    return true;
}
