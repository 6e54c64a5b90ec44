/*
 * Splits a name into stem and extension, puts the number between them, and takes any shortening
 * from the stem.
 */
#include "move-tool/NumberedName.h"

#include "history/Utf8.h"

#include <algorithm>
#include <cctype>

namespace {

bool EndsWithTar(std::string_view stem)
{
    constexpr std::string_view tar = ".tar";
    // The stem must be longer than ".tar" itself, so ".tar.gz" keeps ".tar" as its stem.
    return stem.size() > tar.size() &&
           std::equal(tar.begin(), tar.end(), stem.end() - static_cast<std::ptrdiff_t>(tar.size()),
                      [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

// Where the extension starts: at the last dot, unless that dot begins the
// name (a hidden file) or ends it; ".tar" before it belongs to it.
std::size_t ExtensionStart(std::string_view name)
{
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size())
        return name.size();
    // In "backup.tar.gz" the last dot is at 10, so the extension starts at 10 - 4 = 6.
    return EndsWithTar(name.substr(0, dot)) ? dot - 4 : dot;
}

} // namespace

std::string NumberedName(std::string_view name, unsigned number, std::size_t nameMax)
{
    const std::string suffix = " (" + std::to_string(number) + ')';
    std::string_view stem = name.substr(0, ExtensionStart(name));
    std::string_view extension = name.substr(stem.size());
    if (suffix.size() + extension.size() >= nameMax) {
        stem = name;
        extension = {};
    }
    // Compared before subtracting: the sizes are unsigned, and a negative difference would wrap to
    // a huge room.
    const std::size_t room = nameMax > suffix.size() + extension.size() ? nameMax - suffix.size() - extension.size() : 0;
    if (stem.size() > room) {
        // stem[cut] is the first byte dropped. With room 1, a two-byte character at the start
        // moves the cut back to 0.
        std::size_t cut = room;
        if (IsUtf8(stem))
            while (cut > 0 && (static_cast<unsigned char>(stem[cut]) & 0xc0) == 0x80)
                --cut; // not inside a character
        stem = stem.substr(0, cut);
    }
    std::string numbered;
    numbered.reserve(stem.size() + suffix.size() + extension.size());
    numbered.append(stem).append(suffix).append(extension);
    return numbered;
}
