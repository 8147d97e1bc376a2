// The X keysyms behind the shell's canonical key names ("M", "F8", "Digit1", "ArrowUp", ...).
#pragma once

#include <optional>
#include <string_view>

namespace varnek::shell::desktop {

// The keysym of a key name, case-insensitive; nothing for a name this backend cannot grab.
std::optional<unsigned long> keysym_for_key(std::string_view key);

}  // namespace varnek::shell::desktop
