// Saved RCON profiles, as a document (the settings file's rcon_profiles) and as one profile of a
// command's arguments; a list that reads must read back the same from what is written.
#include "common/json_document.h"
#include "fuzz_input.h"
#include "settings/rcon_profile.h"

using namespace varnek;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto document = json::parse_document(fuzz::as_text(data, size));
  if (!document) return 0;
  (void)settings::rcon_profile_from_value(*document);
  auto list = settings::deserialize_rcon_profile_list(*document);
  if (!list) return 0;

  auto reread_document = json::parse_document(settings::serialize_rcon_profile_list(*list));
  fuzz::require(static_cast<bool>(reread_document), "a written list parses as a document");
  auto reread = settings::deserialize_rcon_profile_list(*reread_document);
  fuzz::require(static_cast<bool>(reread), "a written list reads back");
  fuzz::require(*reread == *list, "a written list reads back unchanged");
  return 0;
}
