// The 213 replies to MDTM and SIZE.
#include "fuzz_input.h"
#include "srvfs/ftp_parse.h"

using namespace varnek;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view reply = fuzz::as_text(data, size);
  if (auto time = srvfs::parse_mdtm_reply(reply)) {
    fuzz::require(time->size() == 19, "a modification time is YYYY-MM-DD HH:MM:SS");
  }
  (void)srvfs::parse_size_reply(reply);
  return 0;
}
