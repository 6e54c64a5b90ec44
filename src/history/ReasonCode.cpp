/*
 * Packs coded reasons into one run of NUL-ended fields, reads them back, and names some errno
 * values. Decoding is all or nothing: one malformed line also discards the lines read before it.
 */
#include "history/ReasonCode.h"

#include <cerrno>
#include <charconv>

std::string EncodeReasons(const std::vector<CodedReason> &lines)
{
    std::string bytes;
    const auto field = [&bytes](std::string_view text) {
        bytes.append(text);
        bytes.push_back('\0');
    };
    for (const CodedReason &line : lines) {
        field(line.Code);
        // The code "open" with the single value "EIO" is stored as the three fields open, 1 and
        // EIO.
        field(std::to_string(line.Values.size()));
        for (const std::string &value : line.Values)
            field(value);
    }
    return bytes;
}

std::vector<CodedReason> DecodeReasons(std::string_view bytes)
{
    std::vector<CodedReason> lines;
    const auto next = [&bytes](std::string_view &field) {
        const std::size_t end = bytes.find('\0');
        if (end == std::string_view::npos)
            return false;
        field = bytes.substr(0, end);
        bytes.remove_prefix(end + 1);
        return true;
    };
    while (!bytes.empty()) {
        std::string_view code, count;
        std::size_t values = 0;
        // Each value takes at least its NUL, so a count above the bytes left cannot be met and is
        // refused before any value is read.
        if (!next(code) || code.empty() || !next(count) ||
            std::from_chars(count.data(), count.data() + count.size(), values).ec != std::errc() || values > bytes.size())
            return {};
        CodedReason line{std::string(code), {}};
        // The count ends the line, not the content, so empty values are kept.
        for (std::string_view value; line.Values.size() < values; line.Values.emplace_back(value))
            if (!next(value))
                return {};
        lines.push_back(std::move(line));
    }
    return lines;
}

std::string ErrorName(int error)
{
    switch (error) {
    case ENOENT:
        return "ENOENT";
    case EACCES:
        return "EACCES";
    case EPERM:
        return "EPERM";
    case ENOSPC:
        return "ENOSPC";
#ifdef EDQUOT
    // Guarded because not every platform defines it.
    case EDQUOT:
        return "EDQUOT";
#endif
    case EROFS:
        return "EROFS";
    case EIO:
        return "EIO";
    case ENOTDIR:
        return "ENOTDIR";
    default:
        return {};
    }
}
