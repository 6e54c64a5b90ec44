#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Hidden names of copies in progress: ".tovrane-move-" followed by eight hex
// digits of chance and eight of a check sum over them, then ".tmp". The check
// sum tells the mover's own leftovers from a user's file of a similar name.
std::string MakeTempName(std::uint32_t random);
bool IsTempName(std::string_view name);
