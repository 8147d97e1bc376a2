// The text of a minisign signature file, checked against a small signed text and the key of the
// seeds, so that inputs near a real signature get past the key id to the signature checks.
#include <string>

#include "common/minisign.h"
#include "fuzz_input.h"

using namespace varnek;

namespace {

// The public key of fuzz/seeds/minisign_signature, which signs the text "signed\n".
constexpr std::string_view kPublicKey =
    "untrusted comment: minisign public key 2AD2CAB1DA896929\n"
    "RWQpaYnascrSKpHQURcAb3touP4cjzUgkozFMCq3UdPjPxxwDgAtd73v\n";
constexpr std::string_view kSigned = "signed\n";

Result<std::string> read_signed(std::uint64_t offset, std::size_t limit) {
  if (offset >= kSigned.size()) return std::string();
  return std::string(kSigned.substr(offset, limit));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const MinisignPublicKey key = parse_minisign_public_key(kPublicKey).value();
  (void)verify_minisign(read_signed, fuzz::as_text(data, size), key);
  return 0;
}
