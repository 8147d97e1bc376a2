// settings.json as the file reader takes it: the document, then the record; a record that reads
// must read back the same from what the next save writes.
#include "common/json_document.h"
#include "common/json_write.h"
#include "fuzz_input.h"
#include "settings/settings_json.h"

using namespace varnek;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto document = json::parse_document(fuzz::as_text(data, size));
  if (!document) return 0;
  auto settings = settings::settings_from_value(*document);
  if (!settings) return 0;

  json::JsonWriter writer(json::JsonWriter::Style::Indented);
  settings::PasswordFields as_held;
  settings::write_settings(writer, *settings, as_held);
  const std::string saved = writer.take();
  auto reread_document = json::parse_document(saved);
  fuzz::require(static_cast<bool>(reread_document), "a saved record parses as a document");
  auto reread = settings::settings_from_value(*reread_document);
  fuzz::require(static_cast<bool>(reread), "a saved record reads back");
  fuzz::require(*reread == *settings, "a saved record reads back unchanged");
  return 0;
}
