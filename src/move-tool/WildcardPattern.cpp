/*
 * Matches file names against a wildcard pattern. The constructor decodes and case-folds the
 * pattern once; Matches turns away hidden names unless the pattern allows them, folds the name the
 * same way and runs MatchWildcards on the two. That matcher knows only '*', '?' and literal
 * characters, so Matches itself handles the special endings, a trailing dot and ".*", by
 * shortening the pattern.
 */
#include "move-tool/WildcardPattern.h"

#include "move-tool/CaseFold.h"

namespace {

// Decodes UTF-8; each byte that is not part of a valid sequence becomes
// U+DC80 + byte, so that any name can still be matched.
std::u32string DecodeFolded(std::string_view text)
{
    std::u32string result;
    result.reserve(text.size());
    const auto byteAt = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    for (size_t i = 0; i < text.size();) {
        const unsigned char lead = byteAt(i);
        size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
        char32_t code = length == 1 ? lead : length == 2 ? lead & 0x1Fu : length == 3 ? lead & 0x0Fu : lead & 0x07u;
        // The length is checked first, so a sequence cut off at the end of the text is not read
        // past it.
        bool valid = length != 0 && i + length <= text.size();
        for (size_t k = 1; valid && k < length; ++k) {
            valid = (byteAt(i + k) & 0xC0) == 0x80;
            code = (code << 6) | (byteAt(i + k) & 0x3Fu);
        }
        // Least code point for each length, so overlong forms fail: C0 AF decodes to 0x2F, below
        // 0x80, and becomes two single bad bytes.
        static constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        valid = valid && code >= smallest[length] && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF);
        if (!valid) {
            // This lands among the surrogates, which the check above refuses, so a bad byte is not
            // mistaken for a decoded character.
            result.push_back(0xDC80 + lead);
            ++i;
            continue;
        }
        result.push_back(FoldCase(code));
        i += length;
    }
    return result;
}

bool HasDot(std::u32string_view name)
{
    return name.find(U'.') != std::u32string_view::npos;
}

// Matches name against the pattern's '*' and '?' rules, both already case-folded.
bool MatchWildcards(std::u32string_view pattern, std::u32string_view name)
{
    const size_t columns = name.size() + 1;
    // reachable[j]: the pattern prefix read so far can consume exactly name[0..j).
    std::vector<char> reachable(columns, 0), next(columns, 0);
    reachable[0] = 1;
    // One pass over the name per pattern character, so many stars cost no backtracking.
    for (const char32_t p : pattern) {
        std::fill(next.begin(), next.end(), 0);
        for (size_t j = 0; j < columns; ++j) {
            if (!reachable[j])
                continue;
            if (p == U'*') {
                // A star may stop anywhere from the first reachable position on, which covers the
                // later ones too.
                std::fill(next.begin() + static_cast<std::ptrdiff_t>(j), next.end(), 1);
                break;
            }
            if (p == U'?') {
                const bool atDotOrEnd = j == name.size() || name[j] == U'.';
                if (atDotOrEnd)
                    next[j] = 1;
                else
                    next[j + 1] = 1;
            } else if (j < name.size() && name[j] == p) {
                next[j + 1] = 1;
            }
        }
        reachable.swap(next);
    }
    return reachable[name.size()] != 0;
}

} // namespace

bool WildcardPattern::IsValid(std::string_view pattern)
{
    return !pattern.empty() && pattern.find_first_of("/\\") == std::string_view::npos &&
           pattern.find('\0') == std::string_view::npos;
}

WildcardPattern::WildcardPattern(std::string_view pattern)
    : m_pattern(DecodeFolded(pattern)), m_hiddenAllowed(!pattern.empty() && pattern.front() == '.')
{
}

bool WildcardPattern::Matches(std::string_view name) const
{
    if (name.empty() || name == "." || name == "..")
        return false;
    if (name.front() == '.' && !m_hiddenAllowed)
        return false;
    const std::u32string folded = DecodeFolded(name);
    std::u32string_view pattern = m_pattern;
    // "*." becomes "*" and matches "readme" but not "a.txt"; a lone "." keeps its dot.
    if (pattern.size() > 1 && pattern.back() == U'.') {
        // "name." names a file without an extension.
        while (pattern.size() > 1 && pattern.back() == U'.')
            pattern.remove_suffix(1);
        return !HasDot(folded) && MatchWildcards(pattern, folded);
    }
    // For "*.*" and "readme" this fails for want of a dot; the shortened "*" below then matches.
    if (MatchWildcards(pattern, folded))
        return true;
    // "stem.*" also names the file "stem" without an extension; "*.*" names every file.
    return pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == U".*" && !HasDot(folded) &&
           MatchWildcards(pattern.substr(0, pattern.size() - 2), folded);
}
