// The four facilities the shell offers: global shortcuts, launch at login, self-update and
// native dialogs. Each backend (desktop, headless) implements them.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "shell/shortcut.h"

namespace varnek::shell {

enum class ShortcutState { Pressed, Released };

// Registration talks to the system on the main thread; the caller waits for the result.
class GlobalShortcut {
 public:
  virtual ~GlobalShortcut() = default;
  virtual Status register_shortcut(const Shortcut& shortcut) = 0;
  virtual Status unregister_shortcut(const Shortcut& shortcut) = 0;
  virtual bool is_registered(const Shortcut& shortcut) = 0;
};

class Autostart {
 public:
  virtual ~Autostart() = default;
  virtual Status enable() = 0;
  virtual Status disable() = 0;
  virtual Result<bool> is_enabled() = 0;
};

struct UpdateInfo {
  std::string version;
  std::optional<std::string> notes;
  std::string download_url;
  std::string signature;  // the minisign signature file's text
};

// One updater per use: it checks the configured endpoint and installs a found update.
class Updater {
 public:
  virtual ~Updater() = default;
  virtual Result<std::optional<UpdateInfo>> check() = 0;
  virtual Status download_and_install(const UpdateInfo& update) = 0;
};

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;
};

struct DialogOptions {
  std::vector<FileFilter> filters;
  std::string title;
  std::optional<std::filesystem::path> start_dir;
};

// What a dialog hands back: a local path, or something the platform names otherwise (a URI).
struct PickedPath {
  bool is_local = true;
  std::string value;
};

// Blocking pickers; callable from any thread but the main one, which runs the dialog.
class Dialog {
 public:
  virtual ~Dialog() = default;
  virtual std::optional<PickedPath> pick_file(const DialogOptions& options) = 0;
  virtual std::optional<PickedPath> pick_folder(const DialogOptions& options) = 0;
};

}  // namespace varnek::shell
