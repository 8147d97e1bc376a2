// The update manifest that the web service publishes, as downloaded.
#include "fuzz_input.h"
#include "shell/updater/update_manifest.h"

using namespace varnek;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)shell::updater::parse_update_manifest(fuzz::as_text(data, size));
  return 0;
}
