// The server-access configuration: a stored document's text, and the same value as a part of a
// profile.
#include "common/json_document.h"
#include "fuzz_input.h"
#include "srvfs/srvfs_config.h"

using namespace varnek;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::as_text(data, size);
  auto from_text = srvfs::deserialize_srvfs_config(text);
  auto document = json::parse_document(text);
  if (!document) {
    fuzz::require(!from_text, "a text that is no document gives no configuration");
    return 0;
  }
  auto from_value = srvfs::srvfs_config_from_value(*document);
  fuzz::require(static_cast<bool>(from_text) == static_cast<bool>(from_value),
                "the text and its value read alike");
  if (from_text) fuzz::require(*from_text == *from_value, "the text and its value agree");
  return 0;
}
