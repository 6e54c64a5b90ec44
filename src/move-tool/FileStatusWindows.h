#pragma once

#include <cstdint>
#include <ctime>
#include <sys/stat.h>
#include <sys/types.h>

// Windows has no owners as numbers: every file is the mover's user's.
using uid_t = std::uint32_t;
using gid_t = std::uint32_t;

#ifndef S_IFLNK
#define S_IFLNK 0xA000
#define S_ISLNK(m) (((m)&S_IFMT) == S_IFLNK)
#endif
#ifndef S_ISUID
#define S_ISUID 04000
#define S_ISGID 02000
#define S_ISVTX 01000
#endif
#ifndef NAME_MAX
#define NAME_MAX 255
#endif
// A file that changed while it was read.
#ifndef ESTALE
#define ESTALE 151
#endif

// The fields of struct stat that the mover uses: st_dev is the volume's
// serial number and st_ino the file's index on it; st_mode holds the type
// and the write permission (none for a read-only file).
struct FileStatus {
    std::uint64_t st_dev = 0;
    std::uint64_t st_ino = 0;
    mode_t st_mode = 0;
    std::uint32_t st_nlink = 0;
    uid_t st_uid = 0;
    gid_t st_gid = 0;
    off_t st_size = 0;
    timespec st_atim{};
    timespec st_mtim{};
    timespec st_ctim{};
};
