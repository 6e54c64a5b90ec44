#pragma once

#include <algorithm>
#include <iterator>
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

// Every code that a reason may carry, the mover's and the program's. Codes
// are written through ReasonName, which takes the names of this list alone,
// so the program that tells them in words can be checked against it.
inline constexpr std::string_view ReasonCodes[] = {
    // the run
    "not-started", "ended", "source-folder", "target-folder", "same-folder", "bad-pattern", "folder-busy", "source-unread",
    "records-unwritten", "in-both", "lock-folder", "lock-folder-owner",
    // a file
    "open", "attributes", "read-link", "temp-file", "copy", "changed-while-copied", "flush-file", "flush-target", "publish",
    "read-target-file", "identical-in-target", "remove-source", "rename", "no-numbered-name", "future", "name-device",
    "name-end", "name-character",
    // notes on a run that went on
    "attributes-not-held", "link-times", "written-while-moved", "lock-folder-unlocked", "source-kept-as",
    // the watch of a folder
    "watch-overflowed", "watch-no-watches"};

// Not defined: called while compiling a ReasonName that is not in ReasonCodes, it stops the compiler.
void NotInReasonCodes();

// A name of ReasonCodes, checked when the program is compiled.
class ReasonName {
public:
    consteval ReasonName(const char *name) : ReasonName(std::string_view(name)) {}
    consteval ReasonName(std::string_view name) : m_name(name)
    {
        if (std::find(std::begin(ReasonCodes), std::end(ReasonCodes), name) == std::end(ReasonCodes))
            NotInReasonCodes();
    }
    std::string_view Name() const { return m_name; }

private:
    std::string_view m_name;
};

// A coded line.
inline CodedReason Coded(ReasonName code, std::vector<std::string> values = {})
{
    return {std::string(code.Name()), std::move(values)};
}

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
