// The native pickers as GTK file choosers. A caller on another thread waits while the chooser
// runs on the main thread.
#pragma once

#include "shell/facilities.h"

namespace varnek::shell::desktop {

class GtkFileDialogs : public Dialog {
 public:
  std::optional<PickedPath> pick_file(const DialogOptions& options) override;
  std::optional<PickedPath> pick_folder(const DialogOptions& options) override;
};

// "*.[lL][oO][gG]": GTK's patterns are case-sensitive, the pickers' extensions are not.
std::string extension_pattern(const std::string& extension);

}  // namespace varnek::shell::desktop
