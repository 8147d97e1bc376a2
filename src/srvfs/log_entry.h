// What the server log-file access answers: the entries of a listing and one piece of a log.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace varnek::srvfs {

struct SrvFsLogEntry {
  std::string name;  // without any folder part
  std::uint64_t size = 0;
  std::optional<std::string> modified;
  bool operator==(const SrvFsLogEntry&) const = default;
};

struct SrvFsTailChunk {
  std::uint64_t next_offset = 0;
  std::uint64_t file_size = 0;
  std::string text;
  bool operator==(const SrvFsTailChunk&) const = default;
};

// Compact JSON, keys in field order.
std::string log_entries_json(const std::vector<SrvFsLogEntry>& entries);
std::string tail_chunk_json(const SrvFsTailChunk& chunk);

}  // namespace varnek::srvfs
