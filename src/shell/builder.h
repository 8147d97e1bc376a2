// What the system hands the shell before its event loop starts: the facilities in their
// registration order, the shortcut handler, the command dispatcher and the names it knows, the
// managed state and the setup hook. Each backend turns a builder and the configuration into a
// running application.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/result.h"
#include "shell/app.h"
#include "shell/invoke.h"
#include "shell/shortcut.h"

namespace varnek::shell {

using ShortcutHandler =
    std::function<void(const AppHandle& app, const Shortcut& shortcut, ShortcutState state)>;
using SetupHook = std::function<Status(const AppHandle& app)>;

struct AppBuilder {
  std::vector<std::string> facilities;  // "global-shortcut", "autostart", "updater", "dialog"
  ShortcutHandler on_shortcut;
  InvokeHandler invoke_handler;
  CommandLookup knows_command;  // the names invoke_handler knows; unset: none
  SetupHook setup;
  std::vector<std::function<void(App& app)>> managed;

  template <class T>
  void manage(std::shared_ptr<T> value) {
    managed.push_back([value](App& app) { app.manage(value); });
  }
};

}  // namespace varnek::shell
