#include "shell/desktop/held_keys.h"

namespace varnek::shell::desktop {

bool HeldKeys::repeats(unsigned int keycode, unsigned long time) {
  if (held(keycode)) return true;
  auto released = released_at_.find(keycode);
  if (released == released_at_.end() || released->second != time) return false;
  // The repeat's release came first and was taken for the end of the press.
  released_at_.erase(released);
  held_.insert(keycode);
  return true;
}

void HeldKeys::press(unsigned int keycode) {
  held_.insert(keycode);
  released_at_.erase(keycode);
}

bool HeldKeys::held(unsigned int keycode) const {
  return held_.contains(keycode);
}

bool HeldKeys::release(unsigned int keycode, unsigned long time,
                       std::optional<unsigned long> next_press) {
  if (next_press == time) return false;
  held_.erase(keycode);
  released_at_[keycode] = time;
  return true;
}

void HeldKeys::forget(unsigned int keycode) {
  held_.erase(keycode);
  released_at_.erase(keycode);
}

}  // namespace varnek::shell::desktop
