#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The name a file is given beside a different file of its own name when both
// are kept: "name (2).ext", "name (3).ext", ... The number goes before the
// extension, so the file keeps its type: "clip (2).mp4", "notes (2)" for a
// name without one, ".profile (2)" for a hidden name (its leading dot starts
// no extension) and "backup (2).tar.gz" for a compressed archive. The result
// is at most nameMax bytes: the part before the extension is shortened, at a
// character boundary where the name is UTF-8, and the extension never is. An
// extension too long to leave room for the number is taken as part of the name.
std::string NumberedName(std::string_view name, unsigned number, std::size_t nameMax);
