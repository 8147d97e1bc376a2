#include "shell/shortcut.h"

#include <optional>
#include <string>

#include "common/ascii.h"

namespace varnek::shell {
namespace {

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

std::optional<std::uint8_t> modifier_of(const std::string& name) {
  if (name == "ctrl" || name == "control") return kModCtrl;
  // On this platform there is no Command key, so the portable "command or control" is Control.
  if (name == "commandorcontrol" || name == "cmdorctrl" || name == "commandorctrl" ||
      name == "cmdorcontrol")
    return kModCtrl;
  if (name == "shift") return kModShift;
  if (name == "alt" || name == "option") return kModAlt;
  if (name == "super" || name == "meta" || name == "cmd" || name == "command") return kModSuper;
  return std::nullopt;
}

struct NamedKey {
  std::string_view alias;  // lower case
  std::string_view canonical;
};

constexpr NamedKey kNamedKeys[] = {
    {"space", "Space"},
    {"enter", "Enter"},
    {"return", "Enter"},
    {"tab", "Tab"},
    {"escape", "Escape"},
    {"esc", "Escape"},
    {"backspace", "Backspace"},
    {"delete", "Delete"},
    {"insert", "Insert"},
    {"home", "Home"},
    {"end", "End"},
    {"pageup", "PageUp"},
    {"pagedown", "PageDown"},
    {"arrowup", "ArrowUp"},
    {"up", "ArrowUp"},
    {"arrowdown", "ArrowDown"},
    {"down", "ArrowDown"},
    {"arrowleft", "ArrowLeft"},
    {"left", "ArrowLeft"},
    {"arrowright", "ArrowRight"},
    {"right", "ArrowRight"},
    {"printscreen", "PrintScreen"},
    {"minus", "Minus"},
    {"-", "Minus"},
    {"equal", "Equal"},
    {"=", "Equal"},
    {"bracketleft", "BracketLeft"},
    {"[", "BracketLeft"},
    {"bracketright", "BracketRight"},
    {"]", "BracketRight"},
    {"backslash", "Backslash"},
    {"\\", "Backslash"},
    {"semicolon", "Semicolon"},
    {";", "Semicolon"},
    {"quote", "Quote"},
    {"'", "Quote"},
    {"comma", "Comma"},
    {",", "Comma"},
    {"period", "Period"},
    {".", "Period"},
    {"slash", "Slash"},
    {"/", "Slash"},
    {"backquote", "Backquote"},
    {"`", "Backquote"},
    {"numpadadd", "NumpadAdd"},
    {"numadd", "NumpadAdd"},
    {"numpadsubtract", "NumpadSubtract"},
    {"numsubtract", "NumpadSubtract"},
    {"numpadmultiply", "NumpadMultiply"},
    {"nummultiply", "NumpadMultiply"},
    {"numpaddivide", "NumpadDivide"},
    {"numdivide", "NumpadDivide"},
    {"numpaddecimal", "NumpadDecimal"},
    {"numdecimal", "NumpadDecimal"},
    {"numpadenter", "NumpadEnter"},
    {"numenter", "NumpadEnter"},
    {"numpadequal", "NumpadEqual"},
    {"numequal", "NumpadEqual"},
};

std::optional<std::string> key_of(const std::string& name) {
  if (name.size() == 1 && ascii::is_lower(name[0])) return std::string(1, ascii::to_upper(name[0]));
  if (name.size() == 4 && name.starts_with("key") && ascii::is_lower(name[3]))
    return std::string(1, ascii::to_upper(name[3]));
  if (name.size() == 1 && ascii::is_digit(name[0])) return "Digit" + name;
  if (name.size() == 6 && name.starts_with("digit") && ascii::all_digits(name.substr(5)))
    return "Digit" + name.substr(5);
  for (std::string_view prefix : {"numpad", "num"}) {
    if (name.size() == prefix.size() + 1 && name.starts_with(prefix) &&
        ascii::all_digits(std::string_view(name).substr(prefix.size())))
      return "Numpad" + name.substr(prefix.size());
  }
  if (name.size() >= 2 && name.size() <= 3 && name[0] == 'f' && ascii::all_digits(name.substr(1)) &&
      name[1] != '0') {
    int n = std::stoi(name.substr(1));
    if (n >= 1 && n <= 24) return "F" + std::to_string(n);
  }
  for (const NamedKey& key : kNamedKeys)
    if (key.alias == name) return std::string(key.canonical);
  return std::nullopt;
}

}  // namespace

Result<Shortcut> parse_shortcut(std::string_view text) {
  Shortcut shortcut;
  bool have_key = false;
  std::size_t start = 0;
  while (true) {
    std::size_t plus = text.find('+', start);
    std::string_view token = trim(
        text.substr(start, plus == std::string_view::npos ? std::string_view::npos : plus - start));
    if (token.empty()) return make_error("invalid shortcut \"" + std::string(text) + "\"");
    if (have_key)
      return make_error("invalid shortcut \"" + std::string(text) + "\": the key must come last");
    std::string name = ascii::to_lower(token);
    if (auto mod = modifier_of(name)) {
      shortcut.modifiers |= *mod;
    } else if (auto key = key_of(name)) {
      shortcut.key = std::move(*key);
      have_key = true;
    } else {
      return make_error("invalid shortcut \"" + std::string(text) + "\": unknown key \"" +
                        std::string(token) + "\"");
    }
    if (plus == std::string_view::npos) break;
    start = plus + 1;
  }
  if (!have_key) return make_error("invalid shortcut \"" + std::string(text) + "\": no key");
  return shortcut;
}

std::string shortcut_to_string(const Shortcut& shortcut) {
  std::string out;
  if (shortcut.modifiers & kModCtrl) out += "Ctrl+";
  if (shortcut.modifiers & kModShift) out += "Shift+";
  if (shortcut.modifiers & kModAlt) out += "Alt+";
  if (shortcut.modifiers & kModSuper) out += "Super+";
  return out + shortcut.key;
}

}  // namespace varnek::shell
