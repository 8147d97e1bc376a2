// The outcome of one installation audit and its JSON form, keys in field order wherever it is
// written (the command's answer and "install-audit.log").
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/json_write.h"
#include "common/result.h"

namespace varnek::install_audit {

struct InstallCopy {
  std::filesystem::path exe_path;
  std::string version;
  bool is_running = false;
  std::optional<std::filesystem::path> uninstaller;
};

struct PendingInstaller {
  std::filesystem::path installer_path;
  std::string version;
  std::filesystem::path temp_dir;
};

struct InstallAuditReport {
  std::string when;
  std::string channel;
  std::string product_name;
  std::string identifier;
  std::filesystem::path running_exe;
  std::string running_version;
  std::vector<InstallCopy> copies;
  std::vector<std::filesystem::path> stale_temp_dirs;
  std::optional<PendingInstaller> pending_installer;
  std::string winner_version;
  std::optional<std::filesystem::path> winner_exe;
  std::vector<std::string> actions;
};

// A path as the report's texts show it: unconvertible bytes replaced.
std::string path_text(const std::filesystem::path& path);

// Writes the "actions" key and its list of texts.
void serialize_actions(json::JsonWriter& writer, const std::vector<std::string>& actions);

// The report as JSON in the writer's style; fails with "path contains invalid UTF-8
// characters" when a path in it is not valid UTF-8.
Result<std::string> report_json(const InstallAuditReport& report, json::JsonWriter::Style style);

}  // namespace varnek::install_audit
