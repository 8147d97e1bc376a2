// The server log-file access: one interface over the ways a dedicated server's log folder is
// reached (a folder on this machine, FTP or FTPS, SFTP). A backend serves one operation for
// one caller and is then dropped; it keeps no connection, handle or listing between them.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "srvfs/log_entry.h"
#include "srvfs/srvfs_config.h"

namespace varnek::srvfs {

class SrvFsBackend {
 public:
  virtual ~SrvFsBackend() = default;
  virtual Status test_connection() = 0;
  // Sorted by name; whole or not at all.
  virtual Result<std::vector<SrvFsLogEntry>> list_logs() = 0;
  // One window of the file from offset on (see tail_window.h).
  virtual Result<SrvFsTailChunk> tail_log(std::string_view filename, std::uint64_t offset) = 0;
};

struct BackendOptions {
  // Where the SSH host keys accepted on first use are remembered.
  std::filesystem::path host_keys_file;
  // How long a remote server may stay silent before the operation gives up on it, with
  // "Connection timed out (os error 110)".
  std::chrono::milliseconds io_timeout = std::chrono::seconds(30);
};

// Builds the backend of the protocol; nothing is opened or connected here. Fails only for a
// local folder that is blank: "log directory is empty".
Result<std::unique_ptr<SrvFsBackend>> open_backend(const SrvFsConfig& config,
                                                   const BackendOptions& options);

}  // namespace varnek::srvfs
