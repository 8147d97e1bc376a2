// plugin:autostart|*, plugin:dialog|open and plugin:updater|* — the facilities a page may use.
// The dialog and the updater block, so they run as tasks and answer from there.
#include <nlohmann/json.hpp>

#include "shell/app.h"
#include "shell/call_args.h"
#include "shell/page_commands.h"
#include "shell/runtime.h"

namespace varnek::shell {
namespace {

using Json = nlohmann::json;

bool answer_status(InvokeCall& call, const Status& status) {
  if (!status) return reject(call, status.error());
  call.reply.resolve("null");
  return true;
}

bool run_autostart(std::string_view command, InvokeCall& call) {
  Autostart& autostart = call.app->autostart();
  if (command == "enable") return answer_status(call, autostart.enable());
  if (command == "disable") return answer_status(call, autostart.disable());
  if (command == "is_enabled") {
    auto enabled = autostart.is_enabled();
    if (!enabled) return reject(call, enabled.error());
    call.reply.resolve(*enabled ? "true" : "false");
    return true;
  }
  return false;
}

// options: {title, defaultPath, directory, multiple, filters: [{name, extensions}]}
Result<DialogOptions> dialog_options(const InvokeCall& call, bool& directory, bool& multiple) {
  auto options = arg_optional_value(call, "options");
  if (!options) return std::move(options).take_error();
  DialogOptions out;
  if (*options == nullptr) return out;
  const Json& o = **options;
  auto fail = [&](const std::string& reason) {
    return make_error(invalid_args(call, "options", reason));
  };
  if (!o.is_object()) return fail("expected an object");
  auto text = [&](const char* key, std::string& into) -> bool {
    auto it = o.find(key);
    if (it == o.end() || it->is_null()) return true;
    if (!it->is_string()) return false;
    into = it->get<std::string>();
    return true;
  };
  auto flag = [&](const char* key, bool& into) -> bool {
    auto it = o.find(key);
    if (it == o.end() || it->is_null()) return true;
    if (!it->is_boolean()) return false;
    into = it->get<bool>();
    return true;
  };
  std::string start;
  if (!text("title", out.title) || !text("defaultPath", start) || !flag("directory", directory) ||
      !flag("multiple", multiple))
    return fail("title and defaultPath are texts, directory and multiple booleans");
  if (!start.empty()) out.start_dir = start;
  if (auto it = o.find("filters"); it != o.end() && !it->is_null()) {
    if (!it->is_array()) return fail("filters is a list");
    for (const Json& f : *it) {
      if (!f.is_object() || !f.contains("name") || !f["name"].is_string() ||
          !f.contains("extensions") || !f["extensions"].is_array())
        return fail("a filter has a name and a list of extensions");
      FileFilter filter{f["name"].get<std::string>(), {}};
      for (const Json& e : f["extensions"]) {
        if (!e.is_string()) return fail("extensions are texts");
        filter.extensions.push_back(e.get<std::string>());
      }
      out.filters.push_back(std::move(filter));
    }
  }
  return out;
}

bool run_dialog(std::string_view command, InvokeCall& call) {
  if (command != "open") return false;
  call.app->runtime().spawn([call = std::move(call)]() mutable {
    bool directory = false;
    bool multiple = false;
    auto options = dialog_options(call, directory, multiple);
    if (!options) return call.reply.reject(options.error());
    Dialog& dialog = call.app->dialog();
    std::optional<PickedPath> picked =
        directory ? dialog.pick_folder(*options) : dialog.pick_file(*options);
    if (!picked) return call.reply.resolve("null");
    Json path = picked->value;
    call.reply.resolve(multiple ? Json::array({path}).dump() : path.dump());
  });
  return true;
}

Json update_json(const std::string& current, const UpdateInfo& update) {
  return {{"current_version", current},
          {"version", update.version},
          {"notes", update.notes ? Json(*update.notes) : Json(nullptr)}};
}

// download_and_install: checks and installs what it finds, with the facility's error texts as
// they are; run as the run's one install (App::install_update_once).
Status install_found_update(App& app) {
  auto updater = app.updater();
  if (!updater) return std::move(updater).take_error();
  auto found = (*updater)->check();
  if (!found) return std::move(found).take_error();
  if (!*found) return make_error("no update available");
  return (*updater)->download_and_install(**found);
}

Result<std::string> check_for_update(App& app) {
  auto updater = app.updater();
  if (!updater) return std::move(updater).take_error();
  auto found = (*updater)->check();
  if (!found) return std::move(found).take_error();
  return *found ? update_json(app.config().version, **found).dump() : std::string("null");
}

bool run_updater(std::string_view command, InvokeCall& call) {
  if (command == "download" || command == "install")
    return reject(call, call.name +
                            " is not supported by this shell; use "
                            "plugin:updater|download_and_install");
  const bool install = command == "download_and_install";
  if (command != "check" && !install) return false;
  call.app->runtime().spawn([call = std::move(call), install]() mutable {
    App& app = *call.app;
    if (!install) {
      auto found = check_for_update(app);
      if (!found) return call.reply.reject(found.error());
      return call.reply.resolve(*found);
    }
    Status done = app.install_update_once([&app] { return install_found_update(app); });
    if (!done) return call.reply.reject(done.error());
    call.reply.resolve("null");
  });
  return true;
}

}  // namespace

bool run_facility_command(std::string_view area, std::string_view command, InvokeCall& call) {
  if (area == "autostart") return run_autostart(command, call);
  if (area == "dialog") return run_dialog(command, call);
  return run_updater(command, call);
}

}  // namespace varnek::shell
