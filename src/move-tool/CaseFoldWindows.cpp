/*
 * Folds a character up and then down through the system's case mapping, which works on UTF-16, so
 * one beyond U+FFFF travels as a surrogate pair.
 */
#include "move-tool/CaseFold.h"

#include <windows.h>

namespace {

// Maps the character through LCMapStringEx with flag, in the invariant locale.
char32_t Mapped(char32_t c, DWORD flag)
{
    wchar_t in[2];
    int length = 1;
    if (c >= 0x10000) {
        // U+10400 less 0x10000 is 0x400: its upper ten bits give D801, its lower ten DC00.
        in[0] = static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10));
        in[1] = static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        length = 2;
    } else {
        in[0] = static_cast<wchar_t>(c);
    }
    wchar_t out[2];
    // A failed call returns 0 and so also leaves the character as it is.
    if (::LCMapStringEx(LOCALE_NAME_INVARIANT, flag, in, length, out, length, nullptr, nullptr, 0) != length)
        return c;
    if (length == 1)
        return out[0];
    return 0x10000 + ((static_cast<char32_t>(out[0]) - 0xD800) << 10) + (static_cast<char32_t>(out[1]) - 0xDC00);
}

} // namespace

char32_t FoldCase(char32_t c)
{
    if (c < 0x80)
        return (c >= U'A' && c <= U'Z') ? c + (U'a' - U'A') : c;
    if (c >= 0xDC80 && c <= 0xDCFF)
        return c;
    return Mapped(Mapped(c, LCMAP_UPPERCASE), LCMAP_LOWERCASE);
}
