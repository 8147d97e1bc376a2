#include "install_audit/actions.h"

#include <chrono>
#include <filesystem>
#include <system_error>
#include <thread>

#include "common/log_line.h"
#include "install_audit/audit_log.h"
#include "install_audit/install_audit.h"
#include "install_audit/same_path.h"
#include "install_audit/version.h"
#include "platform/process.h"

namespace varnek::install_audit {

namespace {

// Leaves the installer a moment to start before this process goes away.
constexpr std::chrono::milliseconds kInstallerHandOverPause{250};
// How long the winner is watched before this process goes away: a copy that cannot start (a
// shared library it needs is gone) ends within milliseconds, before it runs any of its own code.
// The watch stays well below the time a copy that does start takes to register its hotkeys
// (more than half a second), which it could not have while this process still holds them.
constexpr std::chrono::milliseconds kWinnerWatch{250};

std::string error_text(const std::error_code& error) {
  return error.message() + " (os error " + std::to_string(error.value()) + ")";
}

}  // namespace

const InstallCopy* next_older_idle_copy(const std::vector<InstallCopy>& copies, std::size_t& cursor,
                                        std::string_view reference) {
  while (cursor < copies.size()) {
    const InstallCopy& copy = copies[cursor++];
    if (!copy.is_running && is_newer_version(reference, copy.version)) return &copy;
  }
  return nullptr;
}

void clean_stale_temp_dirs(InstallAuditReport& report) {
  for (const std::filesystem::path& folder : report.stale_temp_dirs) {
    std::error_code error;
    // A link is removed itself; nothing it points to is followed.
    std::filesystem::remove_all(folder, error);
    if (error) {
      report.actions.push_back("clean temp ERR " + path_text(folder) + ": " + error_text(error));
    } else {
      report.actions.push_back("cleaned stale temp " + path_text(folder));
    }
  }
}

bool start_pending_installer(InstallAuditReport& report) {
  const auto& pending = report.pending_installer;
  if (!pending || !is_newer_version(pending->version, report.running_version)) return false;
  Status started = platform::spawn_detached_process({pending->installer_path.string(), "/P", "/R"});
  if (!started) {
    report.actions.push_back("retry_install ERR: spawn installer: " + started.error());
    return false;
  }
  report.actions.push_back("spawned cached installer v" + pending->version + " (" +
                           path_text(pending->installer_path) + ")");
  return true;
}

void uninstall_older_copies(InstallAuditReport& report) {
  std::size_t cursor = 0;
  while (const InstallCopy* copy =
             next_older_idle_copy(report.copies, cursor, report.winner_version)) {
    if (!copy->uninstaller) continue;
    Status started = platform::spawn_detached_process({copy->uninstaller->string(), "/S"});
    if (started) {
      report.actions.push_back("uninstalled loser " + path_text(copy->exe_path) + " (v" +
                               copy->version + ")");
    } else {
      report.actions.push_back("uninstall ERR " + path_text(copy->exe_path) +
                               ": spawn uninstaller: " + started.error());
    }
  }
}

bool start_newer_copy(InstallAuditReport& report) {
  if (!report.winner_exe || same_path(*report.winner_exe, report.running_exe) ||
      !is_newer_version(report.winner_version, report.running_version)) {
    return false;
  }
  Result<std::optional<int>> started =
      platform::spawn_detached_watched({report.winner_exe->string()}, kWinnerWatch);
  if (!started) {
    report.actions.push_back("reexec ERR: spawn winner: " + started.error());
    return false;
  }
  if (*started) {
    report.actions.push_back("reexec ERR: the winner ended at once (status " +
                             std::to_string(**started) + ")");
    return false;
  }
  report.actions.push_back("re-execed into winner " + path_text(*report.winner_exe));
  return true;
}

void install_audit_thread(shell::AppHandle app) {
  auto scanned = install_audit_scan(*app);
  if (!scanned) {
    log_line("[install_audit] " + scanned.error());
    return;
  }
  InstallAuditReport& report = *scanned;
  clean_stale_temp_dirs(report);
  if (start_pending_installer(report)) {
    write_audit_log(*app, report);
    std::this_thread::sleep_for(kInstallerHandOverPause);
    app->exit(0);
    return;
  }
  uninstall_older_copies(report);
  const bool handed_over = start_newer_copy(report);
  write_audit_log(*app, report);
  if (handed_over) app->exit(0);
}

}  // namespace varnek::install_audit
