#include "srvfs/log_entry.h"

#include "common/json_write.h"

namespace varnek::srvfs {

std::string log_entries_json(const std::vector<SrvFsLogEntry>& entries) {
  json::JsonWriter writer;
  writer.begin_array();
  for (const SrvFsLogEntry& entry : entries) {
    writer.begin_object().key("name").string(entry.name);
    writer.key("size").unsigned_integer(entry.size);
    writer.key("modified");
    if (entry.modified) {
      writer.string(*entry.modified);
    } else {
      writer.null();
    }
    writer.end_object();
  }
  writer.end_array();
  return writer.take();
}

std::string tail_chunk_json(const SrvFsTailChunk& chunk) {
  json::JsonWriter writer;
  writer.begin_object();
  writer.key("next_offset").unsigned_integer(chunk.next_offset);
  writer.key("file_size").unsigned_integer(chunk.file_size);
  writer.key("text").string(chunk.text);
  writer.end_object();
  return writer.take();
}

}  // namespace varnek::srvfs
