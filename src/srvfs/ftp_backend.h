// The log folder on an FTP server, in plain text ("ftp") or with explicit TLS on the control
// and data connections ("ftps"). Every operation logs in anew and ends its session.
#pragma once

#include "srvfs/backend.h"
#include "srvfs/ftp_client.h"

namespace varnek::srvfs {

// Resolved, connected, greeted, (secured,) logged in, in binary mode and in the log folder;
// a server silent for io_timeout fails the step it was silent in.
Result<FtpClient> connect_ftp(const SrvFsConfig& config, bool tls, platform::Millis io_timeout);

class FtpBackend : public SrvFsBackend {
 public:
  FtpBackend(SrvFsConfig config, bool tls, platform::Millis io_timeout)
      : config_(std::move(config)), tls_(tls), io_timeout_(io_timeout) {}

  Status test_connection() override;
  Result<std::vector<SrvFsLogEntry>> list_logs() override;
  Result<SrvFsTailChunk> tail_log(std::string_view filename, std::uint64_t offset) override;

 private:
  SrvFsConfig config_;
  bool tls_;
  platform::Millis io_timeout_;
};

}  // namespace varnek::srvfs
