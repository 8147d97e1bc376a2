#include "shell/headless/headless_app.h"

#include "shell/bridge_script.h"
#include "shell/call_path.h"
#include "shell/events.h"
#include "shell/runtime.h"

namespace varnek::shell {

HeadlessApp::HeadlessApp(AppConfig config, InvokeHandler invoke_handler,
                         ShortcutHandler on_shortcut, CommandLookup knows_command)
    : config_(std::move(config)), on_shortcut_(std::move(on_shortcut)) {
  runtime_ = std::make_unique<Runtime>(
      2, [this](std::function<void()> work) { run_on_main_thread(std::move(work)); });
  install_call_path(std::move(invoke_handler), std::move(knows_command));
}

HeadlessApp::~HeadlessApp() {
  runtime_.reset();
}

Status HeadlessApp::emit(std::string_view event, std::string payload_json) {
  {
    std::lock_guard lock(mutex_);
    emitted_.push_back({std::nullopt, std::string(event), payload_json});
  }
  return App::emit(event, std::move(payload_json));
}

Status HeadlessApp::emit_to(std::string_view label, std::string_view event,
                            std::string payload_json) {
  {
    std::lock_guard lock(mutex_);
    emitted_.push_back({std::string(label), std::string(event), payload_json});
  }
  return App::emit_to(label, event, std::move(payload_json));
}

std::shared_ptr<Window> HeadlessApp::get_window(std::string_view label) {
  return window(label);
}

std::shared_ptr<HeadlessWindow> HeadlessApp::window(std::string_view label) {
  std::lock_guard lock(mutex_);
  for (const auto& w : windows_)
    if (w->label() == label) return w;
  return nullptr;
}

std::vector<std::shared_ptr<Window>> HeadlessApp::windows() {
  std::lock_guard lock(mutex_);
  return {windows_.begin(), windows_.end()};
}

Result<std::shared_ptr<Window>> HeadlessApp::build_window(const WindowDefinition& definition) {
  std::lock_guard lock(mutex_);
  if (!next_build_failure_.empty()) {
    std::string error = std::move(next_build_failure_);
    next_build_failure_.clear();
    return make_error(std::move(error));
  }
  for (const auto& w : windows_)
    if (w->label() == definition.label)
      return make_error("a window with label `" + definition.label + "` already exists");
  const std::string url = definition.url.kind == WindowUrl::Kind::Embedded
                              ? local_page_url(definition.url.value)
                              : definition.url.value;
  std::weak_ptr<App> weak = weak_from_this();
  auto window = std::make_shared<HeadlessWindow>(
      definition, url,
      [weak](const std::string& l) {
        if (auto app = std::static_pointer_cast<HeadlessApp>(weak.lock())) app->drop_window(l);
      },
      [weak](const std::string& l) {
        if (auto app = weak.lock()) app->new_document(l);
      });
  windows_.push_back(window);
  built_labels_.push_back(definition.label);
  return std::shared_ptr<Window>(window);
}

void HeadlessApp::drop_window(const std::string& label) {
  {
    std::lock_guard lock(mutex_);
    std::erase_if(windows_, [&](const auto& w) { return w->label() == label; });
  }
  new_document(label);
}

void HeadlessApp::fail_next_build(std::string error) {
  std::lock_guard lock(mutex_);
  next_build_failure_ = std::move(error);
}

std::vector<std::string> HeadlessApp::built_labels() const {
  std::lock_guard lock(mutex_);
  return built_labels_;
}

Result<std::optional<Monitor>> HeadlessApp::primary_monitor() {
  std::lock_guard lock(mutex_);
  if (!monitor_failure_.empty()) return make_error(monitor_failure_);
  if (!primary_ || *primary_ >= monitors_.size()) return std::optional<Monitor>();
  return std::optional<Monitor>(monitors_[*primary_]);
}

Result<std::vector<Monitor>> HeadlessApp::available_monitors() {
  std::lock_guard lock(mutex_);
  if (!monitor_failure_.empty()) return make_error(monitor_failure_);
  return monitors_;
}

Result<PhysicalPosition> HeadlessApp::cursor_position() {
  std::lock_guard lock(mutex_);
  return cursor_;
}

void HeadlessApp::set_monitors(std::vector<Monitor> monitors, std::optional<std::size_t> primary) {
  std::lock_guard lock(mutex_);
  monitors_ = std::move(monitors);
  primary_ = primary;
}

void HeadlessApp::fail_monitors(std::string error) {
  std::lock_guard lock(mutex_);
  monitor_failure_ = std::move(error);
}

void HeadlessApp::set_cursor_position(PhysicalPosition position) {
  std::lock_guard lock(mutex_);
  cursor_ = position;
}

void HeadlessApp::run_on_main_thread(std::function<void()> work) {
  {
    std::lock_guard lock(loop_mutex_);
    queue_.push_back(std::move(work));
  }
  loop_cv_.notify_all();
}

std::size_t HeadlessApp::run_until_idle() {
  std::size_t ran = 0;
  while (true) {
    std::function<void()> work;
    {
      std::lock_guard lock(loop_mutex_);
      if (queue_.empty()) return ran;
      work = std::move(queue_.front());
      queue_.pop_front();
    }
    work();
    ++ran;
  }
}

bool HeadlessApp::wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (true) {
    run_until_idle();
    if (done()) return true;
    std::unique_lock lock(loop_mutex_);
    if (!loop_cv_.wait_until(lock, deadline, [&] { return !queue_.empty(); })) {
      lock.unlock();
      run_until_idle();
      return done();
    }
  }
}

