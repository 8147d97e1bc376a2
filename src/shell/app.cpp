#include "shell/app.h"

#include <nlohmann/json.hpp>

#include "shell/capability.h"
#include "shell/events.h"

namespace varnek::shell {
namespace {

Status check_event(std::string_view event, const std::string& payload_json) {
  if (!valid_event_name(event)) return make_error("invalid event name: " + std::string(event));
  if (!nlohmann::json::accept(payload_json))
    return make_error("event payload is not JSON: " + std::string(event));
  return {};
}

// Runs on the main thread: one script per window whose page listens for the event.
void deliver(App& app, const std::optional<std::string>& only_label, const std::string& event,
             const std::string& payload_json) {
  const std::string script = event_script(event, payload_json);
  for (const std::shared_ptr<Window>& window : app.windows()) {
    const std::string label = window->label();
    if (only_label && *only_label != label) continue;
    if (app.events().listeners(label, event).empty()) continue;
    (void)window->eval(script);
  }
}

}  // namespace

App::App()
    : events_(std::make_unique<EventHub>()), authority_(std::make_unique<CommandAuthority>()) {}
App::~App() = default;

Status App::emit(std::string_view event, std::string payload_json) {
  if (Status ok = check_event(event, payload_json); !ok) return ok;
  std::weak_ptr<App> weak = weak_from_this();
  run_on_main_thread([weak, name = std::string(event), payload = std::move(payload_json)] {
    if (auto app = weak.lock()) deliver(*app, std::nullopt, name, payload);
  });
  return {};
}

Status App::emit_to(std::string_view label, std::string_view event, std::string payload_json) {
  if (Status ok = check_event(event, payload_json); !ok) return ok;
  std::weak_ptr<App> weak = weak_from_this();
  run_on_main_thread([weak, target = std::string(label), name = std::string(event),
                      payload = std::move(payload_json)] {
    if (auto app = weak.lock()) deliver(*app, target, name, payload);
  });
  return {};
}

void App::new_document(std::string_view label) {
  events_->forget_window(label);
  std::lock_guard lock(documents_mutex_);
  auto it = documents_.find(label);
  if (it == documents_.end()) {
    documents_.emplace(std::string(label), 1);
  } else {
    ++it->second;
  }
}

std::uint64_t App::document(std::string_view label) const {
  std::lock_guard lock(documents_mutex_);
  auto it = documents_.find(label);
  return it == documents_.end() ? 0 : it->second;
}

Status App::install_update_once(const std::function<Status()>& install) {
  if (update_install_taken_.exchange(true))
    return make_error("an update is already being installed");
  Status installed = install();
  if (!installed) update_install_taken_.store(false);
  return installed;
}

void App::install_call_path(InvokeHandler handler, CommandLookup knows_command) {
  invoke_handler_ = std::move(handler);
  knows_command_ = std::move(knows_command);
  auto built = CommandAuthority::build(config().capabilities);
  authority_ =
      std::make_unique<CommandAuthority>(built ? std::move(built.value()) : CommandAuthority());
}

}  // namespace varnek::shell
