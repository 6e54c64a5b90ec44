#pragma once

#include <cstdio>
#include <string>

// The records a test writer writes: each one names its writer and number and
// is filled to a fixed size, so a file's content can be checked record by record.
constexpr int RecordSize = 4096;
constexpr int MaxRecords = 4000;

inline std::string WriterRecord(int writer, int number)
{
    char head[64];
    const int length = std::snprintf(head, sizeof head, "writer %d record %d|", writer, number);
    std::string record(head, static_cast<size_t>(length));
    record.resize(RecordSize, static_cast<char>('a' + (writer * 31 + number) % 26));
    return record;
}
