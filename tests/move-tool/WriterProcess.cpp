// A program that writes a file the way recorders and downloads do, for the
// tests of files in use. It writes numbered records of RecordSize bytes in
// bursts, pausing between them, until SIGTERM. It prints "started" after the
// first record and, at the end, how many it wrote.
//   mover_writer hold|reopen|mmap FILE WRITER-ID
// hold:   opens the file once and keeps it open
// reopen: opens by name, appends and closes for each record
// mmap:   writes through a writable shared mapping
#include "WriterRecords.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace {

volatile std::sig_atomic_t stopping = 0;

void Pause(int record)
{
    // Mostly short, now and then long enough for a whole move to happen
    // between two bursts, as with a recorder or a download.
    const long milliseconds = record % 8 == 0 ? 60 : record * 7919 % 4;
    const timespec pause{0, milliseconds * 1000000L};
    ::nanosleep(&pause, nullptr);
}

// Tells the test that the file exists and holds a record.
void Started()
{
    std::puts("started");
    std::fflush(stdout);
}

bool WriteAll(int fd, const std::string &bytes)
{
    return ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 4)
        return 2;
    const std::string mode = argv[1];
    const char *path = argv[2];
    char *end = nullptr;
    const long writerNumber = std::strtol(argv[3], &end, 10);
    if (end == argv[3] || *end != '\0')
        return 2;
    const int writer = static_cast<int>(writerNumber);
    std::signal(SIGTERM, [](int) { stopping = 1; });
    int records = 0;
    if (mode == "hold" || mode == "reopen") {
        const bool hold = mode == "hold";
        int fd = hold ? ::open(path, O_WRONLY | O_CREAT | O_APPEND, 0644) : -1;
        while (!stopping && records < MaxRecords) {
            if (!hold)
                fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND, 0644);
            if (fd < 0 || !WriteAll(fd, WriterRecord(writer, records)))
                return 1;
            ++records;
            if (!hold)
                ::close(fd);
            if (records == 1)
                Started();
            Pause(records);
        }
        if (hold)
            ::close(fd);
    } else if (mode == "mmap") {
        const int fd = ::open(path, O_RDWR | O_CREAT, 0644);
        const size_t capacity = size_t{MaxRecords} * RecordSize;
        if (fd < 0 || ::ftruncate(fd, static_cast<off_t>(capacity)) != 0)
            return 1;
        void *mapped = ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (mapped == MAP_FAILED)
            return 1;
        ::close(fd); // the mapping alone keeps the file open for writing
        auto *bytes = static_cast<char *>(mapped);
        while (!stopping && records < MaxRecords) {
            const std::string record = WriterRecord(writer, records);
            // NOLINTNEXTLINE(bugprone-not-null-terminated-result): fixed-size records, not strings
            std::memcpy(bytes + size_t(records) * RecordSize, record.data(), record.size());
            ++records;
            if (records == 1)
                Started();
            Pause(records);
        }
        ::msync(mapped, capacity, MS_SYNC);
        ::munmap(mapped, capacity);
        if (::truncate(path, off_t(records) * RecordSize) != 0)
            return 1;
    } else {
        return 2;
    }
    std::printf("%d\n", records);
    return 0;
}
