#pragma once

#include <cstddef>
#include <string_view>

// The length of the well-formed UTF-8 sequence at text[at] (no overlong forms,
// no surrogates), 0 when none starts there.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t at);

// Whether all of text is well-formed UTF-8.
bool IsUtf8(std::string_view text);