Answer HeadlessApp::call(std::string name, InvokeBody args, std::string window_label,
                         std::string url) {
  struct Slot {
    std::mutex mutex;
    std::optional<Answer> answer;
  };
  auto slot = std::make_shared<Slot>();
  std::weak_ptr<App> weak = weak_from_this();
  InvokeCall invoke;
  invoke.name = std::move(name);
  invoke.body = std::move(args);
  invoke.window_label = std::move(window_label);
  invoke.url = std::move(url);
  invoke.reply = Responder([slot, weak](bool ok, std::string payload) {
    {
      std::lock_guard lock(slot->mutex);
      slot->answer = Answer{ok, std::move(payload)};
    }
    // Wakes the loop in wait_until when the answer comes from a task.
    if (auto app = weak.lock()) app->run_on_main_thread([] {});
  });
  invoke.app = handle();
  dispatch_call(std::move(invoke));
  auto answered = [&] {
    std::lock_guard lock(slot->mutex);
    return slot->answer.has_value();
  };
  if (!wait_until(answered)) return Answer{false, "no answer"};
  std::lock_guard lock(slot->mutex);
  return *slot->answer;
}

void HeadlessApp::post_message(const std::string& window_label, const std::string& message) {
  auto target = window(window_label);
  const std::string url = target ? target->url() : std::string();
  handle_page_message(handle(), window_label, url, message);
}

std::vector<EmittedEvent> HeadlessApp::emitted() const {
  std::lock_guard lock(mutex_);
  return emitted_;
}

void HeadlessApp::clear_emitted() {
  std::lock_guard lock(mutex_);
  emitted_.clear();
}

Result<std::unique_ptr<Updater>> HeadlessApp::updater() {
  std::lock_guard lock(update_mutex_);
  if (update_script_.unavailable) return make_error(*update_script_.unavailable);
  return std::unique_ptr<Updater>(std::make_unique<HeadlessUpdater>(update_mutex_, update_script_));
}

std::vector<UpdateInfo> HeadlessApp::installed_updates() const {
  std::lock_guard lock(update_mutex_);
  return update_script_.installed;
}

