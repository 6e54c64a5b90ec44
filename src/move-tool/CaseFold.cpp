/*
 * Folds by mapping up and then down, with ASCII answered before any locale is needed.
 */
#include "move-tool/CaseFold.h"

#include <clocale>
#include <cwctype>
#include <locale.h> // NOLINT(modernize-deprecated-headers): newlocale and uselocale are POSIX, only here

char32_t FoldCase(char32_t c)
{
    if (c < 0x80)
        return (c >= U'A' && c <= U'Z') ? c + (U'a' - U'A') : c;
    static const locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
    if (unicode == locale_t{} || (c >= 0xDC80 && c <= 0xDCFF))
        return c;
    // Up first, so that σ and ς, which share the capital Σ, both end as σ.
    const auto wide = static_cast<wint_t>(c);
    return static_cast<char32_t>(towlower_l(towupper_l(wide, unicode), unicode));
}
