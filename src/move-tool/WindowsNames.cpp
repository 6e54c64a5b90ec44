// The names a Windows folder cannot hold as a file's.
#include "move-tool/SystemCalls.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

// The names that Windows keeps for devices in every folder, whatever follows their first dot.
bool IsDeviceName(std::string_view name)
{
    std::string stem(name.substr(0, name.find('.')));
    while (!stem.empty() && stem.back() == ' ')
        stem.pop_back();
    std::transform(stem.begin(), stem.end(), stem.begin(), [](unsigned char c) { return std::toupper(c); });
    for (const char *device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"})
        if (stem == device)
            return true;
    // COM1..COM9 and LPT1..LPT9, and with the superscript digits ¹ ² ³.
    if (stem.size() < 4 || (stem.compare(0, 3, "COM") != 0 && stem.compare(0, 3, "LPT") != 0))
        return false;
    const std::string_view digit = std::string_view(stem).substr(3);
    return (digit.size() == 1 && digit[0] >= '1' && digit[0] <= '9') || digit == "\xC2\xB9" || digit == "\xC2\xB2" ||
           digit == "\xC2\xB3";
}

} // namespace

std::optional<FailureReason> WhyNameRefused(std::string_view name)
{
    if (IsDeviceName(name))
        return StepFailed("name-device",
                          "its name is one that Windows keeps for a device, which no folder can hold as a file's; "
                          "rename it to move it");
    if (!name.empty() && (name.back() == '.' || name.back() == ' '))
        return StepFailed("name-end",
                          "its name ends in a dot or a space, which Windows programs cannot open; rename it to move it");
    if (std::any_of(name.begin(), name.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x20 || std::strchr("<>:\"/\\|?*", c); }))
        return StepFailed("name-character",
                          "its name holds a character that Windows does not allow in names; rename it to move it");
    return std::nullopt;
}
