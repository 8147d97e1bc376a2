// The machine listing of a log folder, line by line as the backend reads it.
#include "fuzz_input.h"
#include "srvfs/ftp_parse.h"

using namespace varnek;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text = fuzz::as_text(data, size);
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    (void)srvfs::parse_mlsd_line(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return 0;
}
