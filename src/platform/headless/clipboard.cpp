// The headless clipboard: an in-memory text that a test can make unavailable.
#include "platform/clipboard.h"

#include <mutex>
#include <string>

#include "platform/headless/clipboard_script.h"

namespace varnek::platform {
namespace {

std::mutex clipboard_mutex;
headless::ClipboardScript clipboard_state;

}  // namespace

namespace headless {

void set_clipboard(ClipboardScript script) {
  std::lock_guard lock(clipboard_mutex);
  clipboard_state = std::move(script);
}

ClipboardScript clipboard() {
  std::lock_guard lock(clipboard_mutex);
  return clipboard_state;
}

}  // namespace headless

Status set_clipboard_text(std::string_view text) {
  std::lock_guard lock(clipboard_mutex);
  ++clipboard_state.attempts;
  if (clipboard_state.held_by_other_program) {
    return make_error("the clipboard is held by another program");
  }
  clipboard_state.text = std::string(text);
  return {};
}

}  // namespace varnek::platform
