// System-wide shortcuts as passive key grabs on the X root window. Each press of a grabbed
// combination and its release reach the handler on the main thread, once however long the key
// is held.
#pragma once

#include <functional>
#include <mutex>
#include <vector>

#include "shell/desktop/held_keys.h"
#include "shell/facilities.h"

namespace varnek::shell::desktop {

class X11GlobalShortcut : public GlobalShortcut {
 public:
  using Handler = std::function<void(const Shortcut& shortcut, ShortcutState state)>;

  // Main thread only: installs the event filter on the default display.
  explicit X11GlobalShortcut(Handler handler);
  ~X11GlobalShortcut() override;
  X11GlobalShortcut(const X11GlobalShortcut&) = delete;
  X11GlobalShortcut& operator=(const X11GlobalShortcut&) = delete;

  Status register_shortcut(const Shortcut& shortcut) override;
  Status unregister_shortcut(const Shortcut& shortcut) override;
  bool is_registered(const Shortcut& shortcut) override;

  // For the GDK event filter: true when the raw X event was a grabbed combination, which is
  // then handed to the handler.
  bool dispatch(const void* xevent);

 private:
  struct Grab {
    Shortcut shortcut;
    int keycode = 0;
    unsigned int modifiers = 0;
  };

  Status grab(const Shortcut& shortcut);
  Status ungrab(const Shortcut& shortcut);

  Handler handler_;
  std::mutex mutex_;  // guards grabs_ for is_registered from other threads
  std::vector<Grab> grabs_;
  HeldKeys held_;  // main thread only
};

}  // namespace varnek::shell::desktop
