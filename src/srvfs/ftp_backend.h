// The log folder on an FTP server, in plain text ("ftp") or with explicit TLS on the control
// and data connections ("ftps"). Every operation logs in anew and ends its session.
#pragma once

#include "srvfs/backend.h"
#include "srvfs/ftp_client.h"

namespace varnek::srvfs {

// Resolved, connected, greeted, (secured,) logged in, in binary mode and in the log folder.
Result<FtpClient> connect_ftp(const SrvFsConfig& config, bool tls);

class FtpBackend : public SrvFsBackend {
 public:
  FtpBackend(SrvFsConfig config, bool tls) : config_(std::move(config)), tls_(tls) {}

  Status test_connection() override;
  Result<std::vector<SrvFsLogEntry>> list_logs() override;
  Result<SrvFsTailChunk> tail_log(std::string_view filename, std::uint64_t offset) override;

 private:
  SrvFsConfig config_;
  bool tls_;
};

}  // namespace varnek::srvfs
