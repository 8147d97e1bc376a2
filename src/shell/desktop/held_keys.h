// One physical press of a grabbed key, however the X server repeats it while it is held. With
// detectable auto-repeat the server sends press, press, ..., release; without it every repeat
// is a release and a press with the same timestamp. Either way only the first press and the
// last release are the user's.
#pragma once

#include <map>
#include <optional>
#include <set>

namespace varnek::shell::desktop {

class HeldKeys {
 public:
  // A press of a key that is already held, or the press half of a repeat pair that was not
  // seen behind its release: true, and it must not act. The key counts as held again.
  bool repeats(unsigned int keycode, unsigned long time);
  // The first press of a key the user now holds.
  void press(unsigned int keycode);
  bool held(unsigned int keycode) const;
  // A release of a held key. next_press is the time of a press of the same key queued right
  // behind it, when there is one. False for the release half of a repeat pair: the key is
  // still held. True when the key is let go.
  bool release(unsigned int keycode, unsigned long time, std::optional<unsigned long> next_press);
  // The key's grab is gone: its release may never reach us.
  void forget(unsigned int keycode);

 private:
  std::set<unsigned int> held_;
  std::map<unsigned int, unsigned long> released_at_;
};

}  // namespace varnek::shell::desktop
