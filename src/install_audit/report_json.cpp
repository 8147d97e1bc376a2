#include "common/utf8.h"
#include "install_audit/report.h"

namespace varnek::install_audit {

namespace {

namespace fs = std::filesystem;

bool is_utf8(const std::string& text) {
  return utf8_lossy(text) == text;
}

bool all_paths_utf8(const InstallAuditReport& report) {
  std::vector<const fs::path*> paths{&report.running_exe};
  for (const InstallCopy& copy : report.copies) {
    paths.push_back(&copy.exe_path);
    if (copy.uninstaller) paths.push_back(&*copy.uninstaller);
  }
  for (const fs::path& folder : report.stale_temp_dirs) paths.push_back(&folder);
  if (report.pending_installer) {
    paths.push_back(&report.pending_installer->installer_path);
    paths.push_back(&report.pending_installer->temp_dir);
  }
  if (report.winner_exe) paths.push_back(&*report.winner_exe);
  for (const fs::path* path : paths) {
    if (!is_utf8(path->native())) return false;
  }
  return true;
}

void optional_path(json::JsonWriter& writer, const std::optional<fs::path>& path) {
  if (path) {
    writer.string(path->native());
  } else {
    writer.null();
  }
}

void write_copy(json::JsonWriter& writer, const InstallCopy& copy) {
  writer.begin_object();
  writer.key("exe_path").string(copy.exe_path.native());
  writer.key("version").string(copy.version);
  writer.key("is_running").boolean(copy.is_running);
  writer.key("uninstaller");
  optional_path(writer, copy.uninstaller);
  writer.end_object();
}

void write_pending(json::JsonWriter& writer, const std::optional<PendingInstaller>& pending) {
  if (!pending) {
    writer.null();
    return;
  }
  writer.begin_object();
  writer.key("installer_path").string(pending->installer_path.native());
  writer.key("version").string(pending->version);
  writer.key("temp_dir").string(pending->temp_dir.native());
  writer.end_object();
}

}  // namespace

std::string path_text(const fs::path& path) {
  return utf8_lossy(path.native());
}

void serialize_actions(json::JsonWriter& writer, const std::vector<std::string>& actions) {
  writer.key("actions").begin_array();
  for (const std::string& action : actions) writer.string(action);
  writer.end_array();
}

Result<std::string> report_json(const InstallAuditReport& report, json::JsonWriter::Style style) {
  if (!all_paths_utf8(report)) return make_error("path contains invalid UTF-8 characters");
  json::JsonWriter writer(style);
  writer.begin_object();
  writer.key("when").string(report.when);
  writer.key("channel").string(report.channel);
  writer.key("product_name").string(report.product_name);
  writer.key("identifier").string(report.identifier);
  writer.key("running_exe").string(report.running_exe.native());
  writer.key("running_version").string(report.running_version);
  writer.key("copies").begin_array();
  for (const InstallCopy& copy : report.copies) write_copy(writer, copy);
  writer.end_array();
  writer.key("stale_temp_dirs").begin_array();
  for (const fs::path& folder : report.stale_temp_dirs) writer.string(folder.native());
  writer.end_array();
  writer.key("pending_installer");
  write_pending(writer, report.pending_installer);
  writer.key("winner_version").string(report.winner_version);
  writer.key("winner_exe");
  optional_path(writer, report.winner_exe);
  serialize_actions(writer, report.actions);
  writer.end_object();
  return writer.take();
}

}  // namespace varnek::install_audit
