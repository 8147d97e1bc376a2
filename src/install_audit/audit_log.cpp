#include "install_audit/audit_log.h"

#include <fstream>
#include <system_error>

#include "settings/app_data.h"
#include "install_audit/names.h"

namespace varnek::install_audit {

std::string audit_log_record(const InstallAuditReport& report) {
  auto json = report_json(report, json::JsonWriter::Style::Indented);
  std::string record = json ? std::move(*json) : std::string("<serialize err>");
  record += "\n---\n";
  return record;
}

void write_audit_log(const shell::App& app, const InstallAuditReport& report) {
  auto folder = app::app_data_dir(app);
  if (!folder) return;
  std::error_code ignored;
  std::filesystem::create_directories(*folder, ignored);
  std::ofstream out(*folder / kAuditLogName, std::ios::binary | std::ios::app);
  if (!out) return;
  out << audit_log_record(report);
}

}  // namespace varnek::install_audit
