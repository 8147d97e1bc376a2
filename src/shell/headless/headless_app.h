// The headless shell: an App whose windows, facilities and tray live in memory and record what
// was asked of them. Its main loop is a queue that the test drains on its own thread
// (run_until_idle, wait_until), so events, calls and shortcut presses run deterministically.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "shell/app.h"
#include "shell/builder.h"
#include "shell/headless/headless_facilities.h"
#include "shell/headless/headless_window.h"
#include "shell/local_pages.h"

namespace varnek::shell {

// One answered call: ok with the JSON text of the value, or not ok with the error text.
struct Answer {
  bool ok = false;
  std::string payload;
  bool operator==(const Answer&) const = default;
};

struct EmittedEvent {
  std::optional<std::string> target;  // the label for emit_to
  std::string event;
  std::string payload;
};

class HeadlessApp : public App {
 public:
  HeadlessApp(AppConfig config, InvokeHandler invoke_handler, ShortcutHandler on_shortcut,
              CommandLookup knows_command = {});
  ~HeadlessApp() override;

  // App
  const AppConfig& config() const override { return config_; }
  Status emit(std::string_view event, std::string payload_json) override;
  Status emit_to(std::string_view label, std::string_view event, std::string payload_json) override;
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
  GlobalShortcut& global_shortcut() override { return shortcuts_; }
  Autostart& autostart() override { return autostart_; }
  Dialog& dialog() override { return dialog_; }
  Result<std::unique_ptr<Updater>> updater() override;
  Result<MenuItem> new_menu_item(std::string id, std::string text) override;
  Status create_tray(TrayIcon tray) override;

  // The main loop, driven from the test's thread, which counts as the main thread.
  std::size_t run_until_idle();
  // Drains the loop until done() holds; false when it still does not after limit (a safety
  // net against a hung test, not a time to assert on).
  bool wait_until(const std::function<bool()>& done,
                  std::chrono::milliseconds limit = std::chrono::seconds(20));

  // A page call through the whole call path, waited for.
  Answer call(std::string name, InvokeBody args = nlohmann::json::object(),
              std::string window_label = "main", std::string url = local_page_url("index.html"));
  // A message posted by the page of the window, as the bridge script sends it.
  void post_message(const std::string& window_label, const std::string& message);

  // Windows.
  std::shared_ptr<HeadlessWindow> window(std::string_view label);
  void fail_next_build(std::string error);
  std::vector<std::string> built_labels() const;  // every successful build_window, in order

  // Monitors and the pointer.
  void set_monitors(std::vector<Monitor> monitors, std::optional<std::size_t> primary);
  void fail_monitors(std::string error);  // an empty text clears it
  void set_cursor_position(PhysicalPosition position);

  // Events as emitted (before delivery to the pages).
  std::vector<EmittedEvent> emitted() const;
  void clear_emitted();

  // Facilities.
  HeadlessGlobalShortcut& shortcuts() { return shortcuts_; }
  HeadlessAutostart& autostart_facility() { return autostart_; }
  HeadlessDialog& dialog_facility() { return dialog_; }
  template <class F>
  void script_updates(F change) {
    std::lock_guard lock(update_mutex_);
    change(update_script_);
  }
  std::vector<UpdateInfo> installed_updates() const;
  // A press or release from the system; queued to the main loop like a real one. Only a
  // registered shortcut reaches the handler (false otherwise).
  bool press(const Shortcut& shortcut, ShortcutState state = ShortcutState::Pressed);

  // Tray.
  void fail_menu_item(const std::string& id, std::string error);
  void fail_tray(std::string error);
  std::optional<TrayIcon> tray() const;
  // A click on the tray menu's item; queued to the main loop. False when there is no tray.
  bool click_menu(const std::string& id);

  // The end of the run.
  std::optional<int> exit_code() const;
  int restarts() const;
  // The fatal report the real shell would print before ending the process.
  std::optional<std::string> fatal_report() const;
  void set_fatal_report(std::string report);
  std::vector<std::string> facilities() const { return facilities_; }
  void set_facilities(std::vector<std::string> names) { facilities_ = std::move(names); }

 private:
  void drop_window(const std::string& label);

  AppConfig config_;
  ShortcutHandler on_shortcut_;
  std::unique_ptr<Runtime> runtime_;

  mutable std::mutex loop_mutex_;
  std::condition_variable loop_cv_;
  std::deque<std::function<void()>> queue_;

  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<HeadlessWindow>> windows_;
  std::vector<std::string> built_labels_;
  std::string next_build_failure_;
  std::vector<Monitor> monitors_;
  std::optional<std::size_t> primary_;
  std::string monitor_failure_;
  PhysicalPosition cursor_;
  std::vector<EmittedEvent> emitted_;
  std::map<std::string, std::string> menu_failures_;
  std::string tray_failure_;
  std::optional<TrayIcon> tray_;
  std::optional<int> exit_code_;
  int restarts_ = 0;
  std::optional<std::string> fatal_report_;
  std::vector<std::string> facilities_;

  HeadlessGlobalShortcut shortcuts_;
  HeadlessAutostart autostart_;
  HeadlessDialog dialog_;
  mutable std::mutex update_mutex_;
  HeadlessUpdateScript update_script_;
};

// Builds the app as a real start does: the facilities of the builder, the managed state,
// then (on the loop's first turn) the window "main" of the configuration, hidden, and the
// setup hook. prepare runs before the first turn, to script what the setup hook will meet.
// A failure ends nothing here: it is kept as fatal_report().
std::shared_ptr<HeadlessApp> build_headless(AppBuilder builder, AppConfig config,
                                            const std::function<void(HeadlessApp&)>& prepare = {});

}  // namespace varnek::shell
