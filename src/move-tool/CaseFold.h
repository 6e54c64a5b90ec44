#pragma once

// The character with its case folded, by the system's Unicode tables and
// whatever the process locale is: the same for A and a, for Ä and ä. The
// stand-ins U+DC80..U+DCFF for bytes that are no UTF-8 stay as they are.
char32_t FoldCase(char32_t c);
