// What arrives from an RCON server, as datagrams each led by its length (two bytes, least
// significant first): every one read as the session reads it, and the answers to sequence
// number 0 put together as the one-shot exchange does.
#include <algorithm>

#include "common/regex.h"
#include "common/utf8.h"
#include "fuzz_input.h"
#include "rcon/location.h"
#include "rcon/packet.h"
#include "rcon/response_assembly.h"

using namespace varnek;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Regex pattern = Regex::compile(rcon::kLocationPattern).value();
  std::string_view input = fuzz::as_text(data, size);
  rcon::ResponseAssembly answer;
  bool answered = false;
  while (input.size() >= 2) {
    const std::size_t length = std::min<std::size_t>(
        static_cast<std::uint8_t>(input[0]) | static_cast<std::size_t>(input[1]) << 8,
        std::min(input.size() - 2, rcon::kReceiveBufferSize));
    const std::string_view datagram = input.substr(2, length);
    input.remove_prefix(2 + length);

    const auto response = rcon::read_command_response(datagram);
    if (!response) continue;
    (void)rcon::find_location(pattern, utf8_lossy(response->text));
    if (answered || response->sequence != 0) continue;
    if (auto done = answer.add(*response)) answered = true;
  }
  if (!answered) (void)answer.timed_out();
  return 0;
}
