// Helpers for the move benchmark:
//   benchtool make DIR COUNT SIZE   makes COUNT files f<i>.dat of SIZE bytes
//   benchtool sparse DIR COUNT SIZE DATA  the same, each holding DATA bytes in its middle and holes around them
//   benchtool hold DIR COUNT        holds f0.dat ... open for writing until killed; says "ready" first
//   benchtool rename SRC DST        moves every entry of SRC by renameat: the physical limit
//   benchtool count DIR             prints the number of entries
//   benchtool rss COMMAND...        runs COMMAND and prints its peak resident memory in KiB
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

int MakeFiles(const char *dir, long count, long size)
{
    std::vector<char> data(static_cast<size_t>(size), 'x');
    for (long i = 0; i < count; ++i) {
        const std::string path = std::string(dir) + "/f" + std::to_string(i) + ".dat";
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || ::write(fd, data.data(), data.size()) != static_cast<ssize_t>(data.size()))
            return std::perror(path.c_str()), 1;
        ::close(fd);
    }
    return 0;
}

int MakeSparseFiles(const char *dir, long count, long size, long data)
{
    std::vector<char> bytes(static_cast<size_t>(data), 'x');
    for (long i = 0; i < count; ++i) {
        const std::string path = std::string(dir) + "/f" + std::to_string(i) + ".dat";
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || ::ftruncate(fd, size) != 0 ||
            ::pwrite(fd, bytes.data(), bytes.size(), (size - data) / 2) != static_cast<ssize_t>(bytes.size()))
            return std::perror(path.c_str()), 1;
        ::close(fd);
    }
    return 0;
}

int HoldFiles(const char *dir, long count)
{
    std::vector<int> held;
    for (long i = 0; i < count; ++i) {
        const std::string path = std::string(dir) + "/f" + std::to_string(i) + ".dat";
        const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND);
        if (fd < 0)
            return std::perror(path.c_str()), 1;
        held.push_back(fd);
    }
    std::printf("ready\n");
    std::fflush(stdout);
    ::pause();
    return 0;
}

int RenameAll(const char *source, const char *target)
{
    const int from = ::open(source, O_RDONLY | O_DIRECTORY);
    const int to = ::open(target, O_RDONLY | O_DIRECTORY);
    DIR *dir = ::fdopendir(::dup(from));
    if (from < 0 || to < 0 || !dir)
        return std::perror("open"), 1;
    while (const dirent *entry = ::readdir(dir))
        if (entry->d_name[0] != '.' && ::renameat(from, entry->d_name, to, entry->d_name) != 0)
            return std::perror(entry->d_name), 1;
    ::closedir(dir);
    return 0;
}

int Count(const char *folder)
{
    DIR *dir = ::opendir(folder);
    if (!dir)
        return std::perror(folder), 1;
    long n = 0;
    while (const dirent *entry = ::readdir(dir))
        n += entry->d_name[0] != '.';
    ::closedir(dir);
    std::printf("%ld\n", n);
    return 0;
}

int PeakMemory(char **command)
{
    const pid_t child = ::fork();
    if (child == 0) {
        ::execvp(command[0], command);
        std::_Exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    std::printf("%ld\n", usage.ru_maxrss); // NOLINT(cppcoreguidelines-pro-type-union-access): glibc declares it in a union
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

// A count or size from the command line; -1 for anything but decimal digits.
long Number(const char *text)
{
    char *end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    return end == text || *end != '\0' || errno != 0 || value < 0 ? -1 : value;
}

// True when every argument from first to the end is a number.
bool Numbers(int argc, char *argv[], int first)
{
    for (int i = first; i < argc; ++i)
        if (Number(argv[i]) < 0)
            return false;
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    const std::string verb = argc > 1 ? argv[1] : "";
    if (verb == "make" && argc == 5 && Numbers(argc, argv, 3))
        return MakeFiles(argv[2], Number(argv[3]), Number(argv[4]));
    if (verb == "sparse" && argc == 6 && Numbers(argc, argv, 3))
        return MakeSparseFiles(argv[2], Number(argv[3]), Number(argv[4]), Number(argv[5]));
    if (verb == "hold" && argc == 4 && Numbers(argc, argv, 3))
        return HoldFiles(argv[2], Number(argv[3]));
    if (verb == "rename" && argc == 4)
        return RenameAll(argv[2], argv[3]);
    if (verb == "count" && argc == 3)
        return Count(argv[2]);
    if (verb == "rss" && argc > 2)
        return PeakMemory(argv + 2);
    std::fprintf(stderr,
                 "usage: benchtool make DIR COUNT SIZE | sparse DIR COUNT SIZE DATA | hold DIR COUNT | rename SRC DST |"
                 " count DIR | rss COMMAND...\n");
    return 2;
}
