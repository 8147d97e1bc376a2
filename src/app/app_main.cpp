#include "app/app_main.h"

#include <memory>
#include <optional>
#include <string_view>

#include "app/hotkeys.h"
#include "app/invoke_handler.h"
#include "app/setup.h"
#include "platform/process.h"
#include "platform/thread.h"
#include "settings/settings.h"

namespace varnek::app {

namespace {

constexpr std::size_t kContextStackBytes = 8 * 1024 * 1024;

// The configuration is large and built recursively: it gets eight times the main thread's
// stack, and nothing else runs meanwhile.
shell::AppConfig build_context_on_big_stack(const BuildContext& build_context) {
  std::optional<Result<shell::AppConfig>> built;
  Status started =
      platform::run_joined_with_stack(kContextStackBytes, [&] { built.emplace(build_context()); });
  if (!started) {
    platform::fatal_exit("unable to create thread with 8MiB stack: " + started.error());
  }
  if (!built->ok()) {
    platform::fatal_exit("the generated context failed during creation: " + built->error());
  }
  return std::move(*built).value();
}

}  // namespace

shell::AppBuilder make_app_builder() {
  shell::AppBuilder builder;
  builder.facilities = {"global-shortcut", "autostart", "updater", "dialog"};
  builder.on_shortcut = on_shortcut;
  builder.invoke_handler = invoke_handler;
  builder.knows_command = [](std::string_view name) { return find_command(name) != nullptr; };
  auto managed = std::make_shared<settings::ManagedSettings>();
  managed->value = settings::default_settings();
  builder.manage(std::move(managed));
  builder.setup = setup_app;
  return builder;
}

int app_main(const RunBackend& run, const BuildContext& build_context) {
  platform::attach_kill_on_close_job();
  shell::AppBuilder builder = make_app_builder();
  shell::AppConfig config = build_context_on_big_stack(build_context);
  return run(std::move(builder), std::move(config));
}

}  // namespace varnek::app
