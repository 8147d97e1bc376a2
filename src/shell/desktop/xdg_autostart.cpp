#include "shell/desktop/xdg_autostart.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "platform/atomic_file.h"
#include "platform/paths.h"

namespace varnek::shell::desktop {
namespace {

std::string errno_text(const std::string& what, int error) {
  return what + ": " + std::strerror(error) + " (os error " + std::to_string(error) + ")";
}

// Exec takes a quoted argument in which ", `, $ and \ are escaped with a backslash, and the
// key's value itself escapes backslashes again; % starts a field code and is doubled.
std::string quoted_exec(const std::string& path) {
  std::string arg = "\"";
  for (char c : path) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') arg += '\\';
    arg += c;
  }
  arg += '"';
  std::string value;
  for (char c : arg) {
    if (c == '\\') {
      value += "\\\\";
    } else if (c == '%') {
      value += "%%";
    } else {
      value += c;
    }
  }
  return value;
}

// Names in an entry are one line; a line break would start a key of its own.
std::string one_line(const std::string& text) {
  std::string out;
  for (char c : text) out += (c == '\n' || c == '\r') ? ' ' : c;
  return out;
}

}  // namespace

XdgAutostart::XdgAutostart(std::string name, std::filesystem::path executable)
    : name_(std::move(name)), executable_(std::move(executable)) {}

Result<std::filesystem::path> autostart_entry_path() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  std::filesystem::path base;
  if (config && *config == '/') {
    base = config;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    base = std::filesystem::path(home) / ".config";
  } else {
    return make_error(
        "cannot resolve the configuration folder: neither XDG_CONFIG_HOME nor HOME is set");
  }
  return base / "autostart" / "varnek-overlay.desktop";
}

std::string autostart_entry_text(const std::string& name, const std::filesystem::path& executable) {
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=" +
         one_line(name) +
         "\n"
         "Exec=" +
         quoted_exec(one_line(executable.string())) +
         "\n"
         "Terminal=false\n"
         "X-GNOME-Autostart-enabled=true\n";
}

Status XdgAutostart::enable() {
  auto path = autostart_entry_path();
  if (!path) return std::move(path).take_error();
  if (Status folder = platform::create_private_folder(path->parent_path()); !folder) return folder;
  return platform::replace_file_atomically(*path, autostart_entry_text(name_, executable_));
}

Status XdgAutostart::disable() {
  auto path = autostart_entry_path();
  if (!path) return std::move(path).take_error();
  if (::unlink(path->c_str()) != 0 && errno != ENOENT) {
    return make_error(errno_text("cannot remove " + path->string(), errno));
  }
  return {};
}

Result<bool> XdgAutostart::is_enabled() {
  auto path = autostart_entry_path();
  if (!path) return std::move(path).take_error();
  std::error_code ec;
  const bool exists = std::filesystem::is_regular_file(*path, ec);
  if (ec && ec != std::errc::no_such_file_or_directory) {
    return make_error("cannot read " + path->string() + ": " + ec.message());
  }
  return exists;
}

}  // namespace varnek::shell::desktop
