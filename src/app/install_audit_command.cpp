#include "app/install_audit_command.h"

#include "install_audit/install_audit.h"

namespace varnek::app {

void get_install_audit(shell::InvokeCall& call) {
  auto report = install_audit::install_audit_scan(*call.app);
  if (!report) {
    call.reply.reject(report.error());
    return;
  }
  auto json = install_audit::report_json(*report, json::JsonWriter::Style::Compact);
  if (!json) {
    call.reply.reject(json.error());
    return;
  }
  call.reply.resolve(std::move(*json));
}

}  // namespace varnek::app
