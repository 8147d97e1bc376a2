// The server-access configuration, as a stored document holds it (a part of each saved profile):
// a configuration that reads must read back the same from what is written.
#include "common/json_document.h"
#include "common/json_write.h"
#include "fuzz_input.h"
#include "srvfs/srvfs_config.h"

using namespace varnek;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto document = json::parse_document(fuzz::as_text(data, size));
  if (!document) return 0;
  auto config = srvfs::srvfs_config_from_value(*document);
  if (!config) return 0;

  json::JsonWriter writer;
  srvfs::write_srvfs_config(writer, *config, config->password);
  auto reread_document = json::parse_document(writer.text());
  fuzz::require(static_cast<bool>(reread_document), "a written configuration is a document");
  auto reread = srvfs::srvfs_config_from_value(*reread_document);
  fuzz::require(static_cast<bool>(reread), "a written configuration reads back");
  fuzz::require(*reread == *config, "a written configuration reads back unchanged");
  return 0;
}
