// The log folder on an SFTP server (SFTP version 3 over SSH-2), reached at an IP address with
// a user name and password. Every operation connects and authenticates anew.
#pragma once

#include <filesystem>
#include <string>

#include "platform/net.h"
#include "srvfs/backend.h"

namespace varnek::srvfs {

class SftpBackend : public SrvFsBackend {
 public:
  SftpBackend(SrvFsConfig config, std::filesystem::path host_keys_file, platform::Millis io_timeout)
      : config_(std::move(config)),
        host_keys_file_(std::move(host_keys_file)),
        io_timeout_(io_timeout) {}

  Status test_connection() override;
  Result<std::vector<SrvFsLogEntry>> list_logs() override;
  Result<SrvFsTailChunk> tail_log(std::string_view filename, std::uint64_t offset) override;

 private:
  SrvFsConfig config_;
  std::filesystem::path host_keys_file_;
  platform::Millis io_timeout_;
};

// The folder of the test and the listing: log_dir, or "." (the starting folder) when blank.
std::string sftp_folder_path(const std::string& log_dir);
// The tail's file: log_dir without its trailing "/" and then "\" characters, "/" and the name;
// the name alone when log_dir is blank or nothing is left of it.
std::string sftp_file_path(const std::string& log_dir, std::string_view filename);

}  // namespace varnek::srvfs
