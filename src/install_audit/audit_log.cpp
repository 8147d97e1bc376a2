#include "install_audit/audit_log.h"

#include "install_audit/names.h"
#include "platform/append_file.h"
#include "platform/paths.h"
#include "shell/app_data.h"

namespace varnek::install_audit {

std::string audit_log_record(const InstallAuditReport& report) {
  auto json = report_json(report, json::JsonWriter::Style::Indented);
  std::string record = json ? std::move(*json) : std::string("<serialize err>");
  record += "\n---\n";
  return record;
}

void write_audit_log(const shell::App& app, const InstallAuditReport& report) {
  auto folder = shell::app_data_dir(app);
  if (!folder) return;
  (void)platform::create_private_folder(*folder);
  (void)platform::append_to_file(*folder / kAuditLogName, audit_log_record(report));
}

}  // namespace varnek::install_audit
