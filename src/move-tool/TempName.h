#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Hidden names of copies in progress: ".tovrane-move-" followed by eight hex
// digits of chance and eight of a check sum over them, then ".tmp". The check
// sum tells the mover's own leftovers from a user's file of a similar name.
std::string MakeTempName(std::uint32_t random);
bool IsTempName(std::string_view name);

// Hidden names that a copied source takes in its own folder while the mover
// makes sure that it is the file copied, before removing it: the prefix,
// eight hex digits of chance, eight of a check sum over them and the name,
// "-" and the source's own name, which a run that finds one left over gives
// it back. None where the hold name would be longer than longest, the
// folder's longest name.
std::optional<std::string> MakeHoldName(std::string_view name, std::uint32_t random, std::size_t longest);
// The source's name that a hold name keeps; none for any other name.
std::optional<std::string> HeldName(std::string_view name);

// Hidden folders in the source folder that hold a copied source under its own
// name where a hold name is too long: the prefix, eight hex digits of chance
// and eight of a check sum over them.
std::string MakeHoldFolderName(std::uint32_t random);
bool IsHoldFolderName(std::string_view name);
