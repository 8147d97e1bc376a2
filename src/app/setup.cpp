#include "app/setup.h"

#include <mutex>
#include <system_error>

#include "app/apply_settings.h"
#include "app/hotkeys.h"
#include "app/tray.h"
#include "auto_pin/auto_pin.h"
#include "death_detector/death_detector.h"
#include "install_audit/install_audit.h"
#include "loopback/loopback.h"
#include "platform/paths.h"
#include "platform/thread.h"
#include "rcon/session.h"
#include "settings/settings_file.h"
#include "shell/app_data.h"

namespace varnek::app {

std::atomic<std::uint8_t> AUTO_PIN_STARTED{0};
std::atomic<std::uint8_t> RCON_STARTED{0};
std::atomic<std::uint8_t> DEATH_DETECTOR_STARTED{0};

namespace {

namespace fs = std::filesystem;

void start_once(std::atomic<std::uint8_t>& started, const shell::AppHandle& app,
                void (*body)(shell::AppHandle)) {
  std::uint8_t idle = 0;
  if (!started.compare_exchange_strong(idle, 1)) return;
  platform::spawn_detached([app, body] { body(app); });
}

void clear_screenshot_folder(const shell::App& app) {
  auto folder = shell::app_data_dir(app);
  if (!folder) return;
  fs::path captures = *folder / "captures";
  if (!platform::create_private_folder(captures)) return;
  clear_png_files(captures);
}

void place_main_window(const shell::AppHandle& app) {
  auto main = app->get_window("main");
  if (!main) return;
  auto monitor = app->primary_monitor();
  if (!monitor || !monitor->has_value()) return;
  (void)main->set_size((*monitor)->size);
  (void)main->set_position((*monitor)->position);
}

}  // namespace

void clear_png_files(const fs::path& folder) {
  std::error_code error;
  fs::directory_iterator it(folder, error);
  if (error) return;
  for (; it != fs::directory_iterator(); it.increment(error)) {
    if (error) return;
    const fs::path& path = it->path();
    if (path.filename().extension() != ".png") continue;
    std::error_code type_error;
    // Deleted as a file: a folder of that name is left alone.
    if (it->symlink_status(type_error).type() == fs::file_type::directory || type_error) continue;
    std::error_code ignored;
    fs::remove(path, ignored);
  }
}

Status setup_app(const shell::AppHandle& app) {
  // The audit has no started flag: it runs once per start and may hand over to another
  // program.
  platform::spawn_detached([app] { install_audit::install_audit_thread(app); });
  loopback::start_loopback(app);
  start_once(AUTO_PIN_STARTED, app, auto_pin::auto_pin_thread);
  start_once(RCON_STARTED, app, rcon::rcon_thread);
  start_once(DEATH_DETECTOR_STARTED, app, death_detector::death_detector_thread);

  clear_screenshot_folder(*app);

  settings::Settings loaded = settings::load_settings(*app);
  {
    auto& managed = app->state<settings::ManagedSettings>();
    std::lock_guard lock(managed.mutex);
    managed.value = settings::clone_settings(loaded);
  }
  apply_settings(app, loaded);
  place_main_window(app);
  register_startup_hotkeys(app, loaded);
  return build_tray(app, loaded);
}

}  // namespace varnek::app
