// The text of a minisign signature file, checked against a small signed file and the key of the
// seeds, so that inputs near a real signature get past the key id to the signature checks.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "common/minisign.h"
#include "fuzz_input.h"

using namespace varnek;

namespace {

// The public key of fuzz/seeds/minisign_signature, which signs the text "signed\n".
constexpr std::string_view kPublicKey =
    "untrusted comment: minisign public key 2AD2CAB1DA896929\n"
    "RWQpaYnascrSKpHQURcAb3touP4cjzUgkozFMCq3UdPjPxxwDgAtd73v\n";

struct SignedFile {
  std::filesystem::path path;

  SignedFile() {
    char name[] = "/tmp/varnek-minisign-fuzz-XXXXXX";
    const int fd = mkstemp(name);
    fuzz::require(fd >= 0, "a temporary file can be made");
    close(fd);
    path = name;
    std::ofstream(path, std::ios::binary) << "signed\n";
  }
  ~SignedFile() {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const SignedFile file;
  static const MinisignPublicKey key = parse_minisign_public_key(kPublicKey).value();
  (void)verify_minisign(file.path, fuzz::as_text(data, size), key);
  return 0;
}
