/*
 * Builds and recognises the mover's hidden names, which share a prefix, eight random hex digits
 * and eight check digits. Makers and recognisers go through the same CheckSum, so a name passes
 * only when the sum recomputed from its own digits matches. A temporary name sums an empty name, a
 * hold name the name it keeps and a hold folder a lone slash, so the sum also tells the kinds
 * apart.
 */
#include "move-tool/TempName.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr std::string_view Prefix = ".tovrane-move-";
constexpr std::string_view Suffix = ".tmp";
constexpr size_t HexDigits = 8;
constexpr char HeldNameStart = '-';
// What the check sum of a hold folder's name is taken over, besides its digits,
// a name no file can have.
constexpr std::string_view HoldFolderWord = "/";

std::uint32_t CheckSum(std::string_view randomHex, std::string_view name = {})
{
    // FNV-1a over the random digits, the name held and a fixed word.
    std::uint32_t hash = 2166136261u;
    for (const char c : std::string(randomHex) + std::string(name) + "tovrane-move") {
        // The cast makes bytes above 0x7F count the same whether char is signed or not.
        hash ^= static_cast<unsigned char>(c);
        hash *= 16777619u;
    }
    return hash;
}

std::string Hex(std::uint32_t value)
{
    char text[HexDigits + 1];
    // Padding keeps the fields at fixed positions: 0x1f becomes "0000001f".
    std::snprintf(text, sizeof text, "%08x", value);
    return text;
}

bool IsLowerHex(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// True when name, after the prefix, holds the random digits and their check sum over them and held.
bool ChecksOut(std::string_view name, std::string_view held)
{
    // Callers check the length first, since substr throws when its start lies past the end.
    const std::string_view randomHex = name.substr(Prefix.size(), HexDigits);
    const std::string_view checkHex = name.substr(Prefix.size() + HexDigits, HexDigits);
    return IsLowerHex(randomHex) && IsLowerHex(checkHex) && checkHex == Hex(CheckSum(randomHex, held));
}

} // namespace

std::string MakeTempName(std::uint32_t random)
{
    const std::string randomHex = Hex(random);
    return std::string(Prefix) + randomHex + Hex(CheckSum(randomHex)) + std::string(Suffix);
}

bool IsTempName(std::string_view name)
{
    return name.size() == Prefix.size() + 2 * HexDigits + Suffix.size() && name.starts_with(Prefix) &&
           name.ends_with(Suffix) && ChecksOut(name, {});
}

std::optional<std::string> MakeHoldName(std::string_view name, std::uint32_t random, std::size_t longest)
{
    // The fixed part takes 14 + 16 + 1 = 31 bytes, so with longest at 255 a name of 224 bytes
    // still fits.
    if (Prefix.size() + 2 * HexDigits + 1 + name.size() > longest)
        return std::nullopt;
    const std::string randomHex = Hex(random);
    return std::string(Prefix) + randomHex + Hex(CheckSum(randomHex, name)) + HeldNameStart + std::string(name);
}

std::optional<std::string> HeldName(std::string_view name)
{
    constexpr size_t heldAt = Prefix.size() + 2 * HexDigits + 1;
    // At least one byte must follow the dash; the length test also comes first so that index 30
    // exists when it is read.
    if (name.size() <= heldAt || !name.starts_with(Prefix) || name[heldAt - 1] != HeldNameStart)
        return std::nullopt;
    const std::string_view held = name.substr(heldAt);
    if (!ChecksOut(name, held))
        return std::nullopt;
    return std::string(held);
}

std::string MakeHoldFolderName(std::uint32_t random)
{
    const std::string randomHex = Hex(random);
    return std::string(Prefix) + randomHex + Hex(CheckSum(randomHex, HoldFolderWord));
}

bool IsHoldFolderName(std::string_view name)
{
    return name.size() == Prefix.size() + 2 * HexDigits && name.starts_with(Prefix) && ChecksOut(name, HoldFolderWord);
}
