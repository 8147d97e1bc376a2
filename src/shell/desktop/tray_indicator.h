// The tray icon as a StatusNotifierItem through libayatana-appindicator, with a plain menu
// whose items report their id.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "shell/app.h"

namespace varnek::shell::desktop {

class TrayIndicator {
 public:
  using MenuHandler = std::function<void(const std::string& id)>;

  // Main thread only. id names the indicator on the session bus.
  static Result<std::unique_ptr<TrayIndicator>> create(const std::string& id, const TrayIcon& tray,
                                                       MenuHandler on_menu);
  ~TrayIndicator();
  TrayIndicator(const TrayIndicator&) = delete;
  TrayIndicator& operator=(const TrayIndicator&) = delete;

 private:
  TrayIndicator() = default;

  void* indicator_ = nullptr;  // AppIndicator*
  void* menu_ = nullptr;       // GtkWidget* (GtkMenu)
  MenuHandler on_menu_;
};

}  // namespace varnek::shell::desktop
