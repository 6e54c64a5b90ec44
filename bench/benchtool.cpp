// Helpers for the move benchmark:
//   benchtool make DIR COUNT SIZE   makes COUNT files f<i>.dat of SIZE bytes
//   benchtool sparse DIR COUNT SIZE DATA  the same, each holding DATA bytes in its middle and holes around them
//   benchtool hold DIR COUNT        holds f0.dat ... open for writing until killed; says "ready" first
//   benchtool rename SRC DST        moves every entry of SRC by renameat: the physical limit
//   benchtool count DIR             prints the number of entries
//   benchtool rss COMMAND...        runs COMMAND and prints its peak resident memory in KiB
//   benchtool saveover MOVER SRC DST TRIALS SIZE MAX_DELAY_US
//                                   runs MOVER SRC '*.dat' DST TRIALS times on a file doc.dat of SIZE
//                                   bytes, saving a new version over it as editors do (.doc.tmp renamed
//                                   over doc.dat) a random 0 to MAX_DELAY_US microseconds into each run,
//                                   and counts the versions that are in neither folder afterwards
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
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

bool WriteVersion(const std::string &path, const std::string &version, long size)
{
    std::string bytes = version;
    bytes.resize(static_cast<size_t>(size), '.');
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const bool written = fd >= 0 && ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    return ::close(fd) == 0 && written;
}

// Where the version is now: the folder and the name of the file that begins with it; empty when it is in neither.
std::string FindVersion(const std::vector<std::string> &folders, const std::string &version)
{
    for (const std::string &folder : folders) {
        DIR *dir = ::opendir(folder.c_str());
        while (const dirent *entry = dir ? ::readdir(dir) : nullptr) {
            const std::string path = folder + '/' + entry->d_name;
            std::string start(version.size(), '\0');
            const int fd = ::open(path.c_str(), O_RDONLY);
            const bool found = fd >= 0 && ::read(fd, start.data(), start.size()) == static_cast<ssize_t>(start.size()) &&
                               start == version;
            if (fd >= 0)
                ::close(fd);
            if (found) {
                ::closedir(dir);
                return (folder == folders[0] ? "source/" : "target/") + std::string(entry->d_name);
            }
        }
        if (dir)
            ::closedir(dir);
    }
    return {};
}

void EmptyFolder(const std::string &folder)
{
    DIR *dir = ::opendir(folder.c_str());
    while (const dirent *entry = dir ? ::readdir(dir) : nullptr)
        if (entry->d_name[0] != '.' || (entry->d_name[1] != '\0' && std::strcmp(entry->d_name, "..") != 0))
            ::unlink((folder + '/' + entry->d_name).c_str());
    if (dir)
        ::closedir(dir);
}

int SaveOver(const char *mover, const std::string &source, const std::string &target, long trials, long size, long maxDelay)
{
    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<long> delay(0, maxDelay);
    long lost = 0, newMoved = 0, newKeptElsewhere = 0;
    for (long trial = 0; trial < trials; ++trial) {
        EmptyFolder(source);
        EmptyFolder(target);
        const std::string original = "original " + std::to_string(trial) + ' ';
        const std::string saved = "saved " + std::to_string(trial) + ' ';
        if (!WriteVersion(source + "/doc.dat", original, size))
            return std::perror("doc.dat"), 1;
        const pid_t child = ::fork();
        if (child == 0) {
            const int quiet = ::open("/dev/null", O_WRONLY);
            ::dup2(quiet, STDOUT_FILENO);
            ::dup2(quiet, STDERR_FILENO);
            ::execl(mover, mover, source.c_str(), "*.dat", target.c_str(), static_cast<char *>(nullptr));
            std::_Exit(127);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
        if (!WriteVersion(source + "/.doc.tmp", saved, size) ||
            ::rename((source + "/.doc.tmp").c_str(), (source + "/doc.dat").c_str()) != 0)
            return std::perror(".doc.tmp"), 1;
        int status = 0;
        ::waitpid(child, &status, 0);
        const std::string savedAt = FindVersion({source, target}, saved);
        lost += savedAt.empty();
        newMoved += savedAt == "target/doc.dat";
        newKeptElsewhere += !savedAt.empty() && savedAt != "target/doc.dat" && savedAt != "source/doc.dat";
    }
    std::printf("trials %ld, versions saved over the source lost %ld (moved %ld, kept under another name %ld)\n", trials,
                lost, newMoved, newKeptElsewhere);
    return lost == 0 ? 0 : 1;
}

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
    if (verb == "saveover" && argc == 8 && Numbers(argc, argv, 5))
        return SaveOver(argv[2], argv[3], argv[4], Number(argv[5]), Number(argv[6]), Number(argv[7]));
    std::fprintf(stderr,
                 "usage: benchtool make DIR COUNT SIZE | sparse DIR COUNT SIZE DATA | hold DIR COUNT | rename SRC DST |"
                 " count DIR | rss COMMAND... | saveover MOVER SRC DST TRIALS SIZE MAX_DELAY_US\n");
    return 2;
}
