#include "app/hotkey_log.h"

#include <chrono>
#include <mutex>
#include <string>

#include "platform/append_file.h"
#include "platform/paths.h"
#include "shell/app_data.h"

namespace varnek::app {

namespace {

std::mutex& log_mutex() {
  static std::mutex m;
  return m;
}

std::uint64_t unix_seconds_now() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  return seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds);
}

}  // namespace

// Appending keeps whatever history the file holds, readable or not, and costs one line per
// message rather than the whole file.
void append_hotkey_log_line(const std::filesystem::path& file, std::string_view message,
                            std::uint64_t unix_seconds) {
  std::string line = "[" + std::to_string(unix_seconds) + "] ";
  line.append(message);
  line += '\n';
  std::lock_guard lock(log_mutex());
  (void)platform::append_to_file(file, line);
}

void hotkey_log(const shell::App& app, std::string_view message) {
  auto folder = shell::app_data_dir(app);
  if (!folder) return;
  (void)platform::create_private_folder(*folder);
  append_hotkey_log_line(*folder / "hotkeys.log", message, unix_seconds_now());
}

}  // namespace varnek::app
