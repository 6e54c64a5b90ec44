#pragma once

#include <string>
#include <string_view>
#include <vector>

// A file-name pattern with the wildcard rules of Windows file searches:
// '*' matches any run of characters, dots included; '?' matches one character
// other than a dot, or nothing at a dot or at the end of the name; "*.*"
// matches every name; a trailing '.' matches names without an extension, and
// a trailing ".*" also names without one. Letters compare without regard to
// case. Names beginning with '.' are hidden and match only a pattern that
// itself begins with '.'.
class WildcardPattern {
public:
    // A pattern is a single file name: empty text and separators are refused.
    static bool IsValid(std::string_view pattern);

    explicit WildcardPattern(std::string_view pattern);

    bool Matches(std::string_view name) const;

private:
    std::u32string m_pattern;
    bool m_hiddenAllowed;
};
