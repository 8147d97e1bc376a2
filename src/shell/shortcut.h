// A keyboard shortcut: modifiers and one key, parsed from texts such as "Ctrl+Shift+M".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/result.h"

namespace varnek::shell {

enum Modifier : std::uint8_t {
  kModCtrl = 1 << 0,
  kModShift = 1 << 1,
  kModAlt = 1 << 2,
  kModSuper = 1 << 3,
};

struct Shortcut {
  std::uint8_t modifiers = 0;
  std::string key;  // canonical key name: "M", "F8", "Digit1", "Space", "ArrowUp", "Numpad0", ...
  bool operator==(const Shortcut&) const = default;
};

// The grammar: modifier names and exactly one key, joined by "+", case-insensitive.
Result<Shortcut> parse_shortcut(std::string_view text);

// "Ctrl+Shift+M": modifiers in the order Ctrl, Shift, Alt, Super, then the key.
std::string shortcut_to_string(const Shortcut& shortcut);

}  // namespace varnek::shell
