// The desktop application: GTK 3 windows with WebKitGTK web views, X11 global shortcuts, XDG
// autostart, GTK file choosers and an AppIndicator tray. Built and run by run_desktop.
#pragma once

#include <webkit2/webkit2.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "shell/app.h"
#include "shell/builder.h"
#include "shell/desktop/desktop_window.h"
#include "shell/desktop/gtk_file_dialogs.h"
#include "shell/desktop/tray_indicator.h"
#include "shell/desktop/x11_global_shortcut.h"
#include "shell/desktop/xdg_autostart.h"
#include "shell/runtime.h"

namespace varnek::shell::desktop {

class DesktopApp : public App {
 public:
  // Main thread only, after GTK is initialised. Takes the builder's handlers.
  DesktopApp(AppConfig config, AppBuilder& builder);
  ~DesktopApp() override;

  // The loop's first event: builds "main" from the configuration and runs the setup hook.
  // A failure of either ends the process with the fatal report.
  void start(const SetupHook& setup);
  int exit_code() const { return exit_code_.load(); }
  bool restart_requested() const { return restart_.load(); }

  const AppConfig& config() const override { return config_; }

  std::shared_ptr<Window> get_window(std::string_view label) override;
  std::vector<std::shared_ptr<Window>> windows() override;
  Result<std::shared_ptr<Window>> build_window(const WindowDefinition& definition) override;

  Result<std::optional<Monitor>> primary_monitor() override;
  Result<std::vector<Monitor>> available_monitors() override;
  Result<PhysicalPosition> cursor_position() override;

  void run_on_main_thread(std::function<void()> work) override;
  Runtime& runtime() override { return *runtime_; }

  void exit(int code) override;
  void restart() override;

  GlobalShortcut& global_shortcut() override { return *shortcuts_; }
  Autostart& autostart() override { return *autostart_; }
  Dialog& dialog() override { return dialogs_; }
  Result<std::unique_ptr<Updater>> updater() override;

  Result<MenuItem> new_menu_item(std::string id, std::string text) override;
  Status create_tray(TrayIcon tray) override;

 private:
  Result<std::shared_ptr<Window>> build_on_main(const WindowDefinition& definition);

  AppConfig config_;
  ShortcutHandler on_shortcut_;
  std::unique_ptr<Runtime> runtime_;
  WebKitWebContext* web_context_ = nullptr;
  // Before the windows, which use it until they are gone.
  UnmanagedWindows unmanaged_;

  std::mutex windows_mutex_;
  std::map<std::string, std::shared_ptr<DesktopWindow>, std::less<>> windows_;

  std::unique_ptr<X11GlobalShortcut> shortcuts_;
  std::unique_ptr<XdgAutostart> autostart_;
  GtkFileDialogs dialogs_;
  std::unique_ptr<TrayIndicator> tray_;

  std::atomic<int> exit_code_{0};
  std::atomic<bool> restart_{false};
};

}  // namespace varnek::shell::desktop