bool HeadlessApp::press(const Shortcut& shortcut, ShortcutState state) {
  if (!shortcuts_.is_registered(shortcut) || !on_shortcut_) return false;
  std::weak_ptr<App> weak = weak_from_this();
  run_on_main_thread([weak, shortcut, state, handler = on_shortcut_] {
    if (auto app = weak.lock()) handler(app, shortcut, state);
  });
  return true;
}

Result<MenuItem> HeadlessApp::new_menu_item(std::string id, std::string text) {
  std::lock_guard lock(mutex_);
  if (auto it = menu_failures_.find(id); it != menu_failures_.end()) return make_error(it->second);
  return MenuItem{std::move(id), std::move(text)};
}

Status HeadlessApp::create_tray(TrayIcon tray) {
  std::lock_guard lock(mutex_);
  if (!tray_failure_.empty()) return make_error(tray_failure_);
  if (tray.icon.rgba.size() != std::size_t(tray.icon.width) * tray.icon.height * 4 ||
      tray.icon.rgba.empty())
    return make_error("the tray icon is not a complete RGBA image");
  tray_ = std::move(tray);
  return {};
}

void HeadlessApp::fail_menu_item(const std::string& id, std::string error) {
  std::lock_guard lock(mutex_);
  menu_failures_[id] = std::move(error);
}

void HeadlessApp::fail_tray(std::string error) {
  std::lock_guard lock(mutex_);
  tray_failure_ = std::move(error);
}

std::optional<TrayIcon> HeadlessApp::tray() const {
  std::lock_guard lock(mutex_);
  return tray_;
}

bool HeadlessApp::click_menu(const std::string& id) {
  std::function<void(const AppHandle&, const std::string&)> handler;
  {
    std::lock_guard lock(mutex_);
    if (!tray_ || !tray_->on_menu_event) return false;
    handler = tray_->on_menu_event;
  }
  std::weak_ptr<App> weak = weak_from_this();
  run_on_main_thread([weak, handler, id] {
    if (auto app = weak.lock()) handler(app, id);
  });
  return true;
}

void HeadlessApp::exit(int code) {
  std::lock_guard lock(mutex_);
  if (!exit_code_) exit_code_ = code;
}

void HeadlessApp::restart() {
  std::lock_guard lock(mutex_);
  ++restarts_;
}

std::optional<int> HeadlessApp::exit_code() const {
  std::lock_guard lock(mutex_);
  return exit_code_;
}

int HeadlessApp::restarts() const {
  std::lock_guard lock(mutex_);
  return restarts_;
}

std::optional<std::string> HeadlessApp::fatal_report() const {
  std::lock_guard lock(mutex_);
  return fatal_report_;
}

void HeadlessApp::set_fatal_report(std::string report) {
  std::lock_guard lock(mutex_);
  if (!fatal_report_) fatal_report_ = std::move(report);
}

std::shared_ptr<HeadlessApp> build_headless(AppBuilder builder, AppConfig config,
                                            const std::function<void(HeadlessApp&)>& prepare) {
  auto app = std::make_shared<HeadlessApp>(std::move(config), std::move(builder.invoke_handler),
                                           std::move(builder.on_shortcut),
                                           std::move(builder.knows_command));
  app->set_facilities(builder.facilities);
  for (const auto& manage : builder.managed) manage(*app);
  if (prepare) prepare(*app);
  std::weak_ptr<HeadlessApp> weak = app;
  app->run_on_main_thread([weak, setup = std::move(builder.setup)] {
    auto started = weak.lock();
    if (!started) return;
    const WindowDefinition& main = started->config().main_window;
    if (!main.label.empty()) {
      auto built = started->build_window(main);
      if (!built) {
        started->set_fatal_report("Failed to setup app: " + built.error());
        return;
      }
    }
    if (!setup) return;
    if (Status status = setup(started); !status)
      started->set_fatal_report("Failed to setup app: error encountered during setup hook: " +
                                status.error());
  });
  app->run_until_idle();
  return app;
}

}  // namespace varnek::shell
