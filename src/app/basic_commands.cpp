#include "app/basic_commands.h"

#include <mutex>

#include "app/windows.h"
#include "settings/settings.h"
#include "settings/settings_file.h"
#include "shell/app.h"

namespace varnek::app {

void get_settings(shell::InvokeCall& call) {
  auto& managed = call.app->state<settings::ManagedSettings>();
  settings::Settings copy;
  {
    std::lock_guard lock(managed.mutex);
    copy = settings::clone_settings(managed.value);
  }
  settings::respond_settings(call.reply, copy);
}

void get_click_through(shell::InvokeCall& call) {
  auto& managed = call.app->state<settings::ManagedSettings>();
  bool click_through = false;
  {
    std::lock_guard lock(managed.mutex);
    click_through = managed.value.click_through;
  }
  call.reply.resolve(click_through ? "true" : "false");
}

void open_settings(shell::InvokeCall& call) {
  show_settings_window(call.app);
  call.reply.resolve("null");
}

}  // namespace varnek::app
