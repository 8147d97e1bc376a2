// What a browser (or anything else on the loopback interface) sends to the pairing listener.
#include "fuzz_input.h"
#include "loopback/pair_request.h"

using namespace varnek;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const loopback::PairOutcome outcome = loopback::read_pair_request(fuzz::as_text(data, size));
  fuzz::require(outcome.answer == loopback::PairAnswer::SignedIn || outcome.token.empty(),
                "only a sign-in carries a token");
  return 0;
}
