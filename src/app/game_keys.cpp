#include "app/game_keys.h"

#include <array>
#include <utility>

#include "app/command_args.h"
#include "capture/window_text.h"
#include "common/ascii.h"

namespace varnek::app {
namespace {

// The characters outside ASCII whose upper case is made of ASCII letters alone, by their UTF-8
// bytes. Every other character's upper case holds a character outside ASCII.
constexpr std::array<std::pair<std::string_view, std::string_view>, 10> kAsciiUpperCases{{
    {"\xC3\x9F", "SS"},       // ß
    {"\xC4\xB1", "I"},        // dotless i
    {"\xC5\xBF", "S"},        // long s
    {"\xEF\xAC\x80", "FF"},   // ligature ff
    {"\xEF\xAC\x81", "FI"},   // ligature fi
    {"\xEF\xAC\x82", "FL"},   // ligature fl
    {"\xEF\xAC\x83", "FFI"},  // ligature ffi
    {"\xEF\xAC\x84", "FFL"},  // ligature ffl
    {"\xEF\xAC\x85", "ST"},   // ligature long s t
    {"\xEF\xAC\x86", "ST"},   // ligature st
}};

}  // namespace

std::string upper_case(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const char c = text[at];
    if (ascii::is_lower(c)) {
      out += ascii::to_upper(c);
      ++at;
      continue;
    }
    bool replaced = false;
    for (const auto& [from, to] : kAsciiUpperCases) {
      if (text.substr(at).starts_with(from)) {
        out += to;
        at += from.size();
        replaced = true;
        break;
      }
    }
    if (!replaced) out += text[at++];
  }
  return out;
}

std::optional<platform::VirtualKey> virtual_key_for(std::string_view key) {
  const std::string name = upper_case(key);
  if (name.size() == 1) {
    const char c = name[0];
    if (ascii::is_upper(c) || ascii::is_digit(c)) return static_cast<platform::VirtualKey>(c);
    return std::nullopt;
  }
  if (name.size() == 2 && name[0] == 'F' && name[1] >= '1' && name[1] <= '9') {
    return static_cast<platform::VirtualKey>(0x70 + (name[1] - '1'));  // VK_F1..VK_F9
  }
  if (name == "F10") return 0x79;
  if (name == "F11") return 0x7A;
  if (name == "F12") return 0x7B;
  return std::nullopt;
}

bool find_scum_window_for_input(platform::WindowHandle window,
                                std::optional<platform::WindowHandle>& found) {
  const auto title = capture::read_window_text(window);
  if (!title) return true;
  if (upper_case(*title).find("SCUM") == std::string::npos) return true;
  found = window;
  return false;
}

std::optional<platform::WindowHandle> find_game_window_for_input() {
  if (auto exact = platform::find_window_by_title("SCUM")) return exact;
  std::optional<platform::WindowHandle> found;
  for (platform::WindowHandle window : platform::list_top_level_windows()) {
    if (!find_scum_window_for_input(window, found)) break;
  }
  return found;
}

Result<bool> press_key_in_game(std::string_view key) {
  const auto virtual_key = virtual_key_for(key);
  if (!virtual_key) return make_error("unsupported key: " + std::string(key));
  const auto window = find_game_window_for_input();
  if (!window) return false;
  // A refused switch is not detected: the events then reach whichever window has the focus.
  (void)platform::set_foreground_window(*window);
  const std::array<platform::KeyInput, 2> events{
      {{*virtual_key, platform::KeyAction::Down}, {*virtual_key, platform::KeyAction::Up}}};
  if (platform::send_input(events) == 0) {
    return make_error("SendInput returned 0 \xE2\x80\x94 input may be blocked");
  }
  return true;
}

void send_key_to_scum(shell::InvokeCall& call) {
  auto key = arg_text(call, "key");
  if (!key) {
    call.reply.reject(key.error());
    return;
  }
  auto pressed = press_key_in_game(*key);
  if (!pressed) {
    call.reply.reject(pressed.error());
    return;
  }
  call.reply.resolve(*pressed ? "true" : "false");
}

}  // namespace varnek::app
