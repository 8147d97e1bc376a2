// The log folder as a folder of this machine (or a mounted share), read with the file system.
#pragma once

#include <filesystem>
#include <string>

#include "srvfs/backend.h"

namespace varnek::srvfs {

class LocalBackend : public SrvFsBackend {
 public:
  // The folder exactly as stored: surrounding blanks are part of it.
  explicit LocalBackend(std::string log_dir) : folder_(std::move(log_dir)) {}

  Status test_connection() override;
  Result<std::vector<SrvFsLogEntry>> list_logs() override;
  Result<SrvFsTailChunk> tail_log(std::string_view filename, std::uint64_t offset) override;

 private:
  std::filesystem::path folder_;
};

}  // namespace varnek::srvfs
