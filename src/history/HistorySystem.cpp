/*
 * Answers the history's questions about processes, files and folders with POSIX calls, keeping
 * path bytes as given.
 */
#include "history/HistorySystem.h"

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

bool ProcessAlive(std::int64_t pid)
{
    // Signal 0 delivers nothing and only checks; EPERM means the process exists under another
    // user. Zero and negative numbers would address process groups.
    return pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
}

std::int64_t CurrentProcess()
{
    return ::getpid();
}

bool CanHoldFile(const std::string &path)
{
    struct stat file {};
    // A path that cannot be looked at passes, so a missing history can still be made.
    return ::stat(path.c_str(), &file) != 0 || S_ISREG(file.st_mode);
}

std::optional<FileIdentity> IdentityOf(const std::string &path)
{
    struct stat file {};
    if (::stat(path.c_str(), &file) != 0)
        return std::nullopt;
    return FileIdentity{file.st_dev, file.st_ino};
}

std::string TaskFolderForm(const std::string &path)
{
    if (path.starts_with('/'))
        return path;
    std::error_code error;
    const std::filesystem::path cwd = std::filesystem::current_path(error);
    return error ? path : cwd.string() + '/' + path;
}

std::string RecordedFolderForm(const std::string &recorded)
{
    return recorded;
}
