#pragma once

#include <string>
#include <string_view>
#include <vector>

// Why an entry went wrong, as a code kept beside the mover's words, so that
// the program tells it in the user's language whatever the words are: what
// failed ("open", "source-folder", ...) and the values it names (the
// system's error, a folder, ...). A reason of several lines has a coded line
// for each.
struct CodedReason {
    std::string Code;
    std::vector<std::string> Values;
    bool operator==(const CodedReason &) const = default;
};

// The bytes the history keeps: for each line its code, the count of its
// values and the values, each field ended by a NUL byte, so that a value
// holds any bytes a name may have.
std::string EncodeReasons(const std::vector<CodedReason> &lines);
// The lines of such bytes; none where the bytes are empty or not such a list.
std::vector<CodedReason> DecodeReasons(std::string_view bytes);

// A system error as a coded value: its symbolic name ("EACCES") where the
// program has plain words for it, else empty; the system's own text goes
// beside it.
std::string ErrorName(int error);
