// Test-only: the headless clipboard's content, and a way to have another program hold it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace varnek::platform::headless {

struct ClipboardScript {
  std::optional<std::string> text;
  bool held_by_other_program = false;  // set_clipboard_text then fails and changes nothing
  std::size_t attempts = 0;
};

void set_clipboard(ClipboardScript script);
ClipboardScript clipboard();

}  // namespace varnek::platform::headless
