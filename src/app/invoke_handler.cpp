#include "app/invoke_handler.h"

#include <array>
#include <cstdint>

#include "app/basic_commands.h"
#include "app/game_keys.h"
#include "app/install_audit_command.h"
#include "app/log_file_picker.h"
#include "app/log_validation.h"
#include "app/overlay_login.h"
#include "app/profile_commands.h"
#include "app/rcon_commands.h"
#include "app/screenshot_command.h"
#include "app/settings_commands.h"
#include "app/srvfs_commands.h"
#include "app/update_commands.h"
#include "shell/app.h"
#include "shell/runtime.h"

namespace varnek::app {
namespace {

// One row per command: its name, its body and where it runs. Its arguments are read by the
// body, in the order of the command's declaration.
constexpr CommandRow kCommands[] = {
    {"open_settings", open_settings, RunsOn::MainThread},
    {"get_settings", get_settings, RunsOn::MainThread},
    {"get_click_through", get_click_through, RunsOn::MainThread},
    {"start_overlay_login", start_overlay_login, RunsOn::MainThread},
    {"update_settings", update_settings, RunsOn::MainThread},
    {"validate_log_file", validate_log_file, RunsOn::MainThread},
    {"test_rcon", test_rcon, RunsOn::MainThread},
    {"save_rcon_profile", save_rcon_profile, RunsOn::MainThread},
    {"delete_rcon_profile", delete_rcon_profile, RunsOn::MainThread},
    {"admin_rcon_send", admin_rcon_send, RunsOn::MainThread},
    {"set_overlay_session", set_overlay_session, RunsOn::MainThread},
    {"open_rcon_admin_window", open_rcon_admin_window, RunsOn::MainThread},
    {"hide_minimap_cmd", hide_minimap_cmd, RunsOn::MainThread},
    {"list_rcon_profiles", list_rcon_profiles, RunsOn::MainThread},
    {"send_key_to_scum", send_key_to_scum, RunsOn::MainThread},
    {"trigger_screenshot_capture", trigger_screenshot_capture, RunsOn::Task},
    {"pick_log_file", pick_log_file, RunsOn::Task},
    {"check_for_updates", check_for_updates, RunsOn::Task},
    {"install_update", install_update, RunsOn::Task},
    {"srvfs_test_connection", srvfs_test_connection, RunsOn::Task},
    {"srvfs_list_logs", srvfs_list_logs, RunsOn::Task},
    {"srvfs_tail_log", srvfs_tail_log, RunsOn::Task},
    {"srvfs_pick_log_dir", srvfs_pick_log_dir, RunsOn::Task},
    {"srvfs_autodetect_log_dir", srvfs_autodetect_log_dir, RunsOn::MainThread},
    {"get_install_audit", get_install_audit, RunsOn::MainThread},
};

constexpr std::size_t kMaxNameLength = 26;
constexpr std::size_t kMaxPerLength = 5;

// Rows grouped by name length, built at compile time.
struct LengthIndex {
  std::array<std::array<std::uint8_t, kMaxPerLength>, kMaxNameLength + 1> rows{};
  std::array<std::uint8_t, kMaxNameLength + 1> count{};
};

constexpr LengthIndex build_index() {
  LengthIndex index;
  for (std::size_t i = 0; i < std::size(kCommands); ++i) {
    const std::size_t length = kCommands[i].name.size();
    index.rows[length][index.count[length]++] = static_cast<std::uint8_t>(i);
  }
  return index;
}

constexpr bool index_fits() {
  std::array<std::size_t, kMaxNameLength + 1> per_length{};
  for (const CommandRow& row : kCommands) {
    if (row.name.size() > kMaxNameLength) return false;
    if (++per_length[row.name.size()] > kMaxPerLength) return false;
  }
  return true;
}
static_assert(index_fits(), "command names are at most 26 bytes, at most 5 of one length");

constexpr LengthIndex kIndex = build_index();

}  // namespace

std::span<const CommandRow> command_table() {
  return kCommands;
}

const CommandRow* find_command(std::string_view name) {
  const std::size_t length = name.size();
  if (length > kMaxNameLength) return nullptr;
  for (std::size_t i = 0; i < kIndex.count[length]; ++i) {
    const CommandRow& row = kCommands[kIndex.rows[length][i]];
    if (row.name == name) return &row;
  }
  return nullptr;
}

bool invoke_handler(shell::InvokeCall& call) {
  const CommandRow* row = find_command(call.name);
  if (!row) return false;
  if (row->runs_on == RunsOn::MainThread) {
    row->body(call);
    return true;
  }
  shell::Runtime& runtime = call.app->runtime();
  runtime.spawn([body = row->body, task_call = std::move(call)]() mutable { body(task_call); });
  return true;
}

}  // namespace varnek::app
