/*
 * Builds the names of copies in progress and recognises them later, both times working the check
 * sum out from the random digits as text, so no name has to be remembered or parsed back to a
 * number.
 */
#include "move-tool/TempName.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr std::string_view Prefix = ".tovrane-move-";
constexpr std::string_view Suffix = ".tmp";
constexpr size_t HexDigits = 8;

std::uint32_t CheckSum(std::string_view randomHex)
{
    // FNV-1a over the random digits and a fixed word.
    std::uint32_t hash = 2166136261u;
    // Changing the fixed word would leave names already on disk unrecognised.
    for (const char c : std::string(randomHex) + "tovrane-move") {
        hash ^= static_cast<unsigned char>(c);
        hash *= 16777619u;
    }
    return hash;
}

std::string Hex(std::uint32_t value)
{
    char text[HexDigits + 1];
    std::snprintf(text, sizeof text, "%08x", value);
    return text;
}

bool IsLowerHex(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

} // namespace

std::string MakeTempName(std::uint32_t random)
{
    const std::string randomHex = Hex(random);
    return std::string(Prefix) + randomHex + Hex(CheckSum(randomHex)) + std::string(Suffix);
}

bool IsTempName(std::string_view name)
{
    // With the length fixed at 14 + 16 + 4 = 34, prefix and suffix cannot overlap and both slices
    // below are in range.
    if (name.size() != Prefix.size() + 2 * HexDigits + Suffix.size() || !name.starts_with(Prefix) || !name.ends_with(Suffix))
        return false;
    const std::string_view randomHex = name.substr(Prefix.size(), HexDigits);
    const std::string_view checkHex = name.substr(Prefix.size() + HexDigits, HexDigits);
    return IsLowerHex(randomHex) && IsLowerHex(checkHex) && checkHex == Hex(CheckSum(randomHex));
}
