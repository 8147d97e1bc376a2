#include "shell/desktop/x11_keys.h"

#include <X11/keysym.h>

#include <array>
#include <utility>

#include "common/ascii.h"

namespace varnek::shell::desktop {
namespace {

// Names of keys that are not a letter, a digit or a function key.
constexpr std::array<std::pair<std::string_view, unsigned long>, 48> kNamedKeys{{
    {"Space", XK_space},
    {"Enter", XK_Return},
    {"Tab", XK_Tab},
    {"Escape", XK_Escape},
    {"Backspace", XK_BackSpace},
    {"Delete", XK_Delete},
    {"Insert", XK_Insert},
    {"Home", XK_Home},
    {"End", XK_End},
    {"PageUp", XK_Page_Up},
    {"PageDown", XK_Page_Down},
    {"ArrowUp", XK_Up},
    {"ArrowDown", XK_Down},
    {"ArrowLeft", XK_Left},
    {"ArrowRight", XK_Right},
    {"PrintScreen", XK_Print},
    {"ScrollLock", XK_Scroll_Lock},
    {"Pause", XK_Pause},
    {"CapsLock", XK_Caps_Lock},
    {"NumLock", XK_Num_Lock},
    {"Minus", XK_minus},
    {"Equal", XK_equal},
    {"Comma", XK_comma},
    {"Period", XK_period},
    {"Slash", XK_slash},
    {"Backslash", XK_backslash},
    {"Semicolon", XK_semicolon},
    {"Quote", XK_apostrophe},
    {"Backquote", XK_grave},
    {"BracketLeft", XK_bracketleft},
    {"BracketRight", XK_bracketright},
    {"NumpadAdd", XK_KP_Add},
    {"NumpadSubtract", XK_KP_Subtract},
    {"NumpadMultiply", XK_KP_Multiply},
    {"NumpadDivide", XK_KP_Divide},
    {"NumpadDecimal", XK_KP_Decimal},
    {"NumpadEnter", XK_KP_Enter},
    {"NumpadEqual", XK_KP_Equal},
    {"Numpad0", XK_KP_0},
    {"Numpad1", XK_KP_1},
    {"Numpad2", XK_KP_2},
    {"Numpad3", XK_KP_3},
    {"Numpad4", XK_KP_4},
    {"Numpad5", XK_KP_5},
    {"Numpad6", XK_KP_6},
    {"Numpad7", XK_KP_7},
    {"Numpad8", XK_KP_8},
    {"Numpad9", XK_KP_9},
}};

std::optional<int> small_number(std::string_view digits) {
  if (digits.empty() || digits.size() > 2) return std::nullopt;
  int value = 0;
  for (char c : digits) {
    if (!ascii::is_digit(c)) return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

}  // namespace

std::optional<unsigned long> keysym_for_key(std::string_view key) {
  if (key.size() == 1) {
    const char c = key[0];
    if (ascii::is_alpha(c)) return XK_a + (ascii::to_lower(c) - 'a');
    if (ascii::is_digit(c)) return XK_0 + (c - '0');
  }
  if (key.size() == 6 && ascii::equal_ignoring_case(key.substr(0, 5), "Digit")) {
    if (auto n = small_number(key.substr(5))) return XK_0 + *n;
  }
  if (key.size() == 4 && ascii::equal_ignoring_case(key.substr(0, 3), "Key") &&
      ascii::is_alpha(key[3])) {
    return XK_a + (ascii::to_lower(key[3]) - 'a');
  }
  if (key.size() >= 2 && (key[0] == 'F' || key[0] == 'f')) {
    if (auto n = small_number(key.substr(1)); n && *n >= 1 && *n <= 24) return XK_F1 + (*n - 1);
  }
  for (const auto& [name, sym] : kNamedKeys) {
    if (ascii::equal_ignoring_case(name, key)) return sym;
  }
  return std::nullopt;
}

}  // namespace varnek::shell::desktop
