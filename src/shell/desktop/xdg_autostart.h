// Launch at login as an XDG autostart entry:
// $XDG_CONFIG_HOME/autostart/varnek-overlay.desktop (default ~/.config).
#pragma once

#include <filesystem>
#include <string>

#include "shell/facilities.h"

namespace varnek::shell::desktop {

class XdgAutostart : public Autostart {
 public:
  // name: the entry's display name; executable: what the entry starts, with no arguments.
  XdgAutostart(std::string name, std::filesystem::path executable);

  Status enable() override;
  Status disable() override;
  Result<bool> is_enabled() override;

 private:
  std::string name_;
  std::filesystem::path executable_;
};

// The entry's path, from the environment of the moment; fails when neither XDG_CONFIG_HOME nor
// HOME is set.
Result<std::filesystem::path> autostart_entry_path();

// The text of the entry (Type, Name, Exec with the path quoted as the desktop-entry format
// asks, and the enabled flag).
std::string autostart_entry_text(const std::string& name, const std::filesystem::path& executable);

}  // namespace varnek::shell::desktop
