// The application handle: what every part of the system reaches the running shell through.
// Backends: shell/desktop (GTK/WebKitGTK) and shell/headless (in-memory, for tests).
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "common/result.h"
#include "shell/app_config.h"
#include "shell/facilities.h"
#include "shell/invoke.h"
#include "shell/window.h"

namespace varnek::shell {

class CommandAuthority;
class EventHub;
class Runtime;

struct MenuItem {
  std::string id;
  std::string text;
};

struct TrayIcon {
  Icon icon;
  std::vector<MenuItem> menu;
  std::string tooltip;
  std::function<void(const AppHandle& app, const std::string& id)> on_menu_event;
};

class App : public std::enable_shared_from_this<App> {
 public:
  App();
  virtual ~App();

  AppHandle handle() { return shared_from_this(); }
  virtual const AppConfig& config() const = 0;

  // The managed state: values put in before the event loop starts, one per type.
  template <class T>
  void manage(std::shared_ptr<T> value) {
    state_[std::type_index(typeid(T))] = std::move(value);
  }
  template <class T>
  T& state() const {
    return *static_cast<T*>(state_.at(std::type_index(typeid(T))).get());
  }

  // Events, from any thread: queued to the main loop and delivered to the pages that listen
  // for the name. payload_json is the JSON text of the payload; text that is not JSON is
  // refused, as it would be run as script in the pages.
  virtual Status emit(std::string_view event, std::string payload_json);
  virtual Status emit_to(std::string_view label, std::string_view event, std::string payload_json);
  // Which page listens for which event (the shell's listen/unlisten commands).
  EventHub& events() { return *events_; }
  // A new document committed in the window, or the window is gone: what the old document
  // subscribed to and every answer it still waits for are dropped, so that nothing it asked
  // for reaches a page that came after it.
  void new_document(std::string_view label);
  // Which document the window holds, by count: an answer is delivered only while the window
  // still holds the document that asked.
  std::uint64_t document(std::string_view label) const;

  // The call path: the capability check built from config() and the system's dispatcher.
  const CommandAuthority& authority() const { return *authority_; }
  const InvokeHandler& invoke_handler() const { return invoke_handler_; }
  bool knows_command(std::string_view name) const { return knows_command_ && knows_command_(name); }

  virtual std::shared_ptr<Window> get_window(std::string_view label) = 0;
  virtual std::vector<std::shared_ptr<Window>> windows() = 0;
  virtual Result<std::shared_ptr<Window>> build_window(const WindowDefinition& definition) = 0;

  virtual Result<std::optional<Monitor>> primary_monitor() = 0;
  virtual Result<std::vector<Monitor>> available_monitors() = 0;
  virtual Result<PhysicalPosition> cursor_position() = 0;

  // Work from any thread, run on the main thread in order.
  virtual void run_on_main_thread(std::function<void()> work) = 0;
  virtual Runtime& runtime() = 0;

  virtual void exit(int code) = 0;
  virtual void restart() = 0;

  virtual GlobalShortcut& global_shortcut() = 0;
  virtual Autostart& autostart() = 0;
  virtual Dialog& dialog() = 0;
  virtual Result<std::unique_ptr<Updater>> updater() = 0;
  // The one install of an update in this run, which every way of asking for one goes through:
  // install (its check, download and the installer's start) runs unless another is under way,
  // which is answered "an update is already being installed", so that two calls at once never
  // run the package twice. A failed install lets the next one run; once one has succeeded, the
  // installation is its installer's and every later one is refused.
  Status install_update_once(const std::function<Status()>& install);

  virtual Result<MenuItem> new_menu_item(std::string id, std::string text) = 0;
  virtual Status create_tray(TrayIcon tray) = 0;

 protected:
  // Backends call this once config() is set, before the first call arrives.
  void install_call_path(InvokeHandler handler, CommandLookup knows_command);

 private:
  std::map<std::type_index, std::shared_ptr<void>> state_;
  std::unique_ptr<EventHub> events_;
  mutable std::mutex documents_mutex_;
  std::map<std::string, std::uint64_t, std::less<>> documents_;
  std::unique_ptr<CommandAuthority> authority_;
  InvokeHandler invoke_handler_;
  CommandLookup knows_command_;
  std::atomic<bool> update_install_taken_{false};
};

}  // namespace varnek::shell
