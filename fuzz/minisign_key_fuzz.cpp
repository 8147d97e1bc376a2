// minisign public keys: the text of a key file, and the base64 form the configuration carries.
#include "common/minisign.h"
#include "fuzz_input.h"

using namespace varnek;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::as_text(data, size);
  (void)parse_minisign_public_key(text);
  (void)decode_minisign_public_key(text);
  return 0;
}
