// The argument of update_settings, as the page bridge hands it over: any JSON value.
#include <nlohmann/json.hpp>

#include "fuzz_input.h"
#include "settings/settings_patch.h"

using namespace varnek;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto value = nlohmann::json::parse(fuzz::as_text(data, size), nullptr, false);
  if (value.is_discarded()) return 0;
  (void)settings::deserialize_settings_patch(value);
  return 0;
}
