#pragma once
// Registered message ids: the same name gives the same id in every process of
// the user (compared without regard to ASCII case), ids from 0xC000 on.

#include <cstdint>
#include <string_view>

namespace platform {

// The id of the name, registering it on first use; 0 when the register is full
// or cannot be used.
std::uint32_t RegisterWindowMessage(std::string_view name);

} // namespace platform
